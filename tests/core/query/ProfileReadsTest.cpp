// The reads of an employee's profile: its conversations of every kind, most recently
// active first, and its four figures (done, open, this month's spend, last run).

#include "core/query/QInterface.h"

#include "core/model/Cost.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/query/QueryFixture.h"

#include <date/tz.h>

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::OfficeDb;
using Ids = std::vector<std::string>;

constexpr int64_t kProfileDay = 86'400;

// Holds one workspace with two employees; e2 is the colleague whose rows must stay out of e1's
// figures.
class ProfileReads : public ::testing::Test, public OfficeDb {
protected:
    void SetUp() override {
        company("c1");
        employee("e1", "c1");
        employee("e2", "c1");
    }

    void session(const std::string& id, const std::string& employee, SessionScope scope, int64_t active,
                 SessionState state = SessionState::active) {
        SessionRecord s;
        s.id = id;
        s.employeeId = employee;
        s.scope = scope;
        s.state = state;
        s.createdAt = at(0);
        s.lastActiveAt = at(active);
        db->write([&](Connection& c) { c.insert(s); });
    }
    void task(const std::string& employee, TaskStatus status) {
        WorkTask t;
        // The counter is raised first and then gives id, number and key, so the first task is t1,
        // number 1, key T-1.
        t.id = "t" + std::to_string(++tasks_);
        t.companyId = "c1";
        t.number = tasks_;
        t.key = "T-" + std::to_string(tasks_);
        t.title = "Task";
        t.status = status;
        t.assigneeId = employee;
        db->write([&](Connection& c) { c.insert(t); });
    }
    void run(const std::string& id, const std::string& employee, int64_t started) {
        // Qualified because a plain `Run` here would find the member of testing::Test.
        didid::Run r;
        r.id = id;
        r.companyId = "c1";
        r.employeeId = employee;
        r.sessionId = "s";
        r.startedAt = at(started);
        db->write([&](Connection& c) { c.insert(r); });
    }
    void cost(const std::string& id, const std::string& employee, int64_t when, double usd) {
        CostEntry e;
        e.id = id;
        e.companyId = "c1";
        e.employeeId = employee;
        e.ts = at(when);
        e.costUSD = usd;
        db->write([&](Connection& c) { c.insert(e); });
    }
    // Reads as if the clock stood at `now`; the month of the spend is cut in UTC.
    ProfileStats stats(const std::string& employee, int64_t now) {
        return db->read(
            [&](Connection& c) { return Q::profileStats(c, employee, at(now), date::locate_zone("UTC")); });
    }

    int64_t tasks_ = 0;
};

TEST_F(ProfileReads, SessionsOfEveryScopeAndStateMostRecentFirstUpToTheLimit) {
    session("office", "e1", SessionScope::main, 30);
    session("closed-chat", "e1", SessionScope::chat, 50, SessionState::retired);
    session("task", "e1", SessionScope::task, 40);
    session("old-office", "e1", SessionScope::main, 10, SessionState::retired);
    // The most recently active row of all belongs to e2 and would lead the list if the employee
    // were ignored.
    session("colleague", "e2", SessionScope::chat, 99);

    struct Case {
        int64_t limit;
        Ids expected;
    };
    // Activity times 50, 40, 30 and 10 give the order, with retired sessions in it. A limit of 2
    // keeps the first two and a limit of 0 gives none.
    for (const auto& c : std::vector<Case>{
             {12, {"closed-chat", "task", "office", "old-office"}},
             {2, {"closed-chat", "task"}},
             {0, {}},
         }) {
        SCOPED_TRACE(c.limit);
        auto rows = db->read([&](Connection& conn) { return Q::employeeSessions(conn, "e1", c.limit); });
        EXPECT_EQ(test::ids(rows), c.expected);
    }
    // An unknown employee gives an empty list, not an error.
    EXPECT_TRUE(db->read([](Connection& c) { return Q::employeeSessions(c, "nobody", 12); }).empty());
}

TEST_F(ProfileReads, CountsOnlyDoneAsDoneAndTheFourOpenStatusesAsOpen) {
    struct Case {
        TaskStatus status;
        int64_t done;
        int64_t open;
    };
    // Backlog and cancelled count in neither figure.
    const std::vector<Case> cases{
        {TaskStatus::backlog, 0, 0},  {TaskStatus::todo, 0, 1},    {TaskStatus::inProgress, 0, 1},
        {TaskStatus::inReview, 0, 1}, {TaskStatus::blocked, 0, 1}, {TaskStatus::done, 1, 0},
        {TaskStatus::cancelled, 0, 0},
    };
    for (const auto& c : cases) {
        // One employee per status, so each count stands alone.
        const std::string who = "p" + std::string(toString(c.status));
        employee(who, "c1");
        task(who, c.status);
        SCOPED_TRACE(who);
        auto s = stats(who, 0);
        EXPECT_EQ(s.done, c.done);
        EXPECT_EQ(s.open, c.open);
        // The single read must agree with the figure in the stats.
        EXPECT_EQ(db->read([&](Connection& conn) { return Q::doneTaskCount(conn, who); }), c.done);
    }
    // A colleague's tasks count for nobody else.
    task("e2", TaskStatus::done);
    task("e2", TaskStatus::todo);
    // e1 has no task, cost or run at this point, so its stats must equal the default value in all
    // fields.
    EXPECT_EQ(stats("e1", 0), ProfileStats{});
}

TEST_F(ProfileReads, SpendCountsFromTheStartOfTheMonthOfNow) {
    // 1.25 at second 0 and 2.5 on day 5 make 3.75; the 100 falls a second before the month and the
    // 40 is e2's.
    const int64_t now = 10 * kProfileDay;
    cost("last-month", "e1", -1, 100);
    cost("first-second", "e1", 0, 1.25);
    cost("later", "e1", 5 * kProfileDay, 2.5);
    cost("colleague", "e2", kProfileDay, 40);
    // The entry of the month's first second counts; the one a second earlier does not.
    EXPECT_DOUBLE_EQ(stats("e1", now).monthSpend, 3.75);
}

TEST_F(ProfileReads, LastActiveIsTheLatestRunStartOfTheEmployee) {
    // No run yet gives no value, which is told apart from a time of zero.
    EXPECT_EQ(stats("e1", 0).lastActive, std::nullopt);
    run("r1", "e1", 100);
    run("r2", "e1", 300);
    // Stored last but not the latest start, so the order of insertion cannot give 300 by chance.
    run("r3", "e1", 200);
    run("colleague", "e2", 900);
    EXPECT_EQ(stats("e1", 0).lastActive, at(300));
    // The argument's type picks the read: ForEmployee asks for one employee, a plain string view
    // for a workspace.
    EXPECT_EQ(db->read([](Connection& c) { return Q::lastRunStart(c, Q::ForEmployee{"e2"}); }), at(900));
    // The workspace's own read is unchanged.
    EXPECT_EQ(db->read([](Connection& c) { return Q::lastRunStart(c, std::string_view("c1")); }), at(900));
}

} // namespace
} // namespace didid
