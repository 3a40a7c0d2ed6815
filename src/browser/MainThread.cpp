/*
 * Runs closures on the Qt main thread by posting each as a custom event to a receiver object
 * living there. The mutex guards the receiver pointer, and a null pointer means closed.
 */
#include "browser/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace didid {

namespace {

const QEvent::Type workEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(workEventType), work(std::move(work)) {}
    std::function<void()> work;
};

class Receiver final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != workEventType) return QObject::event(e);
        auto work = std::move(static_cast<WorkEvent*>(e)->work);
        if (work) work();
        return true;
    }
};

} // namespace

std::shared_ptr<MainThread> MainThread::make() { return std::shared_ptr<MainThread>(new MainThread()); }

MainThread::MainThread() {
    MutexLock lock(mutex_);
    receiver_ = new Receiver();
    // Gone with the application object, if that goes first.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, receiver_, [this] {
        MutexLock l(mutex_);
        receiver_ = nullptr;
    });
}

MainThread::~MainThread() { close(); }

bool MainThread::post(std::function<void()> work) {
    // Held through postEvent(), so close() cannot delete the receiver between the check and the
    // post.
    MutexLock lock(mutex_);
    if (!receiver_) return false;
    QCoreApplication::postEvent(receiver_, new WorkEvent(std::move(work)));
    return true;
}

void MainThread::close() {
    // The pointer is cleared under the lock but deleted outside it: destroying the dropped
    // closures runs their destructors, which may fail replies or call post() and need the mutex
    // again.
    QObject* receiver = nullptr;
    {
        MutexLock lock(mutex_);
        receiver = receiver_;
        receiver_ = nullptr;
    }
    // Deleting the receiver drops the events still waiting for it.
    delete receiver;
}

bool MainThread::isCurrent() const {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace didid
