/*
 * Checks an entry's type and object identifiers when the entry is built. It also answers the
 * questions used when entries are ordered and merged: its canonical rank, read from a table
 * indexed by type number, and whether two entries differ only in mask.
 */
#include "aclkit/ace.h"

#include "aclkit/ex.h"

#include <utility>

namespace aclkit {

namespace {

constexpr int kTypeCount = 9;

// Canonical rank of each type, indexed by the type's number.
constexpr int kRankOfType[kTypeCount] = {
    2, // accessAllowed
    0, // accessDenied
    5, // systemAudit
    6, // systemAlarm
    3, // accessAllowedCompound
    4, // accessAllowedObject
    1, // accessDeniedObject
    7, // systemAuditObject
    8, // systemAlarmObject
};

} // namespace

ace::ace(aceType type, std::uint8_t flags, std::uint32_t mask, sid trustee, std::optional<guid> objectType,
         std::optional<guid> inheritedObjectType)
    : m_type(type),
      m_flags(flags),
      m_mask(mask),
      m_sid(std::move(trustee)),
      m_objectType(std::move(objectType)),
      m_inheritedObjectType(std::move(inheritedObjectType)) {
    // This check comes before the type is ever used as an index into kRankOfType, so GetRank never
    // reads past the table; a type numbered 9, for example, throws here.
    if (static_cast<int>(type) >= kTypeCount)
        throw ex(errInvalidAce, 0, "aclkit::ace: unknown entry type " + std::to_string(static_cast<int>(type)));
    if (!IsObjectType(type) && (m_objectType || m_inheritedObjectType))
        throw ex(errInvalidAce, 0, "aclkit::ace: object-type identifiers on an entry that is not an object entry");
}

int ace::GetRank() const {
    return kRankOfType[static_cast<int>(m_type)];
}

// The mask is left out of the comparison, but the flags are compared whole, so two entries that
// differ only in audit or inherited flags are not merged.
bool ace::DiffersOnlyInMask(const ace& other) const {
    return m_type == other.m_type && m_flags == other.m_flags && m_sid == other.m_sid &&
           m_objectType == other.m_objectType && m_inheritedObjectType == other.m_inheritedObjectType;
}

bool ace::IsObjectType(aceType type) {
    switch (type) {
    case aceType::accessAllowedObject:
    case aceType::accessDeniedObject:
    case aceType::systemAuditObject:
    case aceType::systemAlarmObject:
        return true;
    default:
        return false;
    }
}

} // namespace aclkit
