/*
 * Supplies the accessible name and description of picture buttons and the spoken form of the
 * progress screen. PictureButtonWords looks a picture name up in kWords and falls back to
 * PlainWords. SpokenProgress joins the screen's texts into sentences through its local add step.
 */
#include "ControlWords.h"

#include <cctype>

namespace {

struct Entry {
    const char* picture;
    const char* name;
    const char* description;
};

// Looked up by exact, case-sensitive picture name; an empty description leaves the dialog's own
// text to explain the button.
constexpr Entry kWords[] = {
    // The screens of the main window.
    {"CANCELPILL", "Cancel", "Stops the transfer and quits Quorva, after asking"},
    {"CANCELCAP", "Cancel", "Stops the test and quits Quorva, after asking"},
    {"PLUGCONTINUECAP", "Continue", "Starts, once everything is plugged in"},
    {"PLUGCANCELCAP", "Quit", "Quits Quorva without starting, after asking"},
    // The error dialog.
    {"ERR_RETRY", "Retry", "Tries again"},
    {"ERR_CANCEL", "Cancel", "Gives up"},
    {"ERR_HELP", "Help", "Opens the help page about this error in the web browser"},
    {"ARROW_UP", "Scroll up", "Scrolls the message up"},
    {"ARROW_DOWN", "Scroll down", "Scrolls the message down"},
    // The confirmation and success dialog: its text says what they do.
    {"RETRY", "Retry", ""},
    {"LAUNCH", "Launch", ""},
    {"UPGRADE", "Upgrade", ""},
    {"OK", "OK", ""},
    {"CONTINUE", "Continue", ""},
    {"CANCEL", "Cancel", ""},
    {"QUIT", "Quit", ""},
    {"EXIT", "Exit", ""},
    {"SKIP", "Skip", ""},
};

std::string PlainWords(const std::string& pictureName) {
    std::string words;
    for (char c : pictureName) {
        // std::toupper and std::tolower need a value representable as unsigned char, hence the
        // cast.
        const auto letter = static_cast<unsigned char>(c);
        if (c == '_')
            words += ' ';
        else
            words += static_cast<char>(words.empty() ? std::toupper(letter) : std::tolower(letter));
    }
    return words;
}

} // namespace

ControlWords PictureButtonWords(const std::string& pictureName) {
    for (const Entry& entry : kWords) {
        if (pictureName == entry.picture)
            return {entry.name, entry.description};
    }
    return {PlainWords(pictureName), {}};
}

std::string SpokenProgress(const std::string& progressText, bool testing, int percent, const std::string& timeLine) {
    std::string spoken;
    const auto add = [&spoken](std::string part) {
        // Trailing white space is cut so the full stop follows the text directly and a blank part
        // adds nothing.
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.pop_back();
        if (part.empty())
            return;
        spoken += (spoken.empty() ? "" : " ") + part;
        if (part.back() != '.')
            spoken += '.';
    };
    if (testing)
        add("Testing, please wait");
    add(progressText);
    // The percentage is skipped while testing and for any negative percent. For example, not
    // testing, "Writing", 70 and "" give "Writing. 70 percent complete."
    if (!testing && percent >= 0)
        add(std::to_string(percent) + " percent complete");
    add(timeLine);
    return spoken;
}
