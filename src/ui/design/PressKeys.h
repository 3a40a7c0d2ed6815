#pragma once

// The keys typed while a click that opens something is still pressed. A person clicks and
// types on, and the first keys can come before the button is let go: until then the focus
// is where the click found it (a chat being left, the Floor). They are held from the press,
// by the window, and handed to it once the press has ended and the click has acted (before
// any later input reaches it), so they reach what the click opened, in order; a press let
// go elsewhere hands them to what has the focus still. Keys the window's shortcuts took
// are not held. Interface thread only.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace didid {

class PressKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // Bound to the press of the click's handler.
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)

public:
    explicit PressKeys(QQuickItem* parent = nullptr);
    ~PressKeys() override;

    bool pressed() const { return pressed_; }
    void setPressed(bool pressed);

    // The keys the window holds for presses now.
    static int heldIn(QQuickWindow* window);

Q_SIGNALS:
    void pressedChanged();

private:
    bool pressed_ = false;
    QPointer<QQuickWindow> window_;
};

} // namespace didid
