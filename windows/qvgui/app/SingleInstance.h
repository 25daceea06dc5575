#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalSocket;

// One running program per user and application data folder. The first start
// listens on a local socket named after the window class. A later start
// hands its request (its arguments and working folder) to the running one
// and ends; the running one answers whether it took the request, only
// brought its window forward (the request asked for no work), or is busy.
// A socket left behind by a program that was killed answers nobody: it is
// removed and the new start becomes the first.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { First, Second };

    // The running program's answer to a request.
    struct Answer {
        enum class Kind { Accepted, BroughtForward, Busy, NoAnswer };
        Kind kind = Kind::NoAnswer;
        // With Busy: what it is doing, as in "another QV2002 is <busyWith>"
        // ("busy with a burn", "ending").
        std::string busyWith;
    };
    // The first start's side: decides about a request that a later start
    // handed over (arguments, and the folder its file names are relative to).
    using RequestHandler =
        std::function<Answer(const std::vector<std::string>& arguments, const std::string& workingFolder)>;

    // dataFolder: the application data directory, part of the socket's name.
    SingleInstance(const QString& windowClass, const QString& dataFolder);
    // Stops listening; the socket is removed.
    ~SingleInstance() override;

    // First: this program now answers later starts. Second: the request
    // (this start's arguments) went to the running one; RunningAnswer says
    // what became of it.
    Role Claim(const std::vector<std::string>& arguments);
    const Answer& RunningAnswer() const { return m_answer; }

    // Without a handler (the program is ending) requests are answered busy.
    void SetRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }
    // The path of the socket while this program listens.
    QString SocketPath() const { return m_server.fullServerName(); }
    // Stops listening; the socket is removed.
    void StopListening() { m_server.close(); }

private:
    bool HandOver(const std::vector<std::string>& arguments);
    void OnConnection();
    void OnRequestBytes(QLocalSocket* socket);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    RequestHandler m_handler;
    Answer m_answer;
};
