/*
 * Parses a ZPK stream as a state machine: feed calls step until the bytes run out, the end record
 * comes or a step fails. Each header is gathered in m_header by collect across as many feeds as it
 * takes, then parsed, which moves m_state on. ZPK1 has no file header, so its magic stays
 * collected as the start of the first record; ZPK2 drops the magic and reads a file header first.
 * Data goes into the record's stored block, then ZPK2 padding is skipped. A failure sets Failed
 * and keeps m_result, and finish maps the state the stream stopped in to a cut-short status.
 */
#include "engine/images/ZPKStreamParser.h"

#include "engine/core/EngineLog.h"
#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"

#include <algorithm>

namespace {
const char kWho[] = "ZPKStreamParser";
// The magic is collected and cleared before the file header, so only the header's remaining bytes
// are collected.
constexpr size_t kFileHeaderAfterMagic = ZPKLayout::kFileHeaderSize - ZPKLayout::kMagicSize;
} // namespace

int ZPKStreamParser::feed(const uint8_t* bytes, size_t count) {
    // Bytes after the end record are never taken, because the loop stops once the state is End.
    while (m_state != State::End && m_state != State::Failed) {
        int result = step(bytes, count);
        // Running out of bytes is not an error: what was taken so far stays in m_header or in the
        // record for the next feed.
        if (result == Status::StreamNeedsMoreData)
            return Status::Success;
        if (result != Status::Success) {
            // Keeping the state and the status makes every later feed skip the loop and return
            // this error at once.
            m_state = State::Failed;
            m_result = result;
            m_record.reset();
        }
    }
    return m_result;
}

// One transition of the state machine; 160 when the bytes ran out first.
int ZPKStreamParser::step(const uint8_t*& bytes, size_t& count) {
    switch (m_state) {
    case State::ExpectMagic:
        // collect is true only once the whole wanted size is held, so a header split over several
        // feeds builds up across calls.
        return collect(bytes, count, ZPKLayout::kMagicSize) ? parseMagic() : Status::StreamNeedsMoreData;
    case State::ExpectFileHeader:
        return collect(bytes, count, kFileHeaderAfterMagic) ? parseFileHeader() : Status::StreamNeedsMoreData;
    case State::ExpectRecordHeader:
        // A ZPK1 header's magic is checked as soon as it is there.
        if (m_version == 1 && m_header.size() < ZPKLayout::kMagicSize) {
            if (!collect(bytes, count, ZPKLayout::kMagicSize))
                return Status::StreamNeedsMoreData;
            if (ZPKLayout::classifyMagic(m_header.data()) != ZPKLayout::Magic::ZPK1) {
                EngineLog::Message("%s: a ZPK1 record header begins '%.8s' instead of ZPK00000", kWho,
                                   reinterpret_cast<const char*>(m_header.data()));
                return Status::NotAnImage;
            }
        }
        // The collected bytes start with the magic for ZPK1, which parseRecordHeader skips when it
        // decodes the fields.
        return collect(bytes, count, recordHeaderSize()) ? parseRecordHeader() : Status::StreamNeedsMoreData;
    case State::ExpectData:
        return takeData(bytes, count);
    case State::ExpectPadding:
        takePadding(bytes, count);
        return m_paddingLeft == 0 ? Status::Success : Status::StreamNeedsMoreData;
    case State::End:
    case State::Failed:
        break;
    }
    // Only End and Failed reach here, and feed does not call step in either.
    return m_result;
}

// Adds bytes to the header being collected until it holds wanted bytes.
bool ZPKStreamParser::collect(const uint8_t*& bytes, size_t& count, size_t wanted) {
    // wanted - min(wanted, size) is what is still missing, or zero when enough is held; e.g.
    // wanted 8, 5 held and 10 given takes 3 and leaves 7 for the next state.
    size_t take = std::min(count, wanted - std::min(wanted, m_header.size()));
    m_header.insert(m_header.end(), bytes, bytes + take);
    bytes += take;
    count -= take;
    return m_header.size() >= wanted;
}

int ZPKStreamParser::parseMagic() {
    switch (ZPKLayout::classifyMagic(m_header.data())) {
    case ZPKLayout::Magic::ZPK1:
        // The magic also starts the first record: it stays collected.
        m_version = 1;
        m_state = State::ExpectRecordHeader;
        return Status::Success;
    case ZPKLayout::Magic::ZPK2:
        m_version = 2;
        m_header.clear();
        m_state = State::ExpectFileHeader;
        return Status::Success;
    case ZPKLayout::Magic::Other:
        break;
    }
    // The %.8s bound keeps the log from reading past the collected magic.
    EngineLog::Message("%s: the stream has no image magic (it begins '%.8s')", kWho,
                       reinterpret_cast<const char*>(m_header.data()));
    return Status::NotAnImage;
}

