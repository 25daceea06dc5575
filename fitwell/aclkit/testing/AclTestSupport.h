#pragma once

// Helpers for tests that look at access lists on real folders.
#include "aclkit/errcode.h"

#include <sys/acl.h>

#include <functional>
#include <optional>
#include <string>

namespace aclkit::testsupport {

// The code of the aclkit exception that action throws; errNone if none.
errcode CodeThrownBy(const std::function<void()>& action);

// The standard output of a shell command.
std::string CommandOutput(const std::string& command);

// getfacl's view of path: numeric ids, no header, no "effective" comments.
std::string Getfacl(const std::string& path);

// libacl's view of one list of path: "user::rwx,group::r-x,...".
std::string LibaclText(const std::string& path, acl_type_t type);

// Runs "setfacl arguments path"; a failure fails the test.
void Setfacl(const std::string& arguments, const std::string& path);

// Why folder's file system cannot hold POSIX access lists, or nothing when it
// can. The probe leaves the folder's list as it was.
std::optional<std::string> MissingAclSupport(const std::string& folder);

} // namespace aclkit::testsupport
