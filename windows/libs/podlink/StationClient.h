#pragma once

#include "LinkChannel.h"

#include "podlink/protocol/StationProtocol.h"
#include "podlink/protocol/WireFrame.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// The host's side of the request/answer protocol (StationProtocol.h) over one
// channel: sequence numbers, time-outs and retries. One request at a time:
// calls from several threads (the flash thread and its owner setting the
// check-point mode) are served in turn.
namespace podlink {

class StationClient {
public:
    explicit StationClient(LinkChannel& channel);

    // Carries the requests over another channel from now on (the socket or
    // the USB endpoints of a USB station); forgets partial input.
    void SetChannel(LinkChannel& channel);

    void SetRxTimeout(std::chrono::milliseconds timeout);
    void SetTxTimeout(std::chrono::milliseconds timeout);
    // Attempts per request (at least 1).
    void SetAttempts(uint32_t attempts);
    std::chrono::milliseconds RxTimeout() const;

    // Sends the request and waits for its answer, sending it again (same
    // sequence number) when an attempt times out. Returns the station's
    // status, with results holding the answer's data after it; 191 when no
    // attempt got an answer, 192 when the link failed, 193 when the answer
    // had no status.
    int32_t Request(uint8_t command, std::span<const uint8_t> payload, std::vector<uint8_t>& results);
    int32_t Request(StationCommand command, std::span<const uint8_t> payload, std::vector<uint8_t>& results) {
        return Request(static_cast<uint8_t>(command), payload, results);
    }
    // The same for work that keeps the station busy for a long time (an
    // erase): each attempt waits at least longestWork for the answer.
    int32_t RequestLongWork(StationCommand command, std::span<const uint8_t> payload,
                            std::chrono::milliseconds longestWork, std::vector<uint8_t>& results);
    // One attempt with its own time-out, for probing a line.
    int32_t Probe(StationCommand command, std::chrono::milliseconds timeout, std::vector<uint8_t>& results);

    // A request sent without waiting, and the collection of its answer.
    int32_t SendOnly(uint8_t command, std::span<const uint8_t> payload);
    int32_t CollectAnswer(std::vector<uint8_t>& results);
    // Raw bytes, outside the framing.
    int32_t SendRaw(std::span<const uint8_t> bytes);

    // Forgets partial input (after the line was reopened or switched).
    void Reset();

private:
    int32_t Exchange(uint8_t command, std::span<const uint8_t> payload, uint32_t attempts,
                     std::chrono::milliseconds timeout, std::vector<uint8_t>& results);
    int32_t AwaitAnswer(uint8_t command, uint8_t sequence, std::chrono::milliseconds timeout,
                        std::vector<uint8_t>& results);
    static int32_t SplitAnswer(const WireFrame& answer, std::vector<uint8_t>& results);

    LinkChannel* m_channel;
    mutable std::recursive_mutex m_lock;
    FrameDecoder m_decoder;
    uint8_t m_sequence;
    std::chrono::milliseconds m_rxTimeout{2000};
    std::chrono::milliseconds m_txTimeout{2000};
    uint32_t m_attempts = 2;
    // The request sent by SendOnly, whose answer CollectAnswer waits for.
    uint8_t m_pendingCommand = 0;
    uint8_t m_pendingSequence = 0;
    bool m_hasPending = false;
};

} // namespace podlink
