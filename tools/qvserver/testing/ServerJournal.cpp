/*
 * Parses the journal text anew on every call, so each result reflects the requests written so far:
 * a line starting with "#" opens an entry of sequence, method and target, and the "Name: value"
 * lines after it become its headers. To filters those entries, and Body reads a stored body file
 * by sequence number. The percent decoding serves QueryValue only.
 */
#include "ServerJournal.h"

#include "WholeFile.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace qvserver::testing {
namespace {

// Passing both ends makes names of different lengths compare unequal.
bool EqualIgnoringCase(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A "%" with fewer than two characters after it, or with a non-hex digit, is kept as it
        // stands; "a%2Fb+c" decodes to "a/b c".
        bool escape = text[index] == '%' && index + 2 < text.size();
        int high = escape ? HexDigit(text[index + 1]) : -1;
        int low = escape ? HexDigit(text[index + 2]) : -1;
        if (high >= 0 && low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            index += 2;
        } else {
            decoded += text[index] == '+' ? ' ' : text[index];
        }
    }
    return decoded;
}

} // namespace

std::optional<std::string> JournalEntry::Header(std::string_view name) const {
    for (const auto& [headerName, value] : headers) {
        if (EqualIgnoringCase(headerName, name))
            return value;
    }
    return std::nullopt;
}

std::string JournalEntry::Path() const {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> JournalEntry::QueryValue(std::string_view name) const {
    auto question = target.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::istringstream parameters(target.substr(question + 1));
    std::string parameter;
    while (std::getline(parameters, parameter, '&')) {
        auto equals = parameter.find('=');
        // Names are compared after decoding, and a parameter without "=" counts as present with an
        // empty value, as "flag" in "?flag&x=1".
        if (PercentDecoded(parameter.substr(0, equals)) == name)
            return equals == std::string::npos ? "" : PercentDecoded(parameter.substr(equals + 1));
    }
    return std::nullopt;
}

ServerJournal::ServerJournal(std::filesystem::path journalFile, std::filesystem::path storeFolder)
    : journalFile_(std::move(journalFile)), storeFolder_(std::move(storeFolder)) {}

std::vector<JournalEntry> ServerJournal::Entries() const {
    std::vector<JournalEntry> entries;
    std::istringstream journal(qvtest::readWholeFile(journalFile_));
    std::string line;
    while (std::getline(journal, line)) {
        // The words are split at blanks, so the target holds no spaces; a header line before any
        // entry is dropped, as is a line without ": ".
        if (line.starts_with('#')) {
            JournalEntry entry;
            std::istringstream words(line.substr(1));
            words >> entry.sequence >> entry.method >> entry.target;
            entries.push_back(std::move(entry));
        } else if (!line.empty() && !entries.empty()) {
            auto colon = line.find(": ");
            if (colon != std::string::npos)
                entries.back().headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
    }
    return entries;
}

std::vector<JournalEntry> ServerJournal::To(std::string_view method, std::string_view path) const {
    std::vector<JournalEntry> matching;
    for (JournalEntry& entry : Entries()) {
        // The path must match exactly and the query is ignored; the method comparison is
        // case-sensitive.
        if ((method.empty() || entry.method == method) && entry.Path() == path)
            matching.push_back(std::move(entry));
    }
    return matching;
}

std::optional<std::string> ServerJournal::Body(std::uint64_t sequence) const {
    std::filesystem::path file = storeFolder_ / (std::to_string(sequence) + ".body");
    // A missing file gives nullopt, so a request with no stored body differs from one that stored
    // an empty body.
    if (!std::filesystem::exists(file))
        return std::nullopt;
    return qvtest::readWholeFile(file);
}

} // namespace qvserver::testing
