#pragma once

// Lets views go after the frames that matter. A loader or page letting a view go asks for its
// deletion between frames, and on a click that opens a chat that deletion came before the
// chat's first frames: the Floor page and a long chat's transcript each took 10 to 30 ms.
// A view handed to `hold` keeps its place: its deletion, once asked, waits while `holding`
// (what was opened is still coming in) and then until a frame made from then on has been
// handed to the thread that draws it; it is done then, while that frame is drawn, one view a
// frame. A view never asked to go is let be. Held views are deleted with this object at the
// latest.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

class NextFrame;

class LateRelease : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool holding READ holding WRITE setHolding NOTIFY holdingChanged)
    Q_PROPERTY(int held READ held NOTIFY heldChanged)

public:
    explicit LateRelease(QObject* parent = nullptr);
    ~LateRelease() override;

    QQuickWindow* window() const;
    void setWindow(QQuickWindow* window);
    bool holding() const { return holding_; }
    void setHolding(bool holding);
    // Views whose deletion was asked and waits.
    int held() const { return int(due_.size()); }

    // Watches the object: a deletion asked of it from now until the views held are let go
    // waits with them. Null is ignored.
    Q_INVOKABLE void hold(QObject* object);

Q_SIGNALS:
    void windowChanged();
    void holdingChanged();
    void heldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void armUnlessHolding();
    void release();

    NextFrame* frame_ = nullptr;
    bool holding_ = false;
    std::vector<QPointer<QObject>> watched_;
    std::vector<QPointer<QObject>> due_;
};

} // namespace didid
