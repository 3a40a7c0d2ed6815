/*
 * Gives tests a runtime, on simulated or real time, and ways to block until something has
 * happened. The waits build on events (timers changing, a process ending, a folder changing, a
 * sweep finishing) rather than on sleeping, and their limits only end a hang. The shared runtime
 * is made at first use and torn down by the test framework after the last test, followed by a
 * search of /proc for children left behind.
 */
#include "support/TestRuntime.h"

#include "core/process/Subtrees.h"

#include <algorithm>
#include <asio/post.hpp>
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <sstream>
#include <unistd.h>
#include <cerrno>
#include <sys/syscall.h>
#include <poll.h>
#include <sys/inotify.h>

namespace didid::test {

TestRuntime::TestRuntime(Options options) {
    Runtime::Options o;
    o.ioThreads = options.ioThreads;
    o.blockingThreads = options.blockingThreads;
    // On real time manual_ stays null, so advance() and the timer waits are for simulated time
    // only.
    if (!options.realTime) {
        manual_ = std::make_shared<ManualScheduler>();
        o.scheduler = manual_;
    }
    runtime_ = std::make_unique<Runtime>(o);
}

bool TestRuntime::waitForTimers(size_t count) {
    return untilTimers([&] { return manual_->pending() >= count; });
}

bool TestRuntime::untilTimers(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return manual_->waitUntil(done, limit);
}

namespace {

// Owns the shared runtime; after the last test it shuts it down and checks that nothing
// outlived it.
class SharedRuntime : public ::testing::Environment {
public:
    Runtime& get() {
        MutexLock lock(mutex_);
        if (!runtime_) runtime_ = std::make_unique<Runtime>();
        return *runtime_;
    }
    void TearDown() override {
        std::unique_ptr<Runtime> runtime;
        {
            MutexLock lock(mutex_);
            // Taken out under the lock but shut down outside it, so the mutex is not held while
            // the runtime's threads finish. A program that did not use the shared runtime has
            // nothing to check.
            runtime.swap(runtime_);
        }
        if (!runtime) return;
        runtime->shutdown();
        runtime.reset();
        auto left = childProcesses();
        std::string named;
        for (int pid : left) {
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
            std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            // The arguments in cmdline are separated by zero bytes. A zombie's cmdline is empty,
            // so it shows as a bare process id.
            std::replace(text.begin(), text.end(), '\0', ' ');
            named += "\n  " + std::to_string(pid) + ": " + text;
        }
        EXPECT_TRUE(left.empty()) << left.size() << " child processes outlived the runtime:" << named;
    }

private:
    Mutex mutex_;
    std::unique_ptr<Runtime> runtime_ GUARDED_BY(mutex_);
};

// Registered while static objects are set up, before the tests run; the framework owns the object
// and deletes it.
SharedRuntime* const shared =
    static_cast<SharedRuntime*>(::testing::AddGlobalTestEnvironment(new SharedRuntime));

} // namespace

Runtime& sharedRuntime() { return shared->get(); }

void sync(const asio::any_io_executor& executor) {
    std::promise<void> ran;
    // On a strand this runs behind what was posted earlier. Calling sync() from that same strand
    // would wait for itself for good.
    asio::post(executor, [&] { ran.set_value(); });
    ran.get_future().get();
}

size_t threadCount() {
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// Command names are compared on 15 characters because the kernel cuts them at that length.
std::vector<int> childProcesses() {
    std::vector<int> out;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid …: the command may hold spaces and parentheses.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // The web engine's helpers live as long as the process that loaded the engine, and
        // so does the symbolizer a sanitizer starts to name a report's frames.
        if (auto open = line.find('('); open != std::string::npos &&
                                        (line.compare(open + 1, 15, "QtWebEngineProc") == 0 ||
                                         line.compare(open + 1, 15, "llvm-symbolizer") == 0))
            continue;
        // From "41 (a (b) c) S 7 …" the last ')' leaves " S 7 …", so the state is "S" and the
        // parent is 7.
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) out.push_back(std::stoi(name));
    }
    return out;
}

bool waitForProcessEnd(int pid, std::chrono::milliseconds limit) {
    int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means there is no such process, which counts as ended; another failure gives false.
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, int(limit.count()));
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
    // The descriptor turns readable when the process ends, even before it is reaped. Zero means
    // the limit passed.
    return rc > 0;
}

bool untilFolderShows(const std::filesystem::path& folder, const std::function<bool()>& done,
                      std::chrono::milliseconds limit) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify there is nothing to wait on, so a single look decides.
    if (fd < 0) return done();
    // Watched before the first look, so no change after it goes unseen.
    ::inotify_add_watch(fd, folder.c_str(),
                        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    auto until = std::chrono::steady_clock::now() + limit;
    bool held = false;
    for (;;) {
        if ((held = done())) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // The time left was cut to whole milliseconds, so one is added: with 5.7 ms to go it waits
        // 6, not 5, and does not wake just short of the deadline. A change made since the look is
        // already queued and ends the poll at once.
        if (::poll(&p, 1, int(left.count()) + 1) < 0 && errno != EINTR) break;
        alignas(inotify_event) char events[4096];
        // Emptied until the non-blocking read finds nothing; events left in the queue would make
        // the next poll return immediately.
        while (::read(fd, events, sizeof events) > 0) {
        }
    }
    ::close(fd);
    return held;
}

bool untilSwept(Runtime& runtime, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto& watch = SubtreeWatch::of(runtime);
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Counted before the look: a sweep that ends after it is waited for.
        uint64_t swept = watch.sweepsDone();
        if (done()) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // One last look, as the condition may have come true during the wait that ran out.
        if (left.count() <= 0 || !watch.waitForSweep(swept, left)) return done();
    }
}

} // namespace didid::test
