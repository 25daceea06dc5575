#pragma once

#include "aclkit/sid.h"

#include <sys/types.h>

namespace aclkit {

// The kinds of identity a POSIX access list can name.
enum class unixTag {
    user,         // a user id (S-1-22-1-uid)
    group,        // a group id (S-1-22-2-gid; the group "users" is S-1-5-32-545)
    everyone,     // "other" (S-1-1-0)
    creatorOwner, // whoever creates a file in a folder (S-1-3-0)
    creatorGroup, // the group of a file created in a folder (S-1-3-1)
};

// The Unix identity that a security identifier stands for, and back.
class unixidentity {
public:
    static unixidentity User(uid_t uid) { return unixidentity(unixTag::user, uid); }
    static unixidentity Group(gid_t gid) { return unixidentity(unixTag::group, gid); }
    static unixidentity Everyone() { return unixidentity(unixTag::everyone, 0); }
    static unixidentity CreatorOwner() { return unixidentity(unixTag::creatorOwner, 0); }
    static unixidentity CreatorGroup() { return unixidentity(unixTag::creatorGroup, 0); }

    // Throws errInvalidSid for an identifier with no Unix form, and for Users
    // on a system without a group "users".
    static unixidentity FromSid(const sid& identifier);
    sid ToSid() const;

    unixTag GetTag() const { return m_tag; }
    // The uid or gid; 0 for the other tags.
    unsigned GetId() const { return m_id; }

    bool operator==(const unixidentity&) const = default;

private:
    unixidentity(unixTag tag, unsigned id) : m_tag(tag), m_id(id) {}

    unixTag m_tag;
    unsigned m_id;
};

} // namespace aclkit
