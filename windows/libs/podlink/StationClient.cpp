/*
 * Sends framed requests to the station over a LinkChannel and matches each answer by command and
 * sequence number. A request is encoded once and resent up to the set number of attempts while
 * sends or waits time out. The decoder is fed from the channel until a frame arrives with the
 * answer bit and the same sequence. That frame's leading int32 is the station's status and the
 * remaining bytes are the results. A mutex serializes every public call, so exchanges never
 * interleave. SendOnly and CollectAnswer split one request across two calls, keeping the pending
 * command and sequence in between. Reset and SetChannel drop buffered bytes and any pending
 * request.
 */
#include "StationClient.h"

#include <algorithm>

#include "podlink/LinkerTypes.h"

#include <random>

namespace podlink {
namespace {

using Clock = std::chrono::steady_clock;

// A random first sequence number, so that a new process never matches the
// answer a station kept for the previous one.
uint8_t FirstSequence() {
    std::random_device device;
    // Only the low eight bits of the random_device value are kept.
    return static_cast<uint8_t>(device());
}

} // namespace

StationClient::StationClient(LinkChannel& channel) : m_channel(&channel), m_sequence(FirstSequence()) {}

void StationClient::SetChannel(LinkChannel& channel) {
    std::lock_guard lock(m_lock);
    m_channel = &channel;
    // Bytes already in the decoder came from the old channel, so they are dropped with it.
    m_decoder.Clear();
    m_hasPending = false;
}

void StationClient::SetRxTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_lock);
    m_rxTimeout = timeout;
}

void StationClient::SetTxTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_lock);
    m_txTimeout = timeout;
}

void StationClient::SetAttempts(uint32_t attempts) {
    std::lock_guard lock(m_lock);
    // 0 becomes 1 so that Exchange always sends at least once.
    m_attempts = attempts == 0 ? 1 : attempts;
}

std::chrono::milliseconds StationClient::RxTimeout() const {
    std::lock_guard lock(m_lock);
    return m_rxTimeout;
}

void StationClient::Reset() {
    std::lock_guard lock(m_lock);
    m_decoder.Clear();
    m_hasPending = false;
}

int32_t StationClient::Request(uint8_t command, std::span<const uint8_t> payload, std::vector<uint8_t>& results) {
    std::lock_guard lock(m_lock);
    return Exchange(command, payload, m_attempts, m_rxTimeout, results);
}

int32_t StationClient::RequestLongWork(StationCommand command, std::span<const uint8_t> payload,
                                       std::chrono::milliseconds longestWork, std::vector<uint8_t>& results) {
    std::lock_guard lock(m_lock);
    // Each attempt waits the longer of the two times; with a 500 ms receive timeout and
    // longestWork of 30 s, each attempt waits 30 s.
    return Exchange(static_cast<uint8_t>(command), payload, m_attempts, std::max(m_rxTimeout, longestWork), results);
}

int32_t StationClient::Probe(StationCommand command, std::chrono::milliseconds timeout, std::vector<uint8_t>& results) {
    std::lock_guard lock(m_lock);
    // Uses one attempt, no payload and the caller's timeout, ignoring the configured attempts and
    // receive timeout.
    return Exchange(static_cast<uint8_t>(command), {}, 1, timeout, results);
}

int32_t StationClient::Exchange(uint8_t command, std::span<const uint8_t> payload, uint32_t attempts,
                                std::chrono::milliseconds timeout, std::vector<uint8_t>& results) {
    // A payload that is too long is refused before a sequence number is used.
    if (payload.size() > kMaxPayload) {
        return kStatusBadRequest;
    }
    // Starting a new exchange forgets any SendOnly request; its answer will no longer match and
    // will be skipped.
    m_hasPending = false;
    // One sequence and one frame serve every attempt, so a late answer to an earlier attempt still
    // matches. The counter wraps from 255 to 0.
    const uint8_t sequence = ++m_sequence;
    const std::vector<uint8_t> frame = EncodeFrame(command, sequence, payload);
    int32_t status = kStatusLinkTimeout;
    for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        status = m_channel->Send(frame, m_txTimeout);
        // A send error other than a timeout ends at once. A send timeout uses up an attempt; with
        // 3 attempts that all time out, the result is the link timeout.
        if (status != kStatusSuccess && status != kStatusLinkTimeout) {
            return status;
        }
        if (status == kStatusSuccess) {
            status = AwaitAnswer(command, sequence, timeout, results);
        }
        // Any answer, even one carrying a station error, ends the retries; only timeouts retry.
        if (status != kStatusLinkTimeout) {
            return status;
        }
    }
    return status;
}

int32_t StationClient::AwaitAnswer(uint8_t command, uint8_t sequence, std::chrono::milliseconds timeout,
                                   std::vector<uint8_t>& results) {
    const auto deadline = Clock::now() + timeout;
    uint8_t buffer[4096];
    for (;;) {
        // Answers to attempts that timed out earlier are skipped.
        while (auto frame = m_decoder.Next()) {
            if (frame->command == (command | kAnswerBit) && frame->sequence == sequence) {
                return SplitAnswer(*frame, results);
            }
        }
        // The remaining time is recomputed on each pass, so several partial receives together
        // never wait past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return kStatusLinkTimeout;
        }
        size_t received = 0;
        const int32_t status = m_channel->Receive(buffer, received, left);
        if (status != kStatusSuccess) {
            return status;
        }
        m_decoder.Feed(std::span(buffer, received));
    }
}

int32_t StationClient::SplitAnswer(const WireFrame& answer, std::vector<uint8_t>& results) {
    PayloadReader reader(answer.payload);
    int32_t status = 0;
    // An answer payload shorter than four bytes is a bad answer. Otherwise the status returned is
    // the station's own.
    if (!reader.I32(status)) {
        return kStatusBadAnswer;
    }
    results.assign(reader.Rest().begin(), reader.Rest().end());
    return status;
}

int32_t StationClient::SendOnly(uint8_t command, std::span<const uint8_t> payload) {
    std::lock_guard lock(m_lock);
    if (payload.size() > kMaxPayload) {
        return kStatusBadRequest;
    }
    const uint8_t sequence = ++m_sequence;
    const int32_t status = m_channel->Send(EncodeFrame(command, sequence, payload), m_txTimeout);
    // The command and sequence are stored even when the send fails, but they count as pending only
    // after a successful send.
    m_hasPending = status == kStatusSuccess;
    m_pendingCommand = command;
    m_pendingSequence = sequence;
    return status;
}

int32_t StationClient::CollectAnswer(std::vector<uint8_t>& results) {
    std::lock_guard lock(m_lock);
    if (!m_hasPending) {
        return kStatusBadRequest;
    }
    const int32_t status = AwaitAnswer(m_pendingCommand, m_pendingSequence, m_rxTimeout, results);
    // After a timeout the request stays pending, so CollectAnswer can be called again to wait
    // longer. Any other result clears it.
    if (status != kStatusLinkTimeout) {
        m_hasPending = false;
    }
    return status;
}

int32_t StationClient::SendRaw(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_lock);
    // The bytes go out unframed with no sequence number, and the pending state and decoder are
    // left unchanged.
    return m_channel->Send(bytes, m_txTimeout);
}

} // namespace podlink
