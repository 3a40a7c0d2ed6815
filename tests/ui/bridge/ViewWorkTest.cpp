// A view's own computation ends where its starter sends it, a failure included; one with no
// end that fails is reported, never the end of the program.

#include "ui/UiTestSupport.h"
#include "core/util/BestEffort.h"
#include "ui/bridge/InterfaceJob.h"

#include <QObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

namespace didid {
namespace {

TEST(ViewWorkTest, ResultsAndFailuresReachTheEndAndAnEndlessFailureIsReported) {
    test::qtApp();
    QObject holder;
    auto anchor = MainAnchor::make(&holder);
    QThreadPool pool;
    std::optional<int> result;
    std::string failure;
    int ends = 0;
    startViewWork<int>(pool, "view work test", [] { return 7; },
                       onAnchor<int>(anchor, [&](std::optional<int> r, std::exception_ptr) {
                           result = r;
                           ++ends;
                       }));
    startViewWork<int>(pool, "view work test", []() -> int { throw std::runtime_error("the file went"); },
                       onAnchor<int>(anchor, [&](std::optional<int> r, std::exception_ptr f) {
                           if (!r) failure = describeException(f);
                           ++ends;
                       }));
    ASSERT_TRUE(test::waitUntil([&] { return ends == 2; }));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(failure, "the file went");

    const uint64_t before = bestEffortFailures("view work without an end");
    startViewWork(pool, "view work without an end", [] { throw std::runtime_error("no end"); });
    pool.waitForDone();
    EXPECT_EQ(bestEffortFailures("view work without an end"), before + 1);
    anchor->clear();
}

} // namespace
} // namespace didid
