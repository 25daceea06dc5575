/*
 * Finds the troubleshooting page and opens it in a browser without blocking. Open starts xdg-open
 * and learns its outcome through QProcess signals, falling back to the $BROWSER command; the
 * outcome is reported by emitting finished(), and Fail also shows a message through the
 * MessageSink.
 */
#include "TroubleshootingHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "StampoloMessages.h"

QString TroubleshootingHelp::PagePath() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("Trouble.html"));
    const QString installed = program.filePath(QStringLiteral("../share/stampolo/Trouble.html"));
    // The page beside the program wins. The installed path is used only when it exists and the one
    // beside does not, so a page found in neither place is reported under the path beside the
    // program.
    return QFileInfo(beside).isFile() || !QFileInfo(installed).isFile() ? beside : QDir::cleanPath(installed);
}

TroubleshootingHelp::TroubleshootingHelp(MessageSink& messages, QObject* parent)
    : QObject(parent), messages_(messages) {}

void TroubleshootingHelp::Open(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        Fail(path);
        return;
    }
    auto* opener = new QProcess(this);
    // A nonzero exit or a crash of xdg-open leads to $BROWSER instead of a failure.
    connect(opener, &QProcess::finished, this, [this, opener, path](int exitCode, QProcess::ExitStatus exitStatus) {
        opener->deleteLater();
        if (exitStatus == QProcess::NormalExit && exitCode == 0) {
            emit finished(true);
        } else {
            OpenWithBrowserVariable(path);
        }
    });
    connect(opener, &QProcess::errorOccurred, this, [this, opener, path](QProcess::ProcessError error) {
        // After other errors, such as a crash, finished still arrives and handles the case; only a
        // start failure, which is not followed by finished, is handled here.
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        OpenWithBrowserVariable(path);
    });
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(path).toString()});
}

void TroubleshootingHelp::OpenWithBrowserVariable(const QString& path) {
    const QString browser = qEnvironmentVariable("BROWSER");
    // splitCommand honours quotes, so a program path with spaces can be quoted in the variable; an
    // unset or empty variable gives an empty list and fails.
    QStringList command = QProcess::splitCommand(browser);
    if (command.isEmpty()) {
        Fail(path);
        return;
    }
    const QString program = command.takeFirst();
    // startDetached reports only whether the program started, so success is emitted without
    // waiting for the browser.
    if (!QProcess::startDetached(program, command << QUrl::fromLocalFile(path).toString())) {
        Fail(path);
        return;
    }
    emit finished(true);
}

void TroubleshootingHelp::Fail(const QString& path) {
    messages_.ShowMessage(QStringLiteral("%1 could not be opened.").arg(QDir::toNativeSeparators(path)));
    emit finished(false);
}
