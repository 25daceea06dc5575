// Chooses the test behaviours of a request. Two sources, applied in this order:
//
//   the rules file: one rule per line, "<path> key=value ...", where <path> is
//   an exact request path or a prefix ending in "*"; "#" starts a comment; a
//   bare key stands for key=on. Every matching line applies, so a later line
//   overrides an earlier one. A line with first=N applies to the first N
//   requests that match it only (its count starts afresh whenever the file's
//   text changes). The file is read again for every request, so tests can
//   change it between requests of a running server.
//
//   query parameters: "qv-<key>=<value>" on the request itself; qv-first=N
//   counts the requests with the same target (path and query), so that a
//   client's retry of the same address is served normally.
//
// Keys: see TestRule and the README.
#pragma once

#include "TestRule.h"

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qvserver {

class TestRules {
public:
    struct Line {
        std::string pattern;
        std::vector<std::pair<std::string, std::string>> settings;
        // The line applies to this many matching requests, then no longer.
        std::optional<std::uint64_t> firstRequests;
        // Requests that matched the line so far.
        std::uint64_t matched = 0;
    };

    // An empty path means there is no rules file.
    explicit TestRules(std::filesystem::path rulesFile);

    // Safe to call from several server threads at once. Counts the request
    // against every line it matches.
    TestRule For(const std::string& path, const std::string& target, const httplib::Params& parameters);

    // The lines of a rules file's text. Malformed settings are left out, each
    // with a complaint written to `complaints`.
    static std::vector<Line> Parse(const std::string& text, std::ostream& complaints);

private:
    std::vector<Line>& CurrentLines();
    // Counts one more matching request; true while the line still applies.
    static bool CountAndCheck(const std::optional<std::uint64_t>& firstRequests, std::uint64_t& matched);
    static bool AddSetting(Line& line, const std::string& key, const std::string& value);
    static bool Matches(const std::string& pattern, const std::string& path);

    std::filesystem::path rulesFile_;
    std::mutex mutex_;
    std::string parsedText_;
    std::vector<Line> lines_;
    std::map<std::string, std::uint64_t> queryTargetCounts_;
};

} // namespace qvserver
