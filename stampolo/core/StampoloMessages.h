#pragma once

#include <QString>

// The program's messages, numbered as its string resources.
enum StampoloMessage : int {
    kMessageLandscapeOnly = 129,
    kMessageLetterOnly = 130,
    kMessageImageClipped = 131,
    kMessagePageLabel = 132,
    kMessageSettingsKey = 133,
    kMessageAlignmentTitle = 134,
    kMessageAlignmentNotSaved = 135,
    kMessagePageOfPages = 136,
    kMessageNotValidFile = 137,
};

class StampoloMessages {
public:
    // The text of a numbered message as it stands, "%d" and "%s" included;
    // empty for an unknown number.
    static QString Text(int id);

    static QString PageLabel(int pageNumber);
    static QString PageOfPages(int pageNumber, int pageCount);
    static QString NotValidFile(const QString& fileName);
    // "<file> could not be opened (<the system's reason>)."
    static QString CannotOpen(const QString& fileName, const QString& reason);
    // Why a document did not open: CannotOpen with the reason the file could
    // not be opened for, NotValidFile when it opened (an empty reason).
    static QString OpenFailed(const QString& fileName, const QString& reason);
    // "Page <n>: the picture cannot be read; the page is left blank."
    static QString PictureUnreadable(int pageNumber);

    static QString PrinterUnsupported() { return QStringLiteral("Printer does not support operation"); }
    static QString NotAllFilesAdded() { return QStringLiteral("Not all files added"); }
};

// Somewhere to show a message: a message box in the window, standard error
// in a printing run from the command line, a list in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const QString& text) = 0;
};
