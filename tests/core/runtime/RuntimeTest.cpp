/*
 * Exercises the runtime that joins I/O threads, a pool for blocking work and timers behind a
 * scheduler. Coroutines are started on a strand, hop to the pool for offloaded work and must come
 * back to the same strand with a value or an exception. Timer tests swap in a scheduler whose
 * clock moves only when the test advances it, so they need not wait out the delays. Results come
 * back to the test thread through futures, promises or a change counter. Shutdown, destruction of
 * queued work and thread priorities are checked as well.
 */
#include "core/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <asio/use_future.hpp>

#include <asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <latch>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include <functional>
#include <future>
#include <thread>
#include <stdexcept>

using namespace didid;
using namespace std::chrono_literals;

namespace {

// Starts the coroutine and blocks the calling thread until it ends; get() returns its value or
// rethrows its exception. Call it from the test thread, because a strand that waited here for its
// own work would never finish.
template <class T>
T runOn(Runtime&, asio::any_io_executor ex, asio::awaitable<T> work) {
    return asio::co_spawn(ex, std::move(work), asio::use_future).get();
}

} // namespace

TEST(Runtime, OffloadResumesOnTheCallersStrandWithResultOrError) {
    Runtime rt;
    auto strand = rt.makeStrand();
    // The lambda is a temporary, but it lives until the whole statement ends, and runOn blocks
    // within that statement. Its reference captures therefore stay valid while the coroutine runs.
    auto value = runOn<int>(rt, strand, [&]() -> asio::awaitable<int> {
        int v = co_await rt.offload([] { return 41; });
        EXPECT_TRUE(strand.running_in_this_thread());
        co_return v + 1;
    }());
    EXPECT_EQ(value, 42);

    EXPECT_THROW(runOn<void>(rt, strand,
                             [&]() -> asio::awaitable<void> {
                                 // The exception starts on a pool thread, is rethrown at the
                                 // co_await and then leaves through the future, so it crosses two
                                 // hand-overs.
                                 co_await rt.offload([] { throw std::runtime_error("boom"); });
                             }()),
                 std::runtime_error);
}

// The work must run on the pool: run on an I/O thread it would hold the caller's strand
// (and an I/O thread) for as long as it blocks.
TEST(Runtime, OffloadedWorkRunsOnThePoolNotOnTheCallersThread) {
    Runtime rt;
    auto strand = rt.makeStrand();
    struct Seen {
        // The defaults are the opposite of what the test expects, so a result that was never
        // filled in fails.
        bool onPool = false, onIo = true, onStrand = true;
    };
    auto seen = runOn<Seen>(rt, strand, [&]() -> asio::awaitable<Seen> {
        Seen s = co_await rt.offload([&] {
            return Seen{rt.blockingPool().get_executor().running_in_this_thread(), rt.onIoThread(),
                        strand.running_in_this_thread()};
        });
        EXPECT_TRUE(strand.running_in_this_thread());
        co_await rt.offload([] {}); // the void form hops the same way
        EXPECT_TRUE(strand.running_in_this_thread());
        co_return s;
    }());
    EXPECT_TRUE(seen.onPool);
    EXPECT_FALSE(seen.onIo);
    EXPECT_FALSE(seen.onStrand);
}

TEST(Runtime, SpawnedFailureReachesTheErrorFeed) {
    Runtime rt;
    // Carries the error from the reporting thread to the test. It can be set only once, so a
    // second report of the same failure would throw in the subscriber.
    std::promise<BackgroundError> seen;
    rt.errors().subscribe([&](const BackgroundError& e) { seen.set_value(e); });
    rt.spawn(rt.makeStrand(), []() -> asio::awaitable<void> {
        throw std::runtime_error("disk full");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would happen in
        // the call itself, before spawn had anything to run.
        co_return;
    }(), "routine");
    auto e = seen.get_future().get();
    EXPECT_EQ(e.where, "routine");
    EXPECT_EQ(e.message, "disk full");
}

TEST(Runtime, ShutdownJoinsAndIsIdempotent) {
    Runtime rt;
    std::atomic<int> ran{0};
    asio::post(rt.executor(), [&] { ++ran; });
    rt.shutdown();
    // The second call has to return without joining the threads again, and the runtime still
    // reports that it is stopping.
    rt.shutdown();
    EXPECT_TRUE(rt.stopping());
}

// Work left queued at the end is destroyed with the runtime; what it owns may hold strands of
// the other context (an engine holds I/O strands and pool lanes), which must still be there.
TEST(Runtime, WorkLeftQueuedMayHoldStrandsOfEitherContext) {
    // One strand of the blocking pool and one of the I/O context, so destroying this object
    // touches both.
    struct Holds {
        asio::strand<asio::thread_pool::executor_type> lane;
        Strand strand;
    };
    auto rt = std::make_unique<Runtime>();
    auto holds = std::make_shared<Holds>(Holds{asio::make_strand(rt->blockingPool()), rt->makeStrand()});
    rt->shutdown();
    // Posted after shutdown, so these four handlers stay queued, one on each context directly or
    // through a fresh strand and one through each held strand. Each shares ownership of the
    // object.
    asio::post(rt->makeStrand(), [holds] {});
    asio::post(rt->blockingPool(), [holds] {});
    asio::post(holds->lane, [holds] {});
    asio::post(holds->strand, [holds] {});
    std::weak_ptr<Holds> weak = holds;
    holds.reset();
    rt.reset();
    // Expires only if destroying the runtime also destroyed the queued handlers, since the test's
    // own reference is already gone.
    EXPECT_TRUE(weak.expired());
}

