/*
 * Maps security identifiers to Unix users, groups and three well-known entries, and back. A user
 * or group identifier has authority kUnixAuthority and exactly two sub-authorities: the kind, then
 * the id. The Users identifier stands for the gid of the group "users", which is looked up in the
 * group database on each conversion. FromSid throws ex with errInvalidSid for any identifier it
 * cannot map.
 */
#include "aclkit/unixidentity.h"

#include "aclkit/ex.h"

#include <grp.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace aclkit {

namespace {

constexpr std::uint64_t kUnixAuthority = 22;
constexpr std::uint32_t kUnixUser = 1;
constexpr std::uint32_t kUnixGroup = 2;
constexpr char kUsersGroupName[] = "users";

std::optional<gid_t> UsersGroupId() {
    // A group with many members needs a larger buffer; ERANGE asks for it.
    constexpr std::size_t kLargestBuffer = 1 << 20;
    // Tries 16384, 65536, 262144 and 1048576 bytes, so at most four attempts. A group entry
    // needing more than 1 MiB yields nullopt, the same result as a missing group.
    for (std::size_t size = 16384; size <= kLargestBuffer; size *= 4) {
        struct group entry {};
        struct group* found = nullptr;
        std::vector<char> buffer(size);
        const int error = getgrnam_r(kUsersGroupName, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
            continue;
        // Any other error and a name that is not found both give nullopt, so callers cannot tell a
        // failed lookup from an absent group.
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return found->gr_gid;
    }
    return std::nullopt;
}

// Exactly two sub-authorities are required, so an identifier that stops after the kind, or has a
// third part, does not match.
bool IsUnixIdentifier(const sid& identifier, std::uint32_t kind) {
    return identifier.GetAuthority() == kUnixAuthority && identifier.GetSubAuthorityCount() == 2 &&
           identifier.GetSubAuthority(0) == kind;
}

} // namespace

// The Unix forms are checked first. Users is checked last of the named identifiers and becomes a
// plain Group, so FromSid(Users).GetTag() is group.
unixidentity unixidentity::FromSid(const sid& identifier) {
    if (IsUnixIdentifier(identifier, kUnixUser))
        return User(identifier.GetSubAuthority(1));
    if (IsUnixIdentifier(identifier, kUnixGroup))
        return Group(identifier.GetSubAuthority(1));
    if (identifier == sid::Everyone())
        return Everyone();
    if (identifier == sid::CreatorOwner())
        return CreatorOwner();
    if (identifier == sid::CreatorGroup())
        return CreatorGroup();
    if (identifier == sid::Users()) {
        if (std::optional<gid_t> users = UsersGroupId())
            return Group(*users);
        throw ex(errInvalidSid, 0,
                 "aclkit::unixidentity: S-1-5-32-545 needs the group \"users\", which this system lacks");
    }
    throw ex(errInvalidSid, 0, "aclkit::unixidentity: " + identifier.ToString() + " stands for no Unix user or group");
}

sid unixidentity::ToSid() const {
    switch (m_tag) {
    case unixTag::user:
        return sid(kUnixAuthority, {kUnixUser, m_id});
    case unixTag::group:
        // Keeps the round trip: if "users" has gid g, Group(g) becomes Users, and FromSid turns
        // Users back into Group(g).
        if (UsersGroupId() == m_id)
            return sid::Users();
        return sid(kUnixAuthority, {kUnixGroup, m_id});
    case unixTag::everyone:
        return sid::Everyone();
    case unixTag::creatorOwner:
        return sid::CreatorOwner();
    case unixTag::creatorGroup:
        return sid::CreatorGroup();
    }
    return sid();
}

} // namespace aclkit
