#include "agent/session/DatabaseLane.h"
#include "core/runtime/ThreadRole.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <future>
#include <mutex>
#include <string>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace didid;
using namespace std::chrono_literals;

namespace {

template <class T> T runOnStrand(Strand strand, asio::awaitable<T> work) {
    return asio::co_spawn(strand, std::move(work), asio::use_future).get();
}

} // namespace

// A conversation hands its batches over and goes on: they must still run one at a time
// and in the order handed over, although the pool has several threads.
TEST(DatabaseLane, WorkRunsOneAtATimeInTheOrderHandedOver) {
    Runtime rt({.ioThreads = 2, .blockingThreads = 4});
    DatabaseLane lane(rt);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<int> order;
    auto strand = rt.makeStrand();
    runOnStrand<void>(strand, [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 200; ++i) {
            lane.post([&, i] {
                if (inside.fetch_add(1) != 0) ++overlaps;
                if (i % 50 == 0) std::this_thread::sleep_for(2ms);
                order.push_back(i);
                inside.fetch_sub(1);
            });
        }
        // Everything handed over before is done once this resumes.
        co_await lane.drained();
        EXPECT_EQ(order.size(), 200u);
    }());
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(overlaps.load(), 0);
}

// A session step awaits its transaction: the work runs on the pool, never on an I/O thread,
// and the step resumes on its own strand with the result or the error.
TEST(DatabaseLane, RunResumesOnTheCallersStrandWithResultOrError) {
    Runtime rt({.ioThreads = 2, .blockingThreads = 2});
    DatabaseLane lane(rt);
    auto strand = rt.makeStrand();
    struct Seen {
        int value = 0;
        bool onPool = false;
        ThreadRole role = ThreadRole::runtimeIo;
    };
    auto seen = runOnStrand<Seen>(strand, [&]() -> asio::awaitable<Seen> {
        Seen s = co_await lane.run([&] {
            return Seen{41, rt.blockingPool().get_executor().running_in_this_thread(), currentThreadRole()};
        });
        EXPECT_TRUE(strand.running_in_this_thread());
        ++s.value;
        co_return s;
    }());
    EXPECT_EQ(seen.value, 42);
    EXPECT_TRUE(seen.onPool);
    EXPECT_EQ(seen.role, ThreadRole::other);

    bool resumedHome = false;
    EXPECT_THROW(runOnStrand<void>(strand,
                                   [&]() -> asio::awaitable<void> {
                                       try {
                                           co_await lane.run([] { throw std::runtime_error("locked"); });
                                       } catch (...) {
                                           resumedHome = strand.running_in_this_thread();
                                           throw;
                                       }
                                   }()),
                 std::runtime_error);
    EXPECT_TRUE(resumedHome);
}

// Rows handed on to a shared commit hold their lane: plain work handed over meanwhile
// waits for every hold to be released and runs in order after what the releases run.
// Rows handed on while the lane is held join at once, unless plain work waits before them.
TEST(DatabaseLane, WorkHandedOverWhileHeldRunsAfterTheRelease) {
    Runtime rt({.ioThreads = 2, .blockingThreads = 4});
    DatabaseLane lane(rt);
    std::vector<std::string> order;
    lane.post([&] {
        lane.hold();
        order.push_back("held");
    });
    std::promise<void> bothHeld;
    lane.postGathered([&] {
        lane.hold();
        order.push_back("g1");
        bothHeld.set_value();
    });
    lane.post([&] { order.push_back("a"); });
    lane.postGathered([&] { order.push_back("g2"); });
    // Released as the committing thread does, once the rows were held.
    bothHeld.get_future().wait();
    lane.releaseHere([&] { order.push_back("release 1"); });
    lane.releaseHere([&] { order.push_back("release 2"); });
    asio::co_spawn(rt.makeStrand(), lane.drained(), asio::use_future).get();
    EXPECT_EQ(order, (std::vector<std::string>{"held", "g1", "release 1", "release 2", "a", "g2"}));
}

