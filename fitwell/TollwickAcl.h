#pragma once

#include <string>

namespace fitwell {

// Results of UpdateTollwickAcl.
enum aclResult {
    aclDone = 0,
    aclNoSharedFolder = -1,
    aclFailed = -2,
};

// Opens the program's shared data folder to every local user: the group
// "users" may read, create and change files in it and in every folder made in
// it later.
class CTollwickAcl {
public:
    // Works below the shared data folder that CPlatformPaths names.
    CTollwickAcl();
    explicit CTollwickAcl(std::string sharedFolder);

    // Creates the shared data folder and Tollwick/Quorva in it as needed, then
    // gives the group "users" read and write on the folder and on what is made
    // in it later (CFolderGrant: an entry in its access and its default ACL,
    // added to what others granted). Nothing is rolled back: folders made stay
    // when the ACLs cannot be written.
    // aclNoSharedFolder when the shared folder cannot be made or opened;
    // aclFailed when Tollwick or Tollwick/Quorva cannot be made or is not a
    // real folder (a symbolic link, a file), when the system has no group
    // "users", and when the ACLs cannot be read or written. They are read and
    // written on the opened folder, so they are never another folder's.
    aclResult Update() const;

private:
    std::string m_sharedFolder;
};

} // namespace fitwell
