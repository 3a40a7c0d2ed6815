/*
 * Checks work tasks, their statuses and the contract attached to them. A sample task from a fixed
 * clock is the base: the tests look at its defaults, change fields and send it through row and
 * JSON. The strict decoding test puts one wrong value at a time into a copy of its row. The status
 * test also pins down which statuses are open and which have a column on the board.
 */
#include "core/model/Task.h"
#include "core/record/Codec.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace didid;

namespace {

// Both the strict decoding test and the round trips rely on two calls giving equal tasks, so the
// clock is fixed and no value is random.
WorkTask sampleTask() {
    ManualClock clock(fromMillis(1'700'000'000'500));
    return WorkTask::make({.id = "t1",
                           .companyId = "c1",
                           .number = 7,
                           .key = "AR-7",
                           .title = "Ship it",
                           .descriptionMD = "Do *it*.",
                           .status = TaskStatus::todo,
                           .priority = 1,
                           .assigneeId = "e2",
                           .creatorKind = ActorKind::employee,
                           .creatorId = "e1",
                           .sortKey = 1024},
                          clock);
}

} // namespace

TEST(WorkTask, FreshTaskHasOnlyTheGivenValuesAndStamps) {
    auto t = sampleTask();
    EXPECT_EQ(t.createdAt, fromMillis(1'700'000'000'500));
    EXPECT_EQ(t.updatedAt, t.createdAt);
    EXPECT_TRUE(t.labels.empty());
    EXPECT_TRUE(t.attachments.empty());
    EXPECT_FALSE(t.contract || t.projectId || t.parentTaskId || t.delegatedById || t.departmentId || t.resultMD ||
                 t.repoId || t.worktreePath || t.branch || t.baseRef || t.prURL || t.dueAt || t.blockedReason ||
                 t.startedAt || t.completedAt);
    EXPECT_EQ(t.assigneeId, "e2");
    EXPECT_EQ(t.creatorId, "e1");
    EXPECT_EQ(t.sortKey, 1024);
}

TEST(WorkTask, PriorityLabelClamps) {
    // Priorities run from 0 to 3 and the label takes the nearest of these for a number outside: -1
    // reads as 0, Urgent, and 7 as 3, Low.
    std::pair<int64_t, std::string_view> cases[] = {{-1, "Urgent"}, {0, "Urgent"}, {1, "High"},
                                                    {2, "Normal"},  {3, "Low"},    {7, "Low"}};
    auto t = sampleTask();
    for (auto [priority, text] : cases) {
        t.priority = priority;
        EXPECT_EQ(t.priorityLabel(), text) << priority;
    }
    // Out-of-range priorities are kept as they are.
    t.priority = 7;
    EXPECT_EQ(decodeRow<WorkTask>(encodeRow(t)).priority, 7);
}

TEST(TaskStatus, DisplayAndColumns) {
    EXPECT_EQ(allCases<TaskStatus>().size(), 7u);
    EXPECT_EQ(allCases<TaskStatus>().back(), TaskStatus::cancelled);
    // The board has one column fewer than there are statuses: cancelled tasks have none, while
    // done tasks keep theirs.
    EXPECT_EQ(boardColumns.size(), 6u);
    EXPECT_EQ(std::count(boardColumns.begin(), boardColumns.end(), TaskStatus::cancelled), 0);
    EXPECT_TRUE(isOpen(TaskStatus::backlog));
    // Blocked still counts as open; of the statuses tried here, done and cancelled are closed.
    EXPECT_TRUE(isOpen(TaskStatus::blocked));
    EXPECT_FALSE(isOpen(TaskStatus::done));
    EXPECT_FALSE(isOpen(TaskStatus::cancelled));
    EXPECT_EQ(label(TaskStatus::inProgress), "In Progress");
    EXPECT_EQ(symbol(TaskStatus::inProgress), "circle.lefthalf.filled");
    EXPECT_EQ(fromString<TaskStatus>("inProgress"), TaskStatus::inProgress);
    EXPECT_FALSE(fromString<TaskStatus>("InProgress"));
    EXPECT_FALSE(fromString<TaskStatus>("inprogress"));
}

