// The reads of an employee's conversations that the chat shows: the side chats of one
// project with their first message from the CEO, and the office session of exactly one
// project (or of none).

#include "core/query/Q.h"
#include "core/query/QInterface.h"

#include "core/model/Message.h"
#include "core/model/Session.h"
#include "core/query/QueryFixture.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

using test::OfficeDb;
using Ids = std::vector<std::string>;

// Two employees and two projects of one company, so that a row can differ from the wanted ones in
// just its employee or just its project.
class SideChatQueries : public ::testing::Test, public OfficeDb {
protected:
    void SetUp() override {
        company("c1");
        employee("e1", "c1");
        employee("e2", "c1");
        project("p1", "c1");
        project("p2", "c1");
    }

    // Creation and last activity are given separately, so a test can make the two orders disagree
    // and show which one a query sorts by.
    void session(const std::string& id, const std::string& employee, SessionScope scope,
                 std::optional<std::string> project, int64_t created, int64_t active,
                 SessionState state = SessionState::active, std::optional<std::string> title = std::nullopt) {
        SessionRecord s;
        s.id = id;
        s.employeeId = employee;
        s.scope = scope;
        s.projectId = std::move(project);
        s.state = state;
        s.title = std::move(title);
        s.createdAt = at(created);
        s.lastActiveAt = at(active);
        db->write([&](Connection& c) { c.insert(s); });
    }

    // The sender is the only party that varies: the company is c1 and the recipient e1 whatever
    // the sender. The session is a bare id, and a test may name one it never stored.
    void message(const std::string& id, const std::string& session, ActorKind from, const std::string& body,
                 int64_t created) {
        Message m;
        m.id = id;
        m.companyId = "c1";
        m.threadId = id;
        m.fromKind = from;
        m.toId = "e1";
        m.bodyMD = body;
        m.sessionId = session;
        m.createdAt = at(created);
        db->write([&](Connection& c) { c.insert(m); });
    }

    std::vector<SideChatRow> sideChats(const std::string& employee, std::optional<std::string> project) {
        return db->read([&](Connection& c) { return Q::sideChats(c, employee, project); });
    }

    // Keeps the order of the rows, so comparing the result also checks the sorting.
    static Ids sessionIds(const std::vector<SideChatRow>& rows) {
        Ids out;
        for (const auto& r : rows) out.push_back(r.session.id);
        return out;
    }
};

TEST_F(SideChatQueries, SideChatsOfExactlyOneProjectOldestFirstOpenAndClosed) {
    // Stored out of creation order, the later-created chat active most recently.
    session("late", "e1", SessionScope::chat, "p1", 20, 21);
    // Created at 10 and active at 90, against 20 and 21 for the other chat. Creation order gives
    // early, late, while insertion order or rising activity would give the reverse. Being retired
    // must not hide it.
    session("early", "e1", SessionScope::chat, "p1", 10, 90, SessionState::retired);
    // From here each row misses the p1 list for one reason: another project, no project, the wrong
    // scope twice, and another employee. Their creation times are below 10, so a row let in by
    // mistake would come first.
    session("other-project", "e1", SessionScope::chat, "p2", 5, 5);
    session("no-project", "e1", SessionScope::chat, std::nullopt, 6, 6);
    session("office", "e1", SessionScope::main, "p1", 1, 1);
    session("task", "e1", SessionScope::task, "p1", 2, 2);
    session("colleague", "e2", SessionScope::chat, "p1", 3, 3);

    struct Case {
        std::optional<std::string> project;
        Ids expected;
    };
    // The project p3 is never stored, and asking for it gives an empty list rather than an error.
    for (const auto& c : std::vector<Case>{
             {"p1", {"early", "late"}},
             {"p2", {"other-project"}},
             // Without a project only the chats that have none, not every project's.
             {std::nullopt, {"no-project"}},
             {"p3", {}},
         }) {
        // Names the project in a failure message, since the cases share the same expectation line.
        SCOPED_TRACE(c.project.value_or("(none)"));
        EXPECT_EQ(sessionIds(sideChats("e1", c.project)), c.expected);
    }
    auto rows = sideChats("e1", "p1");
    // Ends the test before the indexing below if the rows are missing.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].session.state, SessionState::retired);
    EXPECT_EQ(rows[0].session.lastActiveAt, at(90));
}

