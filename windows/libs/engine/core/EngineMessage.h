#pragma once

#include <cstdint>

// The messages that travel from the engine to the program's window through
// the one callback function, and the parameter records some of them carry.
// Records (and the copied texts of SetProgressText) are allocated by the
// engine library; the program hands each back with CEngine::ReclaimParams
// once it has answered. Texts inside a record are never null: an absent text
// is an empty one.
enum EngineMessage : int {
    EM_ErrorReportScreen = 1, // ErrorReportParams*, answered: 1 retry, 0 cancel; reclaimed
    EM_ConfirmScreen = 2,     // DialogParams*, answered: 1 confirmed, 0 cancelled; reclaimed
    EM_SuccessScreen = 3,     // DialogParams*, answered: 1 confirm button, 0 cancel button; reclaimed
    EM_SetLinkState = 4,      // the state number itself; posted
    EM_SetINetState = 5,      // the state number itself; posted
    EM_Progress = 6,          // ProgressParams*; reclaimed
    EM_SetProgressText = 7,   // a copied text; reclaimed
    EM_DoQuit = 8,            // nothing; posted
    EM_LogLine = 9,           // a log line (the program's own log hook only, never the engine)
    EM_CommandComplete = 10,  // the result code itself; posted
    EM_CreateShortCut = 11,   // a copied path; posted
    EM_RemoveShortCut = 12,   // nothing; posted
    EM_SetDataDir = 13,       // the direction number itself; posted
};

// The program's callback: the message type and its parameter; the answer.
using EngineCallbackFunction = int (*)(int messageType, void* params);

// Whether the message's parameter is something the engine allocated (a record
// or a copied text) that whoever ends up with the message hands back, even
// when nobody answers it.
constexpr bool CarriesEngineRecord(int messageType) {
    return messageType == EM_ErrorReportScreen || messageType == EM_ConfirmScreen || messageType == EM_SuccessScreen ||
           messageType == EM_Progress || messageType == EM_SetProgressText || messageType == EM_CreateShortCut;
}

struct ErrorReportParams {
    int32_t errorNumber;
    const char* title;
    const char* description;
    const char* url;     // the help page of the error
    int32_t displayFlag; // the catalogue's display flag
};

struct DialogParams {
    const char* title;
    const char* text;
    int32_t confirmButton; // -1 none, 0 retry, 1 launch, 2 upgrade, 3 ok, 4 continue
    int32_t cancelButton;  // -1 none, 0 cancel, 1 quit, 2 exit, 3 skip
};

struct ProgressParams {
    int32_t phase;            // 1 web download (and the fake engine), 0 everything else
    int32_t percent;          // 0 to 100; -1 clears the display
    int32_t secondsRemaining; // -1 when unknown
};
