#include "engine/images/ZPKRestorer.h"

#include "engine/core/ProgressText.h"
#include "engine/flash/ContentWriter.h"
#include "engine/images/ImageRecords.h"
#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"

ZPKRestorer::ZPKRestorer(EngineReporter& callback, CartridgeServices& services)
    : CartridgeWorker("ZPKRestorer", callback, services) {}

int ZPKRestorer::body() {
    CartridgeServices& cartridge = services();
    ZPKReader reader;
    CartridgeStatus status;
    int result = openImageAndCartridge(reader, status);
    if (result != Status::Success)
        return result;

    bool refused = false;
    result = cartridge.ConfirmErase(refused);
    if (refused) // the cartridge stays as it is, and nothing is reported
        return cartridge.CloseLinker();
    ContentWriter content(cartridge);
    if (result == Status::Success)
        result = content.Begin();
    if (result != Status::Success)
        return result;
    cartridge.StartTransferProgress(flashBytes(status));
    showWhatIsWritten(reader.description());

    // The whole image is handed over before the check point tells whether
    // the queued writes went well; a record that cannot be read ends it.
    int written = Status::Success;
    int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        written = content.Write(record);
        bool goOn = written == Status::Success && !ShutdownRequested();
        return goOn ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    // A change-only write finishes only a whole image: one that cannot be
    // read to its end leaves its sectors as far as they came.
    if (readResult == Status::Success && written == Status::Success && !ShutdownRequested())
        written = content.Finish();
    if (readResult == Status::Success)
        readResult = written;

    result = ShutdownRequested() ? Status::Stopped : cartridge.Flush();
    // After a failed check point the flash work queue has let the station go.
    if (result == Status::Success)
        result = cartridge.CloseLinker();
    if (result == Status::Success)
        result = readResult;
    // Nothing is queued any more: the text is shown at once, so that the
    // engine's end cannot drop it from the station work queue.
    if (result == Status::Success)
        cartridge.ShowProgressText("progress-text-complete", true);
    return result;
}

void ZPKRestorer::showWhatIsWritten(const std::string& description) {
    if (description.empty()) {
        services().QueueProgressText("progress-text-writing", true);
        return;
    }
    std::string text = ProgressText("progress-text-writing-prefix") + " " + description;
    services().QueueRawProgressText(text.c_str(), true);
}
