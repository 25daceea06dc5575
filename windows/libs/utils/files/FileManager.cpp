#include "utils/files/FileManager.h"

#include "utils/files/FileCopy.h"
#include "utils/files/FileLocationImpl.h"

#include "utils/files/FileReplacement.h"
#include "utils/files/RegularFile.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_nameLock;
std::string g_applicationName = "Quorva";

std::string applicationName() {
    std::lock_guard<std::mutex> guard(g_nameLock);
    return g_applicationName;
}

// The running program's own path; the buffer doubles while the answer fills it.
std::string ownExecutablePath() {
    std::string buffer(520, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size())
            return buffer.substr(0, static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// A new empty file "<prefix><6 characters>.tmp" in the directory. Files in
// the user's temporary folder are private (0600); files in the program's own
// folders get the usual permissions (0666 less the umask).
FileLocation uniqueFileIn(const std::string& directory, const char* namePrefix, mode_t mode) {
    std::string base = directory;
    if (base.empty() || base.back() != '/')
        base += '/';
    std::string path;
    const int fd = qv::CreateUniqueFile(AT_FDCWD, base + namePrefix, mode, path);
    if (fd < 0) {
        const int error = errno;
        FileLocation none;
        errno = error;
        return none;
    }
    close(fd);
    return FileManager::makeLocation(path);
}

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Says once per folder and run, on standard error and (once there is one)
// in the log, why a folder is not used: folders are looked at before the
// log is made.
void refuseFolder(const std::string& path, const std::string& reason) {
    static std::mutex lock;
    static std::set<std::string> told;
    static std::set<std::string> logged;
    const std::string text = "the folder " + path + " is not used: " + reason;
    CLogger* log = CLoggerMgr::FindLog("QV2002.twx");
    bool tell = false, write = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        tell = told.insert(path).second;
        write = log && logged.insert(path).second;
    }
    if (tell)
        std::fprintf(stderr, "Quorva: %s\n", text.c_str());
    if (write)
        log->Message("%s", text.c_str());
}

// The last two levels of a data folder ("Tollwick" and the application's)
// are never links, and only root or their owner may change them.
bool acceptableFolder(const std::string& path, bool ownerMustBeUser, std::string& reason) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = path + (S_ISLNK(info.st_mode) ? " is a symbolic link" : " is not a folder");
        return false;
    }
    if (ownerMustBeUser ? (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                        : !FileReplacement::IsOwnFolder(info.st_uid, info.st_gid, info.st_mode)) {
        reason = path + " belongs to user " + std::to_string(info.st_uid) + " with permissions " +
                 std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
                 std::to_string(info.st_mode & 7) + ": somebody else may change it";
        return false;
    }
    return true;
}

// A folder of the user's own below an XDG base folder: made 0700 (with the
// base, as the XDG rules ask) once per run, and refused, with a word on why,
// when it is a link, no folder, or another's or open to others. For a refused
// folder a place inside it that the program never makes is returned, so that
// whatever is written there fails, and nothing is read from it.
FileLocation personalFolder(const char* xdgVariable, const char* fallback, const std::string& name) {
    std::string base;
    if (const char* named = variable(xdgVariable); named && named[0] == '/') {
        base = named;
    } else {
        const char* home = variable("HOME");
        const passwd* user = home ? nullptr : getpwuid(geteuid());
        base = std::string(home ? home : (user ? user->pw_dir : "")) + "/" + fallback;
    }
    const std::string tollwick = base + "/Tollwick", folder = tollwick + "/" + name;
    static std::mutex lock;
    static std::set<std::string> made;
    std::lock_guard<std::mutex> guard(lock);
    if (made.count(folder) == 0) {
        for (size_t at = base.find('/', 1); at != std::string::npos; at = base.find('/', at + 1))
            mkdir(base.substr(0, at).c_str(), 0700);
        mkdir(base.c_str(), 0700);
        mkdir(tollwick.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        std::string reason;
        if (!acceptableFolder(tollwick, true, reason) || !acceptableFolder(folder, true, reason)) {
            refuseFolder(folder, reason);
            return FileManager::makeLocation(folder + "/.refused");
        }
        made.insert(folder);
    }
    return FileManager::makeLocation(folder);
}

enum class Kind { Settings, Cache, State };

// The user's own folder of a kind: the shared data folder when it is the
// user's, the executables directory of a build tree without one, else the
// XDG folder of that kind.
FileLocation ownFolder(Kind kind) {
    const FileLocation shared = FileManager::SharedDataDirectory();
    struct stat info {};
    if (!shared.IsEmpty() && stat(shared.Path().c_str(), &info) == 0 && info.st_uid == geteuid())
        return shared;
    if (shared.IsEmpty() && FileManager::DefaultDataDirectory().IsEmpty())
        return FileManager::ApplicationExecutablesDirectory();
    const std::string name = applicationName();
    switch (kind) {
    case Kind::Settings:
        return personalFolder("XDG_CONFIG_HOME", ".config", name);
    case Kind::Cache:
        return personalFolder("XDG_CACHE_HOME", ".cache", name);
    case Kind::State:
        break;
    }
    return personalFolder("XDG_STATE_HOME", ".local/state", name);
}

} // namespace