int ZPKStreamParser::parseFileHeader() {
    const uint8_t* header = m_header.data();
    // The collected bytes start after the magic: the package id, then two text fields of
    // kTextFieldSize each.
    m_packageId = ZPKLayout::readLittleEndian32(header);
    m_description = ZPKLayout::readTextField(header + ZPKLayout::kPackageIdSize);
    m_notice = ZPKLayout::readTextField(header + ZPKLayout::kPackageIdSize + ZPKLayout::kTextFieldSize);
    m_header.clear();
    m_state = State::ExpectRecordHeader;
    return Status::Success;
}

int ZPKStreamParser::parseRecordHeader() {
    Ref<ZPKRecord> record;
    // Only the ZPK1 decode can fail; the ZPK2 header is taken as it is.
    if (m_version == 1) {
        int result = ZPKLayout::decodeZPK1RecordFields(m_header.data() + ZPKLayout::kMagicSize, kWho, record);
        if (result != Status::Success)
            return result;
    } else {
        record = ZPKLayout::decodeZPK2RecordHeader(m_header.data());
    }
    m_header.clear();
    // The end record skips the header checks, recordBegins and padding, but is still handed to
    // recordComplete, after the state is End.
    if (record->isEnd()) {
        m_state = State::End;
        recordComplete(record);
        return Status::Success;
    }
    // The header is checked before any data is taken, so a refused length never has bytes stored
    // for it.
    int result = ZPKLayout::checkRecordHeader(*record, kWho);
    if (result == Status::Success)
        result = recordBegins(*record);
    if (result != Status::Success)
        return result;
    m_record = std::move(record);
    // Only ZPK2 pads after the stored data, by an amount derived from the stored length.
    m_paddingLeft = m_version == 2 ? ZPKLayout::paddingAfter(m_record->storedLength) : 0;
    m_state = State::ExpectData;
    return Status::Success;
}

// Stored bytes go straight into the record's block as they arrive, so the
// block never grows past what was received.
int ZPKStreamParser::takeData(const uint8_t*& bytes, size_t& count) {
    SharedBytes& stored = m_record->stored();
    // e.g. stored length 100 with 60 held and 70 given takes 40, leaving 30 bytes for padding or
    // the next header.
    size_t take = std::min(count, m_record->storedLength - stored.size());
    stored.append(bytes, take);
    bytes += take;
    count -= take;
    if (stored.size() < m_record->storedLength)
        return Status::StreamNeedsMoreData;
    return completeRecord();
}

int ZPKStreamParser::recordBegins(const ZPKRecord&) {
    return Status::Success;
}

int ZPKStreamParser::completeRecord() {
    // A record may wait long after this (behind a slow station): it keeps
    // its stored bytes only.
    int result = m_record->checkData(kWho, ZPKRecord::Inflated::Dropped);
    if (result != Status::Success)
        return result;
    // Moving the record out means the parser's reference goes when this local does, right after
    // recordComplete returns.
    Ref<ZPKRecord> record = std::move(m_record);
    // The next state is set before the callback, so the parser is ready for the following bytes
    // whatever the consumer does.
    m_state = m_paddingLeft > 0 ? State::ExpectPadding : State::ExpectRecordHeader;
    recordComplete(record);
    return Status::Success;
}

void ZPKStreamParser::takePadding(const uint8_t*& bytes, size_t& count) {
    // Padding bytes are passed over without being kept; a cut inside it is caught by finish.
    size_t take = std::min(count, m_paddingLeft);
    bytes += take;
    count -= take;
    m_paddingLeft -= take;
    if (m_paddingLeft == 0)
        m_state = State::ExpectRecordHeader;
}

size_t ZPKStreamParser::recordHeaderSize() const {
    return m_version == 1 ? ZPKLayout::kZPK1RecordHeaderSize : ZPKLayout::kZPK2RecordHeaderSize;
}

// Gives the status ZPKReader would give for a file cut where this stream stopped.
int ZPKStreamParser::finish() const {
    const size_t have = m_header.size();
    switch (m_state) {
    case State::End:
        return Status::Success;
    case State::Failed:
        return m_result;
    case State::ExpectMagic:
        return Status::ImageMagicCutShort;
    case State::ExpectFileHeader:
        // Fewer bytes than the package id means the header's id was cut; otherwise the cut fell in
        // the text fields.
        return have < ZPKLayout::kPackageIdSize ? Status::ImageHeaderCutShort : Status::ImageDescriptionCutShort;
    case State::ExpectRecordHeader:
        // A ZPK1 record cut inside its magic reads as a cut magic, after it as cut record fields.
        if (m_version == 1)
            return have < ZPKLayout::kMagicSize ? Status::ImageMagicCutShort : Status::ImageRecordFieldsCutShort;
        return Status::ImageHeaderCutShort;
    case State::ExpectData:
        return Status::ImageDataCutShort;
    case State::ExpectPadding:
        // A file cut inside the padding fails at the next record header.
        return Status::ImageHeaderCutShort;
    }
    return m_result;
}
