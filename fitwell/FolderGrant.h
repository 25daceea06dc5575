#pragma once

#include <sys/types.h>

namespace fitwell {

// Gives one group read, write and entry (rwx) to an open folder and to what is
// made in it later: a named entry for the group in the folder's access ACL and
// in its default ACL.
//
// The entries are added to the ACLs that are there, never in their place: an
// entry the group already has gets the combined rights rather than a twin, so
// a second grant changes nothing, and a folder without a default ACL gets one
// that starts from the owner, group and other rights of its access ACL. Each
// ACL's mask is recalculated to let the group through; every other entry that
// the mask governs is first cut to what the old mask let through, so that
// nobody else gains rights by the new mask.
class CFolderGrant {
public:
    explicit CFolderGrant(gid_t group) : m_group(group) {}

    // Grants on the folder open as folder. Both ACLs are read before either
    // is written, so a folder whose default ACL cannot be reached (no /proc)
    // is left as it was. Returns 0, or the system error number of the step
    // that failed: ENOTSUP on a file system without ACLs.
    int AddTo(int folder) const;

private:
    gid_t m_group;
};

} // namespace fitwell
