/*
 * Incremental parser for ZPK1 and ZPK2 image streams. feed accepts bytes in pieces of any size and
 * drives a state machine through the magic, the ZPK2 file header, each record header, its data and
 * any ZPK2 padding. Header bytes gather in m_header through collect, while stored data goes
 * straight into the current record, and each finished record goes to recordComplete. Once a step
 * fails, the state stays Failed and every later feed returns that status. finish reports what a
 * stream ending at this point lacks.
 */
#include "engine/content/ZPKStreamParser.h"

#include "engine/content/ZPKLayout.h"
#include "engine/content/ZPKStatus.h"
#include "engine/core/EngineLog.h"

#include <algorithm>

namespace {
const char kWho[] = "ZPKStreamParser";
constexpr size_t kFileHeaderAfterMagic = ZPKLayout::kFileHeaderSize - ZPKLayout::kMagicSize;
} // namespace

int ZPKStreamParser::feed(const uint8_t* bytes, size_t count) {
    // Steps repeat while transitions can complete. A step that lacks bytes returns 160, which ends
    // the call with Success so the caller keeps feeding.
    while (m_state != State::End && m_state != State::Failed) {
        int result = step(bytes, count);
        if (result == ZPKStatus::NeedMoreData)
            return ZPKStatus::Success;
        if (result != ZPKStatus::Success) {
            // A failure sticks: the half-built record is dropped and the status is kept for later
            // feed and finish calls.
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
        return collect(bytes, count, ZPKLayout::kMagicSize) ? parseMagic() : ZPKStatus::NeedMoreData;
    case State::ExpectFileHeader:
        return collect(bytes, count, kFileHeaderAfterMagic) ? parseFileHeader() : ZPKStatus::NeedMoreData;
    case State::ExpectRecordHeader:
        // A ZPK1 header's magic is checked as soon as it is there.
        if (m_version == 1 && m_header.size() < ZPKLayout::kMagicSize) {
            if (!collect(bytes, count, ZPKLayout::kMagicSize))
                return ZPKStatus::NeedMoreData;
            if (ZPKLayout::classifyMagic(m_header.data()) != ZPKLayout::Magic::ZPK1) {
                EngineLog::Message("%s: a ZPK1 record header begins '%.8s' instead of ZPK00000", kWho,
                                   reinterpret_cast<const char*>(m_header.data()));
                return ZPKStatus::NotAnImage;
            }
        }
        // The ZPK1 record header size includes the magic already held, so only the hexadecimal
        // fields are still collected here.
        return collect(bytes, count, recordHeaderSize()) ? parseRecordHeader() : ZPKStatus::NeedMoreData;
    case State::ExpectData:
        return takeData(bytes, count);
    case State::ExpectPadding:
        takePadding(bytes, count);
        return m_paddingLeft == 0 ? ZPKStatus::Success : ZPKStatus::NeedMoreData;
    case State::End:
    case State::Failed:
        break;
    }
    return m_result;
}

// Adds bytes to the header being collected until it holds wanted bytes.
bool ZPKStreamParser::collect(const uint8_t*& bytes, size_t& count, size_t wanted) {
    // Only the missing bytes are taken, so bytes past the wanted size stay for the next state. The
    // inner min stops the subtraction from wrapping. Example: wanted 8, held 5, 10 offered: 3 are
    // taken and count drops to 7.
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
        return ZPKStatus::Success;
    case ZPKLayout::Magic::ZPK2:
        m_version = 2;
        // In ZPK2 the magic belongs only to the file header, so it is dropped before the rest of
        // that header is gathered.
        m_header.clear();
        m_state = State::ExpectFileHeader;
        return ZPKStatus::Success;
    case ZPKLayout::Magic::Other:
        break;
    }
    EngineLog::Message("%s: the stream has no image magic (it begins '%.8s')", kWho,
                       reinterpret_cast<const char*>(m_header.data()));
    return ZPKStatus::NotAnImage;
}

