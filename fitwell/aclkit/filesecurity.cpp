/*
 * Implements the file security calls by wrapping a path or a descriptor in a fileref and passing
 * it to one shared reader or writer. Reading takes the owner, group and DACL from posixacl::Read.
 * Writing changes ownership through chown, then changes the DACL by reading a posixacl, changing
 * it and writing it back.
 */
#include "aclkit/filesecurity.h"

#include "aclkit/ex.h"
#include "aclkit/fileref.h"
#include "aclkit/posixacl.h"
#include "aclkit/unixidentity.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace aclkit {

namespace {

// The uid or gid that a descriptor's owner or group names.
unsigned IdOf(const std::optional<sid>& identifier, unixTag wanted, const char* part) {
    // An owner or group that is missing from the descriptor is an error only when information asks
    // to write it.
    if (!identifier)
        throw ex(errInvalidSD, 0, std::string("aclkit::SetFileSecurity(): the descriptor has no ") + part);
    const unixidentity identity = unixidentity::FromSid(*identifier);
    // Example: a group identifier given as the owner maps to unixTag::group, so it is refused.
    if (identity.GetTag() != wanted)
        throw ex(errInvalidSid, 0,
                 "aclkit::SetFileSecurity(): " + identifier->ToString() + " cannot be the " + part + " of a file");
    return identity.GetId();
}

void ChangeOwnership(const fileref& file, uid_t owner, gid_t group) {
    if (file.ChangeOwnership(owner, group) != 0)
        throw ex(errUnwritableSD, errno,
                 "aclkit::SetFileSecurity(): cannot change the owner or group, see ex::GetErrWin32()");
}

// Reads the whole lists whatever information asks for, then keeps only the parts it names; when
// requested, the SACL is present and empty.
sd ReadSecurity(const fileref& file, std::uint32_t information) {
    const posixacl lists = posixacl::Read(file);
    sd descriptor;
    if (information & ownerSecurityInformation)
        descriptor.SetOwner(unixidentity::User(lists.GetOwner()).ToSid());
    if (information & groupSecurityInformation)
        descriptor.SetGroup(unixidentity::Group(lists.GetGroup()).ToSid());
    if (information & daclSecurityInformation)
        descriptor.SetDacl(lists.ToDacl());
    if (information & saclSecurityInformation)
        descriptor.SetSacl(acl());
    return descriptor;
}

void WriteSecurity(const fileref& file, std::uint32_t information, const sd& descriptor) {
    // Both lists are checked for object entries whatever information names, and both refusals come
    // before anything on the file changes.
    if (descriptor.GetDacl().HasObjectAces() || descriptor.GetSacl().HasObjectAces())
        throw ex(errInvalidAcl, 0, "aclkit::SetFileSecurity(): object entries cannot be written");
    if ((information & saclSecurityInformation) && !descriptor.GetSacl().IsEmpty())
        throw ex(errUnwritableSD, EOPNOTSUPP, "aclkit::SetFileSecurity(): Linux keeps no audit list on files");

    // Passing -1 as the owner or the group tells chown to leave it as it is, so owner and group
    // are each written by their own call.
    const uid_t unchangedOwner = static_cast<uid_t>(-1);
    const gid_t unchangedGroup = static_cast<gid_t>(-1);
    if (information & ownerSecurityInformation)
        ChangeOwnership(file, IdOf(descriptor.GetOwner(), unixTag::user, "owner"), unchangedGroup);
    if (information & groupSecurityInformation)
        ChangeOwnership(file, unchangedOwner, IdOf(descriptor.GetGroup(), unixTag::group, "group"));
    // The lists are read after the ownership change, so DACL identities are matched against the
    // new owner and group.
    if (information & daclSecurityInformation)
        posixacl::Read(file).WithDacl(descriptor.GetDacl()).Write(file);
}

} // namespace

sd GetFileSecurity(const std::string& path, std::uint32_t information) {
    return ReadSecurity(fileref::Path(path), information);
}

sd GetFileSecurity(int openFile, std::uint32_t information) {
    return ReadSecurity(fileref::Descriptor(openFile), information);
}

void SetFileSecurity(const std::string& path, std::uint32_t information, const sd& descriptor) {
    WriteSecurity(fileref::Path(path), information, descriptor);
}

void SetFileSecurity(int openFile, std::uint32_t information, const sd& descriptor) {
    WriteSecurity(fileref::Descriptor(openFile), information, descriptor);
}

} // namespace aclkit
