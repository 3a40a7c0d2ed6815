#include "support/TestRuntime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <sstream>
#include <unistd.h>
#include <cerrno>
#include <sys/syscall.h>
#include <poll.h>

namespace didid::test {

TestRuntime::TestRuntime(Options options) {
    Runtime::Options o;
    o.ioThreads = options.ioThreads;
    o.blockingThreads = options.blockingThreads;
    if (!options.realTime) {
        manual_ = std::make_shared<ManualScheduler>();
        o.scheduler = manual_;
    }
    runtime_ = std::make_unique<Runtime>(o);
}

bool TestRuntime::waitForTimers(size_t count) {
    for (int i = 0; i < 1000; ++i) {
        if (manual_->pending() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
            std::replace(text.begin(), text.end(), '\0', ' ');
            named += "\n  " + std::to_string(pid) + ": " + text;
        }
        EXPECT_TRUE(left.empty()) << left.size() << " child processes outlived the runtime:" << named;
    }

private:
    Mutex mutex_;
    std::unique_ptr<Runtime> runtime_ GUARDED_BY(mutex_);
};

SharedRuntime* const shared =
    static_cast<SharedRuntime*>(::testing::AddGlobalTestEnvironment(new SharedRuntime));

} // namespace

Runtime& sharedRuntime() { return shared->get(); }

void sync(const asio::any_io_executor& executor) {
    std::promise<void> ran;
    asio::post(executor, [&] { ran.set_value(); });
    ran.get_future().get();
}

size_t threadCount() {
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

std::vector<int> childProcesses() {
    std::vector<int> out;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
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
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) out.push_back(std::stoi(name));
    }
    return out;
}

bool waitForChildRunning(const std::vector<std::string>& arguments) {
    std::string wanted;
    for (const auto& a : arguments) wanted += a + '\0';
    for (int i = 0; i < 1000; ++i) {
        for (int pid : childProcesses()) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (line.ends_with(wanted)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}


bool waitForProcessEnd(int pid, std::chrono::milliseconds limit) {
    int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, int(limit.count()));
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
    return rc > 0;
}

} // namespace didid::test
