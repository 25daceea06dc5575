// The folder the server serves. Request paths are confined to it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qvserver {

class ContentRoot {
public:
    // The folder must exist.
    explicit ContentRoot(const std::filesystem::path& folder);

    const std::filesystem::path& Folder() const { return folder_; }

    // The path below the root that a request path names; nothing when the path
    // (after "..", symbolic links and percent-decoding by the library) would
    // leave the root.
    std::optional<std::filesystem::path> Resolve(std::string_view requestPath) const;

private:
    std::filesystem::path folder_;
};

} // namespace qvserver
