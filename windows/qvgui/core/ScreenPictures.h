#pragma once

// Which pictures the view shows: backgrounds by window mode and plug-in set,
// and the frames of its three animations.
namespace ScreenPictures {

// The window modes of the main window.
enum WindowMode {
    DiagnosticsScreen = 2, // the testing screen
    ProgressScreen = 8,    // the compact progress screen
    PlugInScreen = 10,     // a plug-in start screen
};

// The picture sets of the animations.
constexpr int kInternetAnimation = 182;
constexpr int kStationAnimation = 179;
constexpr int kDirectionAnimation = 218;
constexpr int kDirectionFrames = 18;
constexpr int kStateFrames = 4;

// The background picture; -1 when the plug-in set has no screen.
int BackgroundPicture(int windowMode, int plugIns);
// Whether the screen is a start screen that asks for the station on USB (the
// USB plug-in sets), which says when the station is plugged in.
bool AsksForUsbStation(int windowMode, int plugIns);
// The picture of an internet or station state (0, 1, 2, 3 show 0, 1, 3, 2);
// -1 for other states, which change nothing.
int StateFrame(int state);

// The pictures of a transfer direction: a loop from first to last, or a
// still picture (first == last).
struct DirectionFrames {
    int first;
    int last;
    bool Loops() const { return first != last; }
};
// Direction 1 testing, 2 writing, 3 reading; 0 (idle) or frozen shows the
// still picture of the screen.
DirectionFrames FramesForDirection(int direction, bool frozen, int windowMode);

} // namespace ScreenPictures
