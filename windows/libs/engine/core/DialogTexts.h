#pragma once

#include <string>

// The wording of the engine's confirmation and success dialogs, read from the
// configuration under "confirm-dlg-<name><field>" and "success-dlg-<name><field>"
// (the title of the erase question: "confirm-dlg-erase-title").
class DialogTexts {
public:
    enum class Kind { Confirmation, Success };

    // The name of a dialog index ("erase-"), or null for an index outside the table.
    static const char* Name(Kind kind, int index);

    // Reads one dialog's texts; false for an index outside the table.
    bool Read(Kind kind, int index);

    std::string title;
    std::string text; // line feeds made CR LF, as the dialog shows them
    long confirmButton = 0;
    long cancelButton = 0;
    long enable = 0; // success dialogs only: 0 means not shown
    std::string url; // success dialogs only: opened after the confirm button

private:
    static std::string Key(Kind kind, int index, const char* field);
};

// "a\nb" becomes "a\r\nb".
std::string WithDialogLineEnds(const std::string& text);
