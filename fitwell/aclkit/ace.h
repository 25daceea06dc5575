#pragma once

#include "aclkit/sid.h"

#include <array>
#include <cstdint>
#include <optional>

namespace aclkit {

// Entry types with their numbers in a stored descriptor.
enum class aceType : std::uint8_t {
    accessAllowed = 0,
    accessDenied = 1,
    systemAudit = 2,
    systemAlarm = 3,
    accessAllowedCompound = 4,
    accessAllowedObject = 5,
    accessDeniedObject = 6,
    systemAuditObject = 7,
    systemAlarmObject = 8,
};

// Entry flags: the inheritance flags (low five bits) and the audit flags.
enum aceFlags : std::uint8_t {
    objectInherit = 0x01,    // inherited by files
    containerInherit = 0x02, // inherited by folders
    noPropagateInherit = 0x04,
    inheritOnly = 0x08,  // applies to children only, not to the folder itself
    inheritedAce = 0x10, // came from the parent rather than set here
    successfulAccess = 0x40,
    failedAccess = 0x80,
    inheritanceFlagsMask = 0x1F,
};

// An object-type identifier of an object entry.
using guid = std::array<std::uint8_t, 16>;

// One entry of an access list: who (the sid), what (the access mask), how (the
// type) and where it applies (the flags). Object entries may carry the two
// object-type identifiers; other entries never do.
class ace {
public:
    // Throws errInvalidAce for a type outside the table or for object-type
    // identifiers on an entry that is not an object entry.
    ace(aceType type, std::uint8_t flags, std::uint32_t mask, sid trustee,
        std::optional<guid> objectType = std::nullopt, std::optional<guid> inheritedObjectType = std::nullopt);

    aceType GetType() const { return m_type; }
    std::uint8_t GetFlags() const { return m_flags; }
    std::uint8_t GetInheritanceFlags() const { return m_flags & inheritanceFlagsMask; }
    std::uint32_t GetMask() const { return m_mask; }
    const sid& GetSid() const { return m_sid; }
    const std::optional<guid>& GetObjectType() const { return m_objectType; }
    const std::optional<guid>& GetInheritedObjectType() const { return m_inheritedObjectType; }

    void SetMask(std::uint32_t mask) { m_mask = mask; }
    void SetFlags(std::uint8_t flags) { m_flags = flags; }

    bool IsObjectAce() const { return IsObjectType(m_type); }
    bool IsInherited() const { return (m_flags & inheritedAce) != 0; }
    // Place of the type in the canonical order: access-denied 0, access-denied
    // object 1, access-allowed 2, compound 3, allowed object 4, audit 5, alarm 6,
    // audit object 7, alarm object 8.
    int GetRank() const;
    // True when the two entries differ at most in their access masks, so that
    // one entry with both masks combined says the same.
    bool DiffersOnlyInMask(const ace& other) const;

    bool operator==(const ace&) const = default;

    static bool IsObjectType(aceType type);

private:
    aceType m_type;
    std::uint8_t m_flags;
    std::uint32_t m_mask;
    sid m_sid;
    std::optional<guid> m_objectType;
    std::optional<guid> m_inheritedObjectType;
};

} // namespace aclkit
