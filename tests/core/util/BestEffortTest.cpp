/*
 * Exercises a wrapper that runs a step, swallows what it throws and returns whether it worked.
 * Failures are counted per reason for the whole process, and the third in a row for a reason is
 * told once to a sink that the process shares. A ticket from setting the sink is needed to clear
 * it again.
 */
#include "core/util/BestEffort.h"

#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace didid;

namespace {

// Collects what the sink hears while alive; each test uses reasons of its own, as the
// counts live for the whole process.
struct HeardReports {
    std::vector<std::pair<std::string, std::string>> heard;
    // This member is declared after heard, so the vector exists before the sink can write to it.
    // The callback holds this object's address, so the object must stay where it was built until
    // the destructor clears the sink.
    uint64_t ticket = setBestEffortSink([this](const std::string& why, const std::string& message) {
        heard.emplace_back(why, message);
    });
    ~HeardReports() { clearBestEffortSink(ticket); }
};

} // namespace

TEST(BestEffort, FailureIsSwallowedCountedAndReportedOnceWhenItPersists) {
    HeardReports sink;
    auto failing = [] { throw std::runtime_error("disk full"); };
    EXPECT_FALSE(bestEffort("test.persist", failing));
    EXPECT_FALSE(bestEffort("test.persist", failing));
    EXPECT_TRUE(sink.heard.empty()) << "two failures are not yet persistent";
    EXPECT_FALSE(bestEffort("test.persist", failing));
    ASSERT_EQ(sink.heard.size(), 1u);
    EXPECT_EQ(sink.heard[0], std::make_pair(std::string("test.persist"), std::string("disk full")));
    // Told once, not at every further failure.
    EXPECT_FALSE(bestEffort("test.persist", failing));
    EXPECT_EQ(sink.heard.size(), 1u);
    EXPECT_EQ(bestEffortFailures("test.persist"), 4u);
    EXPECT_EQ(bestEffortFailures("test.never"), 0u);
}

// Two failures of test.a, a success and two more failures leave the run at two, so nothing is
// reported until the next one. The total still reaches five, since a success resets the run but
// not the count.
TEST(BestEffort, SuccessBreaksTheRunAndOtherReasonsCountApart) {
    HeardReports sink;
    int ran = 0;
    auto failing = [] { throw 42; };
    bestEffort("test.a", failing);
    bestEffort("test.a", failing);
    EXPECT_TRUE(bestEffort("test.a", [&] { ++ran; }));
    bestEffort("test.b", failing);
    bestEffort("test.a", failing);
    bestEffort("test.a", failing);
    EXPECT_TRUE(sink.heard.empty());
    bestEffort("test.a", failing);
    ASSERT_EQ(sink.heard.size(), 1u);
    EXPECT_EQ(sink.heard[0].first, "test.a");
    EXPECT_EQ(sink.heard[0].second, "unknown error");
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(bestEffortFailures("test.a"), 5u);
    EXPECT_EQ(bestEffortFailures("test.b"), 1u);
}

TEST(BestEffort, ClearingAReplacedSinkLeavesTheNewOne) {
    std::vector<std::string> first, second;
    uint64_t a = setBestEffortSink([&](const std::string& why, const std::string&) { first.push_back(why); });
    uint64_t b = setBestEffortSink([&](const std::string& why, const std::string&) { second.push_back(why); });
    // The ticket a is stale once the second sink is set, so this must change nothing.
    clearBestEffortSink(a);
    for (int i = 0; i < 3; ++i) bestEffort("test.sink", [] { throw std::runtime_error("x"); });
    clearBestEffortSink(b);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"test.sink"});
    // A sink that fails does not escape.
    setBestEffortSink([](const std::string&, const std::string&) { throw std::runtime_error("sink broke"); });
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(bestEffort("test.sink2", [] { throw std::runtime_error("x"); }));
    // The ticket of the throwing sink was not kept, so this counts on tickets rising by one with
    // each call.
    clearBestEffortSink(b + 1);
}

TEST(BestEffort, AwaitedStepIsRecordedLikeAPlainOne) {
    // The co_return makes this lambda a coroutine, so the exception surfaces while it is awaited
    // and not when fails() is called.
    auto fails = []() -> asio::awaitable<int> {
        throw std::runtime_error("no");
        co_return 1;
    };
    auto works = []() -> asio::awaitable<int> { co_return 1; };
    EXPECT_FALSE(test::await(test::sharedRuntime(), bestEffortAsync("test.async", fails())));
    EXPECT_TRUE(test::await(test::sharedRuntime(), bestEffortAsync("test.async", works())));
    EXPECT_EQ(bestEffortFailures("test.async"), 1u);
}
