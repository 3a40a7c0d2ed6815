/*
 * Asks the file manager over the session bus to show an item, and opens the item itself when the
 * call can't be sent.
 */
#include "ui/platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace didid {

void revealInFileManager(const QString& path) {
    if (path.isEmpty()) return;
    auto url = QUrl::fromLocalFile(path);
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                              QStringLiteral("/org/freedesktop/FileManager1"),
                                              QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not paths, and a startup id.
    call << QStringList{url.toString()} << QString();
    auto bus = QDBusConnection::sessionBus();
    // send() waits for no reply, so the caller isn't held up.
    if (!bus.isConnected() || !bus.send(call)) QDesktopServices::openUrl(url);
}

} // namespace didid
