#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"

#include <asio/detached.hpp>

#include <asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace didid {

namespace {

// Shuts a context's services down, destroying the work still queued on it, while the context
// itself stays: asio leaves this step to the context's own subclasses.
struct RuntimeContextShutdown : asio::io_context {
    static void run(asio::execution_context& context) { (context.*&RuntimeContextShutdown::shutdown)(); }
};

// Lowers every thread of an idle pool: one job per thread, each held until all have started,
// so no thread takes two; work posted after them runs once every thread is lowered. Not
// waited for: the caller goes on while the threads start. On Linux a nice value belongs to
// the thread.
void lowerPoolThreads(asio::thread_pool& pool, int threads, int by) {
    if (by <= 0) return;
    auto started = std::make_shared<std::latch>(threads);
    for (int i = 0; i < threads; ++i)
        asio::post(pool, [started, by] {
            errno = 0;
            int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
            if (errno != 0) base = 0;
            ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), std::min(19, base + by));
            started->arrive_and_wait();
        });
}

} // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : guard_(asio::make_work_guard(io_)),
      pool_(static_cast<size_t>(std::max(1, options.blockingThreads))),
      scheduler_(options.scheduler ? std::move(options.scheduler) : makeRealScheduler(io_.get_executor())) {
    lowerPoolThreads(pool_, std::max(1, options.blockingThreads), options.poolNiceness);
    int n = std::max(1, options.ioThreads);
    threads_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] {
            markThreadRole(ThreadRole::runtimeIo);
            io_.run();
        });
}

Runtime::~Runtime() {
    shutdown();
    // Pending timers hold strands of this context: they must go before it does.
    scheduler_->discardPending();
    // Work left on either context may own strands of the other (an engine holds I/O strands
    // and pool lanes), so the I/O work goes while the pool stands; the pool's own queued work
    // goes with the pool, before the I/O context.
    RuntimeContextShutdown::run(io_);
}

bool Runtime::onIoThread() const { return io_.get_executor().running_in_this_thread(); }

bool Runtime::onOwnThread() const {
    return onIoThread() || const_cast<asio::thread_pool&>(pool_).get_executor().running_in_this_thread();
}

void Runtime::shutdown() {
    if (stopping_.exchange(true)) {
        // A second call still waits for the first one's joins to be over.
        for (auto& t : threads_)
            if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
        return;
    }
    guard_.reset();
    io_.stop();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    pool_.stop();
    pool_.join();
    stopped_ = true;
    std::vector<std::function<void()>> hooks;
    {
        MutexLock lock(hooksMutex_);
        hooksRan_ = true;
        hooks.swap(hooks_);
    }
    for (auto& h : hooks) h();
}

void Runtime::onShutdown(std::function<void()> hook) {
    {
        MutexLock lock(hooksMutex_);
        if (!hooksRan_) {
            hooks_.push_back(std::move(hook));
            return;
        }
    }
    hook();
}

void Runtime::spawn(asio::any_io_executor ex, asio::awaitable<void> work, std::string where) {
    asio::co_spawn(ex, std::move(work), [this, where = std::move(where)](std::exception_ptr e) {
        if (!e) return;
        try {
            std::rethrow_exception(e);
        } catch (...) {
            report(where);
        }
    });
}

void Runtime::report(std::string where, std::string message, std::optional<std::string> companyId,
                     std::optional<std::string> employeeId) {
    if (message.empty()) message = describeCurrentException();
    errors_.report(BackgroundError{std::move(where), std::move(message), clock().now(), std::move(companyId),
                                   std::move(employeeId)});
}

} // namespace didid
