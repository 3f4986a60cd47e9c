#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace kestrove {

namespace {

const QByteArray startedAgainMessage = QByteArrayLiteral("started-again\n");

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultFolder()
{
    // Qt makes sure the runtime folder exists, belongs to the user and is 0700.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return folder_ + QStringLiteral("/kestrove.socket");
}

bool SingleInstance::claim()
{
    QDir().mkpath(folder_);
    // Two starts at the same moment must not both decide they are the first.
    QLockFile lock(folder_ + QStringLiteral("/kestrove.lock"));
    lock.setStaleLockTime(0);
    lock.lock();

    QLocalSocket other;
    other.connectToServer(socketPath());
    if (other.waitForConnected(1000)) {
        other.write(startedAgainMessage);
        other.waitForBytesWritten(1000);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket left by a run that ended without cleaning up.
    QLocalServer::removeServer(socketPath());
    // A socket that cannot be made only costs the check; the app runs all the same.
    server_.listen(socketPath());
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one message counts; anything else is read and dropped.
            const QByteArray line = socket->readLine(64);
            if (line == startedAgainMessage) Q_EMIT startedAgain();
            socket->readAll();
        });
    }
}

} // namespace kestrove
