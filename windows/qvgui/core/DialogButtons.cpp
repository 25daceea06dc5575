/*
 * Maps configured numbers to dialog button captions and computes the buttons' left edges.
 */
#include "DialogButtons.h"

namespace DialogButtons {

std::string ConfirmCaption(int number) {
    static const char* const kCaptions[] = {"RETRY", "LAUNCH", "UPGRADE", "OK", "CONTINUE"};
    if (number == -1)
        return {};
    // -1 is checked first because it has no table entry; numbers past the end take the table's
    // last caption.
    return (number >= 0 && number <= 4) ? kCaptions[number] : "CONTINUE";
}

std::string CancelCaption(int number) {
    static const char* const kCaptions[] = {"CANCEL", "QUIT", "EXIT", "SKIP"};
    if (number == -1)
        return {};
    return (number >= 0 && number <= 3) ? kCaptions[number] : "SKIP";
}

Placement PlaceButtons(int clientWidth, int leftWidth, int rightWidth) {
    const bool hasLeft = leftWidth >= 0;
    const bool hasRight = rightWidth >= 0;
    if (hasLeft && hasRight) {
        // A client width of 400 with two 116-pixel buttons leaves 168 free, so the gap is 56 and
        // the buttons sit at 56 and 228.
        const int gap = (clientWidth - leftWidth - rightWidth) / 3;
        return {gap, gap + leftWidth + gap};
    }
    return {hasLeft ? (clientWidth - leftWidth) / 2 : -1, hasRight ? (clientWidth - rightWidth) / 2 : -1};
}

} // namespace DialogButtons
