#include "engine/core/ZPKRecord.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t kSmallestCompressed = 32;
constexpr size_t kFirstInflateStep = 0x10000;
} // namespace

Ref<ZPKRecord> ZPKRecord::Create() {
    return Ref<ZPKRecord>::Adopt(new ZPKRecord);
}

Ref<ZPKRecord> ZPKRecord::CreateRaw(uint32_t address, Ref<SharedBytes> bytes) {
    Ref<ZPKRecord> record = Create();
    record->type = RawData;
    record->address = address;
    record->length = static_cast<uint32_t>(bytes->size());
    record->storedLength = record->length;
    record->marker = kWriteMarker;
    record->m_stored = std::move(bytes);
    return record;
}

SharedBytes& ZPKRecord::stored() {
    return *storedBlock();
}

const Ref<SharedBytes>& ZPKRecord::storedBlock() {
    if (!m_stored)
        m_stored = SharedBytes::Create();
    return m_stored;
}

void ZPKRecord::setStored(Ref<SharedBytes> bytes) {
    m_stored = std::move(bytes);
    m_dataCache.reset();
}

Ref<SharedBytes> ZPKRecord::data() {
    if (!m_dataCache)
        m_dataCache = type == CompressedData ? inflateStored() : storedBlock();
    return m_dataCache;
}

// Inflates into a block that grows with what zlib actually produces, so
// compressed data that lies about its length costs no more than it yields.
Ref<SharedBytes> ZPKRecord::inflateStored() const {
    Ref<SharedBytes> inflated = SharedBytes::Create();
    const bool complete = inflate(&inflated->bytes());
    inflated->resize(complete ? length : 0);
    return inflated;
}

bool ZPKRecord::inflatesToLength() const {
    return inflate(nullptr);
}

// Never produces more than length + 1 bytes (one byte beyond length tells
// data that inflates to more): into `into` when given, growing it with what
// zlib yields; otherwise through a scratch block whose bytes are only counted.
// True when the stored bytes inflate to exactly `length` bytes.
bool ZPKRecord::inflate(std::vector<uint8_t>* into) const {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = m_stored ? m_stored->data() : nullptr;
    stream.avail_in = m_stored ? static_cast<uInt>(m_stored->size()) : 0;
    std::vector<uint8_t> scratch;
    int status = Z_OK;
    while (status == Z_OK) {
        const size_t have = stream.total_out;
        const size_t left = size_t(length) + 1 - have;
        size_t room = 0;
        if (into) {
            room = std::min<size_t>(left, std::max<size_t>(have, kFirstInflateStep));
            into->resize(have + room);
            stream.next_out = into->data() + have;
        } else {
            room = std::min<size_t>(left, kFirstInflateStep);
            scratch.resize(kFirstInflateStep);
            stream.next_out = scratch.data();
        }
        stream.avail_out = static_cast<uInt>(room);
        status = ::inflate(&stream, Z_NO_FLUSH);
        if (stream.total_out > length)
            break;
    }
    const bool complete = status == Z_STREAM_END && stream.total_out == length;
    inflateEnd(&stream);
    return complete;
}

int ZPKRecord::checkData(const char* who, Inflated inflated) {
    if (type != CompressedData) {
        if (stored().size() == length)
            return Status::Success;
        EngineLog::Message("%s: record at 0x%08X holds %zu stored bytes, but its length says 0x%X", who, address,
                           stored().size(), length);
        return Status::ImageRecordInvalid;
    }
    const bool whole = inflated == Inflated::Kept || m_dataCache ? data()->size() == length : inflatesToLength();
    if (whole)
        return Status::Success;
    EngineLog::Message("%s: compressed data of the record at 0x%08X does not inflate to its length 0x%X", who, address,
                       length);
    return Status::ImageRecordInvalid;
}

void ZPKRecord::compress() {
    if (type != RawData || length < kSmallestCompressed)
        return;
    // The destination size is the one images have always been made with; a
    // record that does not fit in it does not shrink enough to matter.
    uLongf compressedLength = static_cast<uLongf>(static_cast<float>(length) * 1.001f + 12.0f);
    Ref<SharedBytes> compressed = SharedBytes::Create(compressedLength);
    // Only a completed compression counts: a failed one may report a size
    // smaller than the record without having produced the data.
    if (::compress(compressed->data(), &compressedLength, stored().data(), stored().size()) != Z_OK ||
        compressedLength >= length)
        return;
    compressed->resize(compressedLength);
    type = CompressedData;
    storedLength = static_cast<uint32_t>(compressedLength);
    setStored(std::move(compressed));
}