FileLocation FileManager::ApplicationExecutablesDirectory() {
    return makeLocation(ownExecutablePath()).Parent();
}

FileLocation FileManager::CommonApplicationDataFolder() {
    const char* common = variable("QV_COMMON_APPDATA");
    return makeLocation(common ? common : "/var/lib");
}

FileLocation FileManager::SharedDataDirectory() {
    const FileLocation tollwick = CommonApplicationDataFolder().Child("Tollwick");
    const FileLocation folder = tollwick.Child(applicationName());
    struct stat info {};
    if (lstat(folder.Path().c_str(), &info) != 0 && errno == ENOENT)
        return FileLocation();
    std::string reason;
    if (!acceptableFolder(tollwick.Path(), false, reason) || !acceptableFolder(folder.Path(), false, reason)) {
        refuseFolder(folder.Path(), reason + " (quorva-setup --shared makes a shared folder safe)");
        return FileLocation();
    }
    return folder;
}

FileLocation FileManager::ApplicationLibrariesDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownExecutablePath), &info) == 0 || !info.dli_fname)
        return ApplicationExecutablesDirectory();
    // The loader's name may hold "..": the folder is named as it really is.
    char* real = realpath(info.dli_fname, nullptr);
    const std::string path = real ? real : info.dli_fname;
    std::free(real);
    return makeLocation(path).Parent();
}

FileLocation FileManager::InstalledShareDirectory() {
    FileLocation share = ApplicationLibrariesDirectory().Child(QV_SHARE_FROM_LIBRARIES);
    return share.Child("data").Exists() ? share : FileLocation();
}

FileLocation FileManager::DefaultDataDirectory() {
    if (const char* named = variable("QV_DEFAULT_DATA"))
        return makeLocation(named);
    const FileLocation installed = InstalledShareDirectory();
    return installed.IsEmpty() ? installed : installed.Child("data");
}

FileLocation FileManager::SettingsDirectory() {
    return ownFolder(Kind::Settings);
}

FileLocation FileManager::CacheDirectory() {
    return ownFolder(Kind::Cache);
}

FileLocation FileManager::StateDirectory() {
    return ownFolder(Kind::State);
}

FileLocation FileManager::ApplicationDataDirectory() {
    return SettingsDirectory();
}

