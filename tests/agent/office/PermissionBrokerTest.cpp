/*
 * Exercises the broker that connects a decision on an item to the coroutine waiting for it. Waits
 * run on the I/O context of a manually driven clock, while the test thread resolves them or
 * advances the time and reads the outcome from a future. An empty result means the wait timed out.
 */
#include "agent/office/ManualTime.h"
#include "agent/office/PermissionBroker.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Result = std::optional<PermissionDecision>;

class PermissionBrokerTest : public ::testing::Test {
protected:
    // The wait runs on the I/O thread and hands its result back through the future.
    std::future<Result> startWait(const std::string& id, std::chrono::milliseconds timeout = 600s) {
        return asio::co_spawn(time.io(), broker->wait(id, timeout), asio::use_future);
    }
    // Waits for the coroutine to have registered (it runs on the I/O thread).
    void settle() {
        // The marker is queued behind the coroutine's start, so once it has run, the wait is
        // registered. Without this, a resolve or a time step could come too early.
        std::promise<void> done;
        asio::post(time.io(), [&] { done.set_value(); });
        done.get_future().wait();
    }
    // Bounded in real time, so a lost decision fails the test instead of blocking it in get().
    static bool ready(std::future<Result>& f) { return f.wait_for(5s) == std::future_status::ready; }

    ManualTime time;
    std::shared_ptr<PermissionBroker> broker = std::make_shared<PermissionBroker>(time.scheduler());
};

TEST_F(PermissionBrokerTest, ADecisionReachesTheWaiterOnceAndOnlyOnce) {
    auto waiting = startWait("item-1");
    settle();
    EXPECT_EQ(broker->pendingCount(), 1u);
    EXPECT_TRUE(broker->resolve("item-1", PermissionDecision::deny("No.")));
    ASSERT_TRUE(ready(waiting));
    EXPECT_EQ(waiting.get(), PermissionDecision::deny("No."));
    // The return value tells whether the decision found a taker; the first one already ended the
    // wait.
    EXPECT_FALSE(broker->resolve("item-1", PermissionDecision::allow()));
    EXPECT_EQ(broker->pendingCount(), 0u);
}

TEST_F(PermissionBrokerTest, ADecisionGivenBeforeTheWaitStartsIsKeptForIt) {
    // Announces the item without waiting. This makes resolve keep the decision, where an unknown
    // id would be turned away.
    broker->expect("item-1");
    EXPECT_TRUE(broker->resolve("item-1", PermissionDecision::allow()));
    // A second decision does not replace the first.
    EXPECT_FALSE(broker->resolve("item-1", PermissionDecision::deny("late")));
    auto waiting = startWait("item-1");
    ASSERT_TRUE(ready(waiting));
    EXPECT_EQ(waiting.get(), PermissionDecision::allow());
    // Picking up the kept decision also removes the entry.
    EXPECT_EQ(broker->pendingCount(), 0u);
}

TEST_F(PermissionBrokerTest, TheTimeOutEndsTheWaitWithNothingAndALaterDecisionFindsNobody) {
    auto waiting = startWait("item-1", 600s);
    settle();
    // 599 s leaves the wait open, and one more second reaches its 600 s exactly.
    time.advance(599s);
    EXPECT_NE(waiting.wait_for(0s), std::future_status::ready);
    time.advance(1s);
    ASSERT_TRUE(ready(waiting));
    EXPECT_EQ(waiting.get(), std::nullopt);
    EXPECT_FALSE(broker->resolve("item-1", PermissionDecision::allow()));
    EXPECT_EQ(broker->pendingCount(), 0u);
}

TEST_F(PermissionBrokerTest, WaitsOfTwoItemsAreResolvedIndependently) {
    auto first = startWait("a");
    auto second = startWait("b");
    settle();
    EXPECT_EQ(broker->pendingCount(), 2u);
    EXPECT_TRUE(broker->resolve("b", PermissionDecision::allow()));
    ASSERT_TRUE(ready(second));
    EXPECT_EQ(second.get(), PermissionDecision::allow());
    // Resolving b must leave a waiting; only its own time-out ends it.
    EXPECT_NE(first.wait_for(0s), std::future_status::ready);
    time.advance(600s);
    ASSERT_TRUE(ready(first));
    EXPECT_EQ(first.get(), std::nullopt);
}

TEST_F(PermissionBrokerTest, NobodyWaitingMeansNoDelivery) {
    EXPECT_FALSE(broker->resolve("unknown", PermissionDecision::allow()));
    broker->expect("dropped");
    // Takes back the announcement, so a later decision is no longer kept.
    broker->forget("dropped");
    EXPECT_FALSE(broker->resolve("dropped", PermissionDecision::allow()));
    EXPECT_EQ(broker->pendingCount(), 0u);
}

} // namespace
} // namespace didid::test
