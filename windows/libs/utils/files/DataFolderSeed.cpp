/*
 * Copies a folder of default data into a data folder and keeps there a record of the size and
 * modification time of each file it placed or found unchanged. On a later seed, that record
 * separates files the user changed, which are kept, from files still as the last seed left them,
 * which are refreshed when the defaults changed. Seed makes and opens the folder, reads the old
 * record, walks the defaults through Seeding, then writes the new record. Each file goes to a
 * unique partial name first and is renamed over its own name.
 */
#include "utils/files/DataFolderSeed.h"

#include "utils/files/FileCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The record names a few dozen files; a larger one is not ours.
constexpr size_t kLargestRecord = 1 << 20;

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The stamp is the size and modification time; access time plays no part.
DataFolderSeed::Stamp stampOf(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_size), status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

std::string reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Reads a non-negative decimal that must be followed by end, then drops both from text: for "12
// 345.6 x" with end ' ' the value is 12 and text becomes "345.6 x"; a number running to the end of
// text fails.
bool parseNumber(std::string_view& text, int64_t& value, char end) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0 || rest == text.data() + text.size() || *rest != end)
        return false;
    text.remove_prefix(static_cast<size_t>(rest - text.data()) + 1);
    return true;
}

// Names below the folder as the record keeps them: relative, no "." or ".."
// parts, no empty parts.
bool isPlainRelativePath(std::string_view path) {
    // Leading and trailing slashes are refused here, so the split below only meets inner empty
    // parts such as "a//b".
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The names in a folder of the defaults, sorted so that every seed goes the
// same way; "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened yields no names, so nothing below it is copied or recorded.
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One seed: the record of the last one, the record being made, the tally.
class Seeding {
public:
    Seeding(DataFolderSeed::Record previous, DataFolderSeed::Result& result)
        : m_previous(std::move(previous)), m_result(result) {}

    const DataFolderSeed::Record& Made() const { return m_made; }

    // stat follows links, so a link in the defaults is copied as what it points to; entries that
    // are neither folders nor regular files, or cannot be looked at, are skipped.
    void Folder(const std::string& source, int target, const std::string& relative) {
        for (const std::string& name : namesIn(source)) {
            const std::string from = source + "/" + name;
            const std::string path = relative.empty() ? name : relative + "/" + name;
            struct stat status {};
            if (stat(from.c_str(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode))
                SubFolder(from, target, name, path);
            else if (S_ISREG(status.st_mode))
                File(from, status, target, name, path);
        }
    }

    // Writes text as the file name in the folder, beside and renamed over.
    bool Write(int folder, const std::string& name, const std::string& text) {
        std::string partial;
        // The partial file is made in the same folder, so renameat replaces the target in one
        // step.
        Descriptor out(qv::CreateUniqueFile(folder, "." + name + ".", 0666, partial));
        bool written = out.valid();
        // Loops because write may take less than asked; a return of 0 or -1 stops it, and Finish
        // then removes the partial file.
        for (size_t done = 0; written && done < text.size();) {
            const ssize_t n = write(out.get(), text.data() + done, text.size() - done);
            written = n > 0;
            done += written ? static_cast<size_t>(n) : 0;
        }
        return Finish(folder, partial, name, written && out.valid(), out.get());
    }

private:
    void SubFolder(const std::string& from, int target, const std::string& name, const std::string& path) {
        // An existing folder is reused; O_NOFOLLOW then makes the open fail when a link stands at
        // the name, so seeding never writes through it.
        if (mkdirat(target, name.c_str(), 0777) != 0 && errno != EEXIST)
            return Fail(reason("cannot make " + path, errno));
        Descriptor folder(openat(target, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            return Fail(reason(path + " is not a folder", errno));
        Folder(from, folder.get(), path);
    }

    void File(const std::string& from, const struct stat& source, int target, const std::string& name,
              const std::string& path) {
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW looks at the name itself, so a link there counts as something else
        // in its place and is kept.
        if (fstatat(target, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Fail(reason("cannot look at " + path, errno));
            if (Copy(from, source, target, name, path))
                ++m_result.copied;
            return;
        }
        const auto last = m_previous.find(path);
        // A kept file gets no line in the new record, so later seeds keep it too while it stays.
        if (!S_ISREG(status.st_mode) || last == m_previous.end() || !(last->second == stampOf(status))) {
            ++m_result.kept; // changed since, or something else in its place
            return;
        }
        // As the last seed left it and equal to the defaults: recorded again without copying.
        if (stampOf(status) == stampOf(source)) {
            m_made[path] = stampOf(status);
            return;
        }
        // As left but the defaults changed, e.g. recorded and present at 10 bytes, 100.0, defaults
        // now 12 bytes, 200.0: copied over.
        if (Copy(from, source, target, name, path))
            ++m_result.refreshed;
    }

    bool Copy(const std::string& from, const struct stat& source, int target, const std::string& name,
              const std::string& path) {
        Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.valid()) {
            Fail(reason("cannot read " + from, errno));
            return false;
        }
        std::string partial;
        // The usual permissions of a new file in the folder (its default
        // access list, or 0666 less the umask), not those of the defaults:
        // users of the shared folder change these files.
        Descriptor out(qv::CreateUniqueFile(target, "." + name + ".", 0666, partial));
        // Giving the copy the defaults' times makes its stamp equal the source's, which the next
        // seed compares; fstat then reads the stamp actually stored.
        bool copied = out.valid() && qv::CopyDescriptor(in.get(), out.get());
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        copied = copied && futimens(out.get(), times) == 0;
        struct stat status {};
        copied = copied && fstat(out.get(), &status) == 0;
        if (!Finish(target, partial, name, copied, out.get())) {
            Fail(reason("cannot write " + path, errno));
            return false;
        }
        m_made[path] = stampOf(status);
        return true;
    }

    // Renames a complete partial file over the name; removes it otherwise.
    static bool Finish(int folder, const std::string& partial, const std::string& name, bool complete, int fd) {
        if (fd < 0)
            return false;
        if (complete && renameat(folder, partial.c_str(), folder, name.c_str()) == 0)
            return true;
        // errno is kept across unlinkat so the caller's message reports the failed write or
        // rename.
        const int error = errno;
        unlinkat(folder, partial.c_str(), 0);
        errno = error;
        return false;
    }

    // Only the first failure's words are kept; every failure marks the seed incomplete.
    void Fail(const std::string& failure) {
        m_result.complete = false;
        if (m_result.failure.empty())
            m_result.failure = failure;
    }

    DataFolderSeed::Record m_previous;
    DataFolderSeed::Record m_made;
    DataFolderSeed::Result& m_result;
};

// Makes the folder and its parents (as the user asked for them, through any
// links on the way).
bool makeFolders(const std::string& path) {
    // Searching from index 1 skips a leading slash: for "/a/b/c" it tries "/a" and "/a/b",
    // ignoring their results, and only the last mkdir decides.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0777);
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string readRecord(int folder) {
    Descriptor in(openat(folder, DataFolderSeed::kRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    char buffer[8192];
    ssize_t n = 0;
    // The size is checked before each append, so text can pass the limit by one buffer; a record
    // over the limit, or missing, becomes empty, and every existing file is then kept.
    while (in.valid() && (n = read(in.get(), buffer, sizeof buffer)) > 0 && text.size() <= kLargestRecord)
        text.append(buffer, static_cast<size_t>(n));
    return text.size() <= kLargestRecord ? text : std::string();
}

} // namespace

DataFolderSeed::Result DataFolderSeed::Seed(const FileLocation& defaults, const FileLocation& folder) {
    Result result;
    result.complete = true;
    if (!defaults.Exists()) {
        result.complete = false;
        result.failure = reason("no default data at " + defaults.Path(), ENOENT);
        return result;
    }
    if (!makeFolders(folder.Path())) {
        result.complete = false;
        result.failure = reason("cannot make " + folder.Path(), errno);
        return result;
    }
    Descriptor target(open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid()) {
        result.complete = false;
        result.failure = reason("cannot open " + folder.Path(), errno);
        return result;
    }
    // The new record holds only files copied or confirmed in this run and is written even after
    // failures.
    Seeding seeding(ParseRecord(readRecord(target.get())), result);
    seeding.Folder(defaults.Path(), target.get(), std::string());
    // A failure to write the record is reported only when nothing failed before it.
    if (!seeding.Write(target.get(), kRecordName, FormatRecord(seeding.Made())) && result.failure.empty()) {
        result.complete = false;
        result.failure = reason(std::string("cannot write ") + kRecordName, errno);
    }
    return result;
}

DataFolderSeed::Record DataFolderSeed::ParseRecord(std::string_view text) {
    Record record;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        int64_t size = 0, seconds = 0, nanoseconds = 0;
        // Lines read "size seconds.nanoseconds path", e.g. "12 345.000000006 a/b.xml"; the path is
        // the rest of the line. Lines that do not fit, with nanoseconds of a second or more, or
        // with a path that is not plain, are skipped; a repeated path keeps its last line.
        if (parseNumber(line, size, ' ') && parseNumber(line, seconds, '.') && parseNumber(line, nanoseconds, ' ') &&
            nanoseconds < 1000000000 && isPlainRelativePath(line)) {
            record[std::string(line)] = Stamp{static_cast<uint64_t>(size), seconds, nanoseconds};
        }
    }
    return record;
}

std::string DataFolderSeed::FormatRecord(const Record& record) {
    std::string text;
    for (const auto& [path, stamp] : record) {
        char nanoseconds[16];
        // Nine digits with leading zeros write 6 nanoseconds as "000000006", so the text reads as
        // a fraction of the second and parses back to 6.
        std::snprintf(nanoseconds, sizeof nanoseconds, "%09lld", static_cast<long long>(stamp.nanoseconds));
        text +=
            std::to_string(stamp.size) + " " + std::to_string(stamp.seconds) + "." + nanoseconds + " " + path + "\n";
    }
    return text;
}
