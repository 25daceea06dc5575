/*
 * Checks a token against the option's name, then its aliases, ignoring case through the POSIX
 * strcasecmp.
 */
#include "CommandLineOption.h"

#include <strings.h>

bool CommandLineOption::Matches(const std::string& candidate) const {
    if (strcasecmp(name.c_str(), candidate.c_str()) == 0)
        return true;
    for (const std::string& alias : aliases) {
        if (strcasecmp(alias.c_str(), candidate.c_str()) == 0)
            return true;
    }
    return false;
}
