/*
 * Translates between a file's POSIX access lists and a DACL through libacl. Read stats the file
 * and loads its access list, plus the default list on a folder, into posixEntryList maps with the
 * mask already applied. ToDacl turns those maps into entries. WithDacl builds new maps from a DACL
 * against the owner and group that Read captured, filling in missing base entries. Write rebuilds
 * libacl lists from the maps, recomputes the mask and sets them, and removes a folder's default
 * list when none remains.
 */
#include "aclkit/posixacl.h"

#include "aclkit/ex.h"
#include "aclkit/rights.h"
#include "aclkit/unixidentity.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace aclkit {

namespace {

constexpr char kCannotRead[] = "aclkit::GetFileSecurity(): cannot read SD, see ex::GetErrWin32()";
constexpr char kCannotWrite[] = "aclkit::SetFileSecurity(): cannot write SD, see ex::GetErrWin32()";

// Flags of a default entry that also applies to the folder, and of one that only passes on to new
// files and folders: the header's 3 and 0x0B.
constexpr std::uint8_t kInheritedByAll = objectInherit | containerInherit;
constexpr std::uint8_t kInheritedOnly = objectInherit | containerInherit | inheritOnly;

// Pairs each libacl permission with its mode bit; reading and writing walk the same table, so they
// agree.
constexpr unsigned kPermsOf[][2] = {{ACL_READ, permRead}, {ACL_WRITE, permWrite}, {ACL_EXECUTE, permExecute}};

// Owns one libacl list. libacl may move a list when it grows, so the handle
// is handed out by reference.
class aclHandle {
public:
    explicit aclHandle(acl_t list) : m_list(list) {}
    ~aclHandle() {
        if (m_list != nullptr)
            acl_free(m_list);
    }
    aclHandle(const aclHandle&) = delete;
    aclHandle& operator=(const aclHandle&) = delete;

    // Returned by reference so acl_create_entry and acl_calc_mask can replace the pointer in
    // place, and the destructor frees whichever list is current.
    acl_t& Get() { return m_list; }
    explicit operator bool() const { return m_list != nullptr; }

private:
    acl_t m_list;
};

[[noreturn]] void ThrowUnreadable(int error) {
    throw ex(errUnreadableSD, error, kCannotRead);
}

[[noreturn]] void ThrowUnwritable(int error) {
    throw ex(errUnwritableSD, error, kCannotWrite);
}

bool IsGroupClass(int tag) {
    return tag == ACL_USER || tag == ACL_GROUP_OBJ || tag == ACL_GROUP;
}

bool IsNamed(int tag) {
    return tag == ACL_USER || tag == ACL_GROUP;
}

// Errors that mean the file system has no access lists, as opposed to a read or write that failed.
bool LacksAclSupport(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

unsigned PermsOfEntry(acl_entry_t entry) {
    acl_permset_t permset = nullptr;
    if (acl_get_permset(entry, &permset) != 0)
        ThrowUnreadable(errno);
    unsigned perms = 0;
    for (const auto& [aclPerm, perm] : kPermsOf)
        if (acl_get_perm(permset, aclPerm) == 1)
            perms |= perm;
    return perms;
}

unsigned QualifierOfEntry(acl_entry_t entry) {
    void* qualifier = acl_get_qualifier(entry);
    if (qualifier == nullptr)
        ThrowUnreadable(errno);
    // uid_t and gid_t are the same width, so either reads the qualifier.
    const unsigned id = *static_cast<uid_t*>(qualifier);
    // acl_get_qualifier hands back a copy, which is freed once the id is read.
    acl_free(qualifier);
    return id;
}

// The list's entries with the mask applied to the group class; the mask
// itself is left out.
posixEntryList EntriesOf(acl_t list) {
    posixEntryList entries;
    // Starts at rwx so that a list without a mask entry, such as one built from a mode, leaves
    // group-class entries as they are.
    unsigned mask = permRead | permWrite | permExecute;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY;; which = ACL_NEXT_ENTRY) {
        const int found = acl_get_entry(list, which, &entry);
        if (found < 0)
            ThrowUnreadable(errno);
        if (found == 0)
            break;
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) != 0)
            ThrowUnreadable(errno);
        // The mask can come after the entries it limits, so it is only recorded here and applied
        // in the second pass.
        if (tag == ACL_MASK) {
            mask = PermsOfEntry(entry);
            continue;
        }
        entries[{tag, IsNamed(tag) ? QualifierOfEntry(entry) : 0}] = PermsOfEntry(entry);
    }
    // Example: an owning group with rwx (7) under a mask of r-x (5) reads as 7 & 5 = 5; the owner
    // and others are never masked.
    for (auto& [key, perms] : entries)
        if (IsGroupClass(key.first))
            perms &= mask;
    return entries;
}

