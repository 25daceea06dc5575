#pragma once

#include "ImageTestSupport.h"

#include <cstdint>
#include <map>
#include <string>

namespace qvtest {

// What a cartridge holds, address by address, with every byte not given
// erased (0xFF): the common ground on which an image, its conversions and
// the chips it was written to are compared. Kept in 4 KiB pages, so that a
// 16 MiB cartridge with little content stays small.
class CartridgeContent {
public:
    static constexpr uint32_t kPageSize = 4096;

    // The image's data records laid down in file order.
    static CartridgeContent of(const ImageView& image);

    void put(uint32_t address, const std::string& bytes);
    // The bytes at address; erased where nothing was put.
    std::string get(uint32_t address, size_t count) const;
    // The addresses of non-erased bytes and those bytes: equal when every
    // non-erased byte stands at the same address.
    bool operator==(const CartridgeContent& other) const;
    size_t nonBlankBytes() const;

private:
    std::map<uint32_t, std::string> m_pages;
};
void PrintTo(const CartridgeContent& content, std::ostream* out);

} // namespace qvtest
