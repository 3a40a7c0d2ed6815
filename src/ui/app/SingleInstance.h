#pragma once

// One running application per user and data folder: the process that holds the lock file
// in the user's runtime folder runs and listens on a local socket there; a later one hands
// its message (a link to open, or a request) to it and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace didid {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxMessage = 64 * 1024;
    // Tries, 100 ms apart, to reach a running instance that holds the lock.
    static constexpr int handOverAttempts = 50;

    // `key` tells apart independent installations (for example the data folder).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path.
    const QString& serverName() const { return name_; }
    QString lockPath() const { return name_ + QStringLiteral(".lock"); }
    // True when this process now holds the lock and listens; false when another one runs
    // (it took `message` if it answered within the hand-over attempts).
    bool claim(const QString& message);
    // Hands `message` to the running instance; false when none answers.
    static bool send(const QString& serverName, const QString& message, int timeoutMs = 2000);

Q_SIGNALS:
    void received(const QString& message);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
};

} // namespace didid
