#pragma once

// Small bridges between callbacks and the coroutines of the session layer.

#include "core/util/ThreadSafety.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace didid {

// A value delivered once and awaited at most once; set() may come before or after the
// wait starts, from any thread. The waiter resumes on its own executor, never inside set().
template <class T> class OneShot {
public:
    void set(T value) const {
        std::function<void(T)> resume;
        {
            MutexLock lock(state_->mutex);
            if (state_->done) return;
            state_->done = true;
            if (!state_->resume) {
                state_->value = std::move(value);
                return;
            }
            resume = std::move(state_->resume);
        }
        resume(std::move(value));
    }

    bool isSet() const {
        MutexLock lock(state_->mutex);
        return state_->done;
    }

    // Nothing will be set: the waiter, if any, is let go without resuming (its coroutine is
    // destroyed). Only once no thread can run it, as when the runtime has stopped: a
    // suspended waiter holds the state that holds it, and would never be freed.
    void abandon() const {
        std::function<void(T)> resume;
        {
            MutexLock lock(state_->mutex);
            state_->done = true;
            resume = std::move(state_->resume);
            state_->resume = nullptr;
        }
        // `resume`, and the waiter with it, goes here, outside the lock.
    }

    asio::awaitable<T> wait() const {
        auto state = state_;
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(T)>(
            [state](auto handler) {
                auto ex = asio::get_associated_executor(handler);
                auto h = std::make_shared<decltype(handler)>(std::move(handler));
                std::function<void(T)> resume = [h, ex](T v) {
                    asio::post(ex, [h, v = std::move(v)]() mutable { std::move(*h)(std::move(v)); });
                };
                std::optional<T> ready;
                {
                    MutexLock lock(state->mutex);
                    if (state->value) ready = std::move(state->value);
                    else state->resume = resume;
                }
                if (ready) resume(std::move(*ready));
            },
            asio::use_awaitable);
    }

private:
    struct State {
        Mutex mutex;
        bool done GUARDED_BY(mutex) = false;
        std::optional<T> value GUARDED_BY(mutex);
        std::function<void(T)> resume GUARDED_BY(mutex);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs each piece of work on its own executor, all at once, and resumes when the last
// one has finished. A piece that throws is handed to `failed` and counts as finished.
inline asio::awaitable<void> awaitAll(std::vector<std::pair<asio::any_io_executor, asio::awaitable<void>>> work,
                                      std::function<void(std::exception_ptr)> failed = {}) {
    if (work.empty()) co_return;
    // Held by the pieces' completions only: should they all go without the last one
    // finishing (the runtime stopped under them), the wait below is let go rather than
    // left holding itself.
    struct Count {
        explicit Count(OneShot<bool> d) : done(std::move(d)) {}
        ~Count() { done.abandon(); }
        Mutex mutex;
        size_t left GUARDED_BY(mutex) = 0;
        OneShot<bool> done;
    };
    OneShot<bool> done;
    {
        auto count = std::make_shared<Count>(done);
        {
            MutexLock lock(count->mutex);
            count->left = work.size();
        }
        for (auto& [ex, piece] : work) {
            asio::co_spawn(ex, std::move(piece), [count, failed](std::exception_ptr e) {
                if (e && failed) failed(e);
                bool last;
                {
                    MutexLock lock(count->mutex);
                    last = --count->left == 0;
                }
                if (last) count->done.set(true);
            });
        }
    }
    co_await done.wait();
}

} // namespace didid
