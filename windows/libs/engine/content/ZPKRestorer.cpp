#include "engine/content/ZPKRestorer.h"

#include "engine/cartridge/CEngineTask.h"
#include "engine/content/ImageRecords.h"
#include "engine/content/ZPKReader.h"

#include "utils/errors/Status.h"

ZPKRestorer::ZPKRestorer(EngineCallback& callback, CEngineTask& engineTask)
    : CartridgeWorker("ZPKRestorer", callback, engineTask) {}

int ZPKRestorer::body() {
    CEngineTask& task = engineTask();
    ZPKReader reader;
    CartridgeStatus status;
    int result = openImageAndCartridge(reader, status);
    if (result != Status::Success)
        return result;

    bool refused = false;
    result = task.EraseCartridge(refused);
    if (refused) // the cartridge stays as it is, and nothing is reported
        return task.CloseLinker();
    if (result != Status::Success)
        return result;
    task.StartTransferProgress(flashBytes(status));
    showWhatIsWritten(reader.description());

    // The whole image is handed over before the check point tells whether
    // the queued writes went well; a record that cannot be read ends it.
    int written = Status::Success;
    int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        written = task.WriteBlock(record);
        bool goOn = written == Status::Success && !ShutdownRequested();
        return goOn ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    if (readResult == Status::Success)
        readResult = written;

    result = ShutdownRequested() ? Status::Stopped : task.Flush();
    // After a failed check point the flash work queue has let the station go.
    if (result == Status::Success)
        result = task.CloseLinker();
    if (result == Status::Success)
        result = readResult;
    if (result == Status::Success)
        task.QueueProgressText("progress-text-complete", true);
    return result;
}

void ZPKRestorer::showWhatIsWritten(const std::string& description) {
    if (description.empty()) {
        engineTask().QueueProgressText("progress-text-writing", true);
        return;
    }
    std::string text = CEngineTask::ProgressText("progress-text-writing-prefix") + " " + description;
    engineTask().QueueRawProgressText(text.c_str(), true);
}
