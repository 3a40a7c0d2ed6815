/*
 * Posts notifications to the desktop's service over D-Bus and turns its signals back into answers
 * for the application. post does not wait: the server's id arrives in a later reply, and only then
 * is the notification recorded in posted_ under that id. Incoming signals are checked for their
 * sender and matched against that map, and an entry leaves it once it is answered, closed or
 * withdrawn. The launcher badge is a separate broadcast and touches none of this state.
 */
#include "ui/notify/DesktopNotifier.h"

#include "core/model/Notification.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace didid {

namespace {

// Servers may draw a markup subset in the body; an agent's text there is shown as typed.
QString plainBody(const std::string& text) {
    QString body = QString::fromStdString(text);
    // The ampersand must go first: after the others it would escape their results again, turning
    // "&lt;" into "&amp;lt;".
    body.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    body.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    body.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return body;
}

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    // Subscribed without a sender filter: the owner check is ours, per message.
    bus_.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(service), QStringLiteral("ActionInvoked"),
                 this, SLOT(onActionInvoked(uint, QString)));
    // Qt finds the slot by its text at run time, so the compiler does not notice when its name or
    // parameters no longer match.
    bus_.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(service),
                 QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void DesktopNotifier::post(const AppNotification& n, bool approvalActions, bool sound) {
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                               QString::fromLatin1(service), QStringLiteral("Notify"));
    // The list is flat, with a key followed by its label. The keys come back in ActionInvoked and
    // must match those tested in onActionInvoked.
    QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    if (approvalActions)
        actions << QStringLiteral("APPROVE") << QStringLiteral("Approve") << QStringLiteral("DENY")
                << QStringLiteral("Deny");
    // The protocol wants the urgency as a byte; a plain int would go out with another D-Bus type.
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("didid")},
                      {QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)}};
    if (!sound) hints.insert(QStringLiteral("suppress-sound"), true);
    // The order and the types are those of the Notify signature. The id 0 replaces no earlier
    // notification, and -1 leaves the display time to the server.
    call << QStringLiteral("Didid") << uint(0) << QStringLiteral("didid") << QString::fromStdString(n.title)
         << plainBody(n.body) << actions << hints << int(-1);
    // Captured by value below, since the reply comes after this call has returned and the argument
    // may be gone.
    Posted record{QString::fromStdString(n.id), QString::fromStdString(n.deeplink.value_or("")), approvalActions};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, record](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        // Scheduled before the error test so that the watcher is freed on either path.
        w->deleteLater();
        // No service, or it refused: the toast alone remains.
        if (reply.isError()) return;
        posted_[reply.value()] = record;
        Q_EMIT posted(reply.value());
    });
}

void DesktopNotifier::setBadge(std::optional<int64_t> count) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/didid"),
                                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                             QStringLiteral("Update"));
    // Without a count a zero is still sent, and "count-visible" is what hides the badge.
    QVariantMap props{{QStringLiteral("count"), QVariant::fromValue<qint64>(count.value_or(0))},
                      {QStringLiteral("count-visible"), count.has_value()}};
    signal << QStringLiteral("application://didid.desktop") << props;
    bus_.send(signal);
}

void DesktopNotifier::withdraw(const QString& notificationId) {
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->second.notificationId != notificationId) continue;
        auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                   QString::fromLatin1(service), QStringLiteral("CloseNotification"));
        call << it->first;
        bus_.asyncCall(call);
        // Dropped without waiting for the service, so a late action finds no record. The loop must
        // end here, as the iterator is no longer valid.
        posted_.erase(it);
        return;
    }
}

bool DesktopNotifier::fromServiceOwner() const {
    if (!calledFromDBus()) return false;
    auto owner = bus_.interface()->serviceOwner(QString::fromLatin1(service));
    // A signal carries its sender's unique bus name, so the well-known name is resolved to its
    // present owner before the two are compared. An empty owner matches nothing.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() == message().service();
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key) {
    if (!fromServiceOwner()) return;
    auto it = posted_.find(id);
    if (it == posted_.end()) return;
    // Copied because the entry is erased before the answer is emitted. The key tests come before
    // the erase, so an unexpected key does not use up the notification.
    auto record = it->second;
    bool approvalKey = key == QLatin1String("APPROVE") || key == QLatin1String("DENY");
    if (approvalKey && !record.approval) return;
    if (!approvalKey && key != QLatin1String("default")) return;
    // One answer per notification.
    posted_.erase(it);
    Q_EMIT answered(key, record.deeplink);
}

void DesktopNotifier::onClosed(uint id, uint) {
    if (!fromServiceOwner()) return;
    // Erasing an id that is not in the map does nothing, so a close that follows an answer or a
    // withdrawal is harmless.
    posted_.erase(id);
}

} // namespace didid
