#pragma once

#include <string>
#include <string_view>

namespace aclkit {

// A privilege of the calling thread that an operation enables for its duration
// and then puts back as it was. Linux has no per-thread switch for these: what
// a process may do with access lists follows from its user and capabilities,
// so enabling and restoring only keep the state that the caller sees, and a
// refusal by the kernel (EPERM) stays a failure of the operation itself.
class priv {
public:
    // Throws errInvalidPriv for a privilege name this system does not know.
    explicit priv(std::string_view name);
    // Restores the state before Enable() if the caller did not.
    ~priv();
    priv(const priv&) = delete;
    priv& operator=(const priv&) = delete;

    void Enable();
    void Restore();
    bool IsEnabled() const { return m_enabled; }
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    bool m_enabled = false;
    bool m_enabledBefore = false;
    bool m_changed = false;
};

} // namespace aclkit
