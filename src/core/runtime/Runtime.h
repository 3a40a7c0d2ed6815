#pragma once

#include "core/runtime/ErrorFeed.h"
#include "core/runtime/JobGroup.h"
#include "core/runtime/Scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace didid {

// A serial worker: handlers posted to one strand run one at a time, in order.
using Strand = asio::strand<asio::io_context::executor_type>;

// Owns every executor of the office: the I/O context and its threads, the strands of the
// serial workers, the bounded pool for blocking work, the timers, and the error feed.
// Made once by the application's wiring (and by each test); shutdown joins everything.
class Runtime {
public:
    struct Options {
        int ioThreads = 4;
        int blockingThreads = 4;
        // Null: real time on the I/O context.
        std::shared_ptr<Scheduler> scheduler;
        // Added to the nice value of the blocking pool's threads (the commits and writes),
        // so the window's thread runs first when the cores are busy. 0: as the process.
        int poolNiceness = 0;
    };

    Runtime();
    explicit Runtime(Options options);
    // Shuts down.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& io() { return io_; }
    asio::any_io_executor executor() { return io_.get_executor(); }
    Strand makeStrand() { return asio::make_strand(io_); }
    Scheduler& scheduler() { return *scheduler_; }
    std::shared_ptr<Scheduler> sharedScheduler() { return scheduler_; }
    const Clock& clock() const { return scheduler_->clock(); }
    ErrorFeed& errors() { return errors_; }
    asio::thread_pool& blockingPool() { return pool_; }

    // Runs `work` (which may block) on the bounded pool and resumes the awaiting
    // coroutine on its own executor with the result or the exception.
    template <class F>
    auto offload(F work) -> asio::awaitable<std::invoke_result_t<F&>>;
    // The same where awaiting `enter()` resumes the coroutine: a thread of the pool, or a
    // serial lane on it (DatabaseLane) that runs `work` after what was handed over before.
    template <class Enter, class F>
    static auto offloadAfter(Enter enter, F work) -> asio::awaitable<std::invoke_result_t<F&>>;

    // The work the interface starts (its office writes, and what it runs off its thread):
    // the quit closes the group and waits for it before the engine stops.
    JobGroup& interfaceJobs() { return interfaceJobs_; }

    // Starts a coroutine on `ex`; an exception it ends with is reported to the error feed
    // under `where`.
    void spawn(asio::any_io_executor ex, asio::awaitable<void> work, std::string where);

    // Reports a background failure (the current exception when `message` is empty).
    void report(std::string where, std::string message = {}, std::optional<std::string> companyId = {},
                std::optional<std::string> employeeId = {});

    // Stops the context and the pool and joins their threads, then runs the shutdown hooks.
    // Idempotent; must not run on one of the runtime's own threads.
    void shutdown();
    // Runs `hook` once at shutdown, after every thread was joined (for example to end the
    // child processes still running); at once when the runtime is already shut down.
    void onShutdown(std::function<void()> hook);
    bool stopping() const { return stopping_.load(); }
    // True once shutdown has joined every thread: no handler runs any more.
    bool stopped() const { return stopped_.load(); }
    // True on one of the I/O threads.
    bool onIoThread() const;
    // On an I/O thread or a thread of the blocking pool.
    bool onOwnThread() const;

private:
    asio::awaitable<void> resumeOn(asio::any_io_executor ex);

    // Before the context: work still queued when the context goes is destroyed with it,
    // and what that work owns may unsubscribe from the feed on its way out.
    ErrorFeed errors_;
    JobGroup interfaceJobs_;
    mutable asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    asio::thread_pool pool_;
    std::shared_ptr<Scheduler> scheduler_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopped_{false};
    Mutex hooksMutex_;
    std::vector<std::function<void()>> hooks_ GUARDED_BY(hooksMutex_);
    bool hooksRan_ GUARDED_BY(hooksMutex_) = false;
};

template <class F>
auto Runtime::offload(F work) -> asio::awaitable<std::invoke_result_t<F&>> {
    // The completion is bound to the pool: post(pool, use_awaitable) alone would resume the
    // coroutine on its own executor, so the work would run (and block) there.
    return offloadAfter(
        [pool = pool_.get_executor()] { return asio::post(asio::bind_executor(pool, asio::use_awaitable)); },
        std::move(work));
}

template <class Enter, class F>
auto Runtime::offloadAfter(Enter enter, F work) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto home = co_await asio::this_coro::executor;
    // Hop over, run, hop back; the coroutine frame holds the result meanwhile.
    co_await enter();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await asio::post(home, asio::use_awaitable);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        co_await asio::post(home, asio::use_awaitable);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace didid
