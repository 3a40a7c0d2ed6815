// A read the quit cancels while its work is on the pool: the cancellation is emitted on the
// read's strand, so the read's coroutine must be there too whenever it is not suspended.
// The ThreadSanitizer build runs these; elsewhere they check the quit drops what was found.

#include "core/runtime/Runtime.h"
#include "ui/bridge/MainThread.h"

#include <asio/detached.hpp>

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace didid::test {
namespace {

struct QuitFixture : ::testing::Test {
    int argc = 1;
    char name[8] = "tsan";
    char* argv[2] = {name, nullptr};
    // The program's interface tests made one for the whole run; else this test's own.
    std::unique_ptr<QCoreApplication> app{QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv)};
    QObject holder;
    std::shared_ptr<MainAnchor> anchor = MainAnchor::make(&holder);
    Runtime runtime{Runtime::Options{.ioThreads = 4, .blockingThreads = 4}};

    // Closes the interface's jobs as the quit does and waits until every one let in ended.
    void quit() {
        std::promise<void> drained;
        runtime.interfaceJobs().close([&] { drained.set_value(); });
        drained.get_future().wait();
    }
    ~QuitFixture() override {
        anchor->clear();
        runtime.shutdown();
    }
};

// A read that goes on offloading until it is cancelled, mostly on the pool (as a refresh that
// reads a repository is): every quit meets it there.
asio::awaitable<int> offloadingRead(Runtime& runtime, std::shared_ptr<std::atomic<int>> hops) {
    for (int i = 0; i < 100000; ++i) {
        co_await runtime.offload([hops] {
            hops->fetch_add(1);
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
    }
    co_return 1;
}

TEST_F(QuitFixture, AQuitCancelsReadsWhileTheirWorkIsOnThePool) {
    // Each round is a quit of its own office runtime, meeting its reads mid-offload.
    for (int round = 0; round < 24; ++round) {
        Runtime office{Runtime::Options{.ioThreads = 4, .blockingThreads = 4}};
        auto hops = std::make_shared<std::atomic<int>>(0);
        auto delivered = std::make_shared<std::atomic<int>>(0);
        constexpr int kReads = 24;
        for (int i = 0; i < kReads; ++i) {
            startJob<int>(anchor, office, JobKind::read, offloadingRead(office, hops),
                         [delivered](std::optional<int>, std::exception_ptr) { delivered->fetch_add(1); });
        }
        // Every read has hopped over at least once: the quit finds them in their loops.
        while (hops->load() < kReads) std::this_thread::yield();
        std::promise<void> drained;
        office.interfaceJobs().close([&] { drained.set_value(); });
        drained.get_future().wait();
        office.shutdown();
        QCoreApplication::processEvents();
        ASSERT_EQ(delivered->load(), 0) << "a cancelled read's result reached the interface in round " << round;
    }
}

TEST_F(QuitFixture, AnOffloadedFailureReachesTheCoroutineAtHome) {
    auto strand = runtime.makeStrand();
    std::promise<std::string> seen;
    asio::co_spawn(
        strand,
        [&]() -> asio::awaitable<void> {
            try {
                co_await runtime.offload([]() -> int { throw std::runtime_error("lost"); });
                seen.set_value("no failure");
            } catch (const std::exception& e) {
                seen.set_value(strand.running_in_this_thread() ? e.what() : "resumed away from its strand");
            }
        },
        asio::detached);
    EXPECT_EQ(seen.get_future().get(), "lost");
}

} // namespace
} // namespace didid::test
