/*
 * Reads and writes POSIX ACLs on real paths for tests, both through the getfacl and setfacl
 * commands and through libacl. It also probes whether a folder's file system can hold ACLs at all.
 * The command helpers build shell lines with the path in single quotes.
 */
#include "AclTestSupport.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fitwell::testsupport {

namespace {

std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    // fgets stops at a newline or after 511 bytes, so a long line arrives in pieces and is joined
    // here. pclose's exit status is dropped.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

} // namespace

std::string Getfacl(const std::string& path) {
    // Standard error is merged into the output, so a getfacl failure shows up as text that fails a
    // comparison.
    return CommandOutput("getfacl --omit-header --numeric --absolute-names --no-effective '" + path + "' 2>&1");
}

std::string LibaclText(const std::string& path, acl_type_t type) {
    acl_t list = acl_get_file(path.c_str(), type);
    // A failed read returns "error N" with errno in place of ACL text, which no expected ACL
    // matches.
    if (list == nullptr)
        return "error " + std::to_string(errno);
    char* text = acl_to_any_text(list, nullptr, ',', TEXT_NUMERIC_IDS);
    std::string result = text != nullptr ? text : "";
    acl_free(text);
    acl_free(list);
    return result;
}

void Setfacl(const std::string& arguments, const std::string& path) {
    // ASSERT_EQ returns only from this helper, so a caller keeps running after a failure.
    ASSERT_EQ(std::system(("setfacl " + arguments + " '" + path + "'").c_str()), 0) << arguments;
}

std::optional<std::string> MissingAclSupport(const std::string& folder) {
    acl_t before = acl_get_file(folder.c_str(), ACL_TYPE_ACCESS);
    acl_t probe = acl_from_text("u::rwx,u:4321:r-x,g::r-x,m::r-x,o::---");
    std::optional<std::string> reason;
    if (before == nullptr || probe == nullptr) {
        reason = "cannot read the access list of " + folder;
    } else if (acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, probe) != 0) {
        reason = "the file system of " + folder + " has no POSIX access lists (errno " + std::to_string(errno) +
                 "); these tests need one";
    } else {
        acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, before);
    }
    if (probe != nullptr)
        acl_free(probe);
    if (before != nullptr)
        acl_free(before);
    return reason;
}

} // namespace fitwell::testsupport
