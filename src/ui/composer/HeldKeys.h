#pragma once

// The keys of a chat's page, for its composer's field: the page gives this item the keys as
// it opens, and each key typed goes on to the field, which takes the focus then, in the order
// typed, as if it had had them from the start. Keys typed before the field is made (made with
// the page, it comes later when the employee is known only later) are held until it is. The
// field takes the focus only with a key: a focused field blinks its cursor, and a page at
// rest draws nothing. Escape is not held: it is the window's while nothing that can take it
// is made.
// Interface thread only.

#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

class HeldKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // The field the keys go to; none while it is being made.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit HeldKeys(QQuickItem* parent = nullptr);

    QQuickItem* target() const { return target_; }
    // A field that comes while keys are held and this item still has the focus takes them;
    // with the focus gone elsewhere meanwhile, they are dropped.
    void setTarget(QQuickItem* target);
    int count() const { return int(keys_.size()); }

Q_SIGNALS:
    void targetChanged();
    void countChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Gives the target the focus and then the keys held, each pressed and released in order.
    void handOver();
    void clear();

    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };
    std::vector<Key> keys_;
    QPointer<QQuickItem> target_;
};

} // namespace didid
