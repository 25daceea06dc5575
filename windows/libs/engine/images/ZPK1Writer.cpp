/*
 * Writes ZPK1 records through a FileImageSink and tracks the file position, so each record's
 * length field can be patched later by seeking back. Every write goes through writeBytes, which
 * stops writing after the first failure and keeps it in m_result for close to return.
 */
#include "engine/images/ZPK1Writer.h"

#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstring>

namespace {
// Fill is written from a stack buffer of this size: filling from 0 to 2500 writes 1024, 1024 and
// 452 bytes.
constexpr size_t kFillPiece = 1024;
} // namespace

ZPK1Writer::~ZPK1Writer() {
    close();
}

int ZPK1Writer::open(const FileLocation& file) {
    return open(std::make_unique<FileImageSink>(file));
}

int ZPK1Writer::open(FileReplacement& replacement) {
    return open(std::make_unique<FileImageSink>(replacement));
}

int ZPK1Writer::open(std::unique_ptr<FileImageSink> sink) {
    close();
    const int opened = sink->open();
    m_systemError = sink->systemError();
    // On failure the sink is dropped, and the writer stays closed because close already ran.
    if (opened != Status::Success)
        return Status::ImageFileUnopenable;
    m_file = std::move(sink);
    m_position = 0;
    m_count = 0;
    m_recordOpen = false;
    m_result = Status::Success;
    return Status::Success;
}

int ZPK1Writer::beginRecord(uint32_t address, uint32_t provisionalLength) {
    if (!m_file)
        return Status::ImageWriteShort;
    if (m_recordOpen && m_result == Status::Success) {
        // The field holds the count minus one: 300 data bytes patch in 299, matching the
        // provisional length minus one written with the header.
        auto length = ZPKLayout::encodeHexField(m_count - 1);
        if (m_file->seek(m_lengthFieldPosition) != Status::Success ||
            m_file->write(length.data(), length.size()) != Status::Success ||
            m_file->seek(m_position) != Status::Success)
            keepFailure();
    }
    auto header = ZPKLayout::encodeZPK1RecordHeader(address, provisionalLength - 1);
    // The header goes out in two writes so that the length field's file offset is recorded for the
    // later patch.
    writeBytes(header.data(), ZPKLayout::kMagicSize + ZPKLayout::kZPK1FieldSize);
    m_lengthFieldPosition = m_position;
    writeBytes(header.data() + ZPKLayout::kMagicSize + ZPKLayout::kZPK1FieldSize, ZPKLayout::kZPK1FieldSize);
    m_count = 0;
    m_recordOpen = true;
    return m_result;
}

int ZPK1Writer::write(const uint8_t* bytes, size_t count) {
    m_count += static_cast<uint32_t>(count);
    return writeBytes(bytes, count);
}

int ZPK1Writer::fillTo(uint32_t& position, uint32_t target) {
    uint8_t erased[kFillPiece];
    std::memset(erased, 0xFF, sizeof erased);
    while (position < target && m_result == Status::Success) {
        size_t piece = std::min<size_t>(target - position, kFillPiece);
        write(erased, piece);
        position += static_cast<uint32_t>(piece);
    }
    return m_result;
}

int ZPK1Writer::close() {
    if (!m_file)
        return Status::Success;
    // The end record's own length field stays as written: 1 - 1 = 0.
    beginRecord(ZPKLayout::kZPK1EndAddress, 1);
    if (m_file->close() != Status::Success)
        keepFailure();
    m_file.reset();
    m_recordOpen = false;
    return m_result;
}

// Writes unless an earlier write failed; keeps the first failure.
int ZPK1Writer::writeBytes(const void* bytes, size_t count) {
    if (!m_file)
        return Status::ImageWriteShort;
    if (m_result == Status::Success && m_file->write(bytes, count) != Status::Success)
        keepFailure();
    if (m_result == Status::Success)
        m_position += count;
    return m_result;
}

// Keeps the first failure of the file, with the system's reason for it.
void ZPK1Writer::keepFailure() {
    // Later failures, including those while patching or closing, leave the first status and errno
    // in place.
    if (m_result != Status::Success)
        return;
    m_result = Status::ImageWriteShort;
    m_systemError = m_file->systemError();
}
