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
    // adds the Users entry to the folder's access list. Reading the list back
    // and adding to it, rather than setting it, keeps what others granted; an
    // entry already there gets the combined rights, not a twin. Nothing is
    // rolled back: folders made stay when the list cannot be written.
    // aclNoSharedFolder when the shared folder cannot be made or opened;
    // aclFailed when Tollwick or Tollwick/Quorva cannot be made or is not a
    // real folder (a symbolic link, a file), and when the list cannot be read
    // or written. The list is read and written on the opened folder, so it is
    // never another folder's.
    aclResult Update() const;

private:
    std::string m_sharedFolder;
};

} // namespace fitwell
