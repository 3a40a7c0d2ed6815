/*
 * Checks that messages the office itself sends are both stored and announced as live events.
 * expectEachAnnounced runs one operation and compares the new system rows in the message table
 * with the MessageSent events recorded meanwhile. The first test feeds it a list of operations
 * that cause such messages, and the second checks which project a message about a task is filed
 * under. To cover another operation that makes the office write, add a case to that list.
 */
#include "agent/office/OrgFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace didid;
using namespace didid::test;

namespace {

class SystemMessagesTest : public OrgFixture {
protected:
    SystemMessagesTest() {
        company = service->createCompany("Notes Co", "", SpaceTheme{}, "Cora Chief", "divozo-opus-5-5", "Main",
                                         std::nullopt);
        c = company.id;
        chief = *company.chiefOfStaffId;
        addEmployee("boss", "Bo Boss", c, chief, EmployeeKind::manager);
        addEmployee("dev", "Dee Dev", c, std::string("boss"));
    }

    // Taken before an operation, so that messages from the setup and from earlier cases aren't
    // counted as its own.
    std::set<std::string> messageIds() {
        std::set<std::string> out;
        for (auto& m : rows<Message>("SELECT * FROM message")) out.insert(m.id);
        return out;
    }

    // Runs `op` and expects one live event for each message from the office it stored,
    // and at least one such message.
    void expectEachAnnounced(const std::function<void()>& op) {
        auto before = messageIds();
        {
            // The block ends the lock before op() runs, since recording the events of op() needs
            // the same mutex.
            std::lock_guard lock(eventsMutex);
            events.clear();
        }
        op();
        // Multisets, because one operation may send two messages with the same workspace,
        // recipient and act. With plain sets, one announcement would then pass for both. An entry
        // reads like "<company>>boss:request".
        std::multiset<std::string> stored, announced;
        for (auto& m : rows<Message>("SELECT * FROM message WHERE fromKind = 'system'"))
            if (!before.contains(m.id))
                stored.insert(m.companyId + ">" + m.toId.value_or("") + ":" + std::string(toString(m.act)));
        for (auto& e : liveOf<LiveEvent::MessageSent>()) {
            // Every MessageSent event is looked at, so an operation used here must not also send a
            // message from a person: that event would have a sender and fail.
            EXPECT_FALSE(e.from);
            announced.insert(e.companyId + ">" + e.to.value_or("") + ":" + std::string(toString(e.act)));
        }
        // Without this, an operation that sent nothing would pass, as two empty sets are equal.
        EXPECT_FALSE(stored.empty());
        EXPECT_EQ(announced, stored);
    }

    Company company;
    std::string c, chief;
};

TEST_F(SystemMessagesTest, EveryMessageFromTheOfficeIsAnnouncedLive) {
    struct Case {
        std::string name;
        std::function<void()> op;
    };
    // The cases run in this order in one workspace and build on each other: "dev" is moved to the
    // chief, then fired, so later cases use "boss" and the new "e2". Each task needs a key and id
    // of its own.
    std::vector<Case> cases = {
        {"a new workspace's welcome",
         [&] {
             service->createCompany("Other Co", "", SpaceTheme{}, "Ada Chief", "divozo-opus-5-5", "Main", std::nullopt);
         }},
        {"a hire's first day and its manager's new report",
         [&] {
             HireSpec s;
             s.companyId = c;
             s.name = "Nia New";
             s.title = "Engineer";
             s.reportsToId = "boss";
             s.model = "divozo-sonnet-5-5";
             service->hire(s, Caller::human(), false);
         }},
        {"a team preset's note to the chief",
         [&] {
             TeamPreset p;
             p.name = "Builders";
             TeamPreset::Seat seat;
             seat.key = "solo";
             seat.name = "Sol Solo";
             seat.title = "Builder";
             seat.owns = "building";
             seat.templateId = "software-engineer";
             seat.model = "divozo-opus-5-5";
             p.seats = {seat};
             service->applyTeamPreset(p, c);
         }},
        {"a new manager", [&] { service->reparent("dev", chief, Caller::human()); }},
        {"work handed on when someone leaves",
         [&] {
             // Gives "dev" unfinished work before the firing, so there is something to hand on.
             addTask("left", "NC-900", std::string("dev"), TaskStatus::inProgress, c);
             service->fire("dev", Caller::human());
         }},
        {"a task that a finished one unblocks",
         [&] {
             addEmployee("e2", "Eve Two", c, std::string("boss"));
             auto first = addTask("first", "NC-901", std::string("boss"), TaskStatus::inProgress, c);
             auto second = addTask("second", "NC-902", std::string("e2"), TaskStatus::todo, c);
             // The second task waits for the first. Marking the first as done therefore frees "e2"
             // to start, which is what the office writes about.
             service->addDependency(second.id, first.id);
             TaskUpdate done;
             done.status = TaskStatus::done;
             done.company = c;
             service->updateTask(Caller::human(), first.id, done);
         }},
        {"a task's worktree ready",
         [&] {
             addTask("wt", "NC-903", std::string("boss"), TaskStatus::todo, c);
             // Only records the path; nothing in this test creates the folder.
             service->recordWorktree("wt", "/tmp/wt", "nc-903", "main");
         }},
        {"notes the sessions and the dispatcher send",
         [&] {
             service->sendSystemMessages({{c, "boss", SpeechAct::request, "Pick up", "Go on.", std::nullopt},
                                          {c, chief, SpeechAct::inform, "Note", "FYI.", std::nullopt}});
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        expectEachAnnounced(k.op);
    }
}

TEST_F(SystemMessagesTest, AMessageAboutATaskGoesToTheTasksProject) {
    // The messages below carry no project. The one that names "t1" has to take it from the task,
    // and the one without a task has to stay without.
    auto project = addProject("p1", c);
    addTask("t1", "NC-910", std::string("boss"), TaskStatus::todo, c, project.id);
    service->sendSystemMessages({{c, "boss", SpeechAct::request, "About it", "Body", std::string("t1")},
                                 {c, "boss", SpeechAct::request, "Not about a task", "Body", std::nullopt}});
    auto about = rows<Message>("SELECT * FROM message WHERE subject = 'About it'");
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].projectId, project.id);
    EXPECT_EQ(about[0].taskId, "t1");
    EXPECT_EQ(about[0].fromKind, ActorKind::system);
    auto other = rows<Message>("SELECT * FROM message WHERE subject = 'Not about a task'");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_FALSE(other[0].projectId);
}

} // namespace
