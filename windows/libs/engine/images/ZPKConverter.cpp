#include "engine/images/ZPKConverter.h"

#include "engine/core/EngineLog.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/flash/ImageChunker.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/ImageRecords.h"
#include "engine/images/ZPK1Writer.h"
#include "engine/images/ZPKReader.h"
#include "engine/station/CartridgeAddress.h"

#include "utils/errors/Status.h"

namespace {

// ZPK2 records of at most 0x8000 bytes, with runs of 44 or more erased bytes
// left out, as a cartridge save makes them.
constexpr uint32_t kChunkSize = 0x8000;
constexpr uint32_t kBlankRun = 44;
// ZPK1 records begin with a provisional length; the real one is patched in.
constexpr uint32_t kProvisionalLength = 42;
constexpr uint32_t kWindowSize = CartridgeAddress::kWindowSize;
// Four windows of 4 MiB: more data than this cannot lie in them side by side.
constexpr uint64_t kLargestZPK1Content = 4ull * kWindowSize;

int32_t windowOf(uint32_t address) {
    return CartridgeAddress::Map(address).chipSelect;
}

int refuseForZPK1(const char* reason, uint32_t address) {
    EngineLog::Message("Cannot convert to ZPK1: the record at 0x%08X %s", address, reason);
    return Status::ImageRecordInvalid;
}

// A ZPK1 window record is a power of two long, at least 2 bytes, and holds
// everything written into the window.
uint32_t windowRecordLength(uint32_t used) {
    uint32_t length = 2;
    while (length < used)
        length <<= 1;
    return length;
}

} // namespace

ZPKConverter::ZPKConverter(Ref<EngineReporter> callback, CartridgeServices& services, Clock& clock)
    : EngineWorker("ZPKConverter", std::move(callback)), m_services(services), m_progress(clock) {}

int ZPKConverter::body() {
    const FileLocation original = file();
    ZPKReader reader;
    int result = reader.open(original);
    if (result != Status::Success)
        return result;
    // The finished file replaces the original; until then it stays untouched.
    FileReplacement converted(original, FileReplacement::Folder::Any);
    // A conversion needs no station: its texts are shown at once.
    m_services.ShowProgressText("progress-text-converting", true);
    if (reader.version() == 1) {
        EngineLog::Message("Converting file '%s' to ZPK2 format", original.Path().c_str());
        result = convertToZPK2(reader, converted);
    } else {
        EngineLog::Message("Converting file '%s' to ZPK1 format", original.Path().c_str());
        result = convertToZPK1(reader, converted);
    }
    reader.close();
    if (result == Status::Success)
        result = converted.Commit() ? Status::Success : Status::ImageFileUnopenable;
    m_services.ShowProgressText("progress-text-complete", true);
    callback().Progress(0, 100, 0);
    return result;
}

int ZPKConverter::convertToZPK2(ZPKReader& reader, FileReplacement& target) {
    if (m_writer.open(std::make_unique<FileImageSink>(target)) != Status::Success)
        return Status::FetchOrFileCreateFailed;
    ImageChunker chunker(kChunkSize, kBlankRun, [this](uint32_t address, const Ref<SharedBytes>& block) {
        int written = m_writer.writeRecord(address, block->data(), static_cast<uint32_t>(block->size()));
        m_progress.SetCurrent(address);
        reportProgress();
        return written;
    });
    bool first = true;
    int writeResult = Status::Success;
    int readResult = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        if (first) {
            // Timed over the first record's addresses, which is the whole of
            // a one-record image; later records keep the bar full.
            m_progress.Reset();
            m_progress.SetRange(record.address, double(record.address) + record.length);
            first = false;
        }
        writeResult = chunker.putWithinWindows(record.address, *record.data());
        return writeResult == Status::Success ? ImageRecords::Next::Continue : ImageRecords::Next::Stop;
    });
    if (writeResult == Status::Success)
        writeResult = chunker.flush();
    int closed = m_writer.close();
    if (readResult != Status::Success)
        return readResult;
    return writeResult != Status::Success ? writeResult : closed;
}

