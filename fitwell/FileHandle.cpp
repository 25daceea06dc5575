/*
 * Closes the owned descriptor on destruction, on move-assignment over it and on Close. A move sets
 * the source to -1, so each descriptor is closed once.
 */
#include "FileHandle.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fitwell {

CFileHandle::~CFileHandle() {
    if (m_descriptor >= 0)
        close(m_descriptor);
}

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

int CFileHandle::Close() {
    const int result = close(std::exchange(m_descriptor, -1));
    return result == 0 ? 0 : errno;
}

} // namespace fitwell