posixEntryList ReadList(const fileref& file, acl_type_t type, mode_t mode) {
    aclHandle list(file.GetList(type));
    // errno is tested straight after GetList, before any other call can change it.
    if (!list && LacksAclSupport(errno)) {
        // A file system without access lists still has the mode's three
        // entries, and no default list.
        if (type == ACL_TYPE_DEFAULT)
            return {};
        // acl_from_mode gives the owner, owning group and others from the mode; if it fails too,
        // the check below reports its errno.
        list.Get() = acl_from_mode(mode);
    }
    if (!list)
        ThrowUnreadable(errno);
    return EntriesOf(list.Get());
}

// Appends one entry holding exactly perms: its permission set is cleared first so that only the
// bits in perms end up set, and only named tags get a qualifier.
void AddEntry(acl_t& list, int tag, unsigned id, unsigned perms) {
    acl_entry_t entry = nullptr;
    acl_permset_t permset = nullptr;
    if (acl_create_entry(&list, &entry) != 0 || acl_set_tag_type(entry, tag) != 0 ||
        acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0)
        ThrowUnwritable(errno);
    if (IsNamed(tag)) {
        const uid_t qualifier = id;
        if (acl_set_qualifier(entry, &qualifier) != 0)
            ThrowUnwritable(errno);
    }
    for (const auto& [aclPerm, perm] : kPermsOf)
        if ((perms & perm) && acl_add_perm(permset, aclPerm) != 0)
            ThrowUnwritable(errno);
    if (acl_set_permset(entry, permset) != 0)
        ThrowUnwritable(errno);
}

void WriteList(const fileref& file, acl_type_t type, const posixEntryList& entries) {
    // One slot more than the entries leaves room for the mask that acl_calc_mask may add.
    aclHandle list(acl_init(static_cast<int>(entries.size()) + 1));
    if (!list)
        throw ex(errNoMemory, errno, "aclkit::SetFileSecurity(): no memory for the access list");
    bool hasNamedEntries = false;
    for (const auto& [key, perms] : entries) {
        AddEntry(list.Get(), key.first, key.second, perms);
        // Only named user or group entries make a mask necessary; a list of just the three base
        // entries is written without one.
        hasNamedEntries = hasNamedEntries || IsNamed(key.first);
    }
    // The mask grants the group class exactly what its entries say.
    if (hasNamedEntries && acl_calc_mask(&list.Get()) != 0)
        ThrowUnwritable(errno);
    // acl_valid runs before the set, so a list the system would reject fails as errInvalidAcl and
    // the file is left untouched.
    if (acl_valid(list.Get()) != 0)
        throw ex(errInvalidAcl, EINVAL, "aclkit::SetFileSecurity(): the system refuses the access list");
    if (file.SetList(type, list.Get()) != 0)
        ThrowUnwritable(errno);
}

