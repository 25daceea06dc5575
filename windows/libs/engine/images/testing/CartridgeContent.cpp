/*
 * Models cartridge bytes as a sparse map of pages, each created filled with 0xFF. put and get cut
 * a run at page boundaries with forEachPiece and copy piece by piece, so a later put overwrites an
 * earlier one at the same address. Equality and counting ignore blank pages, so a page that was
 * created and then written with 0xFF compares equal to one never touched.
 */
#include "CartridgeContent.h"

#include <algorithm>

namespace qvtest {

namespace {

bool blank(const std::string& page) {
    return std::all_of(page.begin(), page.end(), [](char byte) { return static_cast<uint8_t>(byte) == 0xFF; });
}

// Cuts [address, address + count) at page boundaries: visit(page address,
// offset in the page, offset in the run, piece length).
template <typename Visit>
void forEachPiece(uint32_t address, size_t count, Visit visit) {
    for (size_t done = 0; done < count;) {
        // Computing in 64 bits keeps address plus offset from wrapping near the top of the 32-bit
        // range.
        uint64_t at = uint64_t(address) + done;
        uint32_t page = static_cast<uint32_t>(at - at % CartridgeContent::kPageSize);
        size_t offset = static_cast<size_t>(at - page);
        // e.g. address 0x1FFE, count 5: page 0x1000 at offset 0xFFE for 2 bytes, then page 0x2000
        // at offset 0 for 3.
        size_t piece = std::min(count - done, CartridgeContent::kPageSize - offset);
        visit(page, offset, done, piece);
        done += piece;
    }
}

} // namespace

CartridgeContent CartridgeContent::of(const ImageView& image) {
    CartridgeContent content;
    for (const RecordView& record : image.records)
        content.put(record.address, record.data);
    return content;
}

void CartridgeContent::put(uint32_t address, const std::string& bytes) {
    forEachPiece(address, bytes.size(), [&](uint32_t page, size_t offset, size_t done, size_t piece) {
        // A page is created erased only when absent, so earlier content on it is kept.
        auto found = m_pages.try_emplace(page, std::string(kPageSize, '\xFF')).first;
        found->second.replace(offset, piece, bytes, done, piece);
    });
}

std::string CartridgeContent::get(uint32_t address, size_t count) const {
    std::string bytes(count, '\xFF');
    forEachPiece(address, count, [&](uint32_t page, size_t offset, size_t done, size_t piece) {
        auto found = m_pages.find(page);
        // A page never put leaves its piece erased.
        if (found != m_pages.end())
            bytes.replace(done, piece, found->second, offset, piece);
    });
    return bytes;
}

bool CartridgeContent::operator==(const CartridgeContent& other) const {
    auto nonBlankPages = [](const CartridgeContent& content) {
        // Blank pages are dropped, so only non-erased content decides equality.
        std::map<uint32_t, std::string> pages;
        for (const auto& [address, page] : content.m_pages)
            if (!blank(page))
                pages.emplace(address, page);
        return pages;
    };
    return nonBlankPages(*this) == nonBlankPages(other);
}

size_t CartridgeContent::nonBlankBytes() const {
    size_t count = 0;
    for (const auto& entry : m_pages)
        count += static_cast<size_t>(std::count_if(entry.second.begin(), entry.second.end(),
                                                   [](char b) { return static_cast<uint8_t>(b) != 0xFF; }));
    return count;
}

void PrintTo(const CartridgeContent& content, std::ostream* out) {
    *out << "{" << content.nonBlankBytes() << " non-blank bytes}";
}

} // namespace qvtest
