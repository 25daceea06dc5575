#include "aclkit/rights.h"

namespace aclkit {

unsigned rights::PermsFromMask(std::uint32_t mask, objectKind kind) {
    unsigned perms = 0;
    if (mask & (genericRead | genericAll | fileReadData))
        perms |= permRead;
    if (mask & (genericWrite | genericAll | fileWriteData | fileAppendData))
        perms |= permWrite;
    if (mask & (genericExecute | genericAll | fileExecute))
        perms |= permExecute;
    if (kind == objectKind::directory && (mask & genericRead))
        perms |= permExecute;
    return perms;
}

std::uint32_t rights::MaskFromPerms(unsigned perms, objectKind kind) {
    const bool read = perms & permRead;
    const bool execute = perms & permExecute;
    std::uint32_t mask = (perms & permWrite) ? genericWrite : 0u;
    if (kind == objectKind::directory && read && execute)
        return mask | genericRead;
    // Generic read on a folder would also grant x, so a folder that may be
    // listed but not entered keeps the narrower list right.
    if (read)
        mask |= kind == objectKind::file ? std::uint32_t{genericRead} : std::uint32_t{fileReadData};
    if (execute)
        mask |= genericExecute;
    return mask;
}

} // namespace aclkit
