/*
 * Turns the text of a revocation list into a set of key ids: each line is trimmed, empty and "#"
 * lines are skipped, and what remains must be exactly 16 hexadecimal digits to be kept. Kept ids
 * are upper-cased, so "1a2b…" and "1A2B…" become one entry.
 */
#include "engine/update/RevocationList.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

constexpr size_t kKeyIdDigits = 16;

std::string withoutBlanks(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // Trims spaces, tabs and carriage returns from both ends; a line of blanks alone gives an
    // empty string, which Parse skips.
    return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

} // namespace

std::set<std::string> RevocationList::Parse(const std::string& text, size_t& malformedLines) {
    std::set<std::string> keys;
    malformedLines = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string word = withoutBlanks(line);
        if (word.empty() || word[0] == '#')
            continue;
        const auto hexDigit = [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        };
        // A line of 15 or 17 characters, or one holding a "g", is counted and passed over rather
        // than ending the parse.
        if (word.size() != kKeyIdDigits || !std::all_of(word.begin(), word.end(), hexDigit)) {
            ++malformedLines;
            continue;
        }
        std::transform(word.begin(), word.end(), word.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        keys.insert(word);
    }
    return keys;
}
