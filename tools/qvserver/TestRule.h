// The test behaviours that apply to one request: chosen per request path by the
// rules file and by query parameters (see TestRules). Behaviours combine: a
// throttled, chunked answer can pause, flip a byte and end early all at once.
#pragma once

#include "ServerMessage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qvserver {

enum class Validator { Sent, Withheld };

struct TestRule {
    struct Pause {
        std::uint32_t milliseconds = 0;
        std::uint64_t offset = 0;
    };

    // Only the first this many requests that match the rule's line get its
    // behaviours (counted by TestRules).
    std::optional<std::uint64_t> firstRequests;
    // Close the connection after this many body bytes of the answer, with the
    // rest still promised: a broken-off transfer.
    std::optional<std::uint64_t> cutAfterBytes;
    // End the body cleanly after this many bytes: a chunked answer sends its
    // last chunk, any other is sent without Content-Length and ends with the
    // connection. The client sees a complete, short body and no error.
    std::optional<std::uint64_t> endAfterBytes;
    // Send the body in chunks (Transfer-Encoding: chunked), without Content-Length.
    bool chunked = false;
    // Send no more than this many body bytes per second.
    std::optional<std::uint64_t> throttleBytesPerSecond;
    // Stop once for a while when the body reaches an offset.
    std::optional<Pause> pause;
    // Invert the body byte at this offset (counted in this answer's body, as
    // the cut is).
    std::optional<std::uint64_t> flipOffset;
    // Wait this long before answering (interrupted when the server stops).
    std::uint32_t delayMilliseconds = 0;
    // Send the headers, then nothing for this long before closing the
    // connection (interrupted when the server stops): a stalled transfer.
    std::uint32_t stallMilliseconds = 0;
    // Answer with this status and a short text instead of serving the request.
    std::optional<int> forcedStatus;
    // Answer a POST with this file (a path below the root) instead of the default.
    std::optional<std::string> answerFile;
    // Answer GET and POST with this server message instead of any file.
    std::optional<ServerMessage> message;
    // Answer as if the request had asked for this byte range ("100-", "5-9"),
    // whatever it asked and whatever its If-Range said: a server that sends
    // ranges nobody asked for.
    std::optional<std::string> forcedRange;
    // Whether the entity tag and the modification date are sent and honoured.
    Validator entityTag = Validator::Sent;
    Validator lastModified = Validator::Sent;
    // Whether a 206 carries its Content-Range: without it the client cannot
    // tell where the part belongs.
    Validator contentRange = Validator::Sent;
    // Answer GET and HEAD with 304 even when no condition was sent.
    bool alwaysNotModified = false;

    // Applies one "key=value" setting. Returns false (and changes nothing) when
    // the key is unknown or the value is malformed.
    bool Apply(const std::string& key, const std::string& value);
};

} // namespace qvserver
