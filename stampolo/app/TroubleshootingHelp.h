#pragma once

#include <QObject>
#include <QString>

class MessageSink;

// Opens the troubleshooting page, "Trouble.html" beside the program (an
// installed program: in <prefix>/share/stampolo), in the desktop's browser:
// xdg-open first and, when that fails, the command named by $BROWSER.
class TroubleshootingHelp : public QObject {
    Q_OBJECT

public:
    static QString PagePath();

    explicit TroubleshootingHelp(MessageSink& messages, QObject* parent = nullptr);
    // Starts opening `path` (PagePath() normally); finished() tells the outcome.
    void Open(const QString& path);

signals:
    void finished(bool opened);

private:
    void OpenWithBrowserVariable(const QString& path);
    void Fail(const QString& path);

    MessageSink& messages_;
};
