/*
 * Setting a list also marks it present in the control bits.
 */
#include "aclkit/sd.h"

#include <utility>

namespace aclkit {

void sd::SetDacl(acl list) {
    m_dacl = std::move(list);
    m_control |= daclPresent;
}

void sd::SetSacl(acl list) {
    m_sacl = std::move(list);
    m_control |= saclPresent;
}

} // namespace aclkit
