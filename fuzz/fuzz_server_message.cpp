// Feeds arbitrary bytes to the server message parser, split at points chosen
// by the input's first bytes, and once more in one piece: both must give the
// same message and the same result, without crashing or growing past the
// message's limits. The upload's reading of the message's keyword gives one
// of its results for any message.
#include "InputPieces.h"

#include "engine/web/AssessmentUpload.h"
#include "engine/web/ServerMessage.h"
#include "engine/web/ServerMessageParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char kAddress[] = "http://127.0.0.1:8602/sample/write/session.xml";
const char* const kTypes[] = {"zpk", "success", "error", "log"};

struct Outcome {
    std::vector<std::string> urls;
    std::vector<int32_t> sizes;
    std::string msg;
    int result = 0;
    bool operator==(const Outcome& other) const = default;
};

Outcome describe(const ServerMessage& message, int result) {
    Outcome outcome;
    for (const char* type : kTypes) {
        outcome.urls.push_back(message.url(type));
        outcome.sizes.push_back(message.size(type));
    }
    outcome.msg = message.msg();
    outcome.result = result;
    return outcome;
}

// The parser's result.
int parse(ServerMessage& message, const uint8_t* data, size_t size, uint32_t seed, bool split) {
    ServerMessageParser parser(message, kAddress);
    auto feed = [&parser](const uint8_t* bytes, size_t count) {
        return parser.write(reinterpret_cast<const char*>(bytes), count, false);
    };
    const bool taken = split ? fuzzing::FeedInPieces(data, size, seed, fuzzing::EmptyPieces::Never, feed)
                             : fuzzing::FeedCopy(data, size, feed);
    if (taken)
        parser.write(nullptr, 0, true);
    return parser.result();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t seed;
    if (!fuzzing::TakeCutSeed(data, size, seed))
        return 0;

    ServerMessage splitMessage;
    const Outcome split = describe(splitMessage, parse(splitMessage, data, size, seed, true));
    ServerMessage wholeMessage;
    const Outcome whole = describe(wholeMessage, parse(wholeMessage, data, size, seed, false));
    if (!(split == whole))
        __builtin_trap();
    if (whole.msg.size() > ServerMessageParser::kMaximumTextBytes)
        __builtin_trap();
    for (int32_t cartSize : whole.sizes)
        if (cartSize < -1)
            __builtin_trap();
    const int uploadResult = AssessmentUpload::ResultOf(wholeMessage);
    if (uploadResult != 110 && (uploadResult < 179 || uploadResult > 184))
        __builtin_trap();
    return 0;
}
