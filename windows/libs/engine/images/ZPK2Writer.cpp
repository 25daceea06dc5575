/*
 * Writes a ZPK2 image into an ImageSink. The file header is written lazily before the first
 * record; then come each record header, its stored bytes and zero padding, and an end record at
 * close. The header is rewritten at offset 0 on close when the description or PackageId changed
 * after it went out. The first sink failure is kept and returned by every later call.
 */
#include "engine/images/ZPK2Writer.h"

#include "engine/core/EngineLog.h"
#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"

namespace {
const char kWho[] = "ZPK2Writer";
// Zero bytes written after each record's data as padding.
const uint8_t kZeroPadding[4] = {};
} // namespace

ZPK2Writer::~ZPK2Writer() {
    close();
}

void ZPK2Writer::setDescription(const std::string& description) {
    m_description = description;
    m_headerDirty = true;
}

void ZPK2Writer::setPackageId(uint32_t packageId) {
    m_packageId = packageId;
    m_headerDirty = true;
}

int ZPK2Writer::open(std::unique_ptr<ImageSink> sink) {
    close();
    m_result = Status::Success;
    // The kept failure is cleared before opening, and the sink's status is returned unchanged. A
    // sink that fails to open is not kept, so records then fail as having no open image.
    int result = sink->open();
    m_systemError = sink->systemError();
    if (result == Status::Success)
        m_sink = std::move(sink);
    return result;
}

int ZPK2Writer::writeRecord(uint32_t address, const uint8_t* bytes, uint32_t count) {
    Ref<ZPKRecord> header = ZPKRecord::Create();
    header->type = ZPKRecord::RawData;
    header->address = address;
    header->length = count;
    header->storedLength = count;
    header->marker = ZPKRecord::kWriteMarker;
    return writeRecordParts(*header, bytes);
}

int ZPK2Writer::writeRecord(ZPKRecord& record) {
    if (record.isEnd()) {
        EngineLog::Message("%s: an end record is written only by close", kWho);
        return Status::ImageRecordInvalid;
    }
    // A record whose stored bytes disagree with storedLength would write a different count than
    // its header states.
    if (record.stored().size() != record.storedLength) {
        EngineLog::Message("%s: record at 0x%08X holds %zu stored bytes, but its storedLength says 0x%X", kWho,
                           record.address, record.stored().size(), record.storedLength);
        return Status::ImageRecordInvalid;
    }
    return writeRecordParts(record, record.stored().data());
}

int ZPK2Writer::writeRecordParts(const ZPKRecord& header, const uint8_t* bytes) {
    if (!m_sink) {
        EngineLog::Message("%s: a record came while no image was open", kWho);
        return Status::FileWriteShortOrXmlMalformed;
    }
    if (m_result != Status::Success)
        return m_result;
    int check = ZPKLayout::checkRecordHeader(header, kWho);
    if (check != Status::Success)
        return check;
    // Writing the header on first use lets a description or PackageId set after open, but before
    // any record, go out without a rewrite.
    if (!m_headerWritten)
        writeHeader();
    auto encoded = ZPKLayout::encodeZPK2RecordHeader(header);
    write(encoded.data(), encoded.size());
    write(bytes, header.storedLength);
    write(kZeroPadding, ZPKLayout::paddingAfter(header.storedLength));
    return m_result;
}

int ZPK2Writer::close() {
    if (!m_sink)
        return Status::Success;
    if (!m_headerWritten)
        writeHeader();
    Ref<ZPKRecord> end = ZPKRecord::Create();
    end->type = ZPKRecord::EndOfImage;
    auto encoded = ZPKLayout::encodeZPK2RecordHeader(*end);
    write(encoded.data(), encoded.size());
    // The header is rewritten in place at offset 0 after the end record, for example when a
    // PackageId was learned from the data after records were written.
    if (m_headerDirty && m_result == Status::Success) {
        keep(m_sink->seek(0));
        writeHeader();
    }
    keep(m_sink->close());
    m_sink.reset();
    // Reset so that the next open writes its header again.
    m_headerWritten = false;
    return m_result;
}

int ZPK2Writer::writeHeader() {
    auto header = ZPKLayout::encodeFileHeader(m_packageId, m_description);
    m_headerDirty = false;
    m_headerWritten = true;
    return write(header.data(), header.size());
}

// Writes unless an earlier write failed; keeps the first failure.
int ZPK2Writer::write(const void* bytes, size_t count) {
    if (m_result == Status::Success)
        keep(m_sink->write(bytes, count));
    return m_result;
}

// Keeps the first failure of the sink, with the system's reason for it.
int ZPK2Writer::keep(int result) {
    if (m_result == Status::Success && result != Status::Success) {
        m_result = result;
        m_systemError = m_sink->systemError();
    }
    return m_result;
}
