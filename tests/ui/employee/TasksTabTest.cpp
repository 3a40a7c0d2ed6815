// The employee's tasks tab: which group a task belongs to and in which order (tables of
// plain tasks), the caption, the due text by calendar day and the row's values; then the
// tab's model over the fake office (a real database file): rows follow the snapshot by id,
// "Done recently" is cut at five, the project in view decides what is listed, and the
// quick-add field creates a task through the office, keeping the title when that fails.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/employee/TasksTab.h"
#include "ui/design/PaletteQml.h"
#include "ui/design/TokensQml.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/shell/WindowTestSupport.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace didid::test {
namespace {

using Ids = std::vector<std::string>;

// Checks the tasks tab in three layers, each built on the one before. The table tests call the
// TasksGroups functions directly with a fixed moment and locale, so no clock or database takes
// part. The model tests write to the office's database and wait for the app's snapshot to bring
// the change to the tab, which is why most of their expectations follow a waitUntil. The window
// tests reuse that fixture, load the QML over the same app and drive it with clicks and keys.
// Times are built in the local zone, so the calendar-day cases hold wherever the tests run.
Timestamp localAt(int y, int mo, int d, int h, int mi = 0) {
    return fromMillis(QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch());
}

// Reads through the pointers, so the tasks behind them must still be alive; the tests keep their
// task vectors in named variables for that.
Ids idsOf(const std::vector<const WorkTask*>& tasks) {
    Ids out;
    for (const WorkTask* t : tasks) out.push_back(t->id);
    return out;
}

// ---- Groups and their order

struct PlainTask {
    const char* id;
    TaskStatus status;
    const char* assignee; // "" for none
    const char* delegatedBy; // "" for none
    // A lower number sorts first. 2 is also what the quick add stores, so rows that leave it out
    // behave like freshly added tasks.
    int64_t priority = 2;
    // Hours after a fixed moment; negative for none (started, completed only).
    int updated = 0;
    // Zero is a usable hour, the base moment itself, so "not set" has to be a negative number.
    int started = -1;
    int completed = -1;
    const char* creator = "";
};

// Rows become tasks in the order given, with sort keys 1, 2, 3 and so on. A tie on everything else
// therefore comes out in the table's order.
std::vector<WorkTask> plainTasks(const std::vector<PlainTask>& rows) {
    auto base = localAt(2026, 6, 1, 8);
    std::vector<WorkTask> out;
    double key = 1;
    for (const auto& r : rows) {
        WorkTask t;
        t.id = r.id;
        t.status = r.status;
        // Looks at the first character only: an empty string leaves the field untouched instead of
        // storing an empty id, which would count as a person.
        if (*r.assignee) t.assigneeId = r.assignee;
        if (*r.delegatedBy) t.delegatedById = r.delegatedBy;
        if (*r.creator) t.creatorId = r.creator;
        t.priority = r.priority;
        t.sortKey = key++;
        t.updatedAt = base + std::chrono::hours(r.updated);
        if (r.started >= 0) t.startedAt = base + std::chrono::hours(r.started);
        if (r.completed >= 0) t.completedAt = base + std::chrono::hours(r.completed);
        out.push_back(t);
    }
    return out;
}

TEST(TasksGroupsTest, EachTaskLandsInItsGroupInTheGroupsOrder) {
    using S = TaskStatus;
    // In the source's order: ascending sortKey.
    auto tasks = plainTasks({
        // Up next: todo before backlog, then priority, then sortKey.
        {"backlog-p0", S::backlog, "E", "", 0},
        {"todo-p1-a", S::todo, "E", "", 1},
        {"todo-p3", S::todo, "E", "", 3},
        {"todo-p1-b", S::todo, "E", "", 1},
        {"backlog-p2", S::backlog, "E", "", 2},
        {"todo-p0", S::todo, "E", "", 0},
        // In progress: latest start first; without a start, the last update counts.
        {"started-yesterday", S::inProgress, "E", "", 2, 30, 10},
        {"review-started-today", S::inReview, "E", "", 2, 30, 34},
        {"blocked-unstarted", S::blocked, "E", "", 2, 20},
        {"same-start-first", S::inProgress, "E", "", 2, 0, 5},
        {"same-start-second", S::inProgress, "E", "", 2, 0, 5},
        // Done: latest finish first; without a finish, the last update counts.
        {"done-early", S::done, "E", "", 2, 40, -1, 3},
        {"done-no-finish", S::done, "E", "", 2, 12},
        {"done-late", S::done, "E", "", 2, 1, -1, 20},
        // Delegated: open tasks the employee handed to someone else or to no one.
        {"deleg-old", S::todo, "X", "E", 2, 1},
        {"deleg-unassigned", S::blocked, "", "E", 2, 9},
        {"deleg-new", S::inReview, "X", "E", 2, 5},
        {"deleg-done", S::done, "X", "E", 2, 50},
        {"deleg-cancelled", S::cancelled, "X", "E", 2, 50},
        // Handed back to the employee: its own group, not "Delegated".
        {"deleg-back", S::todo, "E", "E", 2},
        // Nowhere.
        {"cancelled-own", S::cancelled, "E", ""},
        {"created-only", S::todo, "X", "", 2, 0, -1, -1, "E"},
        {"someone-else", S::inProgress, "X", "Y"},
    });
    // The employee is "E"; "X" and "Y" stand for others.
    auto g = TasksGroups::make(tasks, "E");
    EXPECT_EQ(idsOf(g.upNext), (Ids{"todo-p0", "todo-p1-a", "todo-p1-b", "deleg-back", "todo-p3", "backlog-p0",
                                    "backlog-p2"}));
    // Sorted by hours 34, 20, 10, 5, 5. blocked-unstarted has no start and uses its update at 20;
    // started-yesterday was updated at 30 but has a start, so 10 counts and it comes after. The
    // two equal starts keep their sort key order.
    EXPECT_EQ(idsOf(g.inProgress), (Ids{"review-started-today", "blocked-unstarted", "started-yesterday",
                                        "same-start-first", "same-start-second"}));
    // Hours 20, 12, 3: done-early was updated last, at 40, but its finish at 3 decides.
    // done-no-finish has only its update at 12.
    EXPECT_EQ(idsOf(g.done), (Ids{"done-late", "done-no-finish", "done-early"}));
    // Latest update first, at hours 9, 5 and 1. The done and the cancelled one are absent although
    // their updates at 50 are the newest.
    EXPECT_EQ(idsOf(g.delegated), (Ids{"deleg-unassigned", "deleg-new", "deleg-old"}));
    // Seven up next and five in progress. The three delegated tasks are not part of the count.
    EXPECT_EQ(g.openCount(), 12);
    EXPECT_EQ(g.doneCount(), 3);
    EXPECT_FALSE(g.empty());

    // Only delegated work: no open count, yet not empty.
    const auto delegatedOnly = plainTasks({{"d", S::todo, "X", "E"}});
    auto onlyDelegated = TasksGroups::make(delegatedOnly, "E");
    EXPECT_EQ(onlyDelegated.openCount() + onlyDelegated.doneCount(), 0);
    EXPECT_FALSE(onlyDelegated.empty());
    const auto cancelledOnly = plainTasks({{"c", S::cancelled, "E", ""}});
    EXPECT_TRUE(TasksGroups::make(cancelledOnly, "E").empty());
}

TEST(TasksGroupsTest, TasksInViewAreTheProjectsAndThoseOfNoProject) {
    CompanySnapshot snap;
    Project app, site;
    app.id = "app";
    site.id = "site";
    snap.projects = {app, site};
    for (auto [id, project] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"a1", "app"}, {"none", std::nullopt}, {"s1", "site"}, {"a2", "app"}}) {
        WorkTask t;
        t.id = id;
        t.projectId = project;
        snap.tasks.push_back(t);
    }
    // The tasks keep the snapshot's order; "none" stays between a1 and a2 instead of being moved
    // to an end.
    EXPECT_EQ(idsOf(TasksGroups::inView(snap, &snap.projects[0])), (Ids{"a1", "none", "a2"}));
    EXPECT_EQ(idsOf(TasksGroups::inView(snap, &snap.projects[1])), (Ids{"none", "s1"}));
    // Without a project nothing is filtered out.
    EXPECT_EQ(idsOf(TasksGroups::inView(snap, nullptr)), (Ids{"a1", "none", "s1", "a2"}));
}

