#pragma once

// System notifications through the desktop's notification service (freedesktop
// Notifications over the session bus), with Approve and Deny actions for approvals, and
// the launcher badge. An action is taken only from the bus name's current owner and only
// for a notification this process posted and has not withdrawn or seen closed.

#include "ui/model/Ports.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <map>

namespace didid {

class DesktopNotifier : public QObject, public SystemNotifier, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void post(const AppNotification& notification, bool approvalActions, bool sound) override;
    void setBadge(std::optional<int64_t> count) override;
    // Closes a posted notification; later actions on it are ignored.
    void withdraw(const QString& notificationId);
    // Notifications posted and still open (for tests).
    size_t openCount() const { return posted_.size(); }

Q_SIGNALS:
    // "default" (the body was clicked), "APPROVE" or "DENY", with the notification's link.
    void answered(const QString& action, const QString& deeplink);
    // The service accepted a notification (for tests).
    void posted(uint serverId);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);

private:
    struct Posted {
        QString notificationId;
        QString deeplink;
        bool approval = false;
    };
    bool fromServiceOwner() const;

    QDBusConnection bus_;
    std::map<uint, Posted> posted_;
};

} // namespace didid
