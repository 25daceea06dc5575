#include "Pacer.h"

#include <algorithm>

namespace qvserver {
namespace {

constexpr std::size_t kLargestPiece = 64 * 1024;
constexpr std::uint64_t kPiecesPerSecond = 20;
// Longer waits would not fit a duration; no test waits that long anyway.
constexpr double kLongestWaitSeconds = 24 * 3600;

} // namespace

void Pacer::Restart(std::uint64_t offset, Clock::time_point now) {
    startOffset_ = offset;
    startTime_ = now;
}

Pacer::Clock::duration Pacer::WaitBefore(std::uint64_t offsetAfter, Clock::time_point now) const {
    if (offsetAfter <= startOffset_)
        return Clock::duration::zero();
    // In floating point: bytes times a billion would overflow 64 bits.
    double seconds = static_cast<double>(offsetAfter - startOffset_) / static_cast<double>(bytesPerSecond_);
    std::chrono::duration<double> sinceStart(std::min(seconds, kLongestWaitSeconds));
    auto due = startTime_ + std::chrono::duration_cast<Clock::duration>(sinceStart);
    return std::max(due - now, Clock::duration::zero());
}

std::size_t Pacer::PieceSize() const {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytesPerSecond_ / kPiecesPerSecond, 1, kLargestPiece));
}

} // namespace qvserver
