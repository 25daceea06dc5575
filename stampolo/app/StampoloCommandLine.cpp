/*
 * Turns the program's arguments into one StampoloCommandLine. The first argument decides whether
 * the run opens a file or carries out an option, and each option then checks how many arguments
 * follow it. A wrong count or an unknown option gives an Invalid command line whose error main
 * prints before the usage text.
 */
#include "StampoloCommandLine.h"

namespace {
// "-x" is an option; "/x" only when a word follows the slash, so that a
// path such as /home/me/a.spf or /a.spf stays a file.
bool IsOption(const QString& argument) {
    // A lone "-" or "/" is too short to be an option, so it is taken as a file name.
    if (argument.size() < 2)
        return false;
    if (argument.startsWith(QLatin1Char('-')))
        return true;
    if (!argument.startsWith(QLatin1Char('/')))
        return false;
    // Every character after the slash must be a letter or "?": "/pt" and "/?" are options, while
    // "/a.spf" fails on the dot and stays a file.
    for (qsizetype i = 1; i < argument.size(); ++i)
        if (!argument[i].isLetter() && argument[i] != QLatin1Char('?'))
            return false;
    return true;
}

StampoloCommandLine Invalid(const QString& error) {
    StampoloCommandLine commandLine;
    commandLine.action = StampoloCommandLine::Action::Invalid;
    commandLine.error = error;
    return commandLine;
}
} // namespace

StampoloCommandLine StampoloCommandLine::Parse(const QStringList& arguments) {
    StampoloCommandLine commandLine;
    // With no arguments the default Open action and an empty file remain, which main shows as an
    // empty window.
    if (arguments.isEmpty())
        return commandLine;
    const QString& first = arguments.first();
    if (!IsOption(first)) {
        if (arguments.size() > 1)
            return Invalid(QStringLiteral("Only one file can be opened."));
        commandLine.file = first;
        return commandLine;
    }
    // Dropping the leading sign and lowering the case makes "/P", "-p" and "/p" match alike;
    // "--help" becomes "-help".
    const QString option = first.mid(1).toLower();
    if (option == QLatin1String("h") || option == QLatin1String("help") || option == QLatin1String("-help") ||
        option == QLatin1String("?")) {
        commandLine.action = Action::Help;
        return commandLine;
    }
    if (option == QLatin1String("v") || option == QLatin1String("version") || option == QLatin1String("-version")) {
        commandLine.action = Action::Version;
        return commandLine;
    }
    if (option == QLatin1String("p")) {
        if (arguments.size() != 2)
            return Invalid(QStringLiteral("/p takes one file."));
        commandLine.action = Action::Print;
        commandLine.file = arguments[1];
        return commandLine;
    }
    if (option == QLatin1String("pt")) {
        // Three arguments are the option, the file and the printer; five add two trailing ones,
        // which are never read.
        if (arguments.size() != 3 && arguments.size() != 5)
            return Invalid(QStringLiteral("/pt takes a file and a printer."));
        commandLine.action = Action::PrintTo;
        commandLine.file = arguments[1];
        commandLine.printer = arguments[2];
        return commandLine;
    }
    return Invalid(QStringLiteral("Unknown option %1.").arg(first));
}

QString StampoloCommandLine::Usage() {
    return QStringLiteral(
        "Usage: Stampolo [FILE.spf]\n"
        "       Stampolo /p FILE.spf            print to the default printer\n"
        "       Stampolo /pt FILE.spf PRINTER   print to PRINTER, or into a PDF file when PRINTER ends in .pdf\n"
        "       Stampolo --help | --version\n");
}

QString StampoloCommandLine::Version() {
    return QStringLiteral("Stampolo " STAMPOLO_VERSION "\n");
}