TEST(TasksGroupsTest, SummaryNamesEachCountAboveZero) {
    struct Case {
        int open, done;
        const char* text;
    };
    // A zero count drops its part together with the separator, so the dot appears only when both
    // numbers are there; two zeros give a sentence instead.
    for (const auto& c : std::vector<Case>{{0, 0, "Nothing assigned yet."},
                                           {3, 12, "3 open \u00b7 12 done"},
                                           {0, 2, "2 done"},
                                           {1, 0, "1 open"}})
        EXPECT_EQ(TasksGroups::summary(c.open, c.done).toStdString(), c.text) << c.open << "/" << c.done;
}

TEST(TasksGroupsTest, DueTextGoesByCalendarDayThenMonthDayAndYear) {
    struct Case {
        Timestamp now, due;
        const char* text;
    };
    auto afternoon = localAt(2026, 6, 15, 14);
    // The nearby words are tried before any date. Otherwise the year decides: March 5 of the same
    // year has none even though it is past, while a date in another year names it. The distance in
    // hours plays no part: 25.5 hours back from 00:30 on June 15 is June 13, two days earlier and
    // so a date, whereas 46 hours ahead, from 01:00 on June 15 to 23:00 on June 16, is still
    // "tomorrow".
    for (const auto& c : std::vector<Case>{
             {afternoon, localAt(2026, 6, 15, 9), "Due today"},
             {afternoon, localAt(2026, 6, 15, 18), "Due today"},
             {afternoon, localAt(2026, 6, 16, 0, 30), "Due tomorrow"},
             {afternoon, localAt(2026, 6, 14, 23, 59), "Due yesterday"},
             {afternoon, localAt(2026, 6, 17, 9), "Due Jun 17"},
             {afternoon, localAt(2026, 3, 5, 9), "Due Mar 5"},
             {afternoon, localAt(2027, 3, 5, 9), "Due Mar 5, 2027"},
             {afternoon, localAt(2025, 12, 31, 9), "Due Dec 31, 2025"},
             // Calendar days, not 24-hour distances.
             {localAt(2026, 6, 15, 0, 30), localAt(2026, 6, 13, 23), "Due Jun 13"},
             {localAt(2026, 6, 15, 0, 30), localAt(2026, 6, 14, 1), "Due yesterday"},
             {localAt(2026, 6, 15, 23), localAt(2026, 6, 16, 1), "Due tomorrow"},
             {localAt(2026, 6, 15, 1), localAt(2026, 6, 16, 23), "Due tomorrow"},
             // Yesterday before the year.
             {localAt(2027, 1, 1, 10), localAt(2026, 12, 31, 17), "Due yesterday"},
             {localAt(2026, 12, 31, 10), localAt(2027, 1, 1, 9), "Due tomorrow"},
         })
        EXPECT_EQ(TasksGroups::dueLabel(c.due, c.now, "en_US").toStdString(), c.text)
            << formatDbDate(c.due) << " at " << formatDbDate(c.now);
}

