#pragma once

// Helpers for tests that look at ACLs on real folders.
#include <sys/acl.h>

#include <optional>
#include <string>

namespace fitwell::testsupport {

// getfacl's view of path: numeric ids, no header, no "effective" comments.
std::string Getfacl(const std::string& path);

// libacl's view of one ACL of path: "user::rwx,group::r-x,...".
std::string LibaclText(const std::string& path, acl_type_t type);

// Runs "setfacl arguments path"; a failure fails the test.
void Setfacl(const std::string& arguments, const std::string& path);

// Why folder's file system cannot hold POSIX ACLs, or nothing when it can.
// The probe leaves the folder's ACL as it was.
std::optional<std::string> MissingAclSupport(const std::string& folder);

} // namespace fitwell::testsupport
