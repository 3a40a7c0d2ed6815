#include "GitTestSupport.h"

#include "core/ids/IDGen.h"
#include "git/RepoQueue.h"

#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace didid;
using namespace didid::test;

namespace {

using Events = std::vector<std::string>;

// A job that records its start and end around a pause, and may fail.
asio::awaitable<int> pausedJob(Events* events, std::string name, int ms, bool fail, int value) {
    events->push_back("start " + name);
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
    co_await t.async_wait(asio::use_awaitable);
    events->push_back("end " + name);
    if (fail) throw std::runtime_error("job " + name + " failed");
    co_return value;
}

// Queues a job and records its outcome.
asio::awaitable<void> queued(std::string key, Events* events, std::string name, int ms, bool fail, int value,
                             Events* outcomes) {
    std::function<asio::awaitable<int>()> job = [=] { return pausedJob(events, name, ms, fail, value); };
    try {
        int v = co_await RepoQueue::shared().run<int>(key, std::move(job));
        outcomes->push_back(name + "=" + std::to_string(v));
    } catch (const std::runtime_error& e) {
        outcomes->push_back(name + ":" + e.what());
    }
}

size_t indexOf(const Events& events, const std::string& e) {
    return size_t(std::find(events.begin(), events.end(), e) - events.begin());
}

std::string uniqueKey() { return "/repos/" + IDGen::uuid(); }

} // namespace

TEST(RepoQueue, SameKeyRunsOneAtATimeAndAFailureDoesNotBreakTheChain) {
    asio::io_context ctx;
    Events events, outcomes;
    auto key = uniqueKey();
    asio::co_spawn(ctx, queued(key, &events, "1", 60, false, 10, &outcomes), asio::detached);
    asio::co_spawn(ctx, queued(key, &events, "2", 10, true, 0, &outcomes), asio::detached);
    asio::co_spawn(ctx, queued(key, &events, "3", 10, false, 30, &outcomes), asio::detached);
    ctx.run();
    EXPECT_EQ(events, (Events{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
    EXPECT_EQ(outcomes, (Events{"1=10", "2:job 2 failed", "3=30"}));
}

TEST(RepoQueue, DifferentKeysOverlap) {
    asio::io_context ctx;
    Events events, outcomes;
    auto key = uniqueKey();
    asio::co_spawn(ctx, queued(key, &events, "a", 150, false, 1, &outcomes), asio::detached);
    asio::co_spawn(ctx, queued(uniqueKey(), &events, "b", 10, false, 2, &outcomes), asio::detached);
    // The same folder spelt with a trailing slash is another key.
    asio::co_spawn(ctx, queued(key + "/", &events, "c", 10, false, 3, &outcomes), asio::detached);
    ctx.run();
    EXPECT_LT(indexOf(events, "end b"), indexOf(events, "end a"));
    EXPECT_LT(indexOf(events, "end c"), indexOf(events, "end a"));
    EXPECT_EQ(outcomes.size(), 3u);
}

TEST(RepoQueue, JobsFromSeveralThreadsStayInOrderPerKey) {
    asio::io_context a, b;
    Events events, outcomes;
    auto key = uniqueKey();
    // Both loops touch `events`, but the queue lets only one job run at a time.
    asio::co_spawn(a, queued(key, &events, "1", 50, false, 1, &outcomes), asio::detached);
    a.run_one(); // job 1 is chained and running
    asio::co_spawn(b, queued(key, &events, "2", 1, false, 2, &outcomes), asio::detached);
    std::thread tb([&] { b.run(); });
    a.run();
    tb.join();
    EXPECT_EQ(events, (Events{"start 1", "end 1", "start 2", "end 2"}));
}

TEST(RepoQueue, JobAfterAFinishedOneStartsAtOnce) {
    Events events, outcomes;
    auto key = uniqueKey();
    await(queued(key, &events, "1", 1, false, 1, &outcomes));
    await(queued(key, &events, "2", 1, true, 2, &outcomes));
    await(queued(key, &events, "3", 1, false, 3, &outcomes));
    EXPECT_EQ(outcomes, (Events{"1=1", "2:job 2 failed", "3=3"}));
}