int ZPKConverter::convertToZPK1(ZPKReader& reader, FileReplacement& target) {
    // ZPK1 wants the records in address order, so they are all read first.
    RecordData records;
    int result = readForZPK1(reader, records);
    if (result != Status::Success)
        return result;
    return writeZPK1(records, target);
}

// Keeps each record's data by address; a later record at the same address
// replaces an earlier one. A ZPK1 file is made of whole chip select windows,
// so a record outside the four windows, one that runs out of its window, and
// records that overlap are refused (115) rather than written at shifted
// addresses.
int ZPKConverter::readForZPK1(ZPKReader& reader, RecordData& records) {
    uint64_t kept = 0;
    int refused = Status::Success;
    int result = ImageRecords::forEach(reader, [&](ZPKRecord& record) {
        const int32_t window = windowOf(record.address);
        if (window == CartridgeAddress::kNoChipSelect)
            refused = refuseForZPK1("lies outside every chip select window", record.address);
        else if (uint64_t(record.address) + record.length >
                 CartridgeAddress::WindowBase(window) + uint64_t(kWindowSize))
            refused = refuseForZPK1("runs past the end of its chip select window", record.address);
        if (refused != Status::Success)
            return ImageRecords::Next::Stop;
        Ref<SharedBytes>& slot = records[record.address];
        if (slot)
            kept -= slot->size();
        slot = record.data();
        kept += slot->size();
        // Holding more than the windows can take means that records overlap;
        // stopping here keeps a hostile image from filling the memory.
        if (kept > kLargestZPK1Content) {
            refused = refuseForZPK1("overlaps others: the records hold more than the windows", record.address);
            return ImageRecords::Next::Stop;
        }
        return ImageRecords::Next::Continue;
    });
    if (result != Status::Success)
        return result;
    if (refused != Status::Success)
        return refused;
    uint64_t end = 0;
    for (const auto& [address, data] : records) {
        if (address < end)
            return refuseForZPK1("overlaps the record before it", address);
        end = uint64_t(address) + data->size();
    }
    return Status::Success;
}

// One ZPK1 record per window used, from the window's base, with every gap
// and the tail up to a power-of-two length filled with 0xFF.
int ZPKConverter::writeZPK1(const RecordData& records, FileReplacement& target) {
    ZPK1Writer writer;
    if (writer.open(target) != Status::Success)
        return Status::ImageFileUnopenable;
    m_progress.Reset();
    m_progress.SetRange(0, static_cast<double>(records.size()));
    int32_t window = CartridgeAddress::kNoChipSelect;
    uint32_t base = 0;
    uint32_t position = 0;
    size_t counted = 0;
    int result = Status::Success;
    for (const auto& [address, data] : records) {
        if (windowOf(address) != window) {
            if (window != CartridgeAddress::kNoChipSelect)
                writer.fillTo(position, base + windowRecordLength(position - base));
            window = windowOf(address);
            base = position = CartridgeAddress::WindowBase(window);
            writer.beginRecord(base, kProvisionalLength);
        }
        writer.fillTo(position, address);
        result = writer.write(data->data(), data->size());
        if (result != Status::Success)
            break;
        position += static_cast<uint32_t>(data->size());
        m_progress.SetCurrent(static_cast<double>(++counted));
        reportProgress();
    }
    if (window != CartridgeAddress::kNoChipSelect && result == Status::Success)
        writer.fillTo(position, base + windowRecordLength(position - base));
    // The writer keeps its first failure, so close reports any.
    return writer.close();
}

void ZPKConverter::reportProgress() {
    int percent = static_cast<int>(m_progress.Percent());
    if (percent != 0)
        callback().Progress(0, percent, m_progress.SecondsLeft());
}
