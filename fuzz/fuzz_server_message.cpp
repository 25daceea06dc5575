// Feeds arbitrary bytes to the server message parser, split at points chosen
// by the input's first bytes, and once more in one piece: both must give the
// same message and the same result, without crashing or growing past the
// message's limits. The upload's reading of the message's keyword gives one
// of its results for any message.
#include "engine/content/web/AssessmentUpload.h"
#include "engine/content/web/ServerMessage.h"
#include "engine/content/web/ServerMessageParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Each piece is copied into a block of its own, so that a read past a piece
// is caught. Returns the parser's result.
int parseInPieces(ServerMessage& message, const uint8_t* data, size_t size, uint32_t state, bool split) {
    ServerMessageParser parser(message, kAddress);
    bool taken = true;
    for (size_t offset = 0; offset < size && taken;) {
        state = state * 1103515245u + 12345u;
        size_t piece = split ? (state >> 16) % 97 + 1 : size;
        piece = piece > size - offset ? size - offset : piece;
        std::vector<char> copy(data + offset, data + offset + piece);
        taken = parser.write(copy.data(), copy.size(), false);
        offset += piece;
    }
    if (taken)
        parser.write(nullptr, 0, true);
    return parser.result();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    uint32_t state;
    std::memcpy(&state, data, sizeof state);
    data += 4;
    size -= 4;

    ServerMessage splitMessage;
    const Outcome split = describe(splitMessage, parseInPieces(splitMessage, data, size, state, true));
    ServerMessage wholeMessage;
    const Outcome whole = describe(wholeMessage, parseInPieces(wholeMessage, data, size, state, false));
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
