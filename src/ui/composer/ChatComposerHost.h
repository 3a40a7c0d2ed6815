#pragma once

// What QML places under a transcript: the composer of one employee's conversation, made
// (and made again) when the employee or the conversation changes, and once the employee is
// in the workspace in view. Interface thread only.

#include "ui/app/AppBound.h"
#include "ui/composer/ChatComposer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

class ChatComposerHost : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY conversationChanged)
    // A side chat's session id; empty: the office conversation.
    Q_PROPERTY(QString session READ session WRITE setSession NOTIFY conversationChanged)
    // Null until the employee is known.
    Q_PROPERTY(ChatComposer* chat READ chat NOTIFY chatChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit ChatComposerHost(QObject* parent = nullptr);
    ChatComposerHost(AppModel* model, QObject* parent);

    QString employeeId() const { return employeeId_; }
    void setEmployeeId(const QString& id);
    QString session() const { return session_; }
    void setSession(const QString& session);
    ChatComposer* chat() const { return chat_; }

Q_SIGNALS:
    void conversationChanged();
    void chatChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    void remake();

    QString employeeId_;
    QString session_;
    QPointer<ChatComposer> chat_;
    // What the composer was made for, so a snapshot that changes nothing of it keeps it.
    std::string madeFor_;
};

} // namespace didid
