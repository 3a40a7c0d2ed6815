/*
 * Checks that app connections and grants take their dates from an injected clock and survive the
 * trip to a database row and back. A record is built with make and encoded to a Row, then single
 * columns are overwritten to see which damage the decoder refuses. Optional columns may turn null,
 * while a null required column or an unknown status must throw DecodingError.
 */
#include "core/model/Apps.h"
#include "core/record/Codec.h"
#include "core/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace didid;
using didid::test::TickingClock;

TEST(AppConnection, InitialiserStampsBothDatesFromTheClock) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto c = AppConnection::make("c1", "github", "GitHub", std::nullopt, std::nullopt,
                                 AppConnection::Status::pending, clock);
    EXPECT_EQ(c.companyId, "c1");
    EXPECT_EQ(c.id, "github");
    EXPECT_EQ(c.createdAt, fromMillis(1'700'000'000'000));
    EXPECT_EQ(c.updatedAt, c.createdAt);

    // The ticking clock moves on 1 ms per read, which shows that make reads it twice, createdAt
    // first: the dates end in 000 and 001. With the fixed clock above the two reads can't be told
    // apart.
    TickingClock ticking(fromMillis(1'700'000'000'000));
    auto t = AppConnection::make("c1", "github", "GitHub", std::nullopt, std::nullopt,
                                 AppConnection::Status::active, ticking);
    EXPECT_EQ(t.createdAt, fromMillis(1'700'000'000'000));
    EXPECT_EQ(t.updatedAt, fromMillis(1'700'000'000'001));
}

TEST(AppConnection, RowRoundTripAndStrictStatus) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto c = AppConnection::make("c1", "slack", "Slack", "https://logos.example/slack.png", "acct_1",
                                 AppConnection::Status::active, clock);
    Row row = encodeRow(c);
    EXPECT_EQ(columnNames<AppConnection>(),
              (std::vector<std::string>{"companyId", "id", "name", "logoURL", "accountId", "status", "createdAt",
                                        "updatedAt"}));
    EXPECT_EQ(std::get<std::string>(*row.find("status")), "active");
    EXPECT_EQ(decodeRow<AppConnection>(row), c);
    EXPECT_EQ(fromJson<AppConnection>(toJson(c)), c);

    Row nulls = row;
    nulls.set("logoURL", DbValue{});
    nulls.set("accountId", DbValue{});
    auto decoded = decodeRow<AppConnection>(nulls);
    EXPECT_FALSE(decoded.logoURL || decoded.accountId);

    // Status text must match exactly: a capital letter, an unknown word and an empty string are
    // each refused, not mapped to a default.
    for (auto bad : {"Active", "connected", ""}) {
        Row r = row;
        r.set("status", std::string(bad));
        EXPECT_THROW(decodeRow<AppConnection>(r), DecodingError) << bad;
    }
    // Walks the enum's own case table, so a status added there is checked without editing the
    // test.
    for (auto [status, text] : EnumCases<AppConnection::Status>::cases)
        EXPECT_EQ(fromString<AppConnection::Status>(text), status);
    Row noName = row;
    noName.set("name", DbValue{});
    EXPECT_THROW(decodeRow<AppConnection>(noName), DecodingError);
}

TEST(AppGrant, RowForm) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto g = AppGrant::make("e1", "github", clock);
    EXPECT_EQ(g.createdAt, fromMillis(1'700'000'000'000));
    Row row = encodeRow(g);
    EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(decodeRow<AppGrant>(row), g);
    EXPECT_NE(g, AppGrant::make("e1", "slack", clock));
    row.set("app", DbValue{});
    EXPECT_THROW(decodeRow<AppGrant>(row), DecodingError);
}