int ZPKStreamParser::parseFileHeader() {
    const uint8_t* header = m_header.data();
    // After the magic come the package id and then two fixed-size text fields: the description,
    // then the notice.
    m_packageId = ZPKLayout::readLittleEndian32(header);
    m_description = ZPKLayout::readTextField(header + ZPKLayout::kPackageIdSize);
    m_notice = ZPKLayout::readTextField(header + ZPKLayout::kPackageIdSize + ZPKLayout::kTextFieldSize);
    m_header.clear();
    m_state = State::ExpectRecordHeader;
    return ZPKStatus::Success;
}

int ZPKStreamParser::parseRecordHeader() {
    Ref<ZPKRecord> record;
    if (m_version == 1) {
        int result = ZPKLayout::decodeZPK1RecordFields(m_header.data() + ZPKLayout::kMagicSize, kWho, record);
        if (result != ZPKStatus::Success)
            return result;
    } else {
        record = ZPKLayout::decodeZPK2RecordHeader(m_header.data());
    }
    m_header.clear();
    // The end record skips the header check and carries no data, but it is still passed to
    // recordComplete and stops the feed loop.
    if (record->isEnd()) {
        m_state = State::End;
        recordComplete(record);
        return ZPKStatus::Success;
    }
    int result = ZPKLayout::checkRecordHeader(*record, kWho);
    if (result != ZPKStatus::Success)
        return result;
    m_record = std::move(record);
    // Only ZPK2 stored data is followed by padding, and its size depends on the stored length.
    m_paddingLeft = m_version == 2 ? ZPKLayout::paddingAfter(m_record->storedLength) : 0;
    m_state = State::ExpectData;
    return ZPKStatus::Success;
}

// Stored bytes go straight into the record's block as they arrive, so the
// block never grows past what was received.
int ZPKStreamParser::takeData(const uint8_t*& bytes, size_t& count) {
    SharedBytes& stored = m_record->stored();
    // Never takes more than the record still lacks, so the bytes of the next header stay in the
    // buffer.
    size_t take = std::min(count, m_record->storedLength - stored.size());
    stored.append(bytes, take);
    bytes += take;
    count -= take;
    if (stored.size() < m_record->storedLength)
        return ZPKStatus::NeedMoreData;
    return completeRecord();
}

int ZPKStreamParser::completeRecord() {
    // The data is checked only once every stored byte has arrived.
    int result = m_record->checkData(kWho);
    if (result != ZPKStatus::Success)
        return result;
    Ref<ZPKRecord> record = std::move(m_record);
    // With no padding, the next record header follows directly.
    m_state = m_paddingLeft > 0 ? State::ExpectPadding : State::ExpectRecordHeader;
    recordComplete(record);
    return ZPKStatus::Success;
}

void ZPKStreamParser::takePadding(const uint8_t*& bytes, size_t& count) {
    // Padding bytes are skipped unchecked, and they may arrive across several feeds.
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

int ZPKStreamParser::finish() const {
    const size_t have = m_header.size();
    switch (m_state) {
    case State::End:
        return ZPKStatus::Success;
    case State::Failed:
        return m_result;
    case State::ExpectMagic:
        return ZPKStatus::MagicCutShort;
    case State::ExpectFileHeader:
        // A cut ZPK2 file header is classed by whether the package id was already complete.
        return have < ZPKLayout::kPackageIdSize ? ZPKStatus::HeaderCutShort : ZPKStatus::DescriptionCutShort;
    case State::ExpectRecordHeader:
        if (m_version == 1)
            return have < ZPKLayout::kMagicSize ? ZPKStatus::MagicCutShort : ZPKStatus::FieldsCutShort;
        return ZPKStatus::HeaderCutShort;
    case State::ExpectData:
        return ZPKStatus::DataCutShort;
    case State::ExpectPadding:
        // A file cut inside the padding fails at the next record header.
        return ZPKStatus::HeaderCutShort;
    }
    return m_result;
}
