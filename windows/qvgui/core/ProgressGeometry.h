#pragma once

#include <string>

// Where the progress screen draws its bar, percentage and time line, and
// what they show. Coordinates are those of the 500 by 330 form.
namespace ProgressGeometry {

constexpr int kFormWidth = 500;
constexpr int kFormHeight = 330;

// The bar: a left end piece, a stretched middle and a right end piece.
constexpr int kBarLeft = 110;
constexpr int kBarTop = 237;
constexpr int kBarHeight = 23;
constexpr int kBarLeftEndWidth = 12;
constexpr int kBarMiddleLeft = kBarLeft + kBarLeftEndWidth;
constexpr int kBarMaximumWidth = 260;
// From this width on the right end piece follows the rounded end of the track.
constexpr int kBarRoundedEndFrom = 250;
constexpr int kBarLeftEndPicture = 221;
constexpr int kBarMiddlePicture = 220;
constexpr int kBarRightEndPicture = 219;

// The width of the bar's middle for a percentage: 0 to 260 pixels.
int BarWidth(int percent);
// The picture of the right end piece for a bar width.
int RightEndPicture(int width);
// The percentage sits in the oval centred on x = 259, whose inside is
// kPercentMaximumWidth wide at the digits' height.
constexpr int kPercentCentre = 259;
constexpr int kPercentMaximumWidth = 84;
// The left edge of a percentage text so wide: centred in the oval, so that
// "100%" is not cut by the oval's edge whatever the font's widths.
int PercentLeft(int textWidth);

// The words of the time line, read from the configuration.
struct TimeWords {
    std::string remaining;
    std::string hours, minutes, seconds; // plural
    std::string hour, minute, second;    // singular
};

// "<remaining> [h <hour word> ][m <minute word> ]s <second word> ": hours and
// minutes are left out when 0; each count takes the singular word for 1.
std::string TimeLine(int secondsRemaining, const TimeWords& words);
// Whether a time line is shown for this many seconds (unknown is -1).
bool ShowsTimeLine(int secondsRemaining);
// The left edge of the diagnostics screen's time line: 271 less two and a
// half pixels per character.
int DiagnosticsTimeLineLeft(int characters);

} // namespace ProgressGeometry
