#pragma once

// The texts and marks of an agent browser's live view, from what the browser reports:
// its employee's name, address, title, loading and last use. Pure functions.

#include <QString>
#include <QtGlobal>

namespace didid::browserpane {

// The first word of a name; a name without words is used whole.
QString firstName(const QString& name);
// Nothing open yet: no address, or the blank page.
bool isBlank(const QString& url);
// The page title; else "Nothing open yet" for a blank page; else the host without "www.";
// else the address itself.
QString subtitle(const QString& title, const QString& url);

// The address as shown: a host with the rest of the address dimmed after it, or, for an
// address without a host (or a blank page), the plain text alone.
struct Address {
    QString host;
    QString rest;
    QString plain;
    bool operator==(const Address&) const = default;
};
Address address(const QString& url);

// "lock.fill" for an https address, else "globe".
QString schemeSymbol(const QString& url);
// Whether the address may be handed to the CEO's own web browser: http or https only.
bool opensOutside(const QString& url);

// Live while loading or for 20 seconds after the last action.
inline constexpr qint64 liveWindowMs = 20'000;
bool isLive(bool loading, qint64 lastUsedMs, qint64 nowMs);

QString title(const QString& first);
// The status line: the CEO's control, else the agent's last action.
QString statusLine(bool inControl, const QString& first, const QString& lastAction);
QString controlLabel(bool inControl);
QString controlHelp(bool inControl, const QString& first);
// The tooltip of the employee page's browser button, with the full name.
QString buttonHelp(const QString& name, bool showing, bool floating);
// The floating window's title, with the full name.
QString windowTitle(const QString& name);

} // namespace didid::browserpane
