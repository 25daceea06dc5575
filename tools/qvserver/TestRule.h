// The test behaviours that apply to one request: chosen per request path by the
// rules file and by query parameters (see TestRules).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvserver {

enum class Validator { Sent, Withheld };

struct TestRule {
    // Close the connection after this many body bytes of the answer.
    std::optional<std::uint64_t> cutAfterBytes;
    // Wait this long before answering (interrupted when the server stops).
    std::uint32_t delayMilliseconds = 0;
    // Send the headers, then nothing for this long before closing the
    // connection (interrupted when the server stops): a stalled transfer.
    std::uint32_t stallMilliseconds = 0;
    // Answer with this status and a short text instead of serving the request.
    std::optional<int> forcedStatus;
    // Answer a POST with this file (a path below the root) instead of the default.
    std::optional<std::string> answerFile;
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
