/*
 * Stores the code, system error, message and throw site for later reporting.
 */
#include "aclkit/ex.h"

#include <utility>

namespace aclkit {

ex::ex(errcode code, int osError, std::string message, std::source_location place)
    : m_code(code), m_osError(osError), m_message(std::move(message)), m_place(place) {}

} // namespace aclkit
