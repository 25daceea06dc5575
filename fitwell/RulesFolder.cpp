#include "RulesFolder.h"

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

// Closes a descriptor on every path out.
class fileHandle {
public:
    explicit fileHandle(int descriptor) : m_descriptor(descriptor) {}
    ~fileHandle() {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    fileHandle(const fileHandle&) = delete;
    fileHandle& operator=(const fileHandle&) = delete;

    int Get() const { return m_descriptor; }
    // Closes now and reports the error that a late write may only show here.
    int Close() {
        const int result = close(m_descriptor);
        m_descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_descriptor;
};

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
int FillCopy(int source, fileHandle& target) {
    if (const int error = CopyContents(source, target.Get()))
        return error;
    if (fchmod(target.Get(), kRulesMode) != 0 || fsync(target.Get()) != 0)
        return errno;
    return target.Close();
}

} // namespace

CRulesFolder::CRulesFolder(std::string folder) : m_folder(std::move(folder)) {}

int CRulesFolder::Install(const std::string& rulesFile) const {
    const std::string name = BaseName(rulesFile);
    if (!HasRulesName(name))
        return EINVAL;
    fileHandle source(open(rulesFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0)
        return errno;
    struct stat status {};
    if (fstat(source.Get(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;

    std::string temporaryPath = m_folder + "/." + name + ".XXXXXX";
    std::vector<char> pattern(temporaryPath.begin(), temporaryPath.end());
    pattern.push_back('\0');
    fileHandle target(mkostemp(pattern.data(), O_CLOEXEC));
    if (target.Get() < 0)
        return errno;
    temporaryPath = pattern.data();

    int error = FillCopy(source.Get(), target);
    if (error == 0 && rename(temporaryPath.c_str(), (m_folder + "/" + name).c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporaryPath.c_str());
    return error;
}

} // namespace fitwell
