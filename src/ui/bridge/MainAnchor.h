#pragma once

// A handle to an interface object that other threads and longer-lived objects may keep:
// posting through it reaches the object's thread while the object lives, and nothing
// once the object has cleared it (in its destructor, on its own thread).

#include "core/util/HandOff.h"
#include "core/util/ThreadSafety.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

namespace didid {

class MainAnchor {
public:
    explicit MainAnchor(QObject* object) : object_(object) {}
    static std::shared_ptr<MainAnchor> make(QObject* object) { return std::make_shared<MainAnchor>(object); }

    // Queues `f` on the object's thread; false when the object is gone. A call queued
    // before the object died is dropped by Qt with it.
    bool post(std::function<void()> f) {
        MutexLock lock(mutex_);
        if (!object_) return false;
        // Ordered where it is called, and where it is dropped uncalled (its object gone).
        std::shared_ptr<std::function<void()>> work(new std::function<void()>(std::move(f)), [](std::function<void()>* p) {
            handoff::acquire(p);
            delete p;
        });
        // Qt's copy of the call holds the only reference: the work ends on the object's thread.
        const void* at = work.get();
        auto call = [work = std::move(work)] {
            handoff::acquire(work.get());
            (*work)();
        };
        handoff::release(at);
        QMetaObject::invokeMethod(object_, std::move(call), Qt::QueuedConnection);
        return true;
    }
    void clear() {
        MutexLock lock(mutex_);
        object_ = nullptr;
    }
    bool alive() {
        MutexLock lock(mutex_);
        return object_ != nullptr;
    }

private:
    Mutex mutex_;
    QObject* object_ GUARDED_BY(mutex_);
};

} // namespace didid
