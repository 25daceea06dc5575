#include "TollwickAcl.h"

#include "FileHandle.h"
#include "FolderGrant.h"
#include "PlatformPaths.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace fitwell {

namespace {

// The levels of the data folder below the shared folder.
constexpr const char* kDataFolderLevels[] = {"Tollwick", "Quorva"};
constexpr char kUsersGroupName[] = "users";
// Shared folders must stay reachable for every user whatever the umask of
// the installation.
constexpr mode_t kFolderMode = 0755;

enum class links { follow, refuse };

// Makes the folder name in parent unless it exists, and opens it. A folder
// made here gets kFolderMode, set on the opened folder rather than by name.
// With links::refuse a symbolic link in the folder's place is not followed
// and the open fails (ELOOP), as does anything that is not a folder
// (ENOTDIR), a hard link to a file among them.
CFileHandle OpenLevel(int parent, const char* name, links linkRule) {
    const bool made = mkdirat(parent, name, kFolderMode) == 0;
    const int noFollow = linkRule == links::refuse ? O_NOFOLLOW : 0;
    CFileHandle level(openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
    if (made && level.IsOpen())
        fchmod(level.Get(), kFolderMode);
    return level;
}

// Opens the shared folder, making each missing level. Its path is the
// machine's (or the installation's) and may pass through symbolic links,
// such as /var/lib kept on another disk, so they are followed here.
CFileHandle OpenSharedFolder(const std::string& path) {
    CFileHandle level(open(!path.empty() && path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t start = 0; level.IsOpen() && start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            level = OpenLevel(level.Get(), path.substr(start, end - start).c_str(), links::follow);
        start = end + 1;
    }
    return level;
}

// Opens Tollwick/Quorva in the shared folder, making the levels that are
// missing. Both levels are this program's own: each is opened relative to the
// one above it and must be a real folder, so that a symbolic link planted in
// their place never leads the access list change to another folder.
CFileHandle OpenDataFolder(const CFileHandle& shared) {
    CFileHandle level;
    int parent = shared.Get();
    for (const char* name : kDataFolderLevels) {
        level = OpenLevel(parent, name, links::refuse);
        if (!level.IsOpen())
            break;
        parent = level.Get();
    }
    return level;
}

std::optional<gid_t> UsersGroupId() {
    // A group with many members needs a larger buffer; ERANGE asks for it.
    constexpr std::size_t kLargestBuffer = 1 << 20;
    for (std::size_t size = 16384; size <= kLargestBuffer; size *= 4) {
        struct group entry {};
        struct group* found = nullptr;
        std::vector<char> buffer(size);
        const int error = getgrnam_r(kUsersGroupName, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
            continue;
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return found->gr_gid;
    }
    return std::nullopt;
}

} // namespace

CTollwickAcl::CTollwickAcl() : CTollwickAcl(CPlatformPaths::CommonAppData()) {}

CTollwickAcl::CTollwickAcl(std::string sharedFolder) : m_sharedFolder(std::move(sharedFolder)) {}

aclResult CTollwickAcl::Update() const {
    const CFileHandle shared = OpenSharedFolder(m_sharedFolder);
    if (!shared.IsOpen())
        return aclNoSharedFolder;
    // A data folder that cannot be made or opened has no access list to
    // change: that is the same failure as a list that cannot be read.
    const CFileHandle folder = OpenDataFolder(shared);
    if (!folder.IsOpen())
        return aclFailed;
    // A system without the group has nobody to grant to.
    const std::optional<gid_t> users = UsersGroupId();
    if (!users || CFolderGrant(*users).AddTo(folder.Get()) != 0)
        return aclFailed;
    return aclDone;
}

} // namespace fitwell
