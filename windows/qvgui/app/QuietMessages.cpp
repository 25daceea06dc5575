/*
 * Replaces Qt's message handler. Critical and fatal messages go to the handler that was there
 * before; all others go to the shell's log, or are dropped while there is none.
 */
#include "QuietMessages.h"

#include "ShellCallback.h"

#include "utils/log/CLogger.h"

#include <QtGlobal>

namespace {

QtMessageHandler g_previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    ShellCallback* shell = ShellCallback::Instance();
    if (CLogger* log = shell ? shell->Log() : nullptr)
        log->Message("Qt: %s", message.toUtf8().constData());
}

} // namespace

void QuietMessages::Install() {
    g_previous = qInstallMessageHandler(handle);
}
