/*
 * Runs a TaskGroup on a live runtime with one task held open, one that throws and one offered
 * after the close, then checks what draining waits for.
 */
#include "agent/engine/TaskGroup.h"
#include "agent/session/Async.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>

using namespace didid;
using namespace std::chrono_literals;

// A task still running when the group closes is waited for; nothing starts after the close.
TEST(TaskGroup, DrainedWaitsForTheRunningTasksAndCloseRefusesNewOnes) {
    test::TestRuntime rt;
    TaskGroup group(*rt);
    OneShot<bool> release;
    std::atomic<bool> finished{false};
    ASSERT_TRUE(group.spawn(
        rt->executor(),
        [](OneShot<bool> r, std::atomic<bool>* f) -> asio::awaitable<void> {
            // Resumes after the temporary lambda is gone, so its state comes in as parameters,
            // kept in the coroutine frame; captures would dangle.
            co_await r.wait();
            *f = true;
        }(release, &finished),
        "test.background"));
    ASSERT_TRUE(group.spawn(
        rt->executor(), []() -> asio::awaitable<void> { throw std::runtime_error("failed task"); co_return; }(),
        "test.failing"));

    group.close();
    std::atomic<bool> ran{false};
    EXPECT_FALSE(group.spawn(
        rt->executor(), [](std::atomic<bool>* r) -> asio::awaitable<void> { *r = true; co_return; }(&ran),
        "test.late"));

    auto drained = asio::co_spawn(rt->makeStrand(), group.drained(), asio::use_future);
    EXPECT_EQ(drained.wait_for(100ms), std::future_status::timeout);
    // Two tasks were accepted; the throwing one has already left the count and the refused one
    // never entered it, so 2 - 1 = 1.
    EXPECT_EQ(group.running(), 1u);
    release.set(true);
    ASSERT_EQ(drained.wait_for(10s), std::future_status::ready);
    // Rethrows anything drained() threw, so the failed task's exception must not come out here.
    drained.get();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(group.running(), 0u);
}