TEST(TasksGroupsTest, RowShowsFinishOrDueTextNotesAndTooltip) {
    auto now = localAt(2026, 6, 15, 14);
    auto at9 = localAt(2026, 6, 15, 9), at18 = localAt(2026, 6, 15, 18), yesterday = localAt(2026, 6, 14, 10);
    struct Case {
        const char* name;
        TaskStatus status;
        std::optional<Timestamp> due, completed;
        std::optional<std::string> reason;
        // Expected.
        bool finished;
        const char* dueText;
        bool overdue;
        const char* note;
        const char* help;
    };
    using S = TaskStatus;
    // Overdue goes by the moment, the due text by the day: at 14:00 a task due at 09:00 reads "Due
    // today" and is overdue, one due at 18:00 reads the same and is not. Done and cancelled tasks
    // are not overdue however old the date. A finish time replaces the due text, so a done task
    // without one still shows when it was due. The help text is the reason whenever one is stored,
    // even on a task no longer blocked, and otherwise the title.
    for (const auto& c : std::vector<Case>{
             {"plain todo", S::todo, {}, {}, {}, false, "", false, "", "Ship it"},
             {"done with finish and due", S::done, yesterday, at9, {}, true, "", false, "", "Ship it"},
             {"done without finish", S::done, yesterday, {}, {}, false, "Due yesterday", false, "", "Ship it"},
             {"open, due this morning", S::todo, at9, {}, {}, false, "Due today", true, "", "Ship it"},
             {"open, due tonight", S::inProgress, at18, {}, {}, false, "Due today", false, "", "Ship it"},
             {"backlog, due yesterday", S::backlog, yesterday, {}, {}, false, "Due yesterday", true, "", "Ship it"},
             {"cancelled, due yesterday", S::cancelled, yesterday, {}, {}, false, "Due yesterday", false, "", "Ship it"},
             {"blocked with reason", S::blocked, {}, {}, "Waiting on keys", false, "", false, "Blocked",
              "Waiting on keys"},
             {"in review", S::inReview, {}, {}, {}, false, "", false, "In Review", "Ship it"},
             {"reason left over", S::todo, {}, {}, "Was waiting", false, "", false, "", "Was waiting"},
         }) {
        WorkTask t;
        t.id = "t1";
        t.key = "KES-7";
        t.title = "Ship it";
        t.status = c.status;
        t.dueAt = c.due;
        t.completedAt = c.completed;
        t.blockedReason = c.reason;
        // No assignee name is passed, so the assignee column must come out empty below.
        auto r = TasksGroups::row(t, std::nullopt, now, "en_US");
        EXPECT_EQ(r.finishedAt.has_value(), c.finished) << c.name;
        EXPECT_EQ(r.due.toStdString(), c.dueText) << c.name;
        EXPECT_EQ(r.overdue, c.overdue) << c.name;
        EXPECT_EQ(r.note.toStdString(), c.note) << c.name;
        EXPECT_EQ(r.help.toStdString(), c.help) << c.name;
        // Only done rows are dimmed; the cancelled case in the table expects a row that is not.
        EXPECT_EQ(r.dim, c.status == S::done) << c.name;
        EXPECT_EQ(r.statusLabel.toStdString(), std::string(label(c.status))) << c.name;
        EXPECT_TRUE(r.assignee.isEmpty()) << c.name;
    }
}

// Rows kept from one snapshot to the next: after each step (a change to the task, to the
// name shown, to the moment, the day or the locale) the kept row is the row made afresh.
TEST(TasksGroupsTest, KeptRowsAreTheRowsMadeAfresh) {
    WorkTask t;
    t.id = "t1";
    t.key = "KES-7";
    t.title = "Ship it";
    t.status = TaskStatus::todo;
    t.dueAt = localAt(2026, 6, 15, 18);
    std::optional<QString> assignee;
    Timestamp now = localAt(2026, 6, 15, 9);
    std::string locale = "en_US";
    // One maker lives through all the steps, so a row it kept from an earlier step can turn up
    // stale in a later one. That is what the comparison at the end of the loop would catch.
    TasksGroups::RowMaker kept;
    // The changes capture the locals above by reference and add up from step to step. Moving a
    // step changes what the later ones test.
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Each step alters one thing the kept row may depend on. The subtle one is "past due the same
    // day": the time goes from 09:00 to 19:00 on June 16 with the task due at 18:00, so the text
    // stays "Due today" while overdue turns true. A row kept for the whole day would be wrong
    // there. The locale changes while a due date in 2027 is shown, so the text holds a date
    // written by that locale.
    for (const auto& step : std::vector<Step>{
             {"first", [] {}},
             {"nothing changed", [] {}},
             {"title", [&] { t.title = "Ship it now"; }},
             {"key", [&] { t.key = "KES-8"; }},
             {"due later", [&] { t.dueAt = localAt(2026, 6, 16, 18); }},
             {"a day on: due today", [&] { now = localAt(2026, 6, 16, 9); }},
             {"past due the same day", [&] { now = localAt(2026, 6, 16, 19); }},
             {"blocked", [&] { t.status = TaskStatus::blocked; }},
             {"blocked reason", [&] { t.blockedReason = "Waiting on keys"; }},
             {"reason cleared", [&] { t.blockedReason.reset(); }},
             {"named", [&] { assignee = QStringLiteral("Nora Park"); }},
             {"renamed", [&] { assignee = QStringLiteral("Nora Parker"); }},
             {"due in another year", [&] { t.dueAt = localAt(2027, 3, 5, 9); }},
             {"another locale", [&] { locale = "de_DE"; }},
             {"done without finish", [&] { t.status = TaskStatus::done; }},
             {"finished", [&] { t.completedAt = localAt(2026, 6, 16, 20); }},
             {"reopened", [&] {
                  // Status and finish change in one step here, since the step stands for a single
                  // reopening.
                  t.status = TaskStatus::inProgress;
                  t.completedAt.reset();
              }},
             {"due gone", [&] { t.dueAt.reset(); }},
         }) {
        SCOPED_TRACE(step.name);
        step.change();
        // begin and end enclose one pass over the rows, and the moment and locale are handed over
        // once for the pass, not with each row.
        kept.begin(now, locale);
        TasksGroups::Row row = kept.row(t, assignee);
        kept.end();
        EXPECT_EQ(row, TasksGroups::row(t, assignee, now, locale));
    }
}

