/*
 * Saves a variable's value or its absence on construction and restores it on destruction through
 * set, which calls setenv or unsetenv.
 */
#include "ScopedEnvironment.h"

#include <cstdlib>

namespace qvtest {

ScopedEnvironment::ScopedEnvironment(const char* name) : m_name(name) {
    const char* value = std::getenv(name);
    m_hadValue = value != nullptr;
    // The value is copied, since getenv's pointer may change once the variable is set.
    m_previous = value ? value : "";
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : ScopedEnvironment(name) {
    set(value);
}

ScopedEnvironment::~ScopedEnvironment() {
    set(m_hadValue ? m_previous.c_str() : nullptr);
}

void ScopedEnvironment::set(const char* value) const {
    if (value)
        setenv(m_name.c_str(), value, 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace qvtest
