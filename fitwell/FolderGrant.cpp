#include "FolderGrant.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <string>

namespace fitwell {

namespace {

constexpr acl_perm_t kReadWriteEnter[] = {ACL_READ, ACL_WRITE, ACL_EXECUTE};

// Owns one ACL. libacl may move an ACL when it adds an entry to it, so the
// calls that add one are given the address of list.
class OwnedAcl {
public:
    explicit OwnedAcl(acl_t owned) : list(owned) {}
    ~OwnedAcl() {
        if (list != nullptr)
            acl_free(list);
    }
    OwnedAcl(const OwnedAcl&) = delete;
    OwnedAcl& operator=(const OwnedAcl&) = delete;

    acl_t list;
};

// The error of the libacl call that just failed.
int LastError() {
    return errno != 0 ? errno : EIO;
}

// libacl reaches a folder's default ACL only by name. A descriptor's entry in
// /proc/self/fd is a name that the kernel resolves to the open folder itself,
// never again through the path it was opened by, so the default ACL is that of
// the same folder as the access ACL. Without /proc mounted the name does not
// exist and the call fails (ENOENT) rather than reaching another folder.
std::string DefaultAclName(int folder) {
    return "/proc/self/fd/" + std::to_string(folder);
}

// Calls visit(entry, tag) on each entry of list until it returns false.
// False when visit or libacl failed.
template <typename Visit>
bool ForEachEntry(acl_t list, Visit visit) {
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY;; which = ACL_NEXT_ENTRY) {
        const int found = acl_get_entry(list, which, &entry);
        if (found <= 0)
            return found == 0;
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) != 0 || !visit(entry, tag))
            return false;
    }
}

// Cuts every entry that the mask governs (named users, the owning group,
// named groups) to what the mask lets through, so that a recalculated mask
// widens nobody's rights.
bool CutToMask(acl_t list) {
    acl_permset_t mask = nullptr;
    const bool read = ForEachEntry(list, [&mask](acl_entry_t entry, acl_tag_t tag) {
        return tag != ACL_MASK || acl_get_permset(entry, &mask) == 0;
    });
    if (!read || mask == nullptr)
        return read;
    return ForEachEntry(list, [mask](acl_entry_t entry, acl_tag_t tag) {
        if (tag != ACL_USER && tag != ACL_GROUP_OBJ && tag != ACL_GROUP)
            return true;
        acl_permset_t perms = nullptr;
        if (acl_get_permset(entry, &perms) != 0)
            return false;
        for (acl_perm_t perm : kReadWriteEnter)
            if (acl_get_perm(mask, perm) == 0 && acl_delete_perm(perms, perm) != 0)
                return false;
        return acl_set_permset(entry, perms) == 0;
    });
}

// The named entry of group in list, or nullptr when it has none (or libacl
// failed: then false).
bool FindGroupEntry(acl_t list, gid_t group, acl_entry_t& found) {
    found = nullptr;
    return ForEachEntry(list, [group, &found](acl_entry_t entry, acl_tag_t tag) {
        if (tag != ACL_GROUP)
            return true;
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr)
            return false;
        if (*static_cast<gid_t*>(qualifier) == group)
            found = entry;
        acl_free(qualifier);
        return true;
    });
}

// Adds rwx for group to list, in the group's own entry where it has one, and
// recalculates the mask.
bool Grant(acl_t& list, gid_t group) {
    acl_entry_t entry = nullptr;
    if (!CutToMask(list) || !FindGroupEntry(list, group, entry))
        return false;
    if (entry == nullptr && (acl_create_entry(&list, &entry) != 0 || acl_set_tag_type(entry, ACL_GROUP) != 0 ||
                             acl_set_qualifier(entry, &group) != 0))
        return false;
    acl_permset_t perms = nullptr;
    if (acl_get_permset(entry, &perms) != 0)
        return false;
    for (acl_perm_t perm : kReadWriteEnter)
        if (acl_add_perm(perms, perm) != 0)
            return false;
    return acl_set_permset(entry, perms) == 0 && acl_calc_mask(&list) == 0;
}

// Starts the default ACL of a folder that has none from the owner, owning
// group and other entries of its access ACL.
bool CopyBaseEntries(acl_t access, acl_t& defaults) {
    return ForEachEntry(access, [&defaults](acl_entry_t entry, acl_tag_t tag) {
        if (tag != ACL_USER_OBJ && tag != ACL_GROUP_OBJ && tag != ACL_OTHER)
            return true;
        acl_entry_t copy = nullptr;
        return acl_create_entry(&defaults, &copy) == 0 && acl_copy_entry(copy, entry) == 0;
    });
}

} // namespace

int CFolderGrant::AddTo(int folder) const {
    OwnedAcl access(acl_get_fd(folder));
    if (access.list == nullptr)
        return LastError();
    const std::string defaultName = DefaultAclName(folder);
    OwnedAcl defaults(acl_get_file(defaultName.c_str(), ACL_TYPE_DEFAULT));
    if (defaults.list == nullptr || !Grant(access.list, m_group))
        return LastError();
    // The base entries are taken after the grant, with the old mask applied.
    if (acl_entries(defaults.list) == 0 && !CopyBaseEntries(access.list, defaults.list))
        return LastError();
    if (!Grant(defaults.list, m_group) || acl_set_fd(folder, access.list) != 0 ||
        acl_set_file(defaultName.c_str(), ACL_TYPE_DEFAULT, defaults.list) != 0)
        return LastError();
    return 0;
}

} // namespace fitwell
