/*
 * Keeps which window buttons are drawn on each side, following the desktop's button-layout
 * setting. The default applies from construction; the settings portal's answer and its later
 * change signals then pass through parseButtonLayout, and changed() goes out only when the sides
 * differ. A layout given to setLayout ends this: portal values are ignored from then on.
 */
#include "ui/platform/WindowButtonLayout.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJSEngine>

namespace didid {

namespace {

const QString kPortalNamespace = QStringLiteral("org.gnome.desktop.wm.preferences");
const QString kPortalKey = QStringLiteral("button-layout");

// `seen` is shared by both sides, so a button is drawn once, where it is named first:
// "close,icon:minimize,close" gives close on the left and minimize on the right.
QStringList drawnButtons(const QString& side, QStringList& seen) {
    QStringList out;
    for (const QString& part : side.split(QLatin1Char(','))) {
        QString name = part.trimmed();
        if (name != QLatin1String("minimize") && name != QLatin1String("maximize") && name != QLatin1String("close"))
            continue;
        if (seen.contains(name)) continue;
        seen << name;
        out << name;
    }
    return out;
}

} // namespace

WindowButtonSides parseButtonLayout(const QString& layout) {
    const qsizetype colon = layout.indexOf(QLatin1Char(':'));
    QStringList seen;
    WindowButtonSides sides;
    sides.left = drawnButtons(colon < 0 ? layout : layout.left(colon), seen);
    if (colon >= 0) sides.right = drawnButtons(layout.mid(colon + 1), seen);
    // A layout with no drawable button, such as "appmenu:", falls back to the default. The default
    // itself has to name at least one, or this call would never end.
    if (sides.left.isEmpty() && sides.right.isEmpty()) return parseButtonLayout(QString::fromLatin1(kDefaultButtonLayout));
    return sides;
}

WindowButtonLayout& WindowButtonLayout::instance() {
    static auto* one = new WindowButtonLayout(QDBusConnection::sessionBus());
    return *one;
}

WindowButtonLayout* WindowButtonLayout::create(QQmlEngine*, QJSEngine*) {
    auto& layout = instance();
    // Without this the QML engine could take ownership and delete the object that instance() keeps
    // handing out.
    QJSEngine::setObjectOwnership(&layout, QJSEngine::CppOwnership);
    return &layout;
}

WindowButtonLayout::WindowButtonLayout(QDBusConnection bus, QObject* parent)
    : QObject(parent), sides_(parseButtonLayout(QString())) {
    readPortal(bus);
}

int WindowButtonLayout::extent(qsizetype buttons) {
    if (buttons <= 0) return 0;
    // Gaps lie only between buttons: three take the inset, three button sizes and two spacings.
    return inset() + static_cast<int>(buttons) * buttonSize() + static_cast<int>(buttons - 1) * spacing();
}

void WindowButtonLayout::setLayout(const QString& layout) {
    // Set before the portal may have answered, so a late reply can't replace this layout.
    fixed_ = true;
    apply(layout);
}

void WindowButtonLayout::apply(const QString& layout) {
    WindowButtonSides next = parseButtonLayout(layout);
    if (next == sides_) return;
    sides_ = std::move(next);
    Q_EMIT changed();
}

// Asked without waiting: the default stands until the portal answers, if it ever does.
void WindowButtonLayout::readPortal(QDBusConnection bus) {
    if (!bus.isConnected()) return;
    static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    auto call = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
    call << kPortalNamespace << kPortalKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        // A portal without the key answers an error of its own; the bus answers for an
        // absent one.
        const QString from = reply.reply().service();
        if (from != QLatin1String("org.freedesktop.DBus")) portalOwner_ = from;
        if (!reply.isError()) apply(reply.value());
        watcher->deleteLater();
    });
    // Any client on the bus can send this signal: only the portal that answered counts.
    bus.connect(QString(), path, iface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSetting(QDBusMessage)));
}

void WindowButtonLayout::onPortalSetting(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    // Until the portal's answer has given its bus name, signals are dropped; after that the sender
    // has to match it.
    if (portalOwner_.isEmpty() || message.service() != portalOwner_ || args.size() != 3) return;
    if (args[0].toString() != kPortalNamespace || args[1].toString() != kPortalKey) return;
    apply(args[2].value<QDBusVariant>());
}

void WindowButtonLayout::apply(const QDBusVariant& value) {
    if (fixed_) return;
    // Read wraps the value in a second variant.
    QVariant inner = value.variant();
    while (inner.userType() == qMetaTypeId<QDBusVariant>()) inner = inner.value<QDBusVariant>().variant();
    apply(inner.toString());
}

} // namespace didid
