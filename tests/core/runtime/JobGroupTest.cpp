#include "core/runtime/JobGroup.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace didid {
namespace {

// Closing the group cancels the reads still out, once each, and leaves the other jobs be;
// it drains only when every ticket went, the cancelled ones included.
TEST(JobGroupTest, ClosingCancelsTheReadsOutAndStillWaitsForEveryTicket) {
    JobGroup jobs;
    std::vector<std::string> cancelled;
    auto write = jobs.enter();
    auto read = jobs.enterCancellable([&] { cancelled.push_back("read"); });
    auto ended = jobs.enterCancellable([&] { cancelled.push_back("ended"); });
    ASSERT_TRUE(write && read && ended);
    ended.reset();
    bool drained = false;
    jobs.close([&] { drained = true; });
    EXPECT_EQ(cancelled, std::vector<std::string>{"read"});
    EXPECT_FALSE(drained);
    EXPECT_FALSE(jobs.enterCancellable([&] { cancelled.push_back("late"); }));
    read.reset();
    EXPECT_FALSE(drained);
    write.reset();
    EXPECT_TRUE(drained);
    jobs.close();
    EXPECT_EQ(cancelled, std::vector<std::string>{"read"});
}

} // namespace
} // namespace didid
