#pragma once

#include <string>

namespace qvtest {

// An environment variable set for a scope: the value it had (or its absence)
// comes back when the object goes.
class ScopedEnvironment {
public:
    // Remembers the variable's value and leaves it as it is.
    explicit ScopedEnvironment(const char* name);
    // Remembers the variable's value and sets it (null removes it).
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Null removes the variable.
    void set(const char* value) const;

private:
    std::string m_name;
    std::string m_previous;
    bool m_hadValue;
};

} // namespace qvtest
