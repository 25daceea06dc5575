#pragma once

#include <string>

// The two buttons of the confirmation and success dialog: which captions
// the configured numbers choose and where the buttons go.
namespace DialogButtons {

// The right-hand button: 0 RETRY, 1 LAUNCH, 2 UPGRADE, 3 OK, 4 CONTINUE,
// -1 none (empty); any other number CONTINUE.
std::string ConfirmCaption(int number);
// The left-hand button: 0 CANCEL, 1 QUIT, 2 EXIT, 3 SKIP, -1 none (empty);
// any other number SKIP.
std::string CancelCaption(int number);

// The left edges of the buttons in a client area. Two buttons split the free
// width into three equal gaps; one button (the other's width -1) is centred.
struct Placement {
    int leftButtonX;
    int rightButtonX;
};
Placement PlaceButtons(int clientWidth, int leftWidth, int rightWidth);

} // namespace DialogButtons