// Refuses any entry a POSIX list cannot hold: anything but an allow entry, inheritance to files
// without folders or the reverse, and inheritance that stops after one level.
void CheckExpressible(const ace& entry) {
    if (entry.GetType() != aceType::accessAllowed)
        throw ex(errInvalidAce, EOPNOTSUPP,
                 "aclkit::SetFileSecurity(): POSIX access lists hold only access-allowed entries");
    // The inherited-ace bit only says where an entry came from, so it is dropped before the flags
    // are judged.
    const std::uint8_t inheritance = entry.GetInheritanceFlags() & ~inheritedAce;
    const bool toFiles = inheritance & objectInherit;
    const bool toFolders = inheritance & containerInherit;
    if (toFiles != toFolders)
        throw ex(errInvalidAce, EOPNOTSUPP,
                 "aclkit::SetFileSecurity(): a default access list applies to files and folders alike");
    // toFiles equals toFolders at this point, so this refuses object-and-container inheritance
    // combined with no-propagate.
    if (toFiles && (inheritance & noPropagateInherit))
        throw ex(errInvalidAce, EOPNOTSUPP,
                 "aclkit::SetFileSecurity(): a default access list passes on to every level below");
}

} // namespace

// Stats first, because the mode supplies the file kind, owner and group, and the fallback list on
// file systems without access lists; only a folder has its default list read.
posixacl posixacl::Read(const fileref& file) {
    struct stat status {};
    if (file.Stat(status) != 0)
        ThrowUnreadable(errno);
    posixacl result;
    result.m_isDirectory = S_ISDIR(status.st_mode);
    result.m_owner = status.st_uid;
    result.m_group = status.st_gid;
    result.m_access = ReadList(file, ACL_TYPE_ACCESS, status.st_mode);
    if (result.m_isDirectory)
        result.m_defaults = ReadList(file, ACL_TYPE_DEFAULT, status.st_mode);
    return result;
}

// Access entries come first, each explicit with flags 0, in map order; default entries follow or
// merge into a twin.
acl posixacl::ToDacl() const {
    const objectKind kind = m_isDirectory ? objectKind::directory : objectKind::file;
    std::vector<ace> entries;
    for (const auto& [key, perms] : m_access)
        entries.emplace_back(aceType::accessAllowed, 0, rights::MaskFromPerms(perms, kind),
                             SidOfKey(key, listKind::access));
    for (const auto& [key, perms] : m_defaults) {
        const ace onFolderOnly(aceType::accessAllowed, 0, rights::MaskFromPerms(perms, kind),
                               SidOfKey(key, listKind::defaults));
        // Example: named user 1000 with rw- in both lists gives two equal flag-0 entries, so the
        // access entry becomes flags 3 and no second entry is added. The owner never merges this
        // way, as the access list names it by its uid and the default list by CREATOR OWNER.
        auto twin = std::find(entries.begin(), entries.end(), onFolderOnly);
        if (twin != entries.end())
            twin->SetFlags(kInheritedByAll);
        else
            entries.emplace_back(aceType::accessAllowed, kInheritedOnly, onFolderOnly.GetMask(), onFolderOnly.GetSid());
    }
    acl dacl;
    for (const ace& entry : entries)
        dacl.AddAce(entry);
    return dacl;
}

// Starts from a copy so the kind, owner and group carry over, then rebuilds both lists from the
// DACL alone; several entries that reach the same key OR their permissions together.
posixacl posixacl::WithDacl(const acl& dacl) const {
    const objectKind kind = m_isDirectory ? objectKind::directory : objectKind::file;
    posixacl result = *this;
    result.m_access.clear();
    result.m_defaults.clear();
    for (const ace& entry : dacl) {
        CheckExpressible(entry);
        const unsigned perms = rights::PermsFromMask(entry.GetMask(), kind);
        const std::uint8_t inheritance = entry.GetInheritanceFlags();
        // Example on a folder: flags 3 lands in both lists, 0x0B only in the default list, and
        // flags 0 only in the access list.
        if (!(inheritance & inheritOnly))
            result.m_access[KeyOfSid(entry.GetSid(), listKind::access)] |= perms;
        // Inheritance means nothing on a file, as elsewhere.
        if ((inheritance & objectInherit) && m_isDirectory)
            result.m_defaults[KeyOfSid(entry.GetSid(), listKind::defaults)] |= perms;
    }
    // Base entries that the DACL leaves out keep their current rights in the access list, or get
    // none if they were absent; a default list with any entry takes its missing base entries from
    // the new access list.
    TakeMissingBaseEntries(result.m_access, m_access);
    if (!result.m_defaults.empty())
        TakeMissingBaseEntries(result.m_defaults, result.m_access);
    return result;
}

