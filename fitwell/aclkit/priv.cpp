/*
 * Checks a privilege name against four known names and keeps its enabled flag in memory only,
 * restoring the flag on request or on destruction.
 */
#include "aclkit/priv.h"

#include "aclkit/ex.h"

#include <algorithm>
#include <array>

namespace aclkit {

namespace {

// The privileges that matter to reading and writing file security.
constexpr std::array<std::string_view, 4> kKnownPrivileges = {"SeSecurityPrivilege", "SeBackupPrivilege",
                                                              "SeRestorePrivilege", "SeTakeOwnershipPrivilege"};

} // namespace

priv::priv(std::string_view name) : m_name(name) {
    if (std::find(kKnownPrivileges.begin(), kKnownPrivileges.end(), name) == kKnownPrivileges.end())
        throw ex(errInvalidPriv, 0, "aclkit::priv: unknown privilege \"" + m_name + "\"");
}

priv::~priv() {
    Restore();
}

// The state before the first Enable is kept, so Enable, Enable, Restore returns to the state
// before both calls.
void priv::Enable() {
    if (!m_changed)
        m_enabledBefore = m_enabled;
    m_enabled = true;
    m_changed = true;
}

// Clearing the changed flag makes a second Restore, such as the destructor's, do nothing.
void priv::Restore() {
    if (m_changed)
        m_enabled = m_enabledBefore;
    m_changed = false;
}

} // namespace aclkit
