#pragma once

// Values of a watch taken one at a time on a phone session's strand. Only the newest
// value not yet taken is kept, so values that arrive while one is being handled collapse
// into the latest; after a handled value the stream may pause before taking the next.
// Offers come from any thread; nothing is taken after cancel().

#include "core/db/ValueObservation.h"
#include "core/runtime/Scheduler.h"
#include "core/util/ThreadSafety.h"

#include <asio/any_io_executor.hpp>
#include <asio/post.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace didid {

template <class T> class PushStream : public std::enable_shared_from_this<PushStream<T>> {
public:
    // Called with each value on the strand; it calls `done` on the strand once the value
    // is handled, with whether to pause before the next. A stream whose `done` is never
    // called takes nothing more (an error ends it).
    using Take = std::function<void(T value, std::function<void(bool pause)> done)>;

    PushStream(asio::any_io_executor strand, Scheduler& scheduler, Scheduler::Duration pause, Take take)
        : strand_(std::move(strand)), scheduler_(scheduler), pause_(pause), take_(std::move(take)) {}

    // Keeps the watch that feeds the stream; cancel() ends it too.
    void feedFrom(ValueObservationHandle watch) {
        bool drop = false;
        {
            MutexLock lock(mutex_);
            if (cancelled_) drop = true;
            else watch_ = std::move(watch);
        }
        if (drop) watch.cancel();
    }
    // The sink for the watch.
    std::function<void(T)> sink() {
        std::weak_ptr<PushStream> weak = this->weak_from_this();
        return [weak](T value) {
            if (auto self = weak.lock()) self->offer(std::move(value));
        };
    }

    void offer(T value) {
        {
            MutexLock lock(mutex_);
            if (cancelled_) return;
            pending_ = std::move(value);
            if (busy_) return;
            busy_ = true;
        }
        post();
    }

    void cancel() {
        ValueObservationHandle watch;
        std::shared_ptr<TimerHandle> timer;
        {
            MutexLock lock(mutex_);
            cancelled_ = true;
            pending_.reset();
            watch = std::move(watch_);
            timer = std::move(timer_);
        }
        if (timer) timer->cancel();
        watch.cancel();
    }

    bool cancelled() const {
        MutexLock lock(mutex_);
        return cancelled_;
    }

private:
    void post() {
        std::weak_ptr<PushStream> weak = this->weak_from_this();
        asio::post(strand_, [weak] {
            if (auto self = weak.lock()) self->next();
        });
    }

    // On the strand.
    void next() {
        std::optional<T> value;
        {
            MutexLock lock(mutex_);
            if (cancelled_ || !pending_) {
                busy_ = false;
                return;
            }
            value = std::move(pending_);
            pending_.reset();
        }
        std::weak_ptr<PushStream> weak = this->weak_from_this();
        take_(std::move(*value), [weak](bool pause) {
            if (auto self = weak.lock()) self->handled(pause);
        });
    }

    // On the strand.
    void handled(bool pause) {
        if (!pause || pause_.count() == 0) return post();
        std::weak_ptr<PushStream> weak = this->weak_from_this();
        auto timer = scheduler_.after(pause_, strand_, [weak] {
            if (auto self = weak.lock()) self->next();
        });
        MutexLock lock(mutex_);
        if (cancelled_) timer->cancel();
        else timer_ = std::move(timer);
    }

    const asio::any_io_executor strand_;
    Scheduler& scheduler_;
    const Scheduler::Duration pause_;
    const Take take_;

    mutable Mutex mutex_;
    std::optional<T> pending_ GUARDED_BY(mutex_);
    bool busy_ GUARDED_BY(mutex_) = false;
    bool cancelled_ GUARDED_BY(mutex_) = false;
    ValueObservationHandle watch_ GUARDED_BY(mutex_);
    std::shared_ptr<TimerHandle> timer_ GUARDED_BY(mutex_);
};

} // namespace didid
