#include "engine/images/FileImageSink.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

FileImageSink::FileImageSink(const FileLocation& file) : m_file(file) {}

FileImageSink::FileImageSink(FileReplacement& replacement)
    : m_file(replacement.Target()), m_replacement(&replacement) {}

FileImageSink::~FileImageSink() {
    close();
}

int FileImageSink::open() {
    close();
    m_stream = m_replacement ? m_replacement->Stream() : m_file.Open("wb");
    if (m_stream)
        return Status::Success;
    m_systemError = m_replacement ? m_replacement->SystemError() : errno;
    EngineLog::Message("Image file '%s' cannot be created: %s", m_file.Path().c_str(), std::strerror(m_systemError));
    return Status::FetchOrFileCreateFailed;
}

int FileImageSink::seek(uint64_t offset) {
    if (m_stream && fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) == 0)
        return Status::Success;
    m_systemError = m_stream ? errno : 0;
    EngineLog::Message("Image file '%s': cannot move to offset %llu", m_file.Path().c_str(),
                       static_cast<unsigned long long>(offset));
    return Status::FileWriteShortOrXmlMalformed;
}

int FileImageSink::write(const void* bytes, size_t count) {
    if (count == 0)
        return Status::Success;
    if (m_stream && std::fwrite(bytes, 1, count, m_stream) == count && StartWritebackAfter(count))
        return Status::Success;
    m_systemError = m_stream ? errno : 0;
    EngineLog::Message("Image file '%s': short write of %zu bytes: %s", m_file.Path().c_str(), count,
                       std::strerror(m_systemError));
    return Status::FileWriteShortOrXmlMalformed;
}

// A save's image is flushed to the disk before it replaces the user's file.
// Asking the disk to start writing each stride as the image grows lets that
// work go on while the station is still read, so the final flush finds little
// left to wait for. Only the buffer's flush can fail here; the disk's
// answer comes with the final flush, which decides.
bool FileImageSink::StartWritebackAfter(size_t written) {
    m_notStarted += written;
    if (m_notStarted < kWritebackStride)
        return true;
    m_notStarted = 0;
    if (std::fflush(m_stream) != 0)
        return false;
    sync_file_range(fileno(m_stream), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

int FileImageSink::close() {
    if (!m_stream)
        return Status::Success;
    // Buffered bytes meet a full disk only now, so the flush decides.
    int error = std::fflush(m_stream) == 0 && fsync(fileno(m_stream)) == 0 ? 0 : errno;
    if (!m_replacement && std::fclose(m_stream) != 0 && error == 0)
        error = errno;
    m_stream = nullptr;
    if (error == 0)
        return Status::Success;
    m_systemError = error;
    EngineLog::Message("Image file '%s' could not be written in full: %s", m_file.Path().c_str(), std::strerror(error));
    return Status::FileWriteShortOrXmlMalformed;
}
