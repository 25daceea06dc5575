/*
 * Builds the TestRule for each request from the rules-file lines whose pattern matches its path,
 * then from its own qv- query parameters, applied in that order so that later settings override
 * earlier ones. The file is reread on every request and reparsed when its text changes. Counters
 * for each line and each query target, kept under one mutex, limit a line or a query to its first
 * N matching requests.
 */
#include "TestRules.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace qvserver {
namespace {

constexpr std::string_view kQueryPrefix = "qv-";
// A client that asks for ever new addresses with qv-first must not make the
// server keep a count for each of them.
constexpr std::size_t kMostCountedTargets = 10000;

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

TestRules::TestRules(std::filesystem::path rulesFile) : rulesFile_(std::move(rulesFile)) {}

TestRule TestRules::For(const std::string& path, const std::string& target, const httplib::Params& parameters) {
    // Query settings form a line of their own keyed by the full target, so "?qv-cut=100" adds the
    // setting cut=100.
    Line query{target, {}, std::nullopt, 0};
    for (const auto& [name, value] : parameters) {
        if (name.starts_with(kQueryPrefix))
            AddSetting(query, name.substr(kQueryPrefix.size()), value);
    }

    std::vector<const Line*> applying;
    // The lock covers the lines, the counters and the loop that applies them, so another thread's
    // reparse cannot replace lines_ while pointers into it are in use.
    std::lock_guard lock(mutex_);
    for (Line& line : CurrentLines()) {
        if (Matches(line.pattern, path) && CountAndCheck(line.firstRequests, line.matched))
            applying.push_back(&line);
    }
    if (query.firstRequests) {
        // When the table is full, a new target clears every count, so targets seen before start
        // counting from zero again.
        if (queryTargetCounts_.size() >= kMostCountedTargets && !queryTargetCounts_.contains(target))
            queryTargetCounts_.clear();
        if (CountAndCheck(query.firstRequests, queryTargetCounts_[target]))
            applying.push_back(&query);
    } else {
        applying.push_back(&query);
    }

    TestRule rule;
    for (const Line* line : applying) {
        for (const auto& [key, value] : line->settings)
            rule.Apply(key, value);
    }
    return rule;
}

bool TestRules::CountAndCheck(const std::optional<std::uint64_t>& firstRequests, std::uint64_t& matched) {
    // The count saturates instead of wrapping; with first=2 the third matching request sees 3 > 2
    // and is left out.
    if (matched < UINT64_MAX)
        ++matched;
    return !firstRequests || matched <= *firstRequests;
}

std::vector<TestRules::Line>& TestRules::CurrentLines() {
    if (rulesFile_.empty())
        return lines_;
    // Reading the small file every time is cheaper than trusting modification
    // times, which are too coarse to see two quick rewrites by a test.
    std::string text = ReadWholeFile(rulesFile_);
    // An unchanged file keeps its lines and their match counts; any change reparses the file and
    // so restarts the counts.
    if (text != parsedText_) {
        lines_ = Parse(text, std::cerr);
        parsedText_ = std::move(text);
    }
    return lines_;
}

std::vector<TestRules::Line> TestRules::Parse(const std::string& text, std::ostream& complaints) {
    std::vector<Line> lines;
    std::istringstream input(text);
    std::string rawLine;
    while (std::getline(input, rawLine)) {
        // Everything from '#' on is a comment; the first word is the pattern, and a line with no
        // words is skipped.
        rawLine = rawLine.substr(0, rawLine.find('#'));
        std::istringstream words(rawLine);
        Line line;
        if (!(words >> line.pattern))
            continue;
        std::string setting;
        while (words >> setting) {
            auto equals = setting.find('=');
            std::string key = setting.substr(0, equals);
            // A setting without '=' means on, so a bare "chunked" reads as chunked=on.
            std::string value = equals == std::string::npos ? "on" : setting.substr(equals + 1);
            if (!AddSetting(line, key, value))
                complaints << "qvserver: ignoring rule setting \"" << setting << "\" for " << line.pattern << "\n";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool TestRules::AddSetting(Line& line, const std::string& key, const std::string& value) {
    // A throwaway rule checks the setting before the line keeps it.
    TestRule probe;
    if (!probe.Apply(key, value))
        return false;
    // The count belongs to the line, not to the behaviours it sets.
    if (probe.firstRequests)
        line.firstRequests = probe.firstRequests;
    else
        line.settings.emplace_back(key, value);
    return true;
}

bool TestRules::Matches(const std::string& pattern, const std::string& path) {
    if (pattern.ends_with('*'))
        return path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    return pattern == path;
}

} // namespace qvserver
