#pragma once

// The application messages of the main window. The callback function turns
// each engine message into one of these on the window's thread; the frame
// passes them to the view.
enum class AppMessage {
    ErrorDialog = 1,
    ConfirmDialog = 2,
    SuccessDialog = 3,
    Progress = 4,
    ProgressText = 5,
    LinkState = 6,
    INetState = 7,
    CreateShortCut = 8,
    RemoveShortCut = 9,
    LogLine = 10,
    Completion = 11,
    DataDir = 12,
    DoQuit = 13,
    StartCommand = 15,
};
