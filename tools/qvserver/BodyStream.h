// Sends the body of a reply the way the request's test rule shapes it: framed
// by Content-Length, chunked or by the end of the connection; cut off or ended
// early and cleanly; paced to a rate; paused once or stalled; with one byte
// inverted. One object serves one answer, on the server thread that sends it.
#pragma once

#include "Pacer.h"
#include "ReplyBody.h"
#include "StopSignal.h"
#include "TestRule.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace qvserver {

class BodyStream {
public:
    enum class Framing {
        ContentLength,  // the whole length promised up front
        Chunked,        // Transfer-Encoding: chunked, ended by the last chunk
        CloseDelimited, // no length; the end of the connection ends the body
    };

    // `stop` ends every wait early; it must outlive the stream.
    BodyStream(ReplyBody body, const TestRule& rule, StopSignal& stop);

    Framing BodyFraming() const { return framing_; }
    std::uint64_t Length() const { return body_.Length(); }

    // Writes the next piece of the body, which the client has received up to
    // `offset`. False ends the connection at once: after a cut or a stall, at
    // the end of a close-delimited body, and when the server stops.
    bool WriteNext(std::uint64_t offset, httplib::DataSink& sink);

private:
    bool Begin(std::uint64_t offset);
    bool PauseIfDue(std::uint64_t offset);
    bool Finish(httplib::DataSink& sink) const;
    std::size_t NextPieceSize(std::uint64_t offset) const;
    // False when the server stopped during the wait.
    bool Wait(Pacer::Clock::duration duration) const;

    ReplyBody body_;
    Framing framing_;
    std::uint64_t sendLimit_;
    bool cutAtLimit_;
    std::optional<Pacer> pacer_;
    std::optional<TestRule::Pause> pause_;
    std::optional<std::uint64_t> flipOffset_;
    std::chrono::milliseconds stall_;
    StopSignal& stop_;
    bool begun_ = false;
};

} // namespace qvserver