TEST(TaskContract, MarkdownAndJson) {
    // Empty parts keep their heading and the space after it, so the text has four headings
    // whatever is filled in.
    EXPECT_EQ(TaskContract{}.markdown(), "**OBJECTIVE** \n**OUTPUT** \n**TOOLS** \n**BOUNDARIES** ");
    // Spaces and line breaks are passed through untrimmed: " Goal " gives two spaces after its
    // heading, and the last part keeps its line break.
    TaskContract c{" Goal ", "A *doc*", "git", "by Friday\n"};
    EXPECT_EQ(c.markdown(), "**OBJECTIVE**  Goal \n**OUTPUT** A *doc*\n**TOOLS** git\n**BOUNDARIES** by Friday\n");
    EXPECT_EQ(toJson(c), Json::parse(R"({"objective":" Goal ","output":"A *doc*","tools":"git","boundaries":"by Friday\n"})"));
    // The boundaries are missing here; a contract needs all four parts.
    EXPECT_THROW(fromJsonText<TaskContract>(R"({"objective":"a","output":"b","tools":"c"})"), DecodingError);
}

TEST(WorkTask, RowRoundTripKeepsEveryField) {
    auto t = sampleTask();
    t.projectId = "p1";
    t.contract = TaskContract{"o", "out", "t", "b"};
    t.labels = {"ui", "urgent"};
    t.attachments = {"a/b.png"};
    t.dueAt = fromMillis(1'700'100'000'000);
    // Sort keys may be fractions, so the column holds a double. 1536.5 is exact in binary, which
    // lets the test compare with plain equality.
    t.sortKey = 1536.5;
    t.blockedReason = "waiting";
    Row row = encodeRow(t);
    EXPECT_EQ(row.size(), 31u);
    // Lists are kept as JSON text inside one column, in their given order.
    EXPECT_EQ(std::get<std::string>(*row.find("labels")), R"(["ui","urgent"])");
    EXPECT_EQ(std::get<std::string>(*row.find("attachments")), R"(["a/b.png"])");
    EXPECT_EQ(std::get<std::string>(*row.find("creatorKind")), "employee");
    EXPECT_EQ(std::get<double>(*row.find("sortKey")), 1536.5);
    // Compared as parsed JSON, so the order of the keys in the stored text is left open.
    EXPECT_EQ(Json::parse(std::get<std::string>(*row.find("contract"))),
              Json::parse(R"({"boundaries":"b","objective":"o","output":"out","tools":"t"})"));
    EXPECT_TRUE(isNull(*row.find("completedAt")));
    EXPECT_EQ(decodeRow<WorkTask>(row), t);
    EXPECT_EQ(fromJson<WorkTask>(toJson(t)), t);
    EXPECT_EQ(hashRecord(t), hashRecord(decodeRow<WorkTask>(row)));
}

TEST(WorkTask, DecodingIsStrict) {
    Row good = encodeRow(sampleTask());
    // The contract lacks its boundaries, the attachments are an object where an array is needed,
    // and the number is text. Null labels are refused too: a task without labels stores an empty
    // list.
    struct Case {
        std::string column;
        DbValue value;
    } cases[] = {
        {"status", std::string("InProgress")},
        {"creatorKind", std::string("ceo")},
        {"contract", std::string(R"({"objective":"o","output":"x","tools":"t"})")},
        {"labels", DbValue{}},
        {"attachments", std::string("{}")},
        {"number", std::string("7")},
        {"createdAt", DbValue{}},
    };
    for (const auto& c : cases) {
        Row row = good;
        row.set(c.column, c.value);
        try {
            decodeRow<WorkTask>(row);
            ADD_FAILURE() << c.column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.record(), "WorkTask");
            EXPECT_EQ(e.field(), c.column);
        }
    }
    // Drops the columns that hold null. An absent optional column must read the same as a null
    // one, while a required column such as createdAt may be neither.
    Row noOptionals;
    for (const auto& [name, value] : good.columns())
        if (!isNull(value)) noOptionals.set(name, value);
    EXPECT_EQ(decodeRow<WorkTask>(noOptionals), sampleTask());
}
