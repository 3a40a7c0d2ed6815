// The meta line's and details section's plain rules: the priority texts, the due presets
// at 17:00 on the wall clock (across daylight-saving changes), the due label, the labels a
// typed line stands for, the dependency candidates and the detail rows' texts.

#include "ui/shared/TaskMetaRules.h"

#include "core/model/Project.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Pins down the rules behind a task's meta line and detail rows by calling them as plain functions
// with the current time, zone and language passed in. Times are built in Berlin, a zone with two
// clock changes a year, so the results depend neither on the machine's zone nor on the day the
// tests run. Expected times are compared as instants, which makes a wrong offset show up as a
// wrong number of milliseconds. The task lists are built in memory, and the candidate checks pass
// them through two functions in turn: first by project, then by status and present dependencies.
const QTimeZone metaBerlin("Europe/Berlin");

// Turns a wall-clock time into an instant: 17:00 on 5 June 2026 in Berlin, two hours ahead of UTC
// in summer, becomes 15:00 UTC.
Timestamp metaAt(int y, int mo, int d, int h, int mi = 0, const QTimeZone& zone = metaBerlin) {
    return fromMillis(QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch());
}

TEST(TaskMetaRulesTest, PriorityTexts) {
    // Values outside 0 to 3 take the text of the nearest end: -4 reads like 0 and 9 like 3. The
    // card's sign differs, as it stays empty for them.
    struct Case {
        int64_t priority;
        const char* text;
    } cases[] = {{-4, "Urgent"}, {0, "Urgent"}, {1, "High priority"}, {2, "Normal priority"},
                 {3, "Low priority"}, {9, "Low priority"}};
    for (const auto& c : cases) EXPECT_EQ(TaskMetaRules::priorityText(c.priority).toStdString(), c.text) << c.priority;
}

