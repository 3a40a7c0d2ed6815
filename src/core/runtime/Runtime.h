#pragma once

#include "core/runtime/ErrorFeed.h"
#include "core/runtime/JobGroup.h"
#include "core/runtime/Scheduler.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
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
#include <variant>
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
    // The same where `submit(job)` runs the job: on the pool, or on a serial lane of it
    // (DatabaseLane) after what was handed over before. Only the work leaves: the coroutine
    // stays suspended on its own executor and its completion is posted back there, so its
    // state (the cancellation a quit emits on its strand, too) is only touched at home.
    template <class Submit, class F>
    static auto offloadVia(Submit submit, F work) -> asio::awaitable<std::invoke_result_t<F&>>;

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
    return offloadVia([pool = pool_.get_executor()](std::function<void()> job) { asio::post(pool, std::move(job)); },
                      std::move(work));
}

template <class Submit, class F>
auto Runtime::offloadVia(Submit submit, F work) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto home = co_await asio::this_coro::executor;
    std::optional<Value> result = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                                                void(std::exception_ptr, std::optional<Value>)>(
        [home](auto handler, Submit submit, F work) {
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            submit(std::function<void()>([h, home, work = std::make_shared<F>(std::move(work))]() mutable {
                std::optional<Value> value;
                std::exception_ptr failure;
                try {
                    if constexpr (std::is_void_v<R>) {
                        (*work)();
                        value.emplace();
                    } else {
                        value.emplace((*work)());
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                // What the work captured goes here, on the thread that ran it.
                work.reset();
                auto ex = asio::get_associated_executor(*h, home);
                asio::post(ex, [h, failure, value = std::move(value)]() mutable {
                    std::move (*h)(failure, std::move(value));
                });
            }));
        },
        asio::use_awaitable, std::move(submit), std::move(work));
    if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

} // namespace didid
