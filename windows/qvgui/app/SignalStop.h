#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP are the user's cancel. The handler does nothing
// but write the signal's number into a pipe; the window thread reads it
// through a socket notifier and is told once (StopRequested), so that the run
// stops the way a cancel stops it.
//
// A second signal means the user will not wait: the handler removes the
// single-instance socket (unlink is one of the few calls a handler may make)
// and ends the process at once with 240. The log is then not closed and the
// engine's threads are not waited for.
//
// One instance at a time; it installs the handlers while it lives.
class SignalStop : public QObject {
    Q_OBJECT
public:
    // socketPath: the single-instance socket that a second signal removes.
    explicit SignalStop(const QString& socketPath);
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    // "SIGTERM" and the like.
    static const char* SignalName(int signal);

signals:
    void StopRequested(int signal);

private:
    void OnSignalArrived();

    QSocketNotifier* m_notifier = nullptr;
    bool m_told = false;
};
