#pragma once

#include "aclkit/acl.h"
#include "aclkit/fileref.h"

#include <sys/types.h>

#include <map>
#include <utility>

namespace aclkit {

// POSIX list entries: (tag, uid or gid) to permission bits. The id is 0 for
// the tags without one; tags order as a POSIX list does.
using posixEntryList = std::map<std::pair<int, unsigned>, unsigned>;

// A file's POSIX access lists: the access list, and on a folder the default
// list that files and folders created in it start from. Converts them to and
// from a DACL:
// - an entry of the access list is an explicit DACL entry (flags 0); the
//   owner and owning group are their S-1-22 identifiers;
// - an entry of the default list is an entry inherited by files and folders
//   only (flags 0x0B); its owner and owning group are CREATOR OWNER and
//   CREATOR GROUP, who they become in each new file;
// - the same identity with the same rights in both lists is one entry that
//   applies to the folder and is inherited (flags 3), which is how such an
//   entry is written.
// Group-class entries are read with the list's mask applied, so that writing a
// DACL back, which recomputes the mask, grants nobody more than before.
class posixacl {
public:
    // Throws errUnreadableSD with the system error.
    static posixacl Read(const fileref& file);

    // The access lists that grant what dacl grants, for this file. Owner,
    // owning group and others that the DACL leaves out keep their current
    // rights, as every POSIX list needs them. Throws errInvalidAce for an entry
    // that POSIX lists cannot express (denials, audits, inheritance by only
    // files or only folders, or by children only one level down) and
    // errInvalidSid for an identity with no Unix form.
    posixacl WithDacl(const acl& dacl) const;
    // Throws errUnwritableSD with the system error, or errInvalidAcl for lists
    // that the system would not accept.
    void Write(const fileref& file) const;

    acl ToDacl() const;
    uid_t GetOwner() const { return m_owner; }
    gid_t GetGroup() const { return m_group; }

private:
    using entryKey = posixEntryList::key_type;
    enum class listKind { access, defaults };

    entryKey KeyOfSid(const sid& identifier, listKind kind) const;
    sid SidOfKey(const entryKey& key, listKind kind) const;
    static void TakeMissingBaseEntries(posixEntryList& target, const posixEntryList& source);

    bool m_isDirectory = false;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    posixEntryList m_access;
    posixEntryList m_defaults;
};

} // namespace aclkit