std::vector<FileLocation> FileManager::DataDirectories() {
    std::vector<FileLocation> folders{SettingsDirectory()};
    for (const FileLocation& folder : {SharedDataDirectory(), DefaultDataDirectory()}) {
        if (!folder.IsEmpty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

// A copy in the shared data folder that another user owns or may change, or
// that is a link or no plain file, is passed over: the next data folder's
// copy is read instead.
FileLocation FileManager::DataFile(const std::string& relative) {
    const std::vector<FileLocation> folders = DataDirectories();
    for (const FileLocation& folder : folders) {
        const FileLocation file = folder.Child(relative);
        struct stat info {};
        if (lstat(file.Path().c_str(), &info) != 0)
            continue;
        // The user's own copy is taken whatever it is, so that reading it
        // says what is wrong with it.
        if (folder == folders.front() || ((S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) &&
                                          RegularFile::IsTrusted(info.st_uid, info.st_gid, info.st_mode)))
            return file;
    }
    return folders.front().Child(relative);
}

std::vector<FileLocation> FileManager::DataFilesIn(const std::string& relativeFolder, const char* pattern) {
    std::vector<FileLocation> files;
    std::set<std::string> names;
    for (const FileLocation& folder : DataDirectories()) {
        for (const FileLocation& file : FilesInDirectory(folder.Child(relativeFolder), pattern)) {
            if (names.insert(file.FileName()).second)
                files.push_back(file);
        }
    }
    return files;
}

std::string FileManager::DataName(const FileLocation& file) {
    for (const FileLocation& folder : DataDirectories()) {
        std::string prefix = folder.Path();
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        if (file.Path().size() > prefix.size() && file.Path().compare(0, prefix.size(), prefix) == 0)
            return file.Path().substr(prefix.size());
    }
    return std::string();
}

void FileManager::EnsureApplicationDataDirectoryExists() {
    FileLocation common = CommonApplicationDataFolder();
    CreateDirectoryA(common);
    FileLocation tollwick = common.Child("Tollwick");
    CreateDirectoryA(tollwick);
    CreateDirectoryA(tollwick.Child(applicationName()));
}

void FileManager::SetApplicationName(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_nameLock);
    g_applicationName = name;
}

FileLocation FileManager::GetTemporaryFileName(const char*) {
    const char* tmp = variable("TMPDIR");
    return uniqueFileIn(tmp ? tmp : "/tmp", "qv2", 0600);
}

FileLocation FileManager::GetTemporaryFileName(const FileLocation& directory, const char*) {
    return uniqueFileIn(directory.Path(), "qv", 0666);
}

bool FileManager::MakeFoldersBelow(const FileLocation& base, const std::string& relativeFile) {
    std::string path = base.Path();
    size_t start = 0;
    for (size_t slash; (slash = relativeFile.find('/', start)) != std::string::npos; start = slash + 1) {
        path += "/" + relativeFile.substr(start, slash - start);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT || (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST))
                return false;
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

void FileManager::CreateDirectoryA(const FileLocation& directory) {
    mkdir(directory.Path().c_str(), 0777);
}

void FileManager::Move(const FileLocation& from, const FileLocation& to) {
    // rename replaces the target in one step, so the target never goes
    // missing in between; across file systems the file is copied instead.
    if (rename(from.Path().c_str(), to.Path().c_str()) == 0 || errno != EXDEV)
        return;
    // A target that existed before proves nothing: only a finished copy
    // allows the source to go.
    if (TryCopy(from, to))
        Delete(from);
}

void FileManager::Delete(const FileLocation& file) {
    unlink(file.Path().c_str());
}

void FileManager::Copy(const FileLocation& from, const FileLocation& to) {
    TryCopy(from, to);
}

bool FileManager::TryCopy(const FileLocation& from, const FileLocation& to) {
    RegularFile source(from);
    FileReplacement copy(to, FileReplacement::Folder::Any);
    return source.IsOpen() && copy.IsOpen() && std::fflush(copy.Stream()) == 0 &&
           qv::CopyDescriptor(source.Descriptor(), fileno(copy.Stream())) && copy.Commit();
}

uint32_t FileManager::VolumeFreeSpace(const FileLocation& location) {
    struct statvfs info;
    if (statvfs(location.Path().c_str(), &info) != 0)
        return 0;
    // Split the block count so that the product never overflows before the
    // division: bytes / 2^20 = (q * 2^20 + r) * size / 2^20 = q * size + r * size / 2^20.
    const uint64_t blocks = info.f_bavail, size = info.f_frsize, mebibyte = 1048576u;
    const uint64_t mebibytes = (blocks / mebibyte) * size + (blocks % mebibyte) * size / mebibyte;
    return mebibytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(mebibytes);
}

std::vector<FileLocation> FileManager::FilesInDirectory(const FileLocation& directory, const char* pattern) {
    std::vector<FileLocation> found;
    DIR* dir = opendir(directory.Path().c_str());
    if (!dir)
        return found;
    while (dirent* entry = readdir(dir)) {
        if (fnmatch(pattern, entry->d_name, 0) == 0)
            found.push_back(directory.Child(entry->d_name));
    }
    closedir(dir);
    return found;
}

std::string FileManager::SerializedReference(const FileLocation& location) {
    return location.Path();
}

FileLocation FileManager::DeserializeReference(const std::string& reference) {
    return makeLocation(reference);
}

FileLocation FileManager::makeLocation(const std::string& path) {
    return FileLocation(new FileLocationImpl(path), true);
}

FileLocation FileManager::makeLocation(const char* path) {
    return makeLocation(std::string(path ? path : ""));
}

bool FileManager::ReadLine(FILE* stream, std::string& line) {
    line.clear();
    char piece[300];
    while (line.find_first_of("\r\n") == std::string::npos) {
        if (!std::fgets(piece, sizeof piece, stream))
            break;
        line += piece;
    }
    const size_t first = line.find_first_not_of("\r\n");
    line.erase(0, first == std::string::npos ? line.size() : first);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // A read error ends the reading as the end of the stream does, so that a
    // caller's loop cannot spin on a broken stream.
    return std::feof(stream) == 0 && std::ferror(stream) == 0;
}
