#include "aclkit/fileref.h"

#include <acl/libacl.h>
#include <unistd.h>

#include <utility>

namespace aclkit {

fileref fileref::Path(std::string path) {
    return fileref(std::move(path), -1);
}

fileref fileref::Descriptor(int descriptor) {
    return fileref(std::string(), descriptor);
}

int fileref::Stat(struct stat& status) const {
    return IsDescriptor() ? fstat(m_descriptor, &status) : stat(m_path.c_str(), &status);
}

int fileref::ChangeOwnership(uid_t owner, gid_t group) const {
    return IsDescriptor() ? fchown(m_descriptor, owner, group) : chown(m_path.c_str(), owner, group);
}

acl_t fileref::GetList(acl_type_t type) const {
    if (IsDescriptor() && type == ACL_TYPE_ACCESS)
        return acl_get_fd(m_descriptor);
    return acl_get_file(ListPath().c_str(), type);
}

int fileref::SetList(acl_type_t type, acl_t list) const {
    if (IsDescriptor() && type == ACL_TYPE_ACCESS)
        return acl_set_fd(m_descriptor, list);
    return acl_set_file(ListPath().c_str(), type, list);
}

int fileref::DeleteDefaultList() const {
    return acl_delete_def_file(ListPath().c_str());
}

std::string fileref::ListPath() const {
    // libacl reaches a folder's default list only by name. A descriptor's
    // entry in /proc/self/fd is a name that the kernel resolves to the opened
    // file itself, never again through the path it was opened by, so the
    // default list is that of the same folder as the access list. Without
    // /proc mounted the name does not exist and the call fails (ENOENT)
    // rather than touching another file.
    if (IsDescriptor())
        return "/proc/self/fd/" + std::to_string(m_descriptor);
    return m_path;
}

} // namespace aclkit
