#include <QApplication>
#include <QTextStream>

#include <memory>

#include "BatchPrinter.h"
#include "CMainFrame.h"
#include "GraphicalDisplay.h"
#include "MessageSinks.h"
#include "StampoloCommandLine.h"
#include "StampoloSettings.h"

namespace {
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
} // namespace

int main(int argc, char** argv) {
    const StampoloCommandLine commandLine = StampoloCommandLine::Parse(ArgumentsOf(argc, argv));
    if (commandLine.action == StampoloCommandLine::Action::Help) {
        QTextStream(stdout) << StampoloCommandLine::Usage();
        return 0;
    }
    if (commandLine.action == StampoloCommandLine::Action::Invalid) {
        QTextStream(stderr) << commandLine.error << "\n" << StampoloCommandLine::Usage();
        return BatchPrinter::kUsageError;
    }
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
        StandardErrorMessageSink messages;
        return BatchPrinter::Run(commandLine, settings, messages);
    }
    CMainFrame frame;
    frame.show();
    if (!commandLine.file.isEmpty())
        frame.OpenDocument(commandLine.file);
    return QApplication::exec();
}
