#pragma once

// One running application per user and data folder: the first process listens on a
// local socket in the user's runtime folder; a later one hands its message (a link to
// open, or a request) to it and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace didid {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxMessage = 64 * 1024;

    // `key` tells apart independent installations (for example the data folder).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path.
    const QString& serverName() const { return name_; }
    // True when this process is the first and now listens; false when another one runs
    // and took `message`.
    bool claim(const QString& message);
    // Hands `message` to the running instance; false when none answers.
    static bool send(const QString& serverName, const QString& message, int timeoutMs = 2000);

Q_SIGNALS:
    void received(const QString& message);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace didid
