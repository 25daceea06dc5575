#include "utils/files/FileManager.h"

#include "utils/files/FileCopy.h"
#include "utils/files/FileLocationImpl.h"

#include "utils/files/DataFolderSeed.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <atomic>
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
// folders get the usual permissions (0666 less the umask), as the files they
// become (cache bodies, configuration) are shared by the users of the folder.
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

// An installed program without the shared data folder keeps its data in the
// user's own folder, filled from the installed defaults once per run (so that
// the defaults of a newer installation arrive with the next start).
void seedOncePerRun(const FileLocation& defaults, const FileLocation& folder) {
    static std::mutex lock;
    static std::set<std::string> seeded;
    std::lock_guard<std::mutex> guard(lock);
    if (seeded.insert(folder.Path()).second)
        DataFolderSeed::Seed(defaults, folder);
}

} // namespace

FileLocation FileManager::ApplicationExecutablesDirectory() {
    return makeLocation(ownExecutablePath()).Parent();
}

FileLocation FileManager::CommonApplicationDataFolder() {
    const char* common = std::getenv("QV_COMMON_APPDATA");
    return makeLocation(common && *common ? common : "/var/lib");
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

FileLocation FileManager::PersonalApplicationDataDirectory() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        const passwd* user = home && *home ? nullptr : getpwuid(getuid());
        base = std::string(home && *home ? home : (user ? user->pw_dir : "")) + "/.local/share";
    }
    return makeLocation(base).Child("Tollwick").Child(applicationName());
}

FileLocation FileManager::ApplicationDataDirectory() {
    FileLocation data = CommonApplicationDataFolder().Child("Tollwick").Child(applicationName());
    if (data.Exists())
        return data;
    FileLocation installed = InstalledShareDirectory();
    if (installed.IsEmpty())
        return ApplicationExecutablesDirectory();
    FileLocation personal = PersonalApplicationDataDirectory();
    seedOncePerRun(installed.Child("data"), personal);
    return personal;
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
    const char* tmp = std::getenv("TMPDIR");
    return uniqueFileIn(tmp && *tmp ? tmp : "/tmp", "qv2", 0600);
}

FileLocation FileManager::GetTemporaryFileName(const FileLocation& directory, const char*) {
    return uniqueFileIn(directory.Path(), "qv", 0666);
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
    int in = open(from.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    FileLocation partial = GetTemporaryFileName(to.Parent(), nullptr);
    int out = partial.IsEmpty() ? -1 : open(partial.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool copied = out >= 0 && qv::CopyDescriptor(in, out);
    if (out >= 0) {
        struct stat info;
        if (fstat(in, &info) == 0)
            fchmod(out, info.st_mode & 07777);
        copied = (close(out) == 0) && copied;
    }
    close(in);
    if (copied && rename(partial.Path().c_str(), to.Path().c_str()) == 0)
        return true;
    if (!partial.IsEmpty())
        Delete(partial);
    return false;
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
