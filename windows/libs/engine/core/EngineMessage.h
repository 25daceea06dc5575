#pragma once

#include <cstdint>
#include <string>

// What the engine's questions and progress reports carry to the program
// (EngineCallback): plain values, which the program may copy onto its window
// thread and keep as long as it likes. An absent text is an empty one.

// An error to show, with the texts of its catalogue entry.
struct ErrorReportParams {
    int32_t errorNumber = 0;
    std::string title;
    std::string description;
    std::string url;         // the help page of the error
    int32_t displayFlag = 0; // the catalogue's display flag
};

// A confirmation or success dialog, with the texts and buttons configured
// for it.
struct DialogParams {
    std::string title;
    std::string text;
    int32_t confirmButton = 0; // -1 none, 0 retry, 1 launch, 2 upgrade, 3 ok, 4 continue
    int32_t cancelButton = 0;  // -1 none, 0 cancel, 1 quit, 2 exit, 3 skip
};

struct ProgressParams {
    int32_t phase = 0;             // 1 web download (and the fake engine), 0 everything else
    int32_t percent = 0;           // 0 to 100; -1 clears the display
    int32_t secondsRemaining = -1; // -1 when unknown
};
