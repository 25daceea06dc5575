// A file opened for reading whose descriptor lives as long as any answer that
// streams from it, so that a file replaced on disk mid-answer is still sent whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>

namespace qvserver {

class OpenFile {
public:
    // Null when the path is not a readable regular file.
    static std::shared_ptr<const OpenFile> Open(const std::filesystem::path& path);

    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::uint64_t Size() const { return size_; }
    const timespec& ModificationTime() const { return modificationTime_; }

    // Reads up to `size` bytes at `position`; returns the count, 0 at the end or on error.
    std::size_t ReadAt(std::uint64_t position, char* buffer, std::size_t size) const;

private:
    OpenFile(int descriptor, std::uint64_t size, timespec modificationTime);

    int descriptor_;
    std::uint64_t size_;
    timespec modificationTime_;
};

} // namespace qvserver
