#pragma once

// Escape over a multi-line draft. An unchanged draft closes at once; a changed one first
// shows a warning, and only a second Escape with nothing typed in between throws it away
// (Cancel still does at once). One paragraph is too much to lose to one key.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace didid {

class DraftEscape : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Whether the draft differs from what the editor opened with.
    Q_PROPERTY(bool changed READ changed WRITE setChanged NOTIFY changedChanged)
    // The warning shows: the next Escape discards.
    Q_PROPERTY(bool warning READ warning NOTIFY warningChanged)

public:
    using QObject::QObject;

    bool changed() const { return changed_; }
    void setChanged(bool changed);
    bool warning() const { return warning_; }

    // The editor's Escape: emits discard() or shows the warning.
    Q_INVOKABLE void escape();
    // The draft was edited, or the editor opened or closed: the warning goes.
    Q_INVOKABLE void edited();

Q_SIGNALS:
    void changedChanged();
    void warningChanged();
    void discard();

private:
    void setWarning(bool warning);

    bool changed_ = false;
    bool warning_ = false;
};

} // namespace didid
