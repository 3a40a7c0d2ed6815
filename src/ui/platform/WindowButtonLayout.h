#pragma once

// Where the window's own minimise, maximise and close buttons go: the desktop's choice,
// read as GNOME writes it ("appmenu:minimize,maximize,close": names before the colon at
// the left, after it at the right, in order) from the settings portal. A desktop that
// says nothing gets close at the right, where GNOME and KDE keep it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

struct WindowButtonSides {
    QStringList left;   // "minimize", "maximize" or "close", left to right
    QStringList right;
    bool operator==(const WindowButtonSides&) const = default;
};

// The layout a desktop that says nothing gets.
inline constexpr auto kDefaultButtonLayout = ":minimize,maximize,close";

// The buttons of a "button-layout" value. Names we don't draw (appmenu, icon, menu,
// spacer) are skipped, a name twice counts once, and a value without a colon is all left.
// A value that names none of our buttons gives the default, so the window keeps a way to
// close it by mouse.
WindowButtonSides parseButtonLayout(const QString& layout);

// The layout as QML reads it (`WindowButtonLayout.left`, `.right`), and the room the
// buttons take at each top corner so content beside them can keep clear.
class WindowButtonLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList left READ left NOTIFY changed)
    Q_PROPERTY(QStringList right READ right NOTIFY changed)
    Q_PROPERTY(int buttonSize READ buttonSize CONSTANT)
    Q_PROPERTY(int spacing READ spacing CONSTANT)
    // From the window's side edge to the first button, and from its top edge (which
    // centres the buttons on the sidebar's 44-point top bar).
    Q_PROPERTY(int inset READ inset CONSTANT)
    Q_PROPERTY(int top READ top CONSTANT)
    // From the window's left (right) edge to just past the last button on that side; 0
    // when the side has none.
    Q_PROPERTY(int leftExtent READ leftExtent NOTIFY changed)
    Q_PROPERTY(int rightExtent READ rightExtent NOTIFY changed)

public:
    // Follows the portal on `bus` (tests give a private one).
    explicit WindowButtonLayout(QDBusConnection bus, QObject* parent = nullptr);
    // The process-wide instance (the one QML sees), on the session bus.
    static WindowButtonLayout& instance();
    static WindowButtonLayout* create(QQmlEngine*, QJSEngine*);

    QStringList left() const { return sides_.left; }
    QStringList right() const { return sides_.right; }
    static int buttonSize() { return 22; }
    static int spacing() { return 4; }
    static int inset() { return 8; }
    static int top() { return 11; }
    int leftExtent() const { return extent(sides_.left.size()); }
    int rightExtent() const { return extent(sides_.right.size()); }

    // Tests, and the portal's answer: the layout in force from now on; later answers from
    // the portal are ignored once a test set one.
    void setLayout(const QString& layout);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onPortalSetting(const QDBusMessage& message);

private:
    void readPortal(QDBusConnection bus);
    void apply(const QString& layout);
    void apply(const QDBusVariant& value);
    static int extent(qsizetype buttons);

    WindowButtonSides sides_;
    bool fixed_ = false;
    QString portalOwner_;
};

} // namespace didid
