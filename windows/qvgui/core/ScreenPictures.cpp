/*
 * Picks background pictures and animation frames from the window mode, the plug-in set and the
 * state numbers.
 */
#include "ScreenPictures.h"

namespace ScreenPictures {

int BackgroundPicture(int windowMode, int plugIns) {
    // Diagnostics and progress screens ignore plugIns; every other mode uses the plug-in table,
    // where unlisted sets such as 3 give -1.
    if (windowMode == DiagnosticsScreen)
        return 205;
    if (windowMode == ProgressScreen)
        return 209;
    switch (plugIns) {
    case 1:
        return 206;
    case 2:
        return 208;
    case 4:
        return 252;
    case 5:
        return 262;
    case 6:
        return 265;
    case 7:
        return 264;
    default:
        return -1;
    }
}

bool AsksForUsbStation(int windowMode, int plugIns) {
    return windowMode == PlugInScreen && (plugIns == 2 || plugIns == 6);
}

int StateFrame(int state) {
    // States 2 and 3 swap pictures; any state outside 0 to 3 gives -1.
    static const int kFrames[] = {0, 1, 3, 2};
    return (state >= 0 && state <= 3) ? kFrames[state] : -1;
}

DirectionFrames FramesForDirection(int direction, bool frozen, int windowMode) {
    if (!frozen) {
        switch (direction) {
        case 1:
            return {5, 8};
        case 2:
            return {14, 17};
        case 3:
            return {10, 13};
        default:
            break;
        }
    }
    // Reached when frozen, or for any direction outside 1 to 3.
    const int still = windowMode == DiagnosticsScreen ? 4 : 9;
    return {still, still};
}

} // namespace ScreenPictures
