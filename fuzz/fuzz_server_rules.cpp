// Feeds arbitrary text to qvserver's test rules, as a rules file and as the
// qv- query parameters of a request: every setting is parsed, applied and a
// server message built from it, without a crash, a hang or a huge allocation.
#include "TestRules.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream complaints;
    qvserver::TestRules rules("");
    for (const qvserver::TestRules::Line& line : qvserver::TestRules::Parse(text, complaints)) {
        qvserver::TestRule rule;
        for (const auto& [key, value] : line.settings)
            rule.Apply(key, value);
        if (rule.message)
            (void)rule.message->Text();
    }

    httplib::Params parameters;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        auto equals = word.find('=');
        parameters.emplace("qv-" + word.substr(0, equals), equals == std::string::npos ? "" : word.substr(equals + 1));
    }
    for (int request = 0; request < 2; ++request) {
        qvserver::TestRule rule = rules.For("/p", "/p?q", parameters);
        if (rule.message)
            (void)rule.message->Text();
    }
    return 0;
}
