#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace aclkit {

// A security identifier: a 48-bit identifier authority and up to 15
// sub-authorities, written "S-1-5-32-545". Identifiers order by authority, then
// by their sub-authorities from the first on; that order is the last key of the
// canonical entry order.
class sid {
public:
    static constexpr std::size_t kMaxSubAuthorities = 15;
    static constexpr std::uint64_t kMaxAuthority = 0xFFFF'FFFF'FFFFull;

    // The null identifier S-1-0 with no sub-authorities.
    sid() = default;
    // Throws errInvalidSid for an authority above 48 bits and
    // errTooManySubAuths for more than 15 sub-authorities.
    sid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities);

    // Parses "S-1-<authority>-<sub>..."; the authority may be decimal or
    // "0x" hexadecimal. Throws errInvalidSid or errTooManySubAuths.
    static sid FromString(std::string_view text);

    static sid Everyone();     // S-1-1-0
    static sid CreatorOwner(); // S-1-3-0
    static sid CreatorGroup(); // S-1-3-1
    static sid Users();        // S-1-5-32-545, the built-in local group

    std::uint64_t GetAuthority() const { return m_authority; }
    std::size_t GetSubAuthorityCount() const { return m_subAuthorities.size(); }
    // Throws errInvalidSubAuthIndex for an index past the last one.
    std::uint32_t GetSubAuthority(std::size_t index) const;
    // Throws errTooManySubAuths when all 15 are in use.
    void AddSubAuthority(std::uint32_t value);

    // "S-1-5-32-545"; authorities of 2^32 and above in "0x" hexadecimal.
    std::string ToString() const;

    auto operator<=>(const sid&) const = default;
    bool operator==(const sid&) const = default;

private:
    std::uint64_t m_authority = 0;
    std::vector<std::uint32_t> m_subAuthorities;
};

} // namespace aclkit
