/*
 * Grants a coroutine the lock at once when it is free, and otherwise queues a callback that
 * resumes it. The returned Lock releases on destruction, which passes ownership straight to the
 * first waiter or marks the lock free. The inner mutex guards only the flag and the queue and is
 * never held across a suspension.
 */
#pragma once

// A lock for coroutines: waiters suspend (holding no thread) and get it in the order
// they asked.

#include "core/util/ThreadSafety.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <functional>
#include <memory>

namespace didid {

class AsyncMutex {
public:
    class Lock {
    public:
        explicit Lock(AsyncMutex* m) : m_(m) {}
        // The moved-from guard is emptied, so only one of the two unlocks.
        Lock(Lock&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (m_) m_->unlock();
        }

    private:
        AsyncMutex* m_;
    };

    asio::awaitable<Lock> lock() {
        {
            MutexLock l(mutex_);
            if (!held_) {
                held_ = true;
                co_return Lock(this);
            }
        }
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this](auto handler) {
                // std::function needs a copyable callable and the handler can only be moved, hence
                // the shared pointer.
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                auto ex = asio::get_associated_executor(*shared);
                // Posting resumes the waiter on its own executor, not inside the unlock() of the
                // previous holder.
                std::function<void()> resume = [shared, ex] { asio::post(ex, [shared] { (*shared)(); }); };
                {
                    MutexLock l(mutex_);
                    // Checked again because the holder may have released since the first look;
                    // queuing then would leave nobody to wake this waiter.
                    if (held_) {
                        waiters_.push_back(std::move(resume));
                        return;
                    }
                    held_ = true;
                }
                resume();
            },
            asio::use_awaitable);
        co_return Lock(this);
    }

private:
    void unlock() {
        std::function<void()> next;
        {
            MutexLock l(mutex_);
            if (waiters_.empty()) {
                held_ = false;
                return;
            }
            // Handed over: the lock stays held for the next waiter.
            next = std::move(waiters_.front());
            waiters_.pop_front();
        }
        next();
    }

    Mutex mutex_;
    bool held_ GUARDED_BY(mutex_) = false;
    std::deque<std::function<void()>> waiters_ GUARDED_BY(mutex_);
};

} // namespace didid
