/*
 * Reads display texts from the main configuration and turns the engine's line endings into the
 * form Qt widgets show.
 */
#include "ShellTexts.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

std::string ConfigText(const char* key) {
    std::string value;
    if (config::main().getValue(key, value) != Status::Success)
        value.clear();
    return value;
}

std::string ForDisplay(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is dropped only when an LF follows it, so "a\r\nb" becomes "a\nb" and a lone CR
        // stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        result += text[i];
    }
    return result;
}