// ---- The tab's model over the office

// Kestrel with Nora (chief of staff) and Iris, two projects (App in view, Site), and the
// tab of Iris.
class TasksTabModelTest : public didid::test::WindowTest {
protected:
    // Builds the company first and the app over it, then waits for the app to catch up before the
    // tab is made.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        app_p_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        site_ = office_->call(
            [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, "").id; });
        auto people = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        // The conditional picks the variable to assign to: Iris by her full name, everyone else
        // into nora_. That works because the company has just these two people.
        for (const auto& e : people) (e.name == "Iris Chen" ? iris_ : nora_) = e.id;
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // Entering the workspace does not fill the snapshot at once. The next line reads through
        // currentProject(), so it must be there by then.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        ASSERT_EQ(app_->currentProject()->id, app_p_);
        tab_ = std::make_unique<EmployeeTasksModel>(app_.get());
        tab_->setEmployeeId(iris_);
    }

    // A task of Iris in `project` with that status; its sortKey is the next one.
    std::string task(const std::string& title, TaskStatus status, std::optional<std::string> project = std::nullopt,
                     std::optional<std::string> assignee = {}) {
        TaskDraft d;
        d.title = title;
        d.status = status == TaskStatus::backlog ? TaskStatus::backlog : TaskStatus::todo;
        d.assigneeId = assignee ? *assignee : iris_;
        // Leaving the project out means App, not "no project"; a task without a project needs its
        // projectId set to null afterwards.
        d.projectId = project ? project : std::optional<std::string>(app_p_);
        auto id = office_->call([&](OfficeService& s) { return s.createTask(Caller::human(), company_.id, d).id; });
        set(id, "status", std::string(toString(status)));
        return id;
    }
    // Writes straight to the table, past the office service, which lets a test store any state it
    // likes. A column name cannot be bound as a parameter, so it is joined into the statement,
    // while value and id are bound. An empty DbValue stores null.
    void set(const std::string& id, const std::string& column, const DbValue& value) {
        office_->write([&](Connection& c) {
            c.execute("UPDATE task SET " + column + " = ? WHERE id = ?", DbArgs{value, toDbValue(id)});
        });
    }
    static std::vector<std::string> titles(const std::vector<TasksGroups::Row>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.title.toStdString());
        return out;
    }
    // Reads the database and not the app's snapshot, so it shows what was written even before the
    // tab has heard of it.
    std::vector<WorkTask> stored() {
        return office_->read([&](Connection& c) { return Q::companyTasks(c, company_.id); });
    }

    // The order matters for teardown, which runs from the bottom up: the tab uses the app, the app
    // holds on to the settings, and the settings file lies in the directory.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string app_p_, site_, iris_, nora_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<EmployeeTasksModel> tab_;
};

