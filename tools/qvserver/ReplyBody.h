// The body of an answer: a text held in memory or a stretch of an open file.
#pragma once

#include "OpenFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvserver {

class ReplyBody {
public:
    ReplyBody() = default;
    static ReplyBody Text(std::string text);
    static ReplyBody FileRegion(std::shared_ptr<const OpenFile> file, std::uint64_t offset, std::uint64_t length);

    std::uint64_t Length() const { return length_; }

    // Copies up to `size` bytes from `position` (counted from the body's start);
    // returns the count, 0 past the end or when the file cannot be read.
    std::size_t Read(std::uint64_t position, char* buffer, std::size_t size) const;

private:
    std::string text_;
    std::shared_ptr<const OpenFile> file_;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace qvserver
