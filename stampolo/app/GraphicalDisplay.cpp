#include "GraphicalDisplay.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// "DISPLAY=:1, QT_QPA_PLATFORM=xcb" for the variables that are set.
QString NamedDisplay() {
    QStringList named;
    for (const char* variable : kDisplayVariables)
        if (IsSet(variable))
            named.append(
                QStringLiteral("%1=%2").arg(QLatin1String(variable), QString::fromLocal8Bit(std::getenv(variable))));
    return named.join(QStringLiteral(", "));
}

// Qt's failure to start its platform is a fatal message, after which it
// aborts. The handler is installed only while the application is created, so
// every other fatal message still aborts as Qt means it to.
QtMessageHandler previousHandler = nullptr;
QByteArray platformFailureText;

void ExitOnPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    previousHandler(type, context, message);
    if (type != QtFatalMsg)
        return;
    std::fputs(platformFailureText.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(GraphicalDisplay::kNoDisplay);
}

} // namespace

void GraphicalDisplay::UseOffscreenWhenMissing() {
    for (const char* variable : kDisplayVariables)
        if (IsSet(variable))
            return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

QString GraphicalDisplay::MissingDisplayMessage() {
    if (!NamedDisplay().isEmpty())
        return {};
    return QStringLiteral(
        "Stampolo: no display found (DISPLAY/WAYLAND_DISPLAY are not set); use /p or /pt to print without a window");
}

std::unique_ptr<QApplication> GraphicalDisplay::StartApplication(int& argc, char** argv, const QString& advice) {
    platformFailureText =
        QStringLiteral("Stampolo: the display cannot be opened (%1); %2\n").arg(NamedDisplay(), advice).toLocal8Bit();
    previousHandler = qInstallMessageHandler(ExitOnPlatformFailure);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    return application;
}
