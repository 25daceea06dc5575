#pragma once

// Where the form's controls sit, shared by the view and the program that
// draws the pictures, so that the backgrounds leave room for them.
namespace ScreenLayout {

struct Box {
    int x, y, width, height;
};

// The animations, in the band above the percentage.
constexpr Box kInternetAnimation{40, 28, 96, 84};
constexpr Box kDirectionAnimation{190, 22, 120, 96};
constexpr Box kStationAnimation{364, 28, 96, 84};

// The buttons of the screens.
constexpr Box kCancelPill{195, 290, 110, 32};
constexpr Box kCancelCap{200, 270, 100, 36};
constexpr Box kPlugCancelCap{60, 266, 150, 44};
constexpr Box kPlugContinueCap{290, 266, 150, 44};
// The line of the USB start screens that says whether the station is there,
// under the screen's own text.
constexpr Box kPlugInStationLine{60, 204, 380, 36};

// Dialog buttons and the error dialog's arrows.
constexpr int kDialogButtonWidth = 116;
constexpr int kDialogButtonHeight = 38;
constexpr int kArrowSize = 30;

// Bands of the progress screen that change while the work runs.
constexpr Box kProgressTextBand{42, 206, 458, 32};
constexpr Box kPercentArea{224, 134, 70, 54};
constexpr Box kProgressTimeBand{0, 264, 500, 22};
constexpr Box kDiagnosticsTimeBand{0, 220, 500, 20};

} // namespace ScreenLayout
