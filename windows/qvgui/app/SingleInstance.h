#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running program per user and application data folder. The first start
// listens on a local socket named after the window class; a later start
// finds it, asks it to bring its window forward, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { First, Second };

    // dataFolder: the application data directory, part of the socket's name.
    SingleInstance(const QString& windowClass, const QString& dataFolder);
    ~SingleInstance() override;

    // First: this program now answers later starts. Second: a running one
    // was asked to come forward.
    Role Claim();
    const QString& ServerName() const { return m_name; }

signals:
    // A later start asked for the window.
    void BringForwardRequested();

private:
    bool AskRunningInstance();
    void OnConnection();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
