#pragma once

#include <QString>
#include <QStringList>

// The command line of a document program:
//   Stampolo [FILE]              opens FILE (or an empty window)
//   Stampolo /p FILE             prints FILE to the default printer
//   Stampolo /pt FILE PRINTER    prints FILE to PRINTER; a PRINTER ending in
//                                ".pdf" is a PDF file to print into
//   Stampolo --help | --version
// Options begin with "/" or "-". Two more arguments after /pt PRINTER (the
// driver and port of old command lines) are accepted and ignored.
struct StampoloCommandLine {
    enum class Action { Open, Print, PrintTo, Help, Version, Invalid };

    Action action = Action::Open;
    QString file;
    QString printer;
    QString error;

    bool IsPrintRun() const { return action == Action::Print || action == Action::PrintTo; }

    // `arguments` without the program name.
    static StampoloCommandLine Parse(const QStringList& arguments);
    static QString Usage();
    // "Stampolo <major>.<minor>.<patch>.<tweak>" and a line end.
    static QString Version();
};