TEST_F(TasksTabModelTest, RowsFollowTheSnapshotByIdWithoutAReset) {
    auto a = task("Fix login race", TaskStatus::todo);
    auto b = task("Write tests", TaskStatus::todo);
    ASSERT_TRUE(waitUntil([&] { return tab_->upNextRows().size() == 2; }));
    EXPECT_EQ(tab_->summary().toStdString(), "2 open");
    // The spies start only once both rows are in, so the inserts that put them there are not
    // counted.
    QSignalSpy resets(tab_->upNextModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(tab_->upNextModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(tab_->upNextModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(tab_->inProgressModel(), &QAbstractItemModel::rowsInserted);

    set(b, "title", std::string("Write more tests"));
    ASSERT_TRUE(waitUntil([&] { return titles(tab_->upNextRows()) == std::vector<std::string>{"Fix login race", "Write more tests"}; }));
    // One changed title gives one change signal: the other row is not announced again, and no row
    // is taken out and put back.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(removed.count(), 0);

    set(a, "status", std::string("inProgress"));
    ASSERT_TRUE(waitUntil([&] { return tab_->inProgressRows().size() == 1; }));
    EXPECT_EQ(titles(tab_->upNextRows()), std::vector<std::string>{"Write more tests"});
    // The move between groups is one row out of the first model and one into the second, with no
    // reset of the first. A reset would make a view rebuild its rows.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // In progress is open work as well, so the caption does not move.
    EXPECT_EQ(tab_->summary().toStdString(), "2 open");
}

TEST_F(TasksTabModelTest, DoneRecentlyListsFiveUntilAskedForAll) {
    std::vector<std::string> done;
    for (int i = 0; i < 5; ++i) {
        done.push_back(task("Done " + std::to_string(i), TaskStatus::done));
        set(done.back(), "completedAt", toDbValue(localAt(2026, 6, 1 + i, 9)));
    }
    // Exactly five is the edge: everything is listed and there is nothing more to offer.
    ASSERT_TRUE(waitUntil([&] { return tab_->doneCount() == 5; }));
    EXPECT_EQ(tab_->doneRows().size(), 5u);
    EXPECT_EQ(tab_->doneMore(), 0);

    // Dated May 1, before the other five, so it is the one the cut hides.
    done.push_back(task("Done 5", TaskStatus::done));
    set(done.back(), "completedAt", toDbValue(localAt(2026, 5, 1, 9)));
    // The task is done a write before its completion date lands; until then it sorts first.
    const std::vector<std::string> newestFive{"Done 4", "Done 3", "Done 2", "Done 1", "Done 0"};
    ASSERT_TRUE(waitUntil([&] { return tab_->doneCount() == 6 && titles(tab_->doneRows()) == newestFive; }))
        << ::testing::PrintToString(titles(tab_->doneRows()));
    // Gives the size of the whole group, as the button's label needs it, and not the one row that
    // is hidden.
    EXPECT_EQ(tab_->doneMore(), 6);
    EXPECT_EQ(tab_->moreLabel().toStdString(), "Show all 6");
    EXPECT_EQ(tab_->summary().toStdString(), "6 done");

    tab_->toggleShowAllDone();
    EXPECT_EQ(tab_->doneRows().size(), 6u);
    EXPECT_EQ(tab_->moreLabel().toStdString(), "Show fewer");
    tab_->toggleShowAllDone();
    EXPECT_EQ(tab_->doneRows().size(), 5u);
    EXPECT_EQ(tab_->moreLabel().toStdString(), "Show all 6");

    // Kept while the group shrinks: the button goes and all are listed.
    tab_->setShowAllDone(true);
    set(done.back(), "status", std::string("cancelled"));
    ASSERT_TRUE(waitUntil([&] { return tab_->doneCount() == 5; }));
    // The wish to see all survives, but with five rows left there is no button for it. If the
    // group grows past five again, the flag is still set.
    EXPECT_EQ(tab_->doneMore(), 0);
    EXPECT_TRUE(tab_->showAllDone());
    EXPECT_EQ(tab_->doneRows().size(), 5u);
}

TEST_F(TasksTabModelTest, TheProjectInViewDecidesWhatIsListed) {
    task("App work", TaskStatus::todo, app_p_);
    task("Site work", TaskStatus::todo, site_);
    auto loose = task("Loose end", TaskStatus::todo);
    set(loose, "projectId", DbValue{});
    ASSERT_TRUE(waitUntil([&] { return tab_->upNextRows().size() == 2; }));
    EXPECT_EQ(titles(tab_->upNextRows()), (std::vector<std::string>{"App work", "Loose end"}));
    app_->selectProject(site_);
    // Both projects show two rows, so a count could not tell the old list from the new one; only
    // the titles do.
    ASSERT_TRUE(waitUntil([&] { return titles(tab_->upNextRows()) == std::vector<std::string>{"Site work", "Loose end"}; }));
}

TEST_F(TasksTabModelTest, DelegatedRowsNameTheAssigneeFiredOnesIncluded) {
    auto toNora = task("Draft the brief", TaskStatus::todo, std::nullopt, nora_);
    auto toNobody = task("Someone pick this up", TaskStatus::todo);
    set(toNobody, "assigneeId", DbValue{});
    // Handing over is stored as delegatedById. Together with an assignee other than Iris, or none,
    // it puts the task in her delegated group.
    for (const auto& id : {toNora, toNobody}) set(id, "delegatedById", iris_);
    ASSERT_TRUE(waitUntil([&] { return tab_->delegatedRows().size() == 2; }));
    // Keyed by title, so the checks do not depend on row order. A title that is not listed gives
    // an empty name and fails the comparison.
    auto names = [&] {
        std::map<std::string, std::string> out;
        for (const auto& r : tab_->delegatedRows()) out[r.title.toStdString()] = r.assignee.toStdString();
        return out;
    };
    EXPECT_EQ(names()["Draft the brief"], "Nora");
    EXPECT_EQ(names()["Someone pick this up"], "the CEO");
    // Neither task is assigned to Iris, so delegating them leaves her own list empty.
    EXPECT_TRUE(tab_->upNextRows().empty());

    // Nora leaves the snapshot; the stored name is read once, off this thread.
    office_->write([&](Connection& c) {
        c.execute("UPDATE employee SET firedAt = ? WHERE id = ?", dbArgs(formatDbDate(localAt(2026, 6, 1, 9)), nora_));
    });
    ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return names()["Draft the brief"] == "Nora"; })) << names()["Draft the brief"];
}

