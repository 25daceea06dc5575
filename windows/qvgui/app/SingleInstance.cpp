/*
 * Keeps one running program per user and data folder over a local socket whose name combines the
 * window class, the user id and a hash of the folder. Claim takes a lock file, tries HandOver to a
 * listener, and only when no listener takes the connection removes any stale socket and listens
 * itself. The listening side takes connections in OnConnection and answers each request line in
 * OnRequestBytes through the handler, then disconnects. The lock keeps two simultaneous starts
 * from both deciding to listen.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

// The conversation is one line each way, its fields percent-encoded and
// separated by blanks:
//   later start:  request <working folder> <argument>...
//   running one:  accepted | forwarded | busy <what it is doing>

namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kAnswerWaitMs = 10000;
constexpr int kLockWaitMs = 5000;
// Far more than any command line; a peer that sends more is cut off.
constexpr qint64 kLongestLine = 1024 * 1024;

const QByteArray kRequest = QByteArrayLiteral("request");
const QByteArray kAccepted = QByteArrayLiteral("accepted");
const QByteArray kForwarded = QByteArrayLiteral("forwarded");
const QByteArray kBusy = QByteArrayLiteral("busy");

// Percent-encoding turns blanks and line feeds into escapes, so a field can never contain the
// separators of the line.
QByteArray encodeField(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding();
}

std::string decodeField(const QByteArray& field) {
    return QByteArray::fromPercentEncoding(field).toStdString();
}

QByteArray requestLine(const std::vector<std::string>& arguments) {
    // For example, the argument "a b" started in /home/x gives "request %2Fhome%2Fx a%20b" and a
    // line feed.
    QByteArray line = kRequest + ' ' + encodeField(QDir::currentPath().toStdString());
    for (const std::string& argument : arguments)
        line += ' ' + encodeField(argument);
    return line + '\n';
}

QByteArray answerLine(const SingleInstance::Answer& answer) {
    switch (answer.kind) {
    case SingleInstance::Answer::Kind::Accepted:
        return kAccepted + '\n';
    case SingleInstance::Answer::Kind::BroughtForward:
        return kForwarded + '\n';
    default:
        return kBusy + ' ' + encodeField(answer.busyWith) + '\n';
    }
}

// An empty line or an unknown first word leaves Kind::NoAnswer; a busy line without text reads as
// "busy".
SingleInstance::Answer answerOf(const QByteArray& line) {
    SingleInstance::Answer answer;
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.front() == kAccepted) {
        answer.kind = SingleInstance::Answer::Kind::Accepted;
    } else if (fields.front() == kForwarded) {
        answer.kind = SingleInstance::Answer::Kind::BroughtForward;
    } else if (fields.front() == kBusy) {
        answer.kind = SingleInstance::Answer::Kind::Busy;
        answer.busyWith = fields.size() > 1 ? decodeField(fields[1]) : "busy";
    }
    return answer;
}

// One line from the socket within the deadline; empty when none came.
QByteArray readLine(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    while (!socket.canReadLine()) {
        // Each wait gets only what is left of the one deadline, so several partial reads together
        // stay within kAnswerWaitMs.
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
    return socket.readLine(kLongestLine);
}

} // namespace

SingleInstance::SingleInstance(const QString& windowClass, const QString& dataFolder) {
    // The first 16 hex characters of the SHA-1 of the absolute folder path keep the name short
    // while still telling folders apart; getuid keeps users apart.
    const QByteArray folderHash =
        QCryptographicHash::hash(QDir(dataFolder).absolutePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_name =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("%1-%2-%3").arg(windowClass).arg(getuid()).arg(QString::fromLatin1(folderHash)));
    // UserAccessOption limits the socket to the current user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

SingleInstance::Role SingleInstance::Claim(const std::vector<std::string>& arguments) {
    // Two starts at the same moment take turns, so that only one listens.
    m_lock = std::make_unique<QLockFile>(m_name + QStringLiteral(".lock"));
    // The result is not checked: after kLockWaitMs the start goes on whether or not it holds the
    // lock.
    m_lock->tryLock(kLockWaitMs);
    if (HandOver(arguments)) {
        // Released before returning, so the next start waiting on the lock can go on.
        m_lock->unlock();
        return Role::Second;
    }
    // A socket left behind by a program that was killed answers nobody.
    QLocalServer::removeServer(m_name);
    // Listening happens while the lock is still held, so a start that was waiting finds this
    // socket ready when it connects.
    m_server.listen(m_name);
    m_lock->unlock();
    return Role::First;
}

// True when a running program took the connection (whatever it answered).
bool SingleInstance::HandOver(const std::vector<std::string>& arguments) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(requestLine(arguments));
    const QDeadlineTimer deadline(kAnswerWaitMs);
    // A listener that connects but sends no line before the deadline still counts as taken, with
    // the answer NoAnswer.
    m_answer = answerOf(readLine(socket, deadline));
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // The lambda has the socket as its context, so it goes away with the socket; deleteLater
        // frees the socket once the peer disconnects.
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { OnRequestBytes(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SingleInstance::OnRequestBytes(QLocalSocket* socket) {
    // Bytes may arrive in pieces, so this waits for a whole line but drops a peer whose unfinished
    // line already exceeds kLongestLine.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestLine)
            socket->abort();
        return;
    }
    const QList<QByteArray> fields = socket->readLine(kLongestLine).trimmed().split(' ');
    // A request needs at least the keyword and the working folder; fields from index 2 on are the
    // arguments.
    if (fields.size() < 2 || fields.front() != kRequest) {
        socket->disconnectFromServer();
        return;
    }
    std::vector<std::string> arguments;
    for (qsizetype i = 2; i < fields.size(); ++i)
        arguments.push_back(decodeField(fields[i]));
    // Without a handler the answer is Busy with "ending".
    Answer answer{Answer::Kind::Busy, "ending"};
    if (m_handler)
        answer = m_handler(arguments, decodeField(fields[1]));
    socket->write(answerLine(answer));
    // Flushed before disconnecting so the answer line is written out first.
    socket->flush();
    socket->disconnectFromServer();
}
