/*
 * Parses, builds and prints security identifiers. FromString checks the fixed "S-1-" prefix and
 * reads the authority in decimal or "0x" hexadecimal through ReadNumber. It then alternates
 * SkipDash and ReadNumber once per sub-authority, and any malformed piece ends in ThrowInvalidText
 * quoting the whole input. The list constructor and the parser both add sub-authorities only
 * through AddSubAuthority, so the 15-entry limit is checked in one place. ToString switches to
 * hexadecimal for large authorities, and FromString reads that form back.
 */
#include "aclkit/sid.h"

#include "aclkit/ex.h"

#include <charconv>
#include <cstdio>

namespace aclkit {

namespace {

// ToString writes authorities from 2^32 up as twelve hex digits; 4294967296 becomes
// "0x000100000000", while 4294967295 stays decimal.
constexpr std::uint64_t kAuthorityWrittenInHex = 0x1'0000'0000ull;

[[noreturn]] void ThrowInvalidText(std::string_view text) {
    throw ex(errInvalidSid, 0, "aclkit::sid: not a security identifier: \"" + std::string(text) + "\"");
}

// Reads one unsigned number up to the next '-' or the end and moves past it.
// Returns false for an empty field, a stray character or an overflow.
bool ReadNumber(std::string_view& rest, std::uint64_t& value, int base) {
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    // from_chars accepts no sign, no leading space and no "0x" prefix, so "-32", " 32" and "+32"
    // all fail here; a value too wide for 64 bits reports result_out_of_range.
    auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end == first)
        return false;
    // The number must end the text or be followed by '-', so "545x" stops at 'x' and is refused
    // rather than read as 545.
    if (end != last && *end != '-')
        return false;
    rest.remove_prefix(static_cast<std::size_t>(end - first));
    return true;
}

bool SkipDash(std::string_view& rest) {
    if (rest.empty() || rest.front() != '-')
        return false;
    rest.remove_prefix(1);
    // A dash at the very end, as in "S-1-5-", leaves nothing to read and fails, so a trailing dash
    // never yields an empty sub-authority.
    return !rest.empty();
}

} // namespace

sid::sid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities) : m_authority(authority) {
    if (authority > kMaxAuthority)
        throw ex(errInvalidSid, 0, "aclkit::sid: the identifier authority is wider than 48 bits");
    for (std::uint32_t value : subAuthorities)
        AddSubAuthority(value);
}

sid sid::FromString(std::string_view text) {
    std::string_view rest = text;
    // Only the first letter is case-insensitive; the revision must be exactly 1, so "S-2-..." and
    // "S-1" (three characters) are refused.
    if (rest.size() < 4 || (rest[0] != 'S' && rest[0] != 's') || rest.substr(1, 3) != "-1-")
        ThrowInvalidText(text);
    rest.remove_prefix(4);

    std::uint64_t authority = 0;
    const bool hex = rest.starts_with("0x") || rest.starts_with("0X");
    if (hex)
        rest.remove_prefix(2);
    // The 48-bit check runs after the read, so "0x1000000000000" parses as a number but is still
    // refused.
    if (!ReadNumber(rest, authority, hex ? 16 : 10) || authority > kMaxAuthority)
        ThrowInvalidText(text);

    sid result;
    result.m_authority = authority;
    while (!rest.empty()) {
        std::uint64_t value = 0;
        // Each value is read as 64 bits so that 4294967296 can be seen and refused instead of
        // wrapping to 0.
        if (!SkipDash(rest) || !ReadNumber(rest, value, 10) || value > UINT32_MAX)
            ThrowInvalidText(text);
        result.AddSubAuthority(static_cast<std::uint32_t>(value));
    }
    return result;
}

sid sid::Everyone() {
    return sid(1, {0});
}
sid sid::CreatorOwner() {
    return sid(3, {0});
}
sid sid::CreatorGroup() {
    return sid(3, {1});
}
sid sid::Users() {
    return sid(5, {32, 545});
}

std::uint32_t sid::GetSubAuthority(std::size_t index) const {
    if (index >= m_subAuthorities.size())
        throw ex(errInvalidSubAuthIndex, 0,
                 "aclkit::sid::GetSubAuthority(): no sub-authority " + std::to_string(index));
    return m_subAuthorities[index];
}

void sid::AddSubAuthority(std::uint32_t value) {
    if (m_subAuthorities.size() >= kMaxSubAuthorities)
        throw ex(errTooManySubAuths, 0, "aclkit::sid: more than 15 sub-authorities");
    m_subAuthorities.push_back(value);
}

std::string sid::ToString() const {
    std::string text = "S-1-";
    // The cut-over at 2^32 keeps every common authority such as 5 or 22 in plain decimal.
    if (m_authority >= kAuthorityWrittenInHex) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(m_authority));
        text += hex;
    } else {
        text += std::to_string(m_authority);
    }
    for (std::uint32_t value : m_subAuthorities)
        text += "-" + std::to_string(value);
    return text;
}

} // namespace aclkit
