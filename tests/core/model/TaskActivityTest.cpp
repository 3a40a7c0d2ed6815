/*
 * Checks the stored form of task history entries, of dependencies between tasks, and of the actor
 * kinds used in the entries. Entries are built from a fixed clock, which makes the time part of
 * their ids predictable, then encoded to a row and decoded again. Copies of a good row with one
 * wrong column must fail with an error that names the record and the column.
 */
#include "core/model/TaskActivity.h"
#include "core/record/Codec.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(ActorKind, StoredTextsAreExact) {
    EXPECT_EQ(allCases<ActorKind>().size(), 3u);
    for (auto [kind, text] : EnumCases<ActorKind>::cases) EXPECT_EQ(fromString<ActorKind>(text), kind);
    EXPECT_EQ(toString(ActorKind::employee), "employee");
    // Nothing is trimmed or folded to lower case before the comparison, so a leading space or a
    // capital is enough to fail.
    for (auto bad : {"Human", "EMPLOYEE", "ceo", "", " system"}) EXPECT_FALSE(fromString<ActorKind>(bad)) << bad;
}

TEST(TaskDependency, RowForm) {
    TaskDependency d{"t1", "t2"};
    Row row = encodeRow(d);
    EXPECT_EQ(columnNames<TaskDependency>(), (std::vector<std::string>{"taskId", "dependsOnId"}));
    EXPECT_EQ(std::get<std::string>(*row.find("dependsOnId")), "t2");
    EXPECT_EQ(decodeRow<TaskDependency>(row), d);
    // The two ids have different roles, so swapping them gives another dependency.
    EXPECT_NE(d, (TaskDependency{"t2", "t1"}));
    EXPECT_EQ(hashRecord(d), hashRecord(TaskDependency{"t1", "t2"}));
    Row missing;
    missing.set("taskId", std::string("t1"));
    EXPECT_THROW(decodeRow<TaskDependency>(missing), DecodingError);
}

TEST(TaskActivity, InitialiserTakesIdAndTimeFromTheClock) {
    ManualClock clock(fromMillis(1'700'000'000'123));
    auto ceo = TaskActivity::make("t1", ActorKind::human, std::nullopt, TaskActivityKind::commit, "Committed", clock);
    EXPECT_EQ(ceo.ts, fromMillis(1'700'000'000'123));
    EXPECT_EQ(ceo.actorKind, ActorKind::human);
    EXPECT_FALSE(ceo.actorId);
    // The id's leading 48 bits are the entry's milliseconds.
    EXPECT_EQ(ceo.id.substr(0, 13), "018bcfe5-687b");

    auto again = TaskActivity::make("t1", ActorKind::human, std::nullopt, TaskActivityKind::commit, "Committed", clock);
    // The clock hasn't moved, so the ids share their time part and must differ in the rest.
    EXPECT_NE(ceo.id, again.id);
    EXPECT_NE(ceo, again);
}

TEST(TaskActivity, RowRoundTripAndStrictDecoding) {
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto a = TaskActivity::make("t1", ActorKind::employee, "e1", TaskActivityKind::comment, "Half done", clock);
    Row row = encodeRow(a);
    EXPECT_EQ(row.size(), 7u);
    EXPECT_EQ(std::get<std::string>(*row.find("ts")), "2023-11-14 22:13:20.000");
    EXPECT_EQ(std::get<std::string>(*row.find("actorKind")), "employee");
    EXPECT_EQ(std::get<std::string>(*row.find("kind")), "comment");
    EXPECT_EQ(decodeRow<TaskActivity>(row), a);
    EXPECT_EQ(fromJson<TaskActivity>(toJson(a)), a);

    // A system entry has no actor id; that must be stored as null and come back empty.
    auto system = TaskActivity::make("t1", ActorKind::system, std::nullopt, TaskActivityKind::worktree, "Made", clock);
    Row systemRow = encodeRow(system);
    EXPECT_TRUE(isNull(*systemRow.find("actorId")));
    EXPECT_EQ(decodeRow<TaskActivity>(systemRow), system);

    // Besides wrong texts and nulls, a number in a text column is refused and not converted to
    // "3".
    struct Case {
        std::string column;
        DbValue value;
    } bad[] = {{"kind", std::string("Comment")}, {"kind", std::string("delegated")},
               {"actorKind", std::string("ceo")}, {"ts", DbValue{}},
               {"bodyMD", DbValue{}},             {"taskId", int64_t(3)}};
    for (const auto& c : bad) {
        Row r = row;
        r.set(c.column, c.value);
        try {
            decodeRow<TaskActivity>(r);
            ADD_FAILURE() << c.column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.record(), "TaskActivity");
            EXPECT_EQ(e.field(), c.column);
        }
    }
    // Runs through the enumeration's own table, so a newly added kind is decoded here too; the
    // count below must then be raised.
    for (auto [kind, text] : EnumCases<TaskActivityKind>::cases) {
        Row r = row;
        r.set("kind", std::string(text));
        EXPECT_EQ(decodeRow<TaskActivity>(r).kind, kind);
    }
    EXPECT_EQ(allCases<TaskActivityKind>().size(), 12u);
}
