#include "utils/log/CLogMessage.h"

#include <cctype>
#include <cstring>

CLogMessage::CLogMessage(int hookMask, const char* message)
    : mask(static_cast<uint32_t>(hookMask)), time(std::time(nullptr)) {
    std::strncpy(text, message ? message : "", kMaximumText);
    text[kMaximumText] = '\0';
}

bool CLogMessage::validate() const {
    size_t length = std::strlen(text);
    if (length >= kMaximumText)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!std::isprint(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}
