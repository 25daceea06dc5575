/*
 * Makes answer bodies either from text held by the body or from a byte span of a shared open file,
 * and copies any part of either kind out by position counted from the body's start.
 */
#include "ReplyBody.h"

#include <algorithm>
#include <cstring>

namespace qvserver {

ReplyBody ReplyBody::Text(std::string text) {
    ReplyBody body;
    body.length_ = text.size();
    body.text_ = std::move(text);
    return body;
}

ReplyBody ReplyBody::FileRegion(std::shared_ptr<const OpenFile> file, std::uint64_t offset, std::uint64_t length) {
    ReplyBody body;
    body.file_ = std::move(file);
    body.offset_ = offset;
    body.length_ = length;
    return body;
}

std::size_t ReplyBody::Read(std::uint64_t position, char* buffer, std::size_t size) const {
    if (position >= length_)
        return 0;
    // Clamps the count to the bytes left: length 10, position 8, size 5 gives a count of 2.
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - position));
    if (file_)
        return file_->ReadAt(offset_ + position, buffer, count);
    std::memcpy(buffer, text_.data() + position, count);
    return count;
}

} // namespace qvserver
