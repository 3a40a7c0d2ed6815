/*
 * Runs the queries of Q against a database filled row by row and compares the ids that come back,
 * mostly with their order. Rows go in through small helpers that set the fields a query looks at
 * and leave the rest at their defaults; raw SQL then makes what the helpers do not, such as
 * unreadable values. Reads go through db->read and changes through db->write. Beside the rows a
 * query is to find, many tests store near misses, such as another workspace's row or an archived
 * or deleted one, so a dropped condition shows up as an extra id.
 */
#include "core/query/Q.h"

#include "core/model/Apps.h"
#include "core/model/Audit.h"
#include "core/model/Cost.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/model/TaskActivity.h"
#include "core/query/QueryFixture.h"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace didid {
namespace {

using test::ids;
using test::OfficeDb;
using Ids = std::vector<std::string>;

class QTest : public ::testing::Test, public OfficeDb {
protected:
    template <class F> auto read(F&& f) { return db->read(std::forward<F>(f)); }

    // Returns the task as stored, with the number and key it was given. Key and number belong
    // together: number 12 gives T-12.
    WorkTask task(const std::string& id, const std::string& companyId, TaskStatus status = TaskStatus::todo,
                  double sortKey = 1024, std::optional<std::string> assignee = std::nullopt,
                  int64_t priority = 2, std::optional<std::string> parent = std::nullopt,
                  std::optional<int64_t> number = std::nullopt) {
        WorkTask t;
        t.id = id;
        t.companyId = companyId;
        // Numbers are unique in a workspace: tasks that need none get one of their own.
        t.number = number ? *number : 1000 + autoNumber_++;
        t.key = "T-" + std::to_string(t.number);
        t.status = status;
        t.sortKey = sortKey;
        t.assigneeId = std::move(assignee);
        t.priority = priority;
        t.parentTaskId = std::move(parent);
        db->write([&](Connection& c) { c.insert(t); });
        return t;
    }
    int64_t autoNumber_ = 0;
    // `taskId` waits for `on`; the two arguments are not interchangeable, and the cycle checks
    // take them in the same order.
    void depends(const std::string& taskId, const std::string& on) {
        db->write([&](Connection& c) { c.insert(TaskDependency{taskId, on}); });
    }
};

// ---- Organisation and projects

TEST_F(QTest, OrganisationListsFilterAndOrder) {
    // The first number ranks, the second is the time that settles ties: c0 and c1 share rank 0 and
    // c0 is the older, so it leads, and c2 comes last with rank 1.
    company("c2", 1, 0);
    company("c1", 0, 5);
    company("c0", 0, 1);
    company("old", 0, 0, true);
    employee("late", "c1", 0, 10);
    employee("early", "c1", 0, 5);
    employee("first", "c1", -1, 20);
    employee("gone", "c1", 0, 7, true);
    employee("other", "c2");
    project("p-late", "c1", 0, 10);
    project("p-early", "c1", 0, 5);
    // Ranks ahead of both others, so it would be the default project if archived rows counted.
    project("p-arch", "c1", -5, 0, true);
    department("d-b", "c1", "Beta");
    department("d-a", "c1", "Alpha");
    department("d-top", "c1", "Zed", -1);

    read([](Connection& c) {
        EXPECT_EQ(ids(Q::companies(c)), (Ids{"c0", "c1", "c2"}));
        EXPECT_EQ(ids(Q::employees(c, "c1", false)), (Ids{"first", "early", "late"}));
        EXPECT_EQ(ids(Q::employees(c, "c1", true)), (Ids{"first", "early", "gone", "late"}));
        EXPECT_EQ(ids(Q::projects(c, "c1")), (Ids{"p-early", "p-late"}));
        EXPECT_EQ(Q::defaultProject(c, "c1")->id, "p-early");
        EXPECT_FALSE(Q::defaultProject(c, "c2"));
        EXPECT_EQ(ids(Q::departments(c, "c1")), (Ids{"d-top", "d-a", "d-b"}));
        auto org = Q::org(c, "c1");
        EXPECT_EQ(org.employees.size(), 3u);
        EXPECT_EQ(org.find("gone"), nullptr);
        EXPECT_TRUE(Q::employees(c, "nobody", true).empty());
    });
}

TEST_F(QTest, AppNamesCountOnlyActiveConnectionsOfTheOwnWorkspace) {
    company("c1");
    company("c2");
    employee("e1", "c1");
    auto connection = [&](const std::string& company, const std::string& id, const std::string& name,
                          AppConnection::Status status) {
        AppConnection a;
        a.companyId = company;
        a.id = id;
        a.name = name;
        a.status = status;
        db->write([&](Connection& c) { c.insert(a); });
    };
    connection("c1", "slack", "slack", AppConnection::Status::active);
    connection("c1", "gmail", "Gmail", AppConnection::Status::active);
    connection("c1", "notion", "Notion", AppConnection::Status::pending);
    connection("c1", "jira", "Jira", AppConnection::Status::failed);
    connection("c2", "linear", "Linear", AppConnection::Status::active);
    // All five apps are granted to e1, so what drops out does so for its status or its workspace,
    // not for a missing grant.
    for (const char* app : {"slack", "gmail", "notion", "jira", "linear"})
        db->write([&](Connection& c) { c.insert(AppGrant{"e1", app, {}}); });

    read([](Connection& c) {
        EXPECT_EQ(Q::appNames(c, "e1"), (Ids{"Gmail", "slack"}));
        EXPECT_TRUE(Q::appNames(c, "nobody").empty());
    });
}

TEST_F(QTest, UndecodableRowFailsTheListOrIsSkippedAndReported) {
    company("c1");
    employee("good", "c1", 0);
    employee("bad", "c1", 1);
    db->write([](Connection& c) { c.execute("UPDATE employee SET kind = 'wizard' WHERE id = 'bad'"); });
    read([](Connection& c) {
        // Without a handler one bad row fails the whole list, so a caller cannot take a short list
        // for a full one.
        EXPECT_THROW(Q::employees(c, "c1", false), DecodingError);
        std::vector<std::string> reported;
        // With a handler the bad row is passed to it and left out, and the good rows still come
        // back. The error names the column.
        auto list =
            Q::employees(c, "c1", false, [&](const DecodingError& e) { reported.push_back(e.field()); });
        EXPECT_EQ(ids(list), (Ids{"good"}));
        EXPECT_EQ(reported, (Ids{"kind"}));
    });
}

TEST_F(QTest, DefaultProjectReadsOnlyTheFirstRow) {
    company("c1");
    project("first", "c1", 0);
    project("bad", "c1", 1);
    db->write([](Connection& c) { c.execute("UPDATE project SET createdAt = 'whenever' WHERE id = 'bad'"); });
    read([](Connection& c) {
        // Shows that the second row really cannot be decoded; without this the next check would
        // prove nothing.
        EXPECT_THROW(Q::projects(c, "c1"), DecodingError);
        EXPECT_EQ(Q::defaultProject(c, "c1")->id, "first");
    });
}

// ---- Tasks

TEST_F(QTest, AllocateTaskKeyCountsUpAndRefusesUnknownWorkspace) {
    auto c = company("c1");
    db->write(
        [](Connection& conn) { conn.execute("UPDATE company SET taskPrefix = 'OPS', nextTaskNumber = 7"); });
    // Hands out the stored number and then raises it, so 7 gives OPS-7 and the next call gets 8.
    EXPECT_EQ(db->write([](Connection& conn) { return Q::allocateTaskKey(conn, "c1"); }),
              (Q::TaskKey{7, "OPS-7"}));
    EXPECT_EQ(db->write([](Connection& conn) { return Q::allocateTaskKey(conn, "c1"); }),
              (Q::TaskKey{8, "OPS-8"}));
    read([&](Connection& conn) {
        auto stored = conn.fetchOne<Company>("SELECT * FROM company WHERE id = 'c1'");
        EXPECT_EQ(stored->nextTaskNumber, 9);
        EXPECT_EQ(stored->name, c.name);
    });
    try {
        db->write([](Connection& conn) { Q::allocateTaskKey(conn, "nope"); });
        // Reached when nothing was thrown; FAIL returns from the test and does not itself throw
        // into the catch below.
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_STREQ(e.what(), "company missing");
    }
}

TEST_F(QTest, SortKeys) {
    company("c1");
    company("c2");
    task("a", "c1", TaskStatus::todo, 2560.5);
    task("b", "c1", TaskStatus::todo, 100);
    task("c", "c1", TaskStatus::done, 99999);
    task("d", "c2", TaskStatus::todo, 99999);
    read([](Connection& c) {
        // The largest key in the column plus 1024: 2560.5 + 1024 = 3584.5. An empty column starts
        // at 1024.
        EXPECT_EQ(Q::nextSortKey(c, "c1", TaskStatus::todo), 3584.5);
        EXPECT_EQ(Q::nextSortKey(c, "c1", TaskStatus::inReview), 1024);
    });
    // Between two neighbours the key is the midpoint, (1024 + 2048) / 2 = 1536. With one neighbour
    // it lies 1024 before or after it, which gives 0 and 2048.
    EXPECT_EQ(Q::sortKey(1024.0, 2048.0), 1536);
    EXPECT_EQ(Q::sortKey(std::nullopt, 1024.0), 0);
    EXPECT_EQ(Q::sortKey(1024.0, std::nullopt), 2048);
    EXPECT_EQ(Q::sortKey(std::nullopt, std::nullopt), 1024);
}

TEST_F(QTest, DependenciesCyclesAndSubtasks) {
    company("c1");
    task("A", "c1", TaskStatus::done);
    task("B", "c1", TaskStatus::backlog);
    task("C", "c1", TaskStatus::cancelled);
    task("D", "c1");
    task("X", "c1");
    task("Y", "c1");
    depends("B", "A"); // B waits for A
    depends("C", "B");
    depends("D", "A");
    depends("D", "B");
    depends("D", "C");
    depends("X", "Y"); // a cycle away from the walk
    depends("Y", "X");

    read([](Connection& c) {
        auto sorted = [](std::vector<WorkTask> v) {
            auto out = ids(v);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(sorted(Q::dependencies(c, "D")), (Ids{"A", "B", "C"}));
        EXPECT_EQ(sorted(Q::dependents(c, "A")), (Ids{"B", "D"}));
        // D waits for A, B and C, but A is done and C is cancelled, and both count as settled.
        EXPECT_EQ(ids(Q::unresolvedDependencies(c, "D")), (Ids{"B"}));

        EXPECT_TRUE(Q::dependencyCreatesCycle(c, "Q", "Q"));
        // The question is whether the first task may wait for the second: a path from the second
        // back to the first closes a loop. B waits for A directly, and C does so through B. The
        // other way round is fine, since A waits for nothing.
        EXPECT_TRUE(Q::dependencyCreatesCycle(c, "A", "B"));
        EXPECT_TRUE(Q::dependencyCreatesCycle(c, "A", "C"));
        EXPECT_FALSE(Q::dependencyCreatesCycle(c, "C", "A"));
        // X and Y wait for each other, so the walk has to notice where it has been or it would not
        // end. A is not met, hence no cycle.
        EXPECT_FALSE(Q::dependencyCreatesCycle(c, "A", "X"));
        EXPECT_FALSE(Q::dependencyCreatesCycle(c, "unknown", "other"));
    });

    task("s2", "c1", TaskStatus::todo, 1, std::nullopt, 2, "A", 12);
    task("s1", "c1", TaskStatus::todo, 1, std::nullopt, 2, "A", 11);
    read([](Connection& c) { EXPECT_EQ(ids(Q::subtasks(c, "A")), (Ids{"s1", "s2"})); });
}

TEST_F(QTest, OpenTasksAndLookupByIdOrKey) {
    company("c1");
    company("c2");
    employee("e1", "c1");
    // This one and the next carry the most urgent priority, so they would lead the list if their
    // statuses counted as open.
    task("backlog", "c1", TaskStatus::backlog, 1, "e1", 0);
    task("done", "c1", TaskStatus::done, 1, "e1", 0);
    task("low", "c1", TaskStatus::todo, 1, "e1", 3);
    task("urgent-late", "c1", TaskStatus::blocked, 2048, "e1", 0);
    task("urgent-early", "c1", TaskStatus::inReview, 1024, "e1", 0);
    task("mid", "c1", TaskStatus::inProgress, 1, "e1", 1);
    read([](Connection& c) {
        // Lower priority numbers come first and sort keys settle ties: 1024 before 2048 at
        // priority 0. `mid` and `low` have the sort key 1 and still come later.
        EXPECT_EQ(ids(Q::openTasks(c, "e1")), (Ids{"urgent-early", "urgent-late", "mid", "low"}));
    });

    db->write([](Connection& c) { c.execute("UPDATE task SET key = 'ACME-12' WHERE id = 'mid'"); });
    task("theirs", "c2", TaskStatus::todo, 1, std::nullopt, 2, std::nullopt, 12);
    db->write([](Connection& c) { c.execute("UPDATE task SET key = 'ACME-12' WHERE id = 'theirs'"); });
    read([](Connection& c) {
        // Case does not matter for keys, and the same key in two workspaces leads to the task of
        // the workspace asked for.
        EXPECT_EQ(Q::task(c, "acme-12", "c1")->id, "mid");
        EXPECT_EQ(Q::task(c, "acme-12", "c2")->id, "theirs");
        // An id is found whichever workspace is passed, unlike a key.
        EXPECT_EQ(Q::task(c, "theirs", "c1")->id, "theirs");
        EXPECT_FALSE(Q::task(c, "ACME-13", "c1"));
    });
}

// ---- Messages and the inbox

TEST_F(QTest, MessagesUnreadActionableAndThread) {
    company("c1");
    employee("e1", "c1");
    auto message = [&](const std::string& id, RecipientKind to, const std::string& toId, SpeechAct act,
                       int64_t created, const std::string& threadId = "t") {
        Message m;
        m.id = id;
        m.companyId = "c1";
        m.threadId = threadId;
        m.toKind = to;
        m.toId = toId;
        m.act = act;
        m.createdAt = at(created);
        db->write([&](Connection& c) { c.insert(m); });
    };
    message("m2", RecipientKind::employee, "e1", SpeechAct::inform, 2);
    message("m1", RecipientKind::employee, "e1", SpeechAct::inform, 1);
    // Bears the id e1 but is addressed to a department: it stays out of e1's unread messages and,
    // though a request, asks nothing of e1.
    message("dept", RecipientKind::department, "e1", SpeechAct::request, 3);
    message("other", RecipientKind::employee, "e2", SpeechAct::request, 4, "t2");
    read([](Connection& c) {
        EXPECT_EQ(ids(Q::unreadMessages(c, "e1")), (Ids{"m1", "m2"}));
        EXPECT_FALSE(Q::hasActionableUnread(c, "e1"));
        // A thread takes in messages whoever they are addressed to, by time; `other` is in t2.
        EXPECT_EQ(ids(Q::thread(c, "t")), (Ids{"m1", "m2", "dept"}));
    });
    // A query calls for an answer and an inform does not, so this one message changes the result.
    message("ask", RecipientKind::employee, "e1", SpeechAct::query, 5);
    read([](Connection& c) { EXPECT_TRUE(Q::hasActionableUnread(c, "e1")); });
    db->write(
        [&](Connection& c) { c.execute("UPDATE message SET readAt = ? WHERE id = 'ask'", dbArgs(at(9))); });
    read([](Connection& c) {
        EXPECT_FALSE(Q::hasActionableUnread(c, "e1"));
        EXPECT_EQ(ids(Q::unreadMessages(c, "e1")), (Ids{"m1", "m2"}));
    });
}

TEST_F(QTest, InboxNumbersCountsAndUndeliveredAnswers) {
    company("c1");
    company("c2");
    employee("e1", "c1");
    employee("e2", "c1");
    read([](Connection& c) { EXPECT_EQ(Q::nextInboxNumber(c, "c1"), 1); });
    auto item = [&](const std::string& id, const std::string& company, int64_t number, InboxKind kind,
                    InboxStatus status, std::optional<std::string> from = std::nullopt,
                    std::optional<int64_t> responded = std::nullopt, bool delivered = false,
                    std::optional<std::string> assignee = std::nullopt) {
        InboxItem i;
        i.id = id;
        i.companyId = company;
        i.number = number;
        i.kind = kind;
        i.status = status;
        i.fromEmployeeId = std::move(from);
        if (responded) i.respondedAt = at(*responded);
        i.responseDelivered = delivered;
        i.assigneeEmployeeId = std::move(assignee);
        db->write([&](Connection& c) { c.insert(i); });
    };
    item("i1", "c1", 1, InboxKind::question, InboxStatus::open, "e1");
    item("i2", "c1", 4, InboxKind::approval, InboxStatus::answered, "e1", 20);
    item("i3", "c1", 2, InboxKind::approval, InboxStatus::expired, "e1");
    item("i4", "c1", 3, InboxKind::report, InboxStatus::approved, "e1", 10);
    item("i5", "c2", 9, InboxKind::message, InboxStatus::open);
    // Budget and breaker items are settled and undelivered but of kinds that are not reported back
    // to the employee.
    item("budget", "c1", 5, InboxKind::budget, InboxStatus::dismissed, "e1", 1);
    item("breaker", "c1", 6, InboxKind::breaker, InboxStatus::approved, "e1", 1);
    item("told", "c1", 7, InboxKind::question, InboxStatus::answered, "e1", 1, true);
    item("assigned", "c1", 8, InboxKind::question, InboxStatus::open, "e1", std::nullopt, false, "e2");
    read([](Connection& c) {
        // The highest number in the workspace plus one: 8 gives 9 in c1, and 9 gives 10 in c2.
        EXPECT_EQ(Q::nextInboxNumber(c, "c1"), 9);
        EXPECT_EQ(Q::nextInboxNumber(c, "c2"), 10);
        // Two items are open in c1, but the one assigned to an employee is not counted.
        EXPECT_EQ(Q::openInboxCount(c, "c1"), 1);
        // Ordered by time of response. i3 expired without one and sorts first, as SQLite puts NULL
        // before values; i4 at 10 and i2 at 20 follow. i1 is still open and `told` is already
        // delivered.
        EXPECT_EQ(ids(Q::undeliveredAnswers(c, "e1")), (Ids{"i3", "i4", "i2"}));
        // Answers go to the sender: e2 is merely the assignee of an item.
        EXPECT_TRUE(Q::undeliveredAnswers(c, "e2").empty());
    });
}

// ---- Memory and transcripts

TEST_F(QTest, MemoriesLiveOnlyInListingOrder) {
    company("c1");
    company("c2");
    // The number after the text ranks the entry, with 1 ahead of 3; a pin beats it, so this one
    // leads in spite of its 3.
    memory("pinned-low", "c1", MemoryScope::company, std::nullopt, "a", 3, true, 1);
    memory("high", "c1", MemoryScope::company, std::nullopt, "b", 1, false, 1);
    memory("mid-old", "c1", MemoryScope::company, std::nullopt, "c", 2, false, 1);
    memory("mid-new", "c1", MemoryScope::company, std::nullopt, "d", 2, false, 5);
    memory("e1-own", "c1", MemoryScope::employee, "e1", "e");
    memory("e2-own", "c1", MemoryScope::employee, "e2", "f");
    memory("deleted", "c1", MemoryScope::company, std::nullopt, "g");
    memory("superseded", "c1", MemoryScope::company, std::nullopt, "h");
    memory("theirs", "c2", MemoryScope::company, std::nullopt, "i");
    // Deleted and superseded entries keep their rows and must drop out by these marks.
    db->write([&](Connection& c) {
        c.execute("UPDATE memory_entry SET deletedAt = ? WHERE id = 'deleted'", dbArgs(at(3)));
        c.execute("UPDATE memory_entry SET supersededBy = 'high' WHERE id = 'superseded'");
    });
    read([](Connection& c) {
        // Pinned first, then by rank, then the newer of two equals: 5 before 1.
        EXPECT_EQ(ids(Q::memories(c, "c1", MemoryScope::company, std::nullopt)),
                  (Ids{"pinned-low", "high", "mid-new", "mid-old"}));
        auto employees = ids(Q::memories(c, "c1", MemoryScope::employee, std::nullopt));
        std::sort(employees.begin(), employees.end());
        EXPECT_EQ(employees, (Ids{"e1-own", "e2-own"}));
        EXPECT_EQ(ids(Q::memories(c, "c1", MemoryScope::employee, std::string("e1"))), (Ids{"e1-own"}));
        EXPECT_EQ(Q::memories(c, "c1", std::nullopt, std::nullopt).size(), 6u);
    });
}

TEST_F(QTest, SearchPatternNeverPassesTheQueryAsTyped) {
    struct Case {
        std::string query;
        std::optional<std::string> pattern;
    };
    // Words are cut out, lowered and quoted, then joined with OR. Quoted, AND, NOT, `*` or `body:`
    // lose their meaning as search syntax. Text without a word gives no pattern at all.
    for (const auto& [query, pattern] : std::vector<Case>{
             {"Deploy, staging!", "\"deploy\" OR \"staging\""},
             {"", std::nullopt},
             {"!?,. ()", std::nullopt},
             {"a AND NOT b", "\"a\" OR \"and\" OR \"not\" OR \"b\""},
             {"body:x* \"quoted\"", "\"body\" OR \"x\" OR \"quoted\""},
             {"Caf\u00e9 r\u00e9sum\u00e9", "\"caf\u00e9\" OR \"r\u00e9sum\u00e9\""},
         })
        EXPECT_EQ(Q::searchPattern(query), pattern) << query;
}

TEST_F(QTest, SearchMemoryRanksLiveEntriesOfTheWorkspace) {
    company("c1");
    company("c2");
    memory("both", "c1", MemoryScope::company, std::nullopt, "deploy to staging every day");
    memory("one", "c1", MemoryScope::company, std::nullopt, "staging is slow");
    // Matches through its tag and the word stem: the query's `deploy` finds `deploying`.
    memory("tagged", "c1", MemoryScope::company, std::nullopt, "unrelated words", 2, false, 0,
           MemoryKind::fact, {"deploying"});
    memory("gone", "c1", MemoryScope::company, std::nullopt, "deploy staging");
    memory("theirs", "c2", MemoryScope::company, std::nullopt, "deploy staging");
    db->write([&](Connection& c) {
        c.execute("UPDATE memory_entry SET deletedAt = ? WHERE id = 'gone'", dbArgs(at(1)));
    });
    read([](Connection& c) {
        auto found = ids(Q::searchMemory(c, "c1", "Deploy, staging!", 10));
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found.front(), "both");
        EXPECT_EQ(Q::searchMemory(c, "c1", "Deploy, staging!", 1).size(), 1u);
        EXPECT_EQ(ids(Q::searchMemory(c, "c1", "OR", 10)), Ids{});
        EXPECT_TRUE(Q::searchMemory(c, "c1", "?!", 10).empty());
        // Becomes the words near and deploy. The second finds `both` and `tagged`; the open
        // bracket does no harm.
        EXPECT_EQ(ids(Q::searchMemory(c, "c1", "NEAR(deploy", 10)).size(), 2u);
    });
}

class TranscriptTest : public QTest {
protected:
    void SetUp() override {
        company("c1");
        company("c2");
        employee("e1", "c1");
        employee("e2", "c1");
        employee("x", "c2");
        session("main", "e1", SessionScope::main, std::nullopt);
        session("chat", "e1", SessionScope::chat, std::nullopt);
        session("proj", "e1", SessionScope::task, "p1");
        session("proj2", "e1", SessionScope::main, "p2");
        didid::Run r;
        r.id = "r1";
        r.companyId = "c1";
        r.employeeId = "e1";
        r.sessionId = "main";
        db->write([&](Connection& c) { c.insert(r); });
    }
    void session(const std::string& id, const std::string& employee, SessionScope scope,
                 std::optional<std::string> project) {
        SessionRecord s;
        s.id = id;
        s.employeeId = employee;
        s.scope = scope;
        s.projectId = std::move(project);
        db->write([&](Connection& c) { c.insert(s); });
    }
    // Returns the row id, which grows with each insert, so ids stand for age in the tests below.
    int64_t event(const std::string& employee, std::optional<std::string> session, const std::string& text) {
        RunEvent e;
        e.runId = "r1";
        e.employeeId = employee;
        e.sessionId = std::move(session);
        e.text = text;
        return db->write([&](Connection& c) { return c.insert(e); });
    }
    // Takes events read from the database, where the id is set; one not yet stored has none to
    // read.
    static std::vector<int64_t> eventIds(const std::vector<RunEvent>& events) {
        std::vector<int64_t> out;
        for (const auto& e : events) out.push_back(*e.id);
        return out;
    }
};

TEST_F(TranscriptTest, PagesGoBackwardsOldestFirst) {
    // Odd events go to the main session and even ones to none, giving ids 1 to 10 in a new
    // database; the one of e2 gets 11.
    for (int i = 1; i <= 10; ++i) event("e1", i % 2 ? std::optional<std::string>("main") : std::nullopt, "t");
    event("e2", "main", "t");
    read([](Connection& c) {
        EXPECT_EQ(eventIds(Q::transcript(c, "e1", std::nullopt, 3, std::nullopt)),
                  (std::vector<int64_t>{8, 9, 10}));
        // The cursor is exclusive: before 8 come 5, 6 and 7, and before 1 nothing.
        EXPECT_EQ(eventIds(Q::transcript(c, "e1", std::nullopt, 3, 8)), (std::vector<int64_t>{5, 6, 7}));
        EXPECT_TRUE(Q::transcript(c, "e1", std::nullopt, 3, 1).empty());
        // With a session named, the odd ids remain. 11 is in main too but belongs to e2.
        EXPECT_EQ(eventIds(Q::transcript(c, "e1", std::string("main"), 3, std::nullopt)),
                  (std::vector<int64_t>{5, 7, 9}));
    });
}

TEST_F(TranscriptTest, OfficeTranscriptLeavesOutChatsAndOtherProjects) {
    int64_t inMain = event("e1", "main", "a");
    event("e1", "chat", "b");
    int64_t inProject = event("e1", "proj", "c");
    event("e1", "proj2", "d");
    event("e1", std::nullopt, "e");
    read([&](Connection& c) {
        // Left out are the chat, both project sessions and the event without a session. proj2 has
        // main scope, so its project is what excludes it.
        EXPECT_EQ(eventIds(Q::officeTranscript(c, "e1", std::nullopt, 10)), (std::vector<int64_t>{inMain}));
        EXPECT_EQ(eventIds(Q::officeTranscript(c, "e1", std::string("p1"), 10)),
                  (std::vector<int64_t>{inMain, inProject}));
        EXPECT_EQ(eventIds(Q::officeTranscript(c, "e1", std::string("p1"), 1)),
                  (std::vector<int64_t>{inProject}));
    });
}

TEST_F(TranscriptTest, SearchTranscriptsNewestFirstWithinTheWorkspace) {
    int64_t first = event("e1", "main", "deploying the widget");
    event("e1", "main", "nothing here");
    int64_t second = event("e2", std::nullopt, "deploy again");
    // A dismissed employee's events can still be found.
    db->write([](Connection& c) {
        c.execute("UPDATE employee SET firedAt = '2026-01-01 00:00:00.000' WHERE id = 'e2'");
    });
    read([&](Connection& c) {
        EXPECT_EQ(eventIds(Q::searchTranscripts(c, "c1", "Deploy!", 10)),
                  (std::vector<int64_t>{second, first}));
        EXPECT_TRUE(Q::searchTranscripts(c, "c2", "deploy", 10).empty());
        // An empty query gives an empty result and not everything.
        EXPECT_TRUE(Q::searchTranscripts(c, "c1", "", 10).empty());
    });
}

// ---- Spend and settings

TEST_F(QTest, StartOfDayAndMonthInTheGivenZone) {
    auto zone = date::locate_zone("Europe/Berlin");
    // 2026-03-17 15:00 in Berlin (UTC+1).
    Timestamp moment = date::floor<std::chrono::milliseconds>(
        date::make_zoned(zone, date::local_days{date::year{2026} / 3 / 17} + std::chrono::hours{15})
            .get_sys_time());
    // Midnight in Berlin is 23:00 UTC at this time of year, so both starts are stored under the
    // day before.
    EXPECT_EQ(formatDbDate(Q::startOfMonth(moment, zone)), "2026-02-28 23:00:00.000");
    EXPECT_EQ(formatDbDate(Q::startOfDay(moment, zone)), "2026-03-16 23:00:00.000");
    // A day whose midnight the clock skips begins at the change.
    auto havana = date::locate_zone("America/Havana");
    Timestamp dstDay = date::floor<std::chrono::milliseconds>(
        date::make_zoned(havana, date::local_days{date::year{2025} / 3 / 9} + std::chrono::hours{12})
            .get_sys_time());
    // Midnight to one o'clock does not exist there that day. The day begins at 01:00 local time,
    // four hours behind UTC: 05:00.
    EXPECT_EQ(formatDbDate(Q::startOfDay(dstDay, havana)), "2025-03-09 05:00:00.000");
}

TEST_F(QTest, SpendSumsFromSinceInclusive) {
    company("c1");
    company("c2");
    for (const char* e : {"e1", "e2", "e3"}) employee(e, "c1");
    employee("x", "c2");
    auto cost = [&](const std::string& id, const std::string& company, const std::string& employee,
                    int64_t when, double usd) {
        CostEntry c;
        c.id = id;
        c.companyId = company;
        c.employeeId = employee;
        c.ts = at(when);
        c.costUSD = usd;
        db->write([&](Connection& conn) { conn.insert(c); });
    };
    // On the limit itself, so it counts; the next, a second earlier, does not.
    cost("a", "c1", "e1", 100, 1.5);
    cost("b", "c1", "e1", 99, 100);
    cost("c", "c1", "e2", 200, 2.25);
    cost("d", "c2", "x", 300, 7);
    read([](Connection& c) {
        EXPECT_DOUBLE_EQ(Q::spend(c, Q::ForCompany{"c1"}, at(100)), 3.75);
        EXPECT_DOUBLE_EQ(Q::spend(c, Q::ForEmployee{"e1"}, at(100)), 1.5);
        // No rows in range sums to 0, where SQL's SUM alone would give NULL.
        EXPECT_DOUBLE_EQ(Q::spend(c, Q::ForCompany{"c1"}, at(1000)), 0);
        EXPECT_DOUBLE_EQ(Q::spend(c, Q::ForCompany{"nobody"}, at(0)), 0);
        // e3 has spent nothing and gets no entry rather than a zero.
        EXPECT_EQ(Q::spendByEmployee(c, "c1", at(100)),
                  (std::map<std::string, double>{{"e1", 1.5}, {"e2", 2.25}}));
    });
}

TEST_F(QTest, SettingsStoreJsonAndReadOtherShapesAsAbsent) {
    db->write([](Connection& c) {
        Q::setSetting(c, "composioUser", std::string("user-1"));
        // The second write replaces the first; the count of 1 below shows that no row is added.
        Q::setSetting(c, "composioUser", std::string("user-2"));
        Q::setSetting(c, "toolOverrides", std::map<std::string, std::string>{{"git", "/usr/local/bin/git"}});
        nlohmann::ordered_json runtime;
        runtime["zeta"] = 1;
        runtime["alpha"] = true;
        Q::setSetting(c, "runtime", runtime);
        c.execute("INSERT INTO setting (key, value) VALUES ('broken', '{not json')");
    });
    read([](Connection& c) {
        EXPECT_EQ(c.scalar<std::string>("SELECT value FROM setting WHERE key = 'composioUser'"),
                  "\"user-2\"");
        EXPECT_EQ(c.scalar<int64_t>("SELECT COUNT(*) FROM setting WHERE key = 'composioUser'"), 1);
        // Keys keep the order they were set in, zeta before alpha.
        EXPECT_EQ(c.scalar<std::string>("SELECT value FROM setting WHERE key = 'runtime'"),
                  "{\"zeta\":1,\"alpha\":true}");
        EXPECT_EQ(Q::setting<std::string>(c, "composioUser"), "user-2");
        auto overrides = Q::setting<std::map<std::string, std::string>>(c, "toolOverrides");
        ASSERT_TRUE(overrides);
        EXPECT_EQ(overrides->at("git"), "/usr/local/bin/git");
        // A missing key, a value of another type and text that is not JSON all read as absent, so
        // callers need one check and nothing is thrown.
        EXPECT_FALSE(Q::setting<std::string>(c, "missing"));
        EXPECT_FALSE(Q::setting<int64_t>(c, "composioUser"));
        EXPECT_FALSE(Q::setting<std::string>(c, "broken"));
    });
}

} // namespace
} // namespace didid
