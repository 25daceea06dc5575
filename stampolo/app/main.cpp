/*
 * Entry point. It parses the arguments and answers help, version and usage errors before any
 * QApplication exists. It then starts Qt either for a windowless print run handed to BatchPrinter
 * or for the main window. The exit status comes from the BatchPrinter or GraphicalDisplay codes or
 * from the event loop.
 */
#include <QApplication>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BatchPrinter.h"
#include "CMainFrame.h"
#include "GraphicalDisplay.h"
#include "MessageSinks.h"
#include "StampoloCommandLine.h"
#include "StampoloSettings.h"

namespace {
// argv[0] is skipped, as Parse expects; each argument is decoded from the local 8-bit encoding.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Prints text on standard output. A full disk or a closed pipe there is a
// failure, said on standard error, not a success with the text lost.
int PrintToStandardOutput(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    // errno is cleared first so that a value left by an earlier call is not reported; when the
    // failing call sets none, EIO is reported instead.
    errno = 0;
    // fflush is checked as well because buffered text may fail only when it is flushed, for
    // example on a full disk.
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
                             static_cast<std::size_t>(bytes.size()) &&
                         std::fflush(stdout) == 0;
    if (written)
        return 0;
    const int error = errno != 0 ? errno : EIO;
    QTextStream(stderr) << "Stampolo: cannot write to standard output (" << QString::fromLocal8Bit(std::strerror(error))
                        << ").\n";
    return BatchPrinter::kNotPrinted;
}
} // namespace

int main(int argc, char** argv) {
    const StampoloCommandLine commandLine = StampoloCommandLine::Parse(ArgumentsOf(argc, argv));
    if (commandLine.action == StampoloCommandLine::Action::Help)
        return PrintToStandardOutput(StampoloCommandLine::Usage());
    if (commandLine.action == StampoloCommandLine::Action::Version)
        return PrintToStandardOutput(StampoloCommandLine::Version());
    if (commandLine.action == StampoloCommandLine::Action::Invalid) {
        QTextStream(stderr) << commandLine.error << "\n" << StampoloCommandLine::Usage();
        return BatchPrinter::kUsageError;
    }
    // A print run asks GraphicalDisplay to go on without a display; a window run without one stops
    // here with the message and kNoDisplay.
    if (commandLine.IsPrintRun()) {
        GraphicalDisplay::UseOffscreenWhenMissing();
    } else if (const QString missing = GraphicalDisplay::MissingDisplayMessage(); !missing.isEmpty()) {
        QTextStream(stderr) << missing << Qt::endl;
        return GraphicalDisplay::kNoDisplay;
    }
    const std::unique_ptr<QApplication> application = GraphicalDisplay::StartApplication(
        argc, argv,
        commandLine.IsPrintRun() ? QStringLiteral("unset DISPLAY and WAYLAND_DISPLAY to print without a display")
                                 : QStringLiteral("use /p or /pt to print without a window"));
    QApplication::setOrganizationName(QStringLiteral("Tollwick"));
    QApplication::setApplicationName(QStringLiteral("Stampolo"));
    // Desktops find the program's launcher and icon by this name.
    QApplication::setDesktopFileName(QStringLiteral("example.tollwick.Stampolo"));
    StampoloSettings settings;
    if (commandLine.IsPrintRun()) {
        // With no window in a print run, messages go to standard error, and whatever
        // BatchPrinter::Run returns becomes the exit status.
        StandardErrorMessageSink messages;
        return BatchPrinter::Run(commandLine, settings, messages);
    }
    CMainFrame frame;
    frame.show();
    // An Open run without a file leaves the window empty.
    if (!commandLine.file.isEmpty())
        frame.OpenDocument(commandLine.file);
    return QApplication::exec();
}
