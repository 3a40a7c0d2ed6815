#pragma once

// Tells when the window has taken what was set up before `arm()`: once a frame made from then
// on has been handed to the thread that draws it, so the interface thread is free while it
// is drawn. A view makes there what must not be made while it is itself still being made
// between frames. A window that draws nothing (hidden, or not shown yet) tells in the next
// pass of the loop. Armed and told on the interface thread; the frames are watched where
// the window draws them.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

namespace didid {

class NextFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit NextFrame(QObject* parent = nullptr);
    ~NextFrame() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

    // Asks for a frame and tells `synchronized` once one made from this moment on has been
    // handed over. Armed again before that, it tells once.
    Q_INVOKABLE void arm();

Q_SIGNALS:
    void synchronized();
    void windowChanged();

private:
    enum Phase { phaseIdle, phaseWaiting, phaseTaken };
    void watch();
    void unwatch();
    void tell();

    // Shared with the calls made where the window draws, which may outlive this object.
    std::shared_ptr<std::atomic<int>> phase_ = std::make_shared<std::atomic<int>>(phaseIdle);
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection synchronizing_, synchronized_, hidden_;
    bool armed_ = false;
};

} // namespace didid
