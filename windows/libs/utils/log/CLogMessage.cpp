#include "utils/log/CLogMessage.h"

#include <cctype>
#include <cstdio>
#include <cstring>

CLogMessage::CLogMessage(int hookMask, const char* message)
    : mask(static_cast<uint32_t>(hookMask)), text(Kept(message)), time(std::time(nullptr)) {}

std::string CLogMessage::Format(const char* format, va_list arguments) {
    // Most lines fit the first try; a longer one is formatted again into a
    // buffer of its size, so that nothing is cut here (Kept cuts only what is
    // far beyond any normal line).
    if (!format)
        return std::string();
    char text[512];
    va_list first;
    va_copy(first, arguments);
    const int needed = std::vsnprintf(text, sizeof text, format, first);
    va_end(first);
    if (needed < 0)
        return std::string("LOG: a line could not be formatted: ") + format;
    if (static_cast<size_t>(needed) < sizeof text)
        return std::string(text, static_cast<size_t>(needed));
    std::string longer(static_cast<size_t>(needed) + 1, '\0');
    va_list again;
    va_copy(again, arguments);
    std::vsnprintf(longer.data(), longer.size(), format, again);
    va_end(again);
    longer.resize(static_cast<size_t>(needed));
    return longer;
}

std::string CLogMessage::Kept(const char* message) {
    const char* whole = message ? message : "";
    const size_t length = std::strlen(whole);
    if (length <= kMaximumText)
        return std::string(whole, length);
    // Never inside a UTF-8 sequence: its continuation bytes are 10xxxxxx.
    size_t cut = kMaximumText;
    while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(whole, cut) + " [... " + std::to_string(length - cut) + " more bytes not logged]";
}

bool CLogMessage::validate() const {
    if (text.size() > kShortLine)
        return false;
    for (const char c : text) {
        if (!std::isprint(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
