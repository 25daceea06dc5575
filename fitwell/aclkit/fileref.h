#pragma once

#include <sys/acl.h>
#include <sys/stat.h>

#include <string>
#include <utility>

namespace aclkit {

// The file whose security is read or written: named by a path, or by an open
// descriptor. A descriptor stands for exactly the file that was opened, so
// nothing planted under its name later (a symbolic link, another folder) is
// read or changed in its place. Each operation returns what the system call
// returns and leaves errno set on failure.
class fileref {
public:
    static fileref Path(std::string path);
    // The descriptor stays the caller's and must stay open while it is used.
    static fileref Descriptor(int descriptor);

    int Stat(struct stat& status) const;
    int ChangeOwnership(uid_t owner, gid_t group) const;
    // Null on failure; the caller frees the list.
    acl_t GetList(acl_type_t type) const;
    int SetList(acl_type_t type, acl_t list) const;
    int DeleteDefaultList() const;

private:
    fileref(std::string path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}

    bool IsDescriptor() const { return m_descriptor >= 0; }
    // The path that libacl's calls by name take.
    std::string ListPath() const;

    std::string m_path;
    int m_descriptor;
};

} // namespace aclkit