// Rows may be held from the thread handing them on only when nothing handed over before
// is still to run on the lane: plain work in flight or waiting keeps them behind it.
TEST(DatabaseLane, HoldNowOnlyWhenNothingHandedOverBeforeIsToRun) {
    struct Case {
        const char* name;
        // Puts the lane in the state; returns what lets it go on.
        std::function<std::function<void()>(DatabaseLane&)> setup;
        bool granted;
    };
    std::vector<Case> cases = {
        {"idle", [](DatabaseLane&) { return std::function<void()>([] {}); }, true},
        {"plain work running",
         [](DatabaseLane& lane) {
             auto gate = std::make_shared<std::promise<void>>();
             auto entered = std::make_shared<std::promise<void>>();
             lane.post([gate, entered] {
                 entered->set_value();
                 gate->get_future().wait();
             });
             entered->get_future().wait();
             return std::function<void()>([gate] { gate->set_value(); });
         },
         false},
        {"held, nothing waiting",
         [](DatabaseLane& lane) {
             EXPECT_TRUE(lane.holdNow());
             return std::function<void()>([&lane] { lane.releaseHere({}); });
         },
         true},
        {"held, plain work waiting",
         [](DatabaseLane& lane) {
             EXPECT_TRUE(lane.holdNow());
             // Whether it reached the lane yet or not, it comes first.
             lane.post([] {});
             return std::function<void()>([&lane] { lane.releaseHere({}); });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime rt({.ioThreads = 1, .blockingThreads = 2});
        DatabaseLane lane(rt);
        auto letGo = c.setup(lane);
        bool granted = lane.holdNow();
        EXPECT_EQ(granted, c.granted);
        letGo();
        if (granted) lane.releaseHere({});
        // Released as often as held: the lane runs later work again.
        asio::co_spawn(rt.makeStrand(), lane.drained(), asio::use_future).get();
    }
}

// Released from the committing thread: `first` runs there at once, and the work handed over
// while the lane was held runs after it, in order, on the lane.
TEST(DatabaseLane, ReleaseHereRunsFirstThenWhatWaited) {
    Runtime rt({.ioThreads = 2, .blockingThreads = 4});
    DatabaseLane lane(rt);
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto note = [&](std::string s) {
        std::lock_guard lock(orderMutex);
        order.push_back(std::move(s));
    };
    ASSERT_TRUE(lane.holdNow());
    ASSERT_TRUE(lane.holdNow());
    lane.post([&] { note("a"); });
    lane.post([&] { note("b"); });
    auto here = std::this_thread::get_id();
    bool ranHere = false;
    lane.releaseHere([&] {
        ranHere = std::this_thread::get_id() == here;
        note("release 1");
    });
    lane.releaseHere([&] { note("release 2"); });
    asio::co_spawn(rt.makeStrand(), lane.drained(), asio::use_future).get();
    EXPECT_TRUE(ranHere);
    EXPECT_EQ(order, (std::vector<std::string>{"release 1", "release 2", "a", "b"}));
}

// A session owns its lane, and a step waiting on the lane owns the session. When the runtime
// stops with the lane still held, that step can never run: it goes with the runtime's threads
// rather than keep the session, and so itself, alive.
TEST(DatabaseLane, WorkWaitingOnAHeldLaneWhenTheRuntimeStopsIsLetGo) {
    Runtime rt({.ioThreads = 1, .blockingThreads = 1});
    struct Owner {
        std::optional<DatabaseLane> lane;
    };
    auto owner = std::make_shared<Owner>();
    owner->lane.emplace(rt);
    std::weak_ptr<Owner> weak = owner;
    owner->lane->hold();
    owner->lane->post([owner] {});
    // One pool thread: once this ran, the lane has put the work aside to wait.
    std::promise<void> looked;
    asio::post(rt.blockingPool(), [&] { looked.set_value(); });
    looked.get_future().wait();
    owner.reset();
    ASSERT_FALSE(weak.expired());
    rt.shutdown();
    EXPECT_TRUE(weak.expired());
}