TEST(ManualScheduler, FiresDueTimersInOrderAndNeverAfterCancel) {
    auto sched = std::make_shared<ManualScheduler>();
    // Two I/O threads are available, so it is the shared strand that keeps the callbacks from
    // pushing to the vector at the same time.
    Runtime rt({.ioThreads = 2, .blockingThreads = 1, .scheduler = sched});
    auto strand = rt.makeStrand();
    std::vector<int> fired;
    auto start = sched->now();
    sched->after(3s, strand, [&] { fired.push_back(3); });
    sched->after(1s, strand, [&] {
        fired.push_back(1);
        // The clock reads the timer's own due time here, not the end of the advance. One second
        // more is therefore 2s, ahead of the timer at 3s.
        EXPECT_EQ(sched->now() - start, 1s);
        // Scheduled while firing, still inside the span: fires in this advance too.
        sched->after(1s, strand, [&] { fired.push_back(2); });
    });
    auto cancelled = sched->after(2s, strand, [&] { fired.push_back(99); });
    cancelled->cancel();

    sched->advance(500ms);
    EXPECT_TRUE(fired.empty());
    sched->advance(3s);
    // The second advance moves from 0.5s to 3.5s and passes 1s, 2s and 3s. The vector is read
    // straight away, so advance has to return only after the callbacks have run.
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sched->now() - start, 3500ms);
    EXPECT_EQ(sched->pending(), 0u);
}

TEST(ManualScheduler, SleepingCoroutineResumesWhenTimeMoves) {
    auto sched = std::make_shared<ManualScheduler>();
    Runtime rt({.ioThreads = 1, .blockingThreads = 1, .scheduler = sched});
    std::atomic<bool> woke{false};
    // The lambda outlives the coroutine: its captures live in the lambda object.
    auto body = [&]() -> asio::awaitable<void> {
        co_await sched->sleep(8s);
        woke = true;
    };
    // Read before the coroutine starts. Read afterwards, it could already include the armed timer,
    // and the wait would then run into its timeout.
    uint64_t seen = sched->changes();
    auto done = asio::co_spawn(rt.makeStrand(), body(), asio::use_future);
    // The coroutine armed its timer.
    ASSERT_TRUE(sched->waitForChange(seen, 20s));
    ASSERT_EQ(sched->pending(), 1u);
    // One millisecond short of the 8s, so the timer must stay armed.
    sched->advance(7999ms);
    EXPECT_FALSE(woke);
    sched->advance(1ms);
    // The coroutine resumes on another thread, so the flag is read only after its future is ready.
    done.get();
    EXPECT_TRUE(woke);
}

// What a test waits on while work on other threads moves the timers.
TEST(ManualScheduler, AWaiterWakesWhenATimerIsArmedCancelledOrFired) {
    auto sched = std::make_shared<ManualScheduler>();
    Runtime rt({.ioThreads = 1, .blockingThreads = 1, .scheduler = sched});
    auto strand = rt.makeStrand();
    std::shared_ptr<TimerHandle> timer;
    // The steps depend on each other: cancelling needs the timer armed just before, and the last
    // step fires the one armed again.
    struct Step {
        const char* name;
        std::function<void()> change;
        size_t pending;
    } steps[] = {
        {"armed", [&] { timer = sched->after(1s, strand, [] {}); }, 1},
        {"cancelled", [&] { timer->cancel(); }, 0},
        {"armed again", [&] { timer = sched->after(1s, strand, [] {}); }, 1},
        {"fired", [&] { sched->advance(1s); }, 0},
    };
    for (const auto& step : steps) {
        uint64_t seen = sched->changes();
        // With no time to wait and nothing changed since the count was read, this must report
        // false.
        EXPECT_FALSE(sched->waitForChange(seen, 0ms)) << step.name;
        // The change is made on another thread, so the wait below may begin before or after it.
        // Comparing against the earlier count covers both cases.
        std::thread other(step.change);
        EXPECT_TRUE(sched->waitForChange(seen, 20s)) << step.name;
        // Joined before the timers are counted, so the step is finished, and before the next step
        // uses the shared handle.
        other.join();
        EXPECT_EQ(sched->pending(), step.pending) << step.name;
    }
}

TEST(RealScheduler, FiresOnTheGivenExecutor) {
    Runtime rt;
    auto strand = rt.makeStrand();
    std::promise<bool> onStrand;
    // Uses real time. The callback reports whether it ran inside the strand, and the test blocks
    // on the promise until it does.
    rt.scheduler().after(10ms, strand, [&] { onStrand.set_value(strand.running_in_this_thread()); });
    EXPECT_TRUE(onStrand.get_future().get());
}

TEST(Runtime, PoolThreadsRunBelowTheProcessWhenAsked) {
    // getpriority may return -1 as a valid value, so errno has to be cleared first and then
    // checked to tell that from a failure.
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    ASSERT_EQ(errno, 0);
    Runtime::Options options;
    options.blockingThreads = 3;
    options.poolNiceness = 4;
    Runtime rt(options);
    // One job per thread: each holds its thread until all three have read their value.
    std::latch all(3);
    std::vector<std::future<int>> values;
    for (int i = 0; i < 3; ++i)
        values.push_back(asio::post(rt.blockingPool(), asio::use_future([&all] {
                                        // On Linux the nice value belongs to a thread, so the
                                        // thread's own id is asked for, not the process id.
                                        int v = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
                                        all.arrive_and_wait();
                                        return v;
                                    })));
    // The pool's value is added to the one the process started with and stops at 19, the weakest
    // priority: 0 gives 4, and 17 gives 19.
    for (auto& v : values) EXPECT_EQ(v.get(), std::min(19, ours + 4));
    // The I/O thread and ours stay where they were.
    auto io = asio::post(rt.io(), asio::use_future([] { return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); }));
    EXPECT_EQ(io.get(), ours);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))), ours);
}
