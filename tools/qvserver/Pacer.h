// Keeps a body to a rate in bytes per second. Pure arithmetic on the times it
// is given, so that the pacing can be checked without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qvserver {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    // `bytesPerSecond` must not be 0.
    explicit Pacer(std::uint64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    // Counts the rate from this body offset and time on. Called when the body
    // starts and after a pause, so that the body does not rush to catch up.
    void Restart(std::uint64_t offset, Clock::time_point now);
    // How long to wait before the body may have gone out up to `offsetAfter`
    // (zero when that is due already).
    Clock::duration WaitBefore(std::uint64_t offsetAfter, Clock::time_point now) const;
    // The size of the pieces to send: about a twentieth of a second's worth,
    // so that the rate holds over short stretches too.
    std::size_t PieceSize() const;

private:
    std::uint64_t bytesPerSecond_;
    std::uint64_t startOffset_ = 0;
    Clock::time_point startTime_{};
};

} // namespace qvserver