TEST_F(TasksTabModelTest, QuickAddCreatesATrimmedTodoAndKeepsTheFieldOpen) {
    EXPECT_TRUE(tab_->nothing());
    EXPECT_EQ(tab_->summary().toStdString(), "Nothing assigned yet.");
    EXPECT_EQ(tab_->emptyTitle().toStdString(), "Nothing on Iris's plate");
    EXPECT_EQ(tab_->placeholder().toStdString(), "What should Iris do?");
    tab_->compose();
    EXPECT_TRUE(tab_->composing());

    // Blank titles create nothing and keep their text.
    for (const char* blank : {"", "   ", " \t \n"}) {
        tab_->setNewTitle(QString::fromUtf8(blank));
        EXPECT_FALSE(tab_->canAdd()) << blank;
        tab_->create();
        EXPECT_FALSE(tab_->creating()) << blank;
        EXPECT_EQ(tab_->newTitle().toStdString(), blank);
    }

    tab_->setNewTitle("  Write release notes \n");
    EXPECT_TRUE(tab_->canAdd());
    QSignalSpy created(tab_.get(), &EmployeeTasksModel::created);
    tab_->create();
    // The row arrives with the snapshot and the signal with the end of the create call. Either may
    // come first, so both are awaited before the field is checked.
    ASSERT_TRUE(waitUntil([&] { return tab_->upNextRows().size() == 1 && created.count() == 1; }));
    EXPECT_EQ(titles(tab_->upNextRows()), std::vector<std::string>{"Write release notes"});
    EXPECT_TRUE(tab_->newTitle().isEmpty());
    EXPECT_TRUE(tab_->composing());
    EXPECT_FALSE(tab_->creating());
    auto tasks = stored();
    // The three blank attempts would show up here as extra tasks.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, "Write release notes");
    EXPECT_EQ(tasks[0].status, TaskStatus::todo);
    EXPECT_EQ(tasks[0].priority, 2);
    EXPECT_EQ(tasks[0].assigneeId, iris_);
    EXPECT_EQ(tasks[0].projectId, app_p_);
    EXPECT_TRUE(office_->reports.empty());

    // Another project in view: the next task goes there.
    app_->selectProject(site_);
    tab_->setNewTitle("Ship the site");
    tab_->create();
    // Waits for the create call to be over too: until then the model is busy, and its completion
    // still has to deal with the title before the next one is set.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 2 && !tab_->creating(); }));
    EXPECT_EQ(stored()[1].projectId, site_);

    tab_->setNewTitle("Not this one");
    // Closes the field and drops the text in one go, unlike a successful create, which empties the
    // field but leaves it open.
    tab_->discard();
    EXPECT_FALSE(tab_->composing());
    EXPECT_TRUE(tab_->newTitle().isEmpty());
}

TEST_F(TasksTabModelTest, AFailedCreateKeepsTheTitleAndTellsTheCeo) {
    office_->write([](Connection& c) {
        // The trigger makes the database refuse any new task, so the failure comes from the real
        // write path, and its message can be looked for in the report.
        c.exec("CREATE TRIGGER refuse_task BEFORE INSERT ON task BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    tab_->compose();
    tab_->setNewTitle("Write release notes");
    tab_->create();
    // The report and the end of the creating state are awaited together, since the checks below
    // need both.
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty() && !tab_->creating(); }));
    EXPECT_NE(office_->reports[0].find("the disk is full"), std::string::npos) << office_->reports[0];
    EXPECT_EQ(tab_->newTitle().toStdString(), "Write release notes");
    EXPECT_TRUE(tab_->composing());
    // With the title kept and the model idle again, the same text can be sent a second time
    // without retyping.
    EXPECT_TRUE(tab_->canAdd());
    EXPECT_TRUE(stored().empty());
}

TEST_F(TasksTabModelTest, CreateDoesNothingMoreWhileItsWriteRuns) {
    // The database's writer is held until the test lets go.
    HeldWriter writer(office_->database());

    tab_->compose();
    tab_->setNewTitle("Write release notes");
    tab_->create();
    // Already true when create() returns, before anything is stored. This is what turns the
    // repeated calls below into no-ops.
    EXPECT_TRUE(tab_->creating());
    // The title is not blank; it is the running write that blocks adding.
    EXPECT_FALSE(tab_->canAdd());
    tab_->create();
    tab_->create();
    // Typed while the first one is stored: kept afterwards.
    tab_->setNewTitle("Plan the launch");
    // Until here the first task cannot be stored, so the calls and the typing above surely happen
    // while the write is pending.
    writer.release();
    ASSERT_TRUE(waitUntil([&] { return !tab_->creating() && tab_->upNextRows().size() == 1; }));
    // Three calls, one task.
    EXPECT_EQ(stored().size(), 1u);
    // Completion empties the field in the plain case, but here the text is no longer the one that
    // was sent, and clearing it would lose what was typed.
    EXPECT_EQ(tab_->newTitle().toStdString(), "Plan the launch");
}

TEST_F(TasksTabModelTest, ClickingARowAsksForTheTasksPage) {
    auto id = task("Fix login race", TaskStatus::todo);
    ASSERT_TRUE(waitUntil([&] { return tab_->upNextRows().size() == 1; }));
    QSignalSpy asked(&app_->navigation(), &Navigation::openTaskIdChanged);
    tab_->openTask(QString::fromStdString(id));
    // One request gives one change of the open task, and the id arrives unaltered.
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(app_->navigation().openTaskId(), id);
}

// ---- The tab in a window

