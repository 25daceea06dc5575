#pragma once

#include "aclkit/acl.h"
#include "aclkit/sid.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace aclkit {

// Which parts of a descriptor a read or write covers.
enum securityInformation : std::uint32_t {
    ownerSecurityInformation = 0x1,
    groupSecurityInformation = 0x2,
    daclSecurityInformation = 0x4,
    saclSecurityInformation = 0x8,
    protectedSaclSecurityInformation = 0x4000'0000,
    protectedDaclSecurityInformation = 0x8000'0000,
};

// Bits of the control word.
enum sdControl : std::uint16_t {
    ownerDefaulted = 0x0001,
    groupDefaulted = 0x0002,
    daclPresent = 0x0004,
    daclDefaulted = 0x0008,
    saclPresent = 0x0010,
    daclProtected = 0x1000,
    saclProtected = 0x2000,
    selfRelative = 0x8000,
};

// A security descriptor: owner, group, the access list that grants access (the
// DACL) and the one that audits it (the SACL), and the control word that says
// which of them are present.
class sd {
public:
    std::uint16_t GetControl() const { return m_control; }
    void SetControl(std::uint16_t control) { m_control = control; }

    const std::optional<sid>& GetOwner() const { return m_owner; }
    void SetOwner(sid owner) { m_owner = std::move(owner); }
    const std::optional<sid>& GetGroup() const { return m_group; }
    void SetGroup(sid group) { m_group = std::move(group); }

    // Setting a list also marks it present in the control word.
    acl& GetDacl() { return m_dacl; }
    const acl& GetDacl() const { return m_dacl; }
    void SetDacl(acl list);
    acl& GetSacl() { return m_sacl; }
    const acl& GetSacl() const { return m_sacl; }
    void SetSacl(acl list);

private:
    std::uint16_t m_control = selfRelative;
    std::optional<sid> m_owner;
    std::optional<sid> m_group;
    acl m_dacl;
    acl m_sacl;
};

} // namespace aclkit
