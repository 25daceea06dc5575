// Chooses the test behaviours of a request. Two sources, applied in this order:
//
//   the rules file: one rule per line, "<path> key=value ...", where <path> is
//   an exact request path or a prefix ending in "*"; "#" starts a comment.
//   Every matching line applies, so a later line overrides an earlier one.
//   The file is read again for every request, so tests can change it between
//   requests of a running server.
//
//   query parameters: "qv-<key>=<value>" on the request itself.
//
// Keys: cut=N (bytes), delay=MS, stall=MS, status=N, answer=PATH, range=FIRST-[LAST],
// etag=on|off, last-modified=on|off, content-range=on|off, not-modified=always.
#pragma once

#include "TestRule.h"

#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace qvserver {

class TestRules {
public:
    // An empty path means there is no rules file.
    explicit TestRules(std::filesystem::path rulesFile);

    // Safe to call from several server threads at once.
    TestRule For(const std::string& path, const httplib::Params& parameters);

private:
    struct Line {
        std::string pattern;
        std::vector<std::pair<std::string, std::string>> settings;
    };

    const std::vector<Line>& CurrentLines();
    static std::vector<Line> Parse(const std::string& text);
    static bool Matches(const std::string& pattern, const std::string& path);

    std::filesystem::path rulesFile_;
    std::mutex mutex_;
    std::string parsedText_;
    std::vector<Line> lines_;
};

} // namespace qvserver