class TasksTabWindowTest : public TasksTabModelTest {
protected:
    // Not part of SetUp, so that a test can store its tasks before the window exists.
    void load() {
        // Rows stand where they end up, not on their way there.
        motionWas_ = MotionSingleton::instance().enabled();
        MotionSingleton::instance().setEnabled(false);
        engine_ = std::make_unique<QQmlEngine>();
        // Installed before the component is created, since the QML finds the app through its
        // engine's context.
        page_context::install(*engine_, app_.get());
        engine_->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine_.get());
        component.setData(QStringLiteral("import QtQuick\nimport Didid\n"
                                         "Window { width: 900; height: 900; visible: true\n"
                                         "  TasksTab { anchors.fill: parent; employeeId: \"%1\" } }")
                              .arg(QString::fromStdString(iris_))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/TasksTabScene.qml")));
        root_.reset(component.create());
        ASSERT_TRUE(root_) << component.errorString().toStdString();
        window_ = qobject_cast<QQuickWindow*>(root_.get());
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        // Key events need an active window to reach the focused field.
        window_->requestActivate();
    }
    void TearDown() override {
        // The scene goes before the engine it was created by. A test that did not call load() has
        // neither an engine nor a remembered motion setting, and both checks then skip.
        if (engine_) endScene(*engine_, [&] { root_.reset(); });
        engine_.reset();
        if (motionWas_) MotionSingleton::instance().setEnabled(*motionWas_);
    }

    // Visible items of that name under `from` (the window when none), top to bottom.
    std::vector<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->objectName() == name) out.push_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(from ? from : window_->contentItem());
        // Tree order need not be the order on screen, so the position in the scene decides. The
        // sort is stable: items at the same height keep their tree order.
        std::stable_sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    }
    QQuickItem* item(const QString& name) const {
        // The topmost match, or null, so the tests can also use it to ask whether something is
        // shown at all.
        auto all = items(name);
        return all.empty() ? nullptr : all.front();
    }
    // The titles of the rows of one group, as drawn.
    std::vector<std::string> rowTitles(const QString& group) const {
        std::vector<std::string> out;
        auto* section = item(group);
        // A group that is not drawn gives the same empty list as a group without rows.
        if (!section) return out;
        for (auto* row : items("taskRow", section)) {
            // A row without a visible title still adds an empty string, so the number of titles
            // stays the number of rows.
            auto titles = items("taskTitle", row);
            out.push_back(titles.empty() ? "" : titles[0]->property("text").toString().toStdString());
        }
        return out;
    }
    void type(const char* text) {
        // Sends the keys to the window, not to an item: the text lands wherever the focus is, so
        // the field must have it first.
        for (const char* c = text; *c; ++c) QTest::keyClick(window_, *c);
    }
    // Qualified because this member hides the free function of the same name.
    void click(QQuickItem* target) { didid::test::click(window_, target); }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QObject> root_;
    QQuickWindow* window_ = nullptr;
    std::optional<bool> motionWas_;
};

TEST_F(TasksTabWindowTest, QuickAddSortOrderAndTheDoneLimitOnScreen) {
    auto urgent = task("Fix the crash", TaskStatus::backlog);
    set(urgent, "priority", int64_t{0});
    auto low = task("Polish icons", TaskStatus::todo);
    set(low, "priority", int64_t{3});
    for (int i = 0; i < 6; ++i) {
        auto id = task("Shipped " + std::to_string(i), TaskStatus::done);
        set(id, "completedAt", toDbValue(localAt(2026, 6, 1 + i, 9)));
    }
    // Two open tasks and six done ones. They are all in the snapshot before the window is loaded.
    ASSERT_TRUE(waitUntil([&] { return app_->snap().tasks.size() == 8; }));
    load();
    ASSERT_TRUE(waitUntil([&] { return rowTitles("tasksUpNext").size() == 2; }));
    EXPECT_EQ(rowTitles("tasksUpNext"), (std::vector<std::string>{"Polish icons", "Fix the crash"}));
    EXPECT_FALSE(item("tasksEmpty"));

    // The quick add: Enter creates, the field stays open, empty and focused.
    EXPECT_FALSE(item("taskQuickAdd"));
    click(item("newTaskButton"));
    // Opening the field must also focus it; type() would otherwise send its text elsewhere.
    ASSERT_TRUE(waitUntil([&] { return item("taskTitleField") && item("taskTitleField")->hasActiveFocus(); }));
    EXPECT_FALSE(item("newTaskButton"));
    type("Write release notes");
    EXPECT_EQ(item("taskTitleField")->property("text").toString(), "Write release notes");
    QTest::keyClick(window_, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowTitles("tasksUpNext").size() == 3; }));
    EXPECT_EQ(rowTitles("tasksUpNext"),
              (std::vector<std::string>{"Write release notes", "Polish icons", "Fix the crash"}));
    // The row comes with the snapshot; the field empties when the write's completion is back.
    ASSERT_TRUE(waitForOfficeCalls());
    auto* field = item("taskTitleField");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    EXPECT_TRUE(field->hasActiveFocus());
    for (auto* title : items("taskTitle")) EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));

    // Escape discards what was typed and closes the field.
    type("Never mind");
    QTest::keyClick(window_, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !item("taskQuickAdd"); }));
    EXPECT_TRUE(item("newTaskButton"));
    // Eight from the start and the one added above; the discarded text made no tenth.
    EXPECT_EQ(stored().size(), 9u);

    // Six done: five listed, "Show all 6", then "Show fewer".
    auto more = [&] { return item("taskGroupMore") ? item("taskGroupMore")->property("text").toString() : QString(); };
    EXPECT_EQ(rowTitles("tasksDone"),
              (std::vector<std::string>{"Shipped 5", "Shipped 4", "Shipped 3", "Shipped 2", "Shipped 1"}));
    EXPECT_EQ(more(), "Show all 6");
    click(item("taskGroupMore"));
    ASSERT_TRUE(waitUntil([&] { return rowTitles("tasksDone").size() == 6; }));
    EXPECT_EQ(more(), "Show fewer");
    click(item("taskGroupMore"));
    ASSERT_TRUE(waitUntil([&] { return rowTitles("tasksDone").size() == 5; }));
    EXPECT_EQ(more(), "Show all 6");

    // A row opens its task.
    auto rows = items("taskRow", item("tasksUpNext"));
    ASSERT_EQ(rows.size(), 3u);
    // The middle row is "Polish icons", whose id is in low. A row other than the first shows that
    // the click opens the one it hit.
    click(rows[1]);
    EXPECT_EQ(app_->navigation().openTaskId(), low);
}

