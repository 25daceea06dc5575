/*
 * Turns progress values into bar widths, end pictures, text positions and the remaining-time line.
 */
#include "ProgressGeometry.h"

#include <algorithm>

namespace ProgressGeometry {

int BarWidth(int percent) {
    // Clamped first, so 50 gives 130 pixels and 99 gives 257, with the fraction dropped.
    return std::clamp(percent, 0, 100) * kBarMaximumWidth / 100;
}

int RightEndPicture(int width) {
    // The end pieces of the widths 250 to 260, in turn.
    static const int kRoundedEnds[] = {244, 235, 236, 237, 238, 239, 240, 241, 243, 242, 234};
    if (width < kBarRoundedEndFrom)
        return kBarRightEndPicture;
    // Widths above the maximum are capped, so the index runs 0 to 10; width 255 takes the sixth
    // entry.
    return kRoundedEnds[std::min(width, kBarMaximumWidth) - kBarRoundedEndFrom];
}

int PercentLeft(int textWidth) {
    return kPercentCentre - textWidth / 2;
}

namespace {

std::string countWithWord(int count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural) + " ";
}

} // namespace

bool ShowsTimeLine(int secondsRemaining) {
    // Only -1 means "unknown"; other negative values are no time either.
    return secondsRemaining >= 0;
}

std::string TimeLine(int secondsRemaining, const TimeWords& words) {
    const int hours = secondsRemaining / 3600;
    const int minutes = secondsRemaining / 60 % 60;
    const int seconds = secondsRemaining % 60;
    std::string line = words.remaining + " ";
    if (hours != 0)
        line += countWithWord(hours, words.hour, words.hours);
    if (minutes != 0)
        line += countWithWord(minutes, words.minute, words.minutes);
    // Seconds always appear, even when 0: 3600 gives one hour and 0 seconds, with a blank after
    // each count.
    line += countWithWord(seconds, words.second, words.seconds);
    return line;
}

int DiagnosticsTimeLineLeft(int characters) {
    // 20 characters give 221; 21 characters give 219, because 105 / 2 truncates to 52.
    return 271 - characters * 5 / 2;
}

} // namespace ProgressGeometry
