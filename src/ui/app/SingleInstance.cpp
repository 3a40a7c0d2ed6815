/*
 * Decides which launch runs and carries messages from later launches to it. claim() tries for an
 * flock on the lock file: the winner keeps the descriptor open and listens on the socket, a loser
 * passes its message through send(). A message travels as UTF-8 ended by a newline, and the
 * listener emits each line as received().
 */
#include "ui/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace didid {

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    auto folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // Sixteen hex digits keep the path short whatever the key's length; socket paths have a small
    // system limit.
    auto hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    name_ = folder + QStringLiteral("/didid-%1-%2.sock").arg(getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::~SingleInstance() {
    // Closing the descriptor releases the lock.
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::send(const QString& serverName, const QString& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::claim(const QString& message) {
    // Whoever holds the lock file runs; the lock is taken in one step, so two launches at
    // the same instant cannot both win, and the system drops it when its holder ends.
    int fd = ::open(lockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // The holder may still be on its way to listening.
        for (int attempt = 0; attempt < handOverAttempts; ++attempt) {
            // Fifty attempts with 100 ms after each failed one give the holder at least five
            // seconds.
            if (send(name_, message)) return false;
            QThread::msleep(100);
        }
        return false;
    }
    lockFd_ = fd;
    // Without a lock file only an answer on the socket shows that another instance runs.
    if (fd < 0 && send(name_, message)) return false;
    // A socket file left by a process that died is removed.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) return fd >= 0 || !send(name_, message);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Counted before lines are taken out, so several short messages that arrive
                // together share the limit.
                if (buffer->size() > maxMessage) {
                    socket->abort();
                    return;
                }
                qsizetype nl;
                // A read can end in mid-line: when "a", a newline and "b" arrive, a is emitted and
                // b waits for its rest. Decoding whole lines keeps a split UTF-8 character intact.
                while ((nl = buffer->indexOf('\n')) >= 0) {
                    auto line = QString::fromUtf8(buffer->left(nl));
                    buffer->remove(0, nl + 1);
                    Q_EMIT received(line);
                }
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

} // namespace didid
