#pragma once

namespace fitwell {

// Owns an open file descriptor and closes it on every path out. A negative
// descriptor (a failed open) owns nothing.
class CFileHandle {
public:
    explicit CFileHandle(int descriptor = -1) : m_descriptor(descriptor) {}
    ~CFileHandle();
    CFileHandle(CFileHandle&& other) noexcept : m_descriptor(other.m_descriptor) { other.m_descriptor = -1; }
    CFileHandle& operator=(CFileHandle&& other) noexcept;
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    int Get() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor >= 0; }
    // Closes now and returns 0 or the system error number: a late write error
    // may only show here.
    int Close();

private:
    int m_descriptor;
};

} // namespace fitwell
