#include "TestRules.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace qvserver {
namespace {

constexpr std::string_view kQueryPrefix = "qv-";

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

TestRules::TestRules(std::filesystem::path rulesFile) : rulesFile_(std::move(rulesFile)) {}

TestRule TestRules::For(const std::string& path, const httplib::Params& parameters) {
    TestRule rule;
    {
        std::lock_guard lock(mutex_);
        for (const Line& line : CurrentLines()) {
            if (!Matches(line.pattern, path))
                continue;
            for (const auto& [key, value] : line.settings)
                rule.Apply(key, value);
        }
    }
    for (const auto& [name, value] : parameters) {
        if (name.starts_with(kQueryPrefix))
            rule.Apply(name.substr(kQueryPrefix.size()), value);
    }
    return rule;
}

const std::vector<TestRules::Line>& TestRules::CurrentLines() {
    if (rulesFile_.empty())
        return lines_;
    // Reading the small file every time is cheaper than trusting modification
    // times, which are too coarse to see two quick rewrites by a test.
    std::string text = ReadWholeFile(rulesFile_);
    if (text != parsedText_) {
        lines_ = Parse(text);
        parsedText_ = std::move(text);
    }
    return lines_;
}

std::vector<TestRules::Line> TestRules::Parse(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream input(text);
    std::string rawLine;
    while (std::getline(input, rawLine)) {
        rawLine = rawLine.substr(0, rawLine.find('#'));
        std::istringstream words(rawLine);
        Line line;
        if (!(words >> line.pattern))
            continue;
        std::string setting;
        while (words >> setting) {
            auto equals = setting.find('=');
            TestRule probe;
            if (equals == std::string::npos || !probe.Apply(setting.substr(0, equals), setting.substr(equals + 1))) {
                std::cerr << "qvserver: ignoring rule setting \"" << setting << "\" for " << line.pattern << "\n";
                continue;
            }
            line.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool TestRules::Matches(const std::string& pattern, const std::string& path) {
    if (pattern.ends_with('*'))
        return path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    return pattern == path;
}

} // namespace qvserver
