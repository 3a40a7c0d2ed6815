/*
 * Checks that audit entries and settings survive a row round trip and that a null in a required
 * column is refused. Audit ids must differ even when the clock stands still, since ts alone can't
 * tell two such entries apart.
 */
#include "core/model/Audit.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(AuditLog, RowsInTheSameMillisecondGetDistinctIds) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto a = AuditLog::make("c1", "system", "create_company", "Acme", clock);
    auto b = AuditLog::make("c1", "ceo", "fire", "Ada", clock);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.ts, b.ts);
    EXPECT_EQ(a.actor, "system");
    EXPECT_EQ(b.actor, "ceo");

    Row row = encodeRow(b);
    EXPECT_EQ(columnNames<AuditLog>(), (std::vector<std::string>{"id", "ts", "companyId", "actor", "action", "data"}));
    auto back = decodeRow<AuditLog>(row);
    EXPECT_EQ(toJson(back), toJson(b));
    // No audit column is nullable, so each is nulled in a fresh copy of the row; reusing one row
    // would let an earlier null cause the throw.
    for (auto column : {"id", "ts", "companyId", "actor", "action", "data"}) {
        Row r = row;
        r.set(column, DbValue{});
        EXPECT_THROW(decodeRow<AuditLog>(r), DecodingError) << column;
    }
}

TEST(Setting, RowForm) {
    Setting s{"runtime", R"({"maxConcurrentAgents":8})"};
    Row row = encodeRow(s);
    EXPECT_EQ(std::get<std::string>(*row.find("key")), "runtime");
    auto back = decodeRow<Setting>(row);
    EXPECT_EQ(back.key, s.key);
    EXPECT_EQ(back.value, s.value);
    row.set("value", DbValue{});
    EXPECT_THROW(decodeRow<Setting>(row), DecodingError);
}
