#include "TollwickAcl.h"

#include "PlatformPaths.h"
#include "aclkit/ex.h"
#include "aclkit/filesecurity.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace fitwell {

namespace {

constexpr char kDataFolderBelowShared[] = "Tollwick/Quorva";
constexpr std::uint32_t kUsersMask = 0xC003'0000; // generic read and write, delete, read control
constexpr std::uint8_t kUsersFlags = aclkit::objectInherit | aclkit::containerInherit;
constexpr std::uint32_t kReadEverything = 0xC000'000F;
// Shared folders must stay reachable for every user whatever the umask of
// the installation.
constexpr mode_t kFolderMode = 0755;

// Creates each missing level of path. Returns false when path is not a folder
// afterwards.
bool MakeFolders(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (mkdir(level.c_str(), kFolderMode) == 0)
            chmod(level.c_str(), kFolderMode);
        if (end == std::string::npos)
            break;
    }
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

CTollwickAcl::CTollwickAcl() : CTollwickAcl(CPlatformPaths::CommonAppData()) {}

CTollwickAcl::CTollwickAcl(std::string sharedFolder) : m_sharedFolder(std::move(sharedFolder)) {}

std::string CTollwickAcl::DataFolder() const {
    std::string folder = m_sharedFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + kDataFolderBelowShared;
}

aclResult CTollwickAcl::Update() const {
    if (!MakeFolders(m_sharedFolder))
        return aclNoSharedFolder;
    const std::string folder = DataFolder();
    // A failure shows when the folder's access list is read.
    MakeFolders(folder);
    try {
        aclkit::sd descriptor = aclkit::GetFileSecurity(folder, kReadEverything);
        aclkit::acl& dacl = descriptor.GetDacl();
        dacl.AddAce(aclkit::ace(aclkit::aceType::accessAllowed, kUsersFlags, kUsersMask, aclkit::sid::Users()),
                    aclkit::acl::kAtEnd);
        dacl.Canonicalize(aclkit::inheritedOrder::explicitFirst);
        dacl.MergeMasks();
        aclkit::SetFileSecurity(folder, aclkit::daclSecurityInformation, descriptor);
    } catch (const aclkit::ex&) {
        return aclFailed;
    }
    return aclDone;
}

} // namespace fitwell
