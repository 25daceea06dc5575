#include <QApplication>
#include <QTextStream>

#include <cstdlib>

#include "BatchPrinter.h"
#include "CMainFrame.h"
#include "MessageSinks.h"
#include "StampoloCommandLine.h"
#include "StampoloSettings.h"

namespace {
// A printing run needs no screen: without a display it runs offscreen, so
// scripts can print on machines with no desktop.
void UseOffscreenWithoutDisplay() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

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
    if (commandLine.IsPrintRun())
        UseOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tollwick"));
    QApplication::setApplicationName(QStringLiteral("Stampolo"));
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
