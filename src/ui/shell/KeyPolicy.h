#pragma once

// The window's key policy for Escape: the focused item and its parents (an editor, an open
// menu, a popup, the terminal) get Escape first; only when none of them takes it does the
// window's own Escape run (`unclaimedEscape`). Escape is therefore no window shortcut: a
// shortcut would run before any item sees the key. Other keys: a focused item that handles
// one of the window's shortcut keys accepts its ShortcutOverride (the editors do for their
// editing chords, the terminal for all but a reserved few). One per window, made by the
// main window. Main thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>


namespace didid {

class KeyPolicy : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The window whose keys it rules.
    Q_PROPERTY(QQuickWindow* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit KeyPolicy(QObject* parent = nullptr);
    ~KeyPolicy() override;

    QQuickWindow* target() const { return window_; }
    void setTarget(QQuickWindow* window);

Q_SIGNALS:
    void targetChanged();
    // Escape went through the focused item and all its parents untaken.
    void unclaimedEscape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> window_;
    // The window's root item: an unaccepted key climbs the focused item's parents to it.
    QPointer<QQuickItem> root_;
};

} // namespace didid
