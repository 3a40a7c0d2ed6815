#include "GitTestSupport.h"

#include "core/ids/IDGen.h"
#include "core/util/ThreadSafety.h"
#include "git/RepoQueue.h"

#include <asio/detached.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// Records what jobs on several threads do.
class Log {
public:
    void add(std::string e) {
        MutexLock lock(mutex_);
        events_.push_back(std::move(e));
    }
    Events events() {
        MutexLock lock(mutex_);
        return events_;
    }

private:
    Mutex mutex_;
    Events events_ GUARDED_BY(mutex_);
};

// A job that records its start and end around a pause (scheduler time), and may fail.
asio::awaitable<int> pausedJob(Scheduler* scheduler, Log* log, std::string name, int ms, bool fail, int value) {
    log->add("start " + name);
    if (ms > 0) co_await scheduler->sleep(std::chrono::milliseconds(ms));
    log->add("end " + name);
    if (fail) throw std::runtime_error("job " + name + " failed");
    co_return value;
}

// Queues a job and records its outcome.
asio::awaitable<void> queued(RepoQueue* queue, Scheduler* scheduler, std::string key, Log* log, std::string name,
                             int ms, bool fail, int value, Log* outcomes) {
    std::function<asio::awaitable<int>()> job = [=] { return pausedJob(scheduler, log, name, ms, fail, value); };
    try {
        int v = co_await queue->run<int>(key, std::move(job));
        outcomes->add(name + "=" + std::to_string(v));
    } catch (const std::runtime_error& e) {
        outcomes->add(name + ":" + e.what());
    }
}

size_t indexOf(const Events& events, const std::string& e) {
    return size_t(std::find(events.begin(), events.end(), e) - events.begin());
}

struct RepoQueueTest : ::testing::Test {
    TestRuntime rt;
    RepoQueue queue;
    Log log, outcomes;
    Strand strand = rt->makeStrand();

    void start(const std::string& key, const std::string& name, int ms, bool fail, int value,
               std::optional<Strand> on = std::nullopt) {
        auto where = on.value_or(strand);
        asio::co_spawn(where, queued(&queue, &rt->scheduler(), key, &log, name, ms, fail, value, &outcomes),
                       asio::detached);
        sync(where); // chained, and running or waiting for its turn
    }
    // Moves time on in small steps, letting each woken job start and chain its pause.
    void run(std::chrono::milliseconds total, const std::vector<Strand>& strands = {}) {
        for (auto t = 0ms; t < total; t += 10ms) {
            rt.advance(10ms);
            for (int i = 0; i < 3; ++i) {
                sync(strand);
                for (auto& s : strands) sync(s);
            }
        }
    }
};

} // namespace

TEST_F(RepoQueueTest, SameKeyRunsOneAtATimeAndAFailureDoesNotBreakTheChain) {
    start("/repo", "1", 60, false, 10);
    start("/repo", "2", 10, true, 0);
    start("/repo", "3", 10, false, 30);
    EXPECT_EQ(log.events(), (Events{"start 1"}));
    run(50ms);
    EXPECT_EQ(log.events(), (Events{"start 1"})); // job 1 still runs; the others wait
    run(200ms);
    EXPECT_EQ(log.events(), (Events{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3"}));
    EXPECT_EQ(outcomes.events(), (Events{"1=10", "2:job 2 failed", "3=30"}));
}

TEST_F(RepoQueueTest, DifferentKeysOverlap) {
    start("/repo", "a", 150, false, 1);
    start("/other", "b", 10, false, 2);
    // The same folder spelt with a trailing slash is another key.
    start("/repo/", "c", 10, false, 3);
    EXPECT_EQ(log.events(), (Events{"start a", "start b", "start c"}));
    run(300ms);
    auto events = log.events();
    EXPECT_LT(indexOf(events, "end b"), indexOf(events, "end a"));
    EXPECT_LT(indexOf(events, "end c"), indexOf(events, "end a"));
    EXPECT_EQ(outcomes.events().size(), 3u);
}

TEST_F(RepoQueueTest, JobsFromSeveralStrandsStayInOrderPerKey) {
    auto other = rt->makeStrand();
    start("/repo", "1", 50, false, 1);
    start("/repo", "2", 1, false, 2, other); // on another strand, while job 1 runs
    run(100ms, {other});
    EXPECT_EQ(log.events(), (Events{"start 1", "end 1", "start 2", "end 2"}));
}

TEST_F(RepoQueueTest, JobAfterAFinishedOneStartsAtOnce) {
    await(*rt, queued(&queue, &rt->scheduler(), "/repo", &log, "1", 0, false, 1, &outcomes));
    await(*rt, queued(&queue, &rt->scheduler(), "/repo", &log, "2", 0, true, 2, &outcomes));
    await(*rt, queued(&queue, &rt->scheduler(), "/repo", &log, "3", 0, false, 3, &outcomes));
    EXPECT_EQ(outcomes.events(), (Events{"1=1", "2:job 2 failed", "3=3"}));
}

TEST_F(RepoQueueTest, EachManagerHasItsOwnQueue) {
    // Two managers (two offices in one process) never wait for each other's jobs.
    RepoQueue second;
    start("/repo", "1", 100, false, 1);
    asio::co_spawn(strand, queued(&second, &rt->scheduler(), "/repo", &log, "2", 0, false, 2, &outcomes),
                   asio::detached);
    sync(strand);
    EXPECT_EQ(log.events(), (Events{"start 1", "start 2", "end 2"}));
    run(100ms);
}
