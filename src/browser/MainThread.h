#pragma once

// The road from the office's threads to the Qt main thread and back: work is posted to
// the main thread, and a coroutine awaits its answer holding no thread.

#include "core/browser/BrowserHub.h"
#include "core/util/ThreadSafety.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace didid {

// Posts work to the Qt main thread. Made on that thread once the application object
// exists; after close() (or once it is gone) work is dropped, and work dropped unrun is
// destroyed, so what it holds is released.
class MainThread {
public:
    static std::shared_ptr<MainThread> make();
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    // From any thread; false when the work was dropped at once.
    bool post(std::function<void()> work);
    // On the main thread: drops what is posted from now on and what waits to run.
    void close();
    // Whether the calling thread is the main thread.
    bool isCurrent() const;

private:
    MainThread();
    mutable Mutex mutex_;
    QObject* receiver_ GUARDED_BY(mutex_) = nullptr;
};

// One answer awaited by one coroutine, given from any thread; the first answer wins.
template <class R> class Reply {
public:
    void succeed(R value) {
        finish([&] { value_.emplace(std::move(value)); });
    }
    void fail(std::exception_ptr error) {
        finish([&] { error_ = std::move(error); });
    }
    void fail(const std::string& message) { fail(std::make_exception_ptr(BrowserError(message))); }
    bool answered() const {
        MutexLock lock(mutex_);
        return done_;
    }

    // Suspends until answered; resumes on the awaiting coroutine's executor.
    static asio::awaitable<R> wait(std::shared_ptr<Reply> reply) {
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [reply](auto handler) {
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                auto ex = asio::get_associated_executor(*shared);
                reply->onAnswer([shared, ex] { asio::post(ex, [shared] { (*shared)(); }); });
            },
            asio::use_awaitable);
        if (reply->error_) std::rethrow_exception(reply->error_);
        co_return std::move(*reply->value_);
    }

private:
    template <class F> void finish(F set) {
        std::function<void()> resume;
        {
            MutexLock lock(mutex_);
            if (done_) return;
            done_ = true;
            set();
            resume = std::move(resume_);
        }
        if (resume) resume();
    }
    void onAnswer(std::function<void()> resume) {
        {
            MutexLock lock(mutex_);
            if (!done_) {
                resume_ = std::move(resume);
                return;
            }
        }
        resume();
    }

    mutable Mutex mutex_;
    bool done_ GUARDED_BY(mutex_) = false;
    std::function<void()> resume_ GUARDED_BY(mutex_);
    // Written once, before done_ is set; read only after the answer.
    std::optional<R> value_;
    std::exception_ptr error_;
};

// Fails a reply whose work was dropped before it ran.
template <class R> struct ReplyGuard {
    std::shared_ptr<Reply<R>> reply;
    explicit ReplyGuard(std::shared_ptr<Reply<R>> r) : reply(std::move(r)) {}
    ReplyGuard(ReplyGuard&&) = default;
    ~ReplyGuard() {
        if (reply) reply->fail("The browser has closed.");
    }
};

// Starts work on the main thread; `start` gets the reply and answers it then or later.
template <class R, class Start>
std::shared_ptr<Reply<R>> startOnMain(MainThread& main, Start start) {
    auto reply = std::make_shared<Reply<R>>();
    auto guard = std::make_shared<ReplyGuard<R>>(reply);
    auto fn = std::make_shared<Start>(std::move(start));
    main.post([guard, fn] {
        auto r = std::move(guard->reply);
        try {
            (*fn)(r);
        } catch (...) {
            r->fail(std::current_exception());
        }
    });
    return reply;
}

// Runs `f` on the main thread and gives back its value (or its exception).
template <class F> auto onMain(MainThread& main, F f) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        auto reply = startOnMain<bool>(main, [f = std::move(f)](const std::shared_ptr<Reply<bool>>& r) mutable {
            f();
            r->succeed(true);
        });
        co_await Reply<bool>::wait(reply);
    } else {
        auto reply = startOnMain<R>(main, [f = std::move(f)](const std::shared_ptr<Reply<R>>& r) mutable {
            r->succeed(f());
        });
        co_return co_await Reply<R>::wait(reply);
    }
}

} // namespace didid
