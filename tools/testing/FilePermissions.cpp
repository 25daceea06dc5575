/*
 * Lowers and restores, through the raw capget and capset system calls, the two capabilities that
 * let root bypass file permission checks, and drops them from a forked child's bounding set. The
 * constructor records in m_lowered whether it changed anything, and the destructor restores only
 * then.
 */
#include "FilePermissions.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qvtest {
namespace {

constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool Read(Capabilities& capabilities) {
    return syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
}

bool Write(Capabilities& capabilities) {
    return syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
}

} // namespace

FilePermissionsEnforced::FilePermissionsEnforced() {
    Capabilities capabilities;
    if (!Read(capabilities))
        return;
    for (unsigned capability : kOverrides) {
        // Each capability is one bit in an array of 32-bit words: word capability / 32, bit
        // capability % 32, so CAP_DAC_OVERRIDE, 1, is bit 1 of word 0.
        if (capabilities.data[capability / 32].effective & (1u << (capability % 32))) {
            capabilities.data[capability / 32].effective &= ~(1u << (capability % 32));
            m_lowered = true;
        }
    }
    m_lowered = m_lowered && Write(capabilities);
}

FilePermissionsEnforced::~FilePermissionsEnforced() {
    Capabilities capabilities;
    if (!m_lowered || !Read(capabilities))
        return;
    // Only bits still in the permitted set come back.
    for (unsigned capability : kOverrides)
        capabilities.data[capability / 32].effective |=
            capabilities.data[capability / 32].permitted & (1u << (capability % 32));
    Write(capabilities);
}

void EnforceFilePermissionsInChild() {
    for (unsigned capability : kOverrides)
        prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
}

} // namespace qvtest