TEST(TaskMetaRulesTest, PresetsLandAtFivePmOnTheWallClock) {
    // Without zone data on the machine the zone is invalid and every time built from it would be
    // too, so the test stops here instead of failing row by row.
    ASSERT_TRUE(metaBerlin.isValid());
    struct Case {
        const char* name;
        QDateTime now;
        int days;
        QDateTime expected;
        const QTimeZone* zone;
    };
    const QTimeZone* berlin = &metaBerlin;
    std::vector<Case> cases{
        {"today, before five", QDateTime(QDate(2026, 6, 5), QTime(9, 30), metaBerlin), 0,
         QDateTime(QDate(2026, 6, 5), QTime(17, 0), metaBerlin), berlin},
        // Five o'clock has passed: still today, so an open task reads overdue.
        {"today, after five", QDateTime(QDate(2026, 6, 5), QTime(22, 0), metaBerlin), 0,
         QDateTime(QDate(2026, 6, 5), QTime(17, 0), metaBerlin), berlin},
        {"tomorrow across the month end", QDateTime(QDate(2026, 1, 31), QTime(23, 59), metaBerlin), 1,
         QDateTime(QDate(2026, 2, 1), QTime(17, 0), metaBerlin), berlin},
        {"a week across the year end", QDateTime(QDate(2026, 12, 28), QTime(8, 0), metaBerlin), 7,
         QDateTime(QDate(2027, 1, 4), QTime(17, 0), metaBerlin), berlin},
        // 29 March 2026 clocks go forward: a week is 167 hours, still 17:00 local.
        {"a week across the spring change", QDateTime(QDate(2026, 3, 25), QTime(10, 0), metaBerlin), 7,
         QDateTime(QDate(2026, 4, 1), QTime(17, 0), metaBerlin), berlin},
        {"a week across the autumn change", QDateTime(QDate(2026, 10, 22), QTime(10, 0), metaBerlin), 7,
         QDateTime(QDate(2026, 10, 29), QTime(17, 0), metaBerlin), berlin},
        // The day is the one of the zone, not of the instant's UTC date.
        {"late evening is still today", QDateTime(QDate(2026, 6, 5), QTime(23, 30), metaBerlin).toUTC(), 1,
         QDateTime(QDate(2026, 6, 6), QTime(17, 0), metaBerlin), berlin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDateTime got = TaskMetaRules::at5pm(c.now, c.days, *c.zone);
        // Compared in milliseconds, so it does not matter in which zone or form the two values are
        // held.
        EXPECT_EQ(got.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
        // Reads the result back in the zone, a check of the wall time that does not rest on the
        // expected value of the row.
        EXPECT_EQ(got.toTimeZone(*c.zone).time(), QTime(17, 0));
    }
    // Seven days are 7 * 24 = 168 hours, less the one skipped on 29 March: 167. Adding 168 hours
    // to the instant instead would land at 18:00 on 1 April.
    EXPECT_EQ(TaskMetaRules::at5pm(QDateTime(QDate(2026, 3, 25), QTime(10, 0), metaBerlin), 7, metaBerlin)
                      .toMSecsSinceEpoch() -
                  QDateTime(QDate(2026, 3, 25), QTime(17, 0), metaBerlin).toMSecsSinceEpoch(),
              qint64(167) * 3600 * 1000);
}

TEST(TaskMetaRulesTest, AWallTimeInTheSpringGapMovesForward) {
    // 02:30 does not exist on 29 March 2026 in Berlin: the clock jumps from 02:00 to 03:00.
    QDateTime got = TaskMetaRules::atWallTime(QDateTime(QDate(2026, 3, 28), QTime(12, 0), metaBerlin), 1,
                                              QTime(2, 30), metaBerlin);
    // 01:00 UTC is the moment of the jump, 03:00 in summer time. The result is thus the first wall
    // time after the gap, not 02:30 pushed on by an hour to 03:30.
    EXPECT_EQ(got.toMSecsSinceEpoch(), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch());
    // Of a repeated time (25 October 2026, 02:30 twice), the first.
    QDateTime twice = TaskMetaRules::atWallTime(QDateTime(QDate(2026, 10, 24), QTime(12, 0), metaBerlin), 1,
                                                QTime(2, 30), metaBerlin);
    // The first 02:30 is still summer time, two hours ahead, hence 00:30 UTC; the second would be
    // 01:30 UTC.
    EXPECT_EQ(twice.toMSecsSinceEpoch(), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch());
}

TEST(TaskMetaRulesTest, DueLabels) {
    using S = TaskStatus;
    // Noon leaves room on the same day for a due time that has passed, 09:00, and one still to
    // come, 17:00.
    const Timestamp now = metaAt(2026, 6, 5, 12);
    // Days are told apart by calendar date in the zone, not by 24-hour spans: 00:01 on 6 June is
    // about twelve hours after now and still reads "tomorrow". Done and cancelled tasks keep the
    // plain "Due" wording however late they are, and dates further off show month and day without
    // the year.
    struct Case {
        const char* name;
        S status;
        std::optional<Timestamp> due;
        std::string text;
        bool overdue;
        bool none;
    } cases[] = {
        {"none", S::todo, std::nullopt, "No due date", false, true},
        {"today, later", S::todo, metaAt(2026, 6, 5, 17), "Due today", false, false},
        {"today, passed", S::todo, metaAt(2026, 6, 5, 9), "Overdue · today", true, false},
        {"this very instant", S::todo, now, "Due today", false, false},
        {"tomorrow", S::inProgress, metaAt(2026, 6, 6, 17), "Due tomorrow", false, false},
        {"tomorrow just after midnight", S::todo, metaAt(2026, 6, 6, 0, 1), "Due tomorrow", false, false},
        {"yesterday", S::blocked, metaAt(2026, 6, 4, 17), "Overdue · yesterday", true, false},
        {"yesterday, done", S::done, metaAt(2026, 6, 4, 17), "Due yesterday", false, false},
        {"last week, cancelled", S::cancelled, metaAt(2026, 5, 29, 17), "Due May 29", false, false},
        {"next year, same day", S::todo, metaAt(2027, 6, 5, 17), "Due Jun 5", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = TaskMetaRules::dueLabel(c.status, c.due, now, metaBerlin, "en_US");
        EXPECT_EQ(got.text.toStdString(), c.text);
        EXPECT_EQ(got.overdue, c.overdue);
        // The text is filled even without a due date, so this flag is what tells the two states
        // apart.
        EXPECT_EQ(got.none, c.none);
    }
    EXPECT_EQ(TaskMetaRules::dueHelp(std::nullopt, "en_US").toStdString(), "Set a due date");
    // The help text carries what the label leaves out, the year and the month's full name; the
    // rest of its wording is left open.
    QString help = TaskMetaRules::dueHelp(metaAt(2027, 6, 5, 17), "en_US");
    EXPECT_TRUE(help.startsWith(QStringLiteral("Due "))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("2027"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("June"))) << help.toStdString();
}

TEST(TaskMetaRulesTest, LabelsFromATypedLine) {
    using V = std::vector<std::string>;
    // A line is cut at commas, each piece trimmed, empty ones dropped and repeats removed, keeping
    // the first. So " a, b,a, ,B" gives a, b, a, nothing and B, and ends as a, b, B. Order is as
    // typed, case counts, and a space or tab inside a label stays.
    struct Case {
        const char* line;
        V labels;
    } cases[] = {
        {" a, b,a, ,B", V{"a", "b", "B"}},
        {"a,b", V{"a", "b"}},
        {"b, a", V{"b", "a"}},
        {"", V{}},
        {" ,, ,\t,", V{}},
        {",,x,,", V{"x"}},
        {"\tfront end ,  back\tend", V{"front end", "back\tend"}},
        {"Bug, bug, BUG", V{"Bug", "bug", "BUG"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskMetaRules::parseLabels(QString::fromUtf8(c.line)), c.labels) << c.line;
    // Joined with a comma and a space, which parsing trims again, so these labels would come back
    // unchanged from an edit.
    EXPECT_EQ(TaskMetaRules::joinLabels({"a", "b"}).toStdString(), "a, b");
    EXPECT_EQ(TaskMetaRules::joinLabels({}).toStdString(), "");
}

// The key and title are derived from the id, which lets the candidate text be predicted from the
// id alone; without a project argument the task belongs to none.
WorkTask metaTask(const std::string& id, TaskStatus status, std::optional<std::string> project = std::nullopt) {
    WorkTask t;
    t.id = id;
    t.key = "KQ-" + id;
    t.title = "Task " + id;
    t.status = status;
    t.projectId = std::move(project);
    return t;
}

TEST(TaskMetaRulesTest, DependencyCandidates) {
    using S = TaskStatus;
    // Each task stands for one reason to be in or out: 2 and 3 are closed, 4 is in another
    // project, 5 has no project, 6 serves as the present dependency, and "self" is the task being
    // edited.
    std::vector<WorkTask> tasks{metaTask("1", S::todo, "p1"),      metaTask("2", S::done, "p1"),
                                metaTask("3", S::cancelled, "p1"), metaTask("4", S::inProgress, "p2"),
                                metaTask("5", S::blocked),         metaTask("6", S::backlog, "p1"),
                                metaTask("self", S::todo, "p1")};
    Project p1;
    p1.id = "p1";
    std::vector<WorkTask> deps{metaTask("6", S::backlog, "p1")};
    // The candidates come as pointers to tasks, so they are reduced to ids for comparison; the
    // order is kept and therefore checked too.
    auto ids = [](const std::vector<const WorkTask*>& list) {
        std::vector<std::string> out;
        for (auto* t : list) out.push_back(t->id);
        return out;
    };
    struct Case {
        const char* name;
        const Project* project;
        std::vector<WorkTask> dependencies;
        std::vector<std::string> ids;
    } cases[] = {
        {"project p1 and the tasks without one", &p1, {}, {"1", "5", "6"}},
        {"without the present dependencies", &p1, deps, {"1", "5"}},
        {"no project: every task", nullptr, {}, {"1", "4", "5", "6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Narrowing by project comes first, and a null project narrows nothing, which is why task
        // 4 turns up in the last row alone.
        auto pool = TaskMetaRules::projectTasks(tasks, c.project);
        EXPECT_EQ(ids(TaskMetaRules::dependencyCandidates(pool, "self", c.dependencies)), c.ids);
    }

    std::vector<WorkTask> many;
    for (int i = 0; i < 75; ++i) many.push_back(metaTask(std::to_string(i), S::todo));
    // The pool is a temporary that is gone after this line, so the pointers read below have to
    // lead into the list of 75 tasks itself, which must stay unchanged until then.
    auto offered = TaskMetaRules::dependencyCandidates(TaskMetaRules::projectTasks(many, nullptr), "x", {});
    // Stops the test on a wrong size, as front and back may not be called on an empty list.
    ASSERT_EQ(offered.size(), TaskMetaRules::maxCandidates);
    EXPECT_EQ(offered.front()->id, "0");
    // Ids start at 0, so a last id of 59 means the first 60 tasks were kept in their order and the
    // other 15 cut.
    EXPECT_EQ(offered.back()->id, "59");
    EXPECT_EQ(TaskMetaRules::candidateText(many[3]).toStdString(), "KQ-3  Task 3");
}

TEST(TaskMetaRulesTest, DetailTexts) {
    EXPECT_EQ(TaskMetaRules::branchText(std::string("didid/kq-1"), "/w/tree").toStdString(), "didid/kq-1");
    // With no branch recorded the last folder of the path stands in, and the slash at its end does
    // not make the name empty.
    EXPECT_EQ(TaskMetaRules::branchText(std::nullopt, "/w/trees/kq-1/").toStdString(), "kq-1");

    struct Case {
        const char* address;
        bool shown;
        const char* text;
        bool opens;
    } cases[] = {
        {"https://example.com/acme/app/pull/7", true, "acme/app/pull/7", true},
        {"http://example.com", true, "http://example.com", true},
        {"HTTPS://example.com/x", true, "x", true},
        // An agent wrote the address: other schemes show but never open.
        {"file:///etc/passwd", true, "etc/passwd", false},
        {"javascript:alert(1)", true, "alert(1)", false},
        {"https://example.com/", true, "https://example.com/", true},
        {"ssh://host/repo", true, "repo", false},
        {"http://exa mple.com/x y", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto url = TaskMetaRules::pullRequestUrl(std::string(c.address));
        ASSERT_EQ(url.has_value(), c.shown);
        // A refused address, like the one with a space in its host, has no url to read, so the row
        // ends here.
        if (!url) continue;
        EXPECT_EQ(TaskMetaRules::pullRequestText(*url, c.address).toStdString(), c.text);
        EXPECT_EQ(TaskMetaRules::opensInBrowser(*url), c.opens);
    }
    EXPECT_FALSE(TaskMetaRules::pullRequestUrl(std::nullopt));
    QString created = TaskMetaRules::createdText(QStringLiteral("You"), metaAt(2026, 6, 5, 17), "en_US");
    // Only the start is compared: the name, a dot and the date with its year. What follows the
    // date is left open.
    EXPECT_TRUE(created.startsWith(QStringLiteral("You · Jun 5, 2026"))) << created.toStdString();
}

} // namespace
} // namespace didid::test
