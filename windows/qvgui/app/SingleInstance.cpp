#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int kConnectWaitMs = 1000;
constexpr int kLockWaitMs = 5000;
const QByteArray kBringForward = QByteArrayLiteral("forward\n");

} // namespace

SingleInstance::SingleInstance(const QString& windowClass, const QString& dataFolder) {
    const QByteArray folderHash =
        QCryptographicHash::hash(QDir(dataFolder).absolutePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    m_name =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("%1-%2-%3").arg(windowClass).arg(getuid()).arg(QString::fromLatin1(folderHash)));
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() {
    m_server.close();
}

SingleInstance::Role SingleInstance::Claim() {
    // Two starts at the same moment take turns, so that only one listens.
    m_lock = std::make_unique<QLockFile>(m_name + QStringLiteral(".lock"));
    m_lock->tryLock(kLockWaitMs);
    if (AskRunningInstance()) {
        m_lock->unlock();
        return Role::Second;
    }
    // A socket left behind by a program that crashed answers nobody.
    QLocalServer::removeServer(m_name);
    m_server.listen(m_name);
    m_lock->unlock();
    return Role::First;
}

bool SingleInstance::AskRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kBringForward);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->readAll().contains(kBringForward))
                emit BringForwardRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}