// The access list is set first; on a folder the default list is then set or removed, and a removal
// refused for lack of access-list support counts as done.
void posixacl::Write(const fileref& file) const {
    WriteList(file, ACL_TYPE_ACCESS, m_access);
    if (!m_isDirectory)
        return;
    if (!m_defaults.empty())
        WriteList(file, ACL_TYPE_DEFAULT, m_defaults);
    else if (file.DeleteDefaultList() != 0 && !LacksAclSupport(errno))
        ThrowUnwritable(errno);
}

// In the access list, a user or group equal to the file's owner or group becomes the base entry;
// in the default list it stays named, and CREATOR OWNER or CREATOR GROUP fill the base entries.
// Example with owner 1000: user 1000 gives {ACL_USER_OBJ, 0} for the access list and {ACL_USER,
// 1000} for the default list.
posixacl::entryKey posixacl::KeyOfSid(const sid& identifier, listKind kind) const {
    const unixidentity identity = unixidentity::FromSid(identifier);
    const bool inAccessList = kind == listKind::access;
    switch (identity.GetTag()) {
    case unixTag::user:
        if (inAccessList && identity.GetId() == m_owner)
            return {ACL_USER_OBJ, 0};
        return {ACL_USER, identity.GetId()};
    case unixTag::group:
        if (inAccessList && identity.GetId() == m_group)
            return {ACL_GROUP_OBJ, 0};
        return {ACL_GROUP, identity.GetId()};
    case unixTag::everyone:
        return {ACL_OTHER, 0};
    case unixTag::creatorOwner:
        return {ACL_USER_OBJ, 0};
    case unixTag::creatorGroup:
        return {ACL_GROUP_OBJ, 0};
    }
    // Reached for any tag the switch does not return for.
    throw ex(errInvalidSid, 0, "aclkit::SetFileSecurity(): " + identifier.ToString() + " has no POSIX entry");
}

// Reverses KeyOfSid: base entries are the owner's or group's identifier in the access list and the
// creator identifiers in the default list, while ACL_OTHER and any other tag give Everyone.
sid posixacl::SidOfKey(const entryKey& key, listKind kind) const {
    const bool inAccessList = kind == listKind::access;
    switch (key.first) {
    case ACL_USER_OBJ:
        return inAccessList ? unixidentity::User(m_owner).ToSid() : sid::CreatorOwner();
    case ACL_GROUP_OBJ:
        return inAccessList ? unixidentity::Group(m_group).ToSid() : sid::CreatorGroup();
    case ACL_USER:
        return unixidentity::User(key.second).ToSid();
    case ACL_GROUP:
        return unixidentity::Group(key.second).ToSid();
    default:
        return sid::Everyone();
    }
}

// Adds the owner, owning group and others where target lacks them, copying source's bits, or 0
// when source lacks them too; entries already in target are left alone.
void posixacl::TakeMissingBaseEntries(posixEntryList& target, const posixEntryList& source) {
    for (int tag : {ACL_USER_OBJ, ACL_GROUP_OBJ, ACL_OTHER}) {
        const entryKey key{tag, 0};
        if (target.count(key) == 0) {
            auto found = source.find(key);
            target[key] = found != source.end() ? found->second : 0;
        }
    }
}

} // namespace aclkit
