#pragma once

// The keys typed on a chat just opened, before its composer's field is made: the page gives
// this item the keys as it opens, and the field, once made, takes them in the order typed,
// as if it had had them from the start. Escape is not held: it is the window's while
// nothing that can take it is made. Interface thread only.

#include <QKeyEvent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

class HeldKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit HeldKeys(QQuickItem* parent = nullptr);

    int count() const { return int(keys_.size()); }
    // Gives `target` the focus and then the keys held, each pressed and released in order.
    Q_INVOKABLE void handTo(QQuickItem* target);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };
    std::vector<Key> keys_;
};

} // namespace didid
