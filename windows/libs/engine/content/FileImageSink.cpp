/*
 * Writes an image to a file through a C stdio stream. open creates or truncates the file, seek and
 * write place bytes in it, and close flushes, syncs and closes it. Each failure logs the path,
 * often with errno's text, and returns a status number. The destructor calls close, so a stream
 * left open is still flushed and released.
 */
#include "engine/content/FileImageSink.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

FileImageSink::FileImageSink(const FileLocation& file) : m_file(file) {}

FileImageSink::~FileImageSink() {
    close();
}

int FileImageSink::open() {
    // A second open first closes the stream it replaces, so the earlier file's buffered bytes are
    // written and its handle is not kept.
    close();
    m_stream = m_file.Open("wb");
    if (m_stream)
        return Status::Success;
    EngineLog::Message("Image file '%s' cannot be created: %s", m_file.Path().c_str(), std::strerror(errno));
    return Status::FetchOrFileCreateFailed;
}

int FileImageSink::seek(uint64_t offset) {
    // fseeko takes an off_t, so offsets past 4 GiB can be reached where off_t is 64 bits. A
    // missing stream fails the same way a failed seek does.
    if (m_stream && fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) == 0)
        return Status::Success;
    EngineLog::Message("Image file '%s': cannot move to offset %llu", m_file.Path().c_str(),
                       static_cast<unsigned long long>(offset));
    return Status::FileWriteShortOrXmlMalformed;
}

int FileImageSink::write(const void* bytes, size_t count) {
    // An empty write succeeds even when no stream is open.
    if (count == 0)
        return Status::Success;
    if (m_stream && std::fwrite(bytes, 1, count, m_stream) == count)
        return Status::Success;
    EngineLog::Message("Image file '%s': short write of %zu bytes: %s", m_file.Path().c_str(), count,
                       std::strerror(errno));
    return Status::FileWriteShortOrXmlMalformed;
}

int FileImageSink::close() {
    if (!m_stream)
        return Status::Success;
    // Buffered bytes meet a full disk only now, so the flush decides.
    bool written = std::fflush(m_stream) == 0 && fsync(fileno(m_stream)) == 0;
    // fclose runs even after a failed flush or sync, so the handle is always released and m_stream
    // is cleared either way.
    written = std::fclose(m_stream) == 0 && written;
    m_stream = nullptr;
    if (written)
        return Status::Success;
    EngineLog::Message("Image file '%s' could not be written in full: %s", m_file.Path().c_str(), std::strerror(errno));
    return Status::FileWriteShortOrXmlMalformed;
}
