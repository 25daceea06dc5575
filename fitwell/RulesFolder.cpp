#include "RulesFolder.h"

#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace fitwell {

namespace {

constexpr char kRulesSuffix[] = ".rules";
constexpr mode_t kRulesMode = 0644;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasRulesName(const std::string& name) {
    const std::size_t suffixLength = sizeof kRulesSuffix - 1;
    return name.size() > suffixLength && name.compare(name.size() - suffixLength, suffixLength, kRulesSuffix) == 0;
}

int WriteAll(int target, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(target, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

int CopyContents(int source, int target) {
    char buffer[16384];
    for (;;) {
        const ssize_t length = read(source, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return errno;
        if (length == 0)
            return 0;
        if (const int error = WriteAll(target, buffer, static_cast<std::size_t>(length)))
            return error;
    }
}

// Fills the temporary copy; returns 0 or the system error number.
int FillCopy(int source, CFileHandle& target) {
    if (const int error = CopyContents(source, target.Get()))
        return error;
    if (fchmod(target.Get(), kRulesMode) != 0 || fsync(target.Get()) != 0)
        return errno;
    return target.Close();
}

// Only a regular file is a rules file. A FIFO would block the installation
// until someone writes to it, and opening a device may act on the device.
int RegularFileError(const struct stat& status) {
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

// Opens the rules file for reading. The installer's path may be a symbolic
// link to the real file, so links are followed; whatever is reached must be a
// regular file. It is checked before opening, so that no FIFO or device is
// ever opened in the usual case, and again on the opened file, which may have
// been swapped in between: O_NONBLOCK keeps even that open from waiting.
int OpenRegularFile(const std::string& path, CFileHandle& file) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno;
    if (const int error = RegularFileError(status))
        return error;
    file = CFileHandle(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0)
        return errno;
    return RegularFileError(status);
}

} // namespace

CRulesFolder::CRulesFolder(std::string folder) : m_folder(std::move(folder)) {}

int CRulesFolder::Install(const std::string& rulesFile) const {
    const std::string name = BaseName(rulesFile);
    if (!HasRulesName(name))
        return EINVAL;
    CFileHandle source;
    if (const int error = OpenRegularFile(rulesFile, source))
        return error;

    std::string temporaryPath = m_folder + "/." + name + ".XXXXXX";
    std::vector<char> pattern(temporaryPath.begin(), temporaryPath.end());
    pattern.push_back('\0');
    CFileHandle target(mkostemp(pattern.data(), O_CLOEXEC));
    if (!target.IsOpen())
        return errno;
    temporaryPath = pattern.data();

    // The copy is made under a fresh name (mkostemp never opens an existing
    // entry) and renamed over the rules file: a symbolic link planted under
    // the rules file's name is replaced, never written through.
    int error = FillCopy(source.Get(), target);
    if (error == 0 && rename(temporaryPath.c_str(), (m_folder + "/" + name).c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporaryPath.c_str());
    return error;
}

} // namespace fitwell