TEST_F(TasksTabWindowTest, AnEmployeeWithNothingShowsTheEmptyStateUntilTheFieldOpens) {
    load();
    ASSERT_TRUE(waitUntil([&] { return item("tasksEmpty") != nullptr; }));
    // Groups without tasks are not drawn at all, not even as a heading.
    EXPECT_FALSE(item("tasksUpNext"));
    click(item("newTaskButton"));
    // The open field is enough to replace the empty state, although there is still no task.
    ASSERT_TRUE(waitUntil([&] { return item("taskQuickAdd") && !item("tasksEmpty"); }));
    // "Add" reads as cut out of its fill: the label in the window's background colour.
    auto* add = item("taskAdd");
    ASSERT_TRUE(add);
    QQuickItem* label = nullptr;
    // Text items have the class QQuickText. Only direct children are looked at, so the label must
    // stay directly under the button.
    for (auto* child : add->childItems())
        if (child->inherits("QQuickText")) label = child;
    ASSERT_TRUE(label);
    // Compared as strings with the alpha channel, so a label of the right colour but partly
    // transparent would fail.
    EXPECT_EQ(label->property("color").value<QColor>().name(QColor::HexArgb).toStdString(),
              PaletteSingleton::of(*engine_)->current().windowBackground().name(QColor::HexArgb).toStdString());
    // Blank: Enter creates nothing and the text stays.
    type("   ");
    QTest::keyClick(window_, Qt::Key_Return);
    // An empty table proves something only once pending office work is through; a create started
    // by mistake could otherwise land after the check.
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(item("taskTitleField")->property("text").toString(), "   ");
    EXPECT_TRUE(stored().empty());
    click(item("taskCancel"));
    ASSERT_TRUE(waitUntil([&] { return item("tasksEmpty") && !item("taskQuickAdd"); }));
    // Opened again: empty, with the focus.
    click(item("newTaskButton"));
    ASSERT_TRUE(waitUntil([&] { return item("taskTitleField") && item("taskTitleField")->hasActiveFocus(); }));
    // Cancelling threw away the three blanks typed before.
    EXPECT_TRUE(item("taskTitleField")->property("text").toString().isEmpty());
}

TEST_F(TasksTabWindowTest, RendersEveryKindOfRowInLightAndDark) {
    auto review = task("Onboarding empty states", TaskStatus::inReview);
    auto blocked = task("Rotate the signing keys", TaskStatus::blocked);
    set(blocked, "blockedReason", std::string("Waiting on the vault"));
    // This test renders against the real clock, so the due date is counted back from now. Thirty
    // hours are more than a day, which puts it on an earlier calendar day at any time of day.
    auto overdue = task("Answer the security review", TaskStatus::todo);
    set(overdue, "dueAt", toDbValue(std::chrono::time_point_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now() - std::chrono::hours(30))));
    task("A title long enough to run past the end of the row and end in an ellipsis somewhere near the "
         "right edge of the column, where the trailing texts would be",
         TaskStatus::backlog);
    auto handed = task("Draft the launch brief", TaskStatus::todo, std::nullopt, nora_);
    set(handed, "delegatedById", iris_);
    for (int i = 0; i < 6; ++i) {
        auto id = task("Shipped " + std::to_string(i), TaskStatus::done);
        set(id, "completedAt", toDbValue(localAt(2026, 6, 1 + i, 9)));
    }
    // Five tasks of different kinds and six done ones.
    ASSERT_TRUE(waitUntil([&] { return app_->snap().tasks.size() == 11; }));
    const QString qml = QStringLiteral("TasksTab { employeeId: \"%1\" }").arg(QString::fromStdString(iris_));
    // The same scene in both palettes, so text that blends into the background in only one of them
    // shows up too.
    for (bool dark : {false, true}) {
        auto image = renderSnippet(*app_, qml, 900, 760, dark, dark ? "tasks-tab-dark.png" : "tasks-tab-light.png");
        ASSERT_FALSE(image.isNull());
        // The image may have more pixels than the 900 units asked for, for example 1800 on a dense
        // screen, which gives 2. The regions below are in units and need this factor.
        double scale = image.width() / 900.0;
        // The header and the rows are drawn: text over the background, not a flat fill.
        EXPECT_GT(distinctColours(image, QRectF(70, 20, 760, 60), scale), 2) << dark;
        // The rows must show at least five colours, the header only three, because this region
        // also takes in the groups and their different kinds of rows.
        EXPECT_GT(distinctColours(image, QRectF(70, 120, 760, 300), scale), 4) << dark;
    }
    // With the quick-add field open: its placeholder names the employee.
    auto open = renderSnippet(*app_,
                              QStringLiteral("TasksTab { employeeId: \"%1\"; Component.onCompleted: model.compose() }")
                                  .arg(QString::fromStdString(iris_)),
                              900, 400, false, "tasks-tab-compose.png");
    ASSERT_FALSE(open.isNull());
    // A narrow band, 44 units high, where the open field is drawn. The field is opened as the
    // component completes, so it needs no click.
    EXPECT_GT(distinctColours(open, QRectF(70, 80, 760, 44), open.width() / 900.0), 4);
}

} // namespace
} // namespace didid::test
