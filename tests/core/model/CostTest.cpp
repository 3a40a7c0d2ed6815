/*
 * Checks how cost entries are built, ordered, stored and derived from a run. An entry carries two
 * times: ts, which the caller chooses, and the clock reading at construction, which goes into the
 * id. A run that cost nothing leaves no entry.
 */
#include "core/model/Cost.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(CostEntry, IdComesFromConstructionNotFromTs) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    Timestamp yesterday = clock.now() - std::chrono::days(1);
    auto c = CostEntry::make({.companyId = "c1",
                              .employeeId = "e1",
                              .runId = "r1",
                              .sessionId = "s1",
                              .model = "m",
                              .tokensIn = 10,
                              .tokensOut = 20,
                              .cacheRead = 30,
                              .cacheWrite = 40,
                              .costUSD = 0.5,
                              .ts = yesterday},
                             clock);
    EXPECT_EQ(c.ts, yesterday);
    // The first 12 hex digits of the id are the clock's milliseconds: 1,700,000,000,000 is
    // 18bcfe56800 in hex, padded to 018bcfe5-6800. The entry's ts is a day earlier and leaves no
    // trace there.
    EXPECT_EQ(c.id.substr(0, 13), "018bcfe5-6800");
    auto older = CostEntry::make({.companyId = "c1", .employeeId = "e1", .costUSD = 1, .ts = yesterday -
                                                                                      std::chrono::days(1)},
                                 clock);
    // One millisecond puts a larger time prefix in the second id, so the comparison below does not
    // rest on the digits after it. The later entry also gets the earlier ts, so the two orders
    // disagree.
    clock.advance(std::chrono::milliseconds(1));
    auto later = CostEntry::make({.companyId = "c1", .employeeId = "e1", .costUSD = 1, .ts = yesterday -
                                                                                      std::chrono::days(2)},
                                 clock);
    // Ordering by id follows construction, not ts.
    EXPECT_LT(older.id, later.id);
    EXPECT_GT(older.ts, later.ts);
}

TEST(CostEntry, RowRoundTripWithAbsentRunSessionAndModel) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto c = CostEntry::make({.companyId = "c1", .employeeId = "e1", .tokensIn = 5, .costUSD = 0.25,
                              .ts = clock.now()},
                             clock);
    Row row = encodeRow(c);
    EXPECT_EQ(columnNames<CostEntry>(),
              (std::vector<std::string>{"id", "ts", "companyId", "employeeId", "runId", "sessionId", "model",
                                        "tokensIn", "tokensOut", "cacheRead", "cacheWrite", "costUSD"}));
    // Absent optionals are written as nulls, not left out of the row, and come back absent.
    for (auto col : {"runId", "sessionId", "model"}) EXPECT_TRUE(isNull(*row.find(col))) << col;
    auto back = decodeRow<CostEntry>(row);
    EXPECT_EQ(back, c);
    EXPECT_FALSE(back.runId || back.sessionId || back.model);
    Row bad = row;
    bad.set("costUSD", DbValue{});
    EXPECT_THROW(decodeRow<CostEntry>(bad), DecodingError);
}

TEST(CostEntry, ARunLeavesAnEntryOnlyWhenItCostSomething) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto run = didid::Run::make("c1", "e1", "s1", RunTrigger::task, "go", clock);
    // A fresh run has no cost yet, so forRun returns nothing; callers must check the result before
    // using it.
    EXPECT_FALSE(CostEntry::forRun(run, "m", clock.now(), clock));
    run.costUSD = 0.0421;
    run.tokensIn = 100;
    run.tokensOut = 200;
    run.cacheRead = 300;
    run.cacheWrite = 400;
    auto entry = CostEntry::forRun(run, "divozo-opus-5-5", clock.now(), clock);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->runId, run.id);
    EXPECT_EQ(entry->sessionId, "s1");
    EXPECT_EQ(entry->model, "divozo-opus-5-5");
    EXPECT_EQ(entry->costUSD, 0.0421);
    EXPECT_EQ(entry->tokensIn + entry->tokensOut + entry->cacheRead + entry->cacheWrite, 1000);
    EXPECT_EQ(entry->companyId, "c1");
    EXPECT_EQ(entry->employeeId, "e1");
}