// The three chats cover the possible outcomes: one with messages from both sides, one where only
// the employee wrote, and one with no messages.
TEST_F(SideChatQueries, EachChatCarriesTheFirstMessageFromTheCeo) {
    session("a", "e1", SessionScope::chat, "p1", 1, 1, SessionState::active, "Kept title");
    session("b", "e1", SessionScope::chat, "p1", 2, 2);
    session("c", "e1", SessionScope::chat, "p1", 3, 3);
    // Stored before the earlier one, so storage order is not creation order.
    message("m-later", "a", ActorKind::human, "second words", 30);
    // The expected text, although it is neither stored first nor the earliest. Time 10 belongs to
    // the employee and is skipped, and of the human messages 20 comes before 30.
    message("m-first", "a", ActorKind::human, "first words", 20);
    message("m-agent", "a", ActorKind::employee, "the agent spoke first", 10);
    message("m-b-agent", "b", ActorKind::employee, "only the agent here", 10);
    // No session x is stored. At time 1 this is the oldest human message, so it would turn up in
    // the chats if the lookup did not match the session.
    message("m-elsewhere", "x", ActorKind::human, "another conversation", 1);

    auto rows = sideChats("e1", "p1");
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    ASSERT_EQ(sessionIds(rows), (Ids{"a", "b", "c"}));
    EXPECT_EQ(rows[0].firstHumanBody, std::optional<std::string>("first words"));
    EXPECT_EQ(rows[0].session.title, std::optional<std::string>("Kept title"));
    // A chat without a human message stays in the list with an empty body, so callers must handle
    // the missing text.
    EXPECT_EQ(rows[1].firstHumanBody, std::nullopt);
    EXPECT_EQ(rows[2].firstHumanBody, std::nullopt);
}

// The rows active at 99, 98 and 97 are more recent than none-new at 20, but each fails one
// condition: the state, the scope or the employee.
TEST_F(SideChatQueries, LatestActiveSessionInProjectComparesTheProjectExactly) {
    session("none-old", "e1", SessionScope::main, std::nullopt, 1, 10);
    session("none-new", "e1", SessionScope::main, std::nullopt, 2, 20);
    session("none-retired", "e1", SessionScope::main, std::nullopt, 3, 99, SessionState::retired);
    session("none-chat", "e1", SessionScope::chat, std::nullopt, 4, 98);
    // Active at 50, later than none-new at 20, so it would win if an empty project were taken to
    // mean any project.
    session("p1-newest", "e1", SessionScope::main, "p1", 5, 50);
    session("colleague", "e2", SessionScope::main, std::nullopt, 6, 97);

    struct Case {
        std::optional<std::string> project;
        std::optional<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             // The newest active office session of no project, not p1's newer one.
             {std::nullopt, "none-new"},
             {"p1", "p1-newest"},
             {"p2", std::nullopt},
         }) {
        SCOPED_TRACE(c.project.value_or("(none)"));
        auto found = db->read(
            [&](Connection& conn) { return Q::latestActiveSessionInProject(conn, "e1", SessionScope::main, c.project); });
        // Turns the found record into an optional id, so finding nothing can be compared in the
        // same way as finding a session.
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.expected);
    }
    // The loose query still takes every project when given none.
    auto loose = db->read([](Connection& conn) { return Q::latestActiveSession(conn, "e1", SessionScope::main); });
    // The result is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(loose);
    // Activity 50 beats 20 once the project is ignored. The state, scope and employee still count,
    // or 99, 98 or 97 would have won.
    EXPECT_EQ(loose->id, "p1-newest");
}

} // namespace
} // namespace didid
