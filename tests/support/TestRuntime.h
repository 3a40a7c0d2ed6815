#pragma once

#include "core/runtime/Runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {

// A runtime for one test. Simulated time by default (timers fire only on advance()); real
// processes and real I/O all the same.
class TestRuntime {
public:
    struct Options {
        bool realTime = false;
        int ioThreads = 2;
        int blockingThreads = 2;
    };
    TestRuntime() : TestRuntime(Options{}) {}
    explicit TestRuntime(Options options);

    Runtime& operator*() { return *runtime_; }
    Runtime* operator->() { return runtime_.get(); }
    Runtime& get() { return *runtime_; }
    // Null on real time.
    ManualScheduler* clock() { return manual_.get(); }
    // Moves simulated time forward, firing the timers that fall due.
    void advance(std::chrono::milliseconds by) { manual_->advance(by); }
    // Waits (real time, for work outside the test's control such as a child starting)
    // until at least `count` timers are pending; false after 20 s, which only tells a hang.
    bool waitForTimers(size_t count = 1);
    // Checks `done` now and each time a timer is armed, cancelled or fired until it holds;
    // false once `limit` passed.
    bool untilTimers(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    std::shared_ptr<ManualScheduler> manual_;
    std::unique_ptr<Runtime> runtime_;
};

// The runtime shared by the tests of one program run (ctest runs each test in a program of
// its own): real time, made at first use, shut down after the last test, when the program
// must have no child process left.
Runtime& sharedRuntime();

// Runs a coroutine on a new strand of `runtime` and blocks the test's thread until it ends;
// hands back its value or rethrows its error.
template <class T> T await(Runtime& runtime, asio::awaitable<T> work) {
    return asio::co_spawn(runtime.makeStrand(), std::move(work), asio::use_future).get();
}

// Returns once everything posted to `executor` before the call has run.
void sync(const asio::any_io_executor& executor);
template <class Executor> void sync(const Executor& executor) { sync(asio::any_io_executor(executor)); }

// Threads of this process, from /proc.
size_t threadCount();
// Process ids whose parent is this process, from /proc (zombies included).
std::vector<int> childProcesses();
// Waits for process `pid` to end (exit or signal; reaped or not), on the kernel's event for
// it (a pidfd), at most `limit`, which only tells a hang. True also when it is gone already.
bool waitForProcessEnd(int pid, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Checks `done` now and each time something in `folder` changes (a file made, written,
// renamed or removed, as inotify tells) until it holds; false once `limit` passed, which
// only tells a hang.
bool untilFolderShows(const std::filesystem::path& folder, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
// Checks `done` now and after each complete sweep of the runtime's subtree watch (about
// every second once a contained child started) until it holds; false once `limit` passed.
bool untilSwept(Runtime& runtime, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace didid::test
