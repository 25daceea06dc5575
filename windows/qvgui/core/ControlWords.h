#pragma once

#include <string>

// What assistive technology says about a picture button: the pictures are
// named by their captions in capitals ("ERR_RETRY", "PLUGCONTINUECAP"), which
// a screen reader must never read out, so every picture has its words here.
struct ControlWords {
    std::string name;        // short, as the caption reads ("Retry")
    std::string description; // what pressing it does; may be empty
};

// The words of a picture button; a picture without words of its own gets
// its name as plain words ("SOME_PICTURE" reads "Some picture").
ControlWords PictureButtonWords(const std::string& pictureName);

// What the screen shows, as one sentence for assistive technology: the
// progress text, the percentage when there is one ("70 percent complete") and
// the time line when there is one, each ended with a full stop; the testing
// screen says "Testing, please wait." in place of the percentage.
std::string SpokenProgress(const std::string& progressText, bool testing, int percent, const std::string& timeLine);
