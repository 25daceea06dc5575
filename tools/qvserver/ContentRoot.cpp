/*
 * Confines request paths to a root folder that is made canonical once. Each request drops its
 * leading slashes, is joined to the root and resolved through links and dots, and is refused when
 * its path relative to the root leads upward.
 */
#include "ContentRoot.h"

namespace qvserver {

// std::filesystem::canonical throws when the folder does not exist.
ContentRoot::ContentRoot(const std::filesystem::path& folder) : folder_(std::filesystem::canonical(folder)) {}

std::optional<std::filesystem::path> ContentRoot::Resolve(std::string_view requestPath) const {
    while (requestPath.starts_with('/'))
        requestPath.remove_prefix(1);
    // A path of only slashes names the root itself, which is never served.
    if (requestPath.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder_ / requestPath, error);
    if (error)
        return std::nullopt;
    std::filesystem::path relative = resolved.lexically_relative(folder_);
    // An empty relative path means the root itself; one starting with ".." leaves the root after
    // resolution.
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return resolved;
}

} // namespace qvserver
