#include "BodyStream.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qvserver {
namespace {

constexpr std::size_t kSendBlock = 64 * 1024;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

BodyStream::Framing FramingFor(const TestRule& rule) {
    if (rule.chunked)
        return BodyStream::Framing::Chunked;
    // A clean early end cannot go with a promised length.
    return rule.endAfterBytes ? BodyStream::Framing::CloseDelimited : BodyStream::Framing::ContentLength;
}

} // namespace

BodyStream::BodyStream(ReplyBody body, const TestRule& rule, StopSignal& stop)
    : body_(std::move(body)),
      framing_(FramingFor(rule)),
      pause_(rule.pause),
      flipOffset_(rule.flipOffset),
      stall_(rule.stallMilliseconds),
      stop_(stop) {
    std::uint64_t cleanEnd = std::min(body_.Length(), rule.endAfterBytes.value_or(kNoLimit));
    // A cut that comes no later than the clean end wins: with chunks, a cut
    // right at the body's end still withholds the last chunk.
    cutAtLimit_ = rule.cutAfterBytes && *rule.cutAfterBytes <= cleanEnd;
    sendLimit_ = cutAtLimit_ ? *rule.cutAfterBytes : cleanEnd;
    if (rule.throttleBytesPerSecond)
        pacer_.emplace(*rule.throttleBytesPerSecond);
}

bool BodyStream::WriteNext(std::uint64_t offset, httplib::DataSink& sink) {
    if (!begun_ && !Begin(offset))
        return false;
    if (offset >= sendLimit_)
        return Finish(sink);
    if (!PauseIfDue(offset))
        return false;

    std::size_t count = NextPieceSize(offset);
    if (pacer_ && !Wait(pacer_->WaitBefore(offset + count, Pacer::Clock::now())))
        return false;
    std::array<char, kSendBlock> block;
    count = body_.Read(offset, block.data(), count);
    if (count == 0)
        return false;
    if (flipOffset_ && *flipOffset_ >= offset && *flipOffset_ < offset + count)
        block[*flipOffset_ - offset] = static_cast<char>(~block[*flipOffset_ - offset]);
    return sink.write(block.data(), count);
}

// The headers are out when the first piece is asked for: a stall then ends the
// connection without a single body byte.
bool BodyStream::Begin(std::uint64_t offset) {
    begun_ = true;
    if (stall_.count() > 0) {
        Wait(stall_);
        return false;
    }
    if (pacer_)
        pacer_->Restart(offset, Pacer::Clock::now());
    return true;
}

bool BodyStream::PauseIfDue(std::uint64_t offset) {
    if (!pause_ || pause_->offset != offset)
        return true;
    bool carryOn = Wait(std::chrono::milliseconds(pause_->milliseconds));
    pause_.reset();
    if (pacer_)
        pacer_->Restart(offset, Pacer::Clock::now());
    return carryOn;
}

bool BodyStream::Finish(httplib::DataSink& sink) const {
    if (cutAtLimit_ || framing_ != Framing::Chunked)
        return false;
    sink.done();
    return true;
}

// Pieces never straddle the pause, and a paced body goes out in small ones.
std::size_t BodyStream::NextPieceSize(std::uint64_t offset) const {
    std::uint64_t count = std::min<std::uint64_t>(kSendBlock, sendLimit_ - offset);
    if (pause_ && pause_->offset > offset)
        count = std::min(count, pause_->offset - offset);
    if (pacer_)
        count = std::min<std::uint64_t>(count, pacer_->PieceSize());
    return static_cast<std::size_t>(count);
}

bool BodyStream::Wait(Pacer::Clock::duration duration) const {
    if (duration <= Pacer::Clock::duration::zero())
        return true;
    return !stop_.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(duration));
}

} // namespace qvserver
