/*
 * Checks how an employee's status moves when a run starts, when it ends and when it is set
 * directly. The two table tests rebuild one employee "e" for each case, apply a single service
 * call and compare the stored row with the expected status, reason and change time. A run that
 * ends in a first failure has further effects, so those tests also look at the message table, the
 * live events and the wakes recorded in log.
 */
#include "agent/office/OrgFixture.h"

#include "core/model/Inbox.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

class EmployeeStatusTest : public OrgFixture {
protected:
    EmployeeStatusTest() { addCompany("c1"); }

    // Matches on the exact subject, so other messages to the employee do not affect the count.
    std::vector<Message> failureNotes(const std::string& employee) {
        return rows<Message>("SELECT * FROM message WHERE toId = ? AND subject = 'Your last turn failed'",
                             dbArgs(employee));
    }
    void addBlockingQuestion(const std::string& id, const std::string& from) {
        auto item = InboxItem::make({id, "c1", 1, InboxKind::question, from}, clock);
        // Set before the insert so that the stored row carries the flag.
        item.blocking = true;
        change([&](Connection& c) { c.insert(item); });
    }

    // Passed to the service as the moment of the change, so a test can tell a new statusChangedAt
    // from one left alone.
    const Timestamp at = fromMillis(1'800'000'000'000);
};

TEST_F(EmployeeStatusTest, TheEndOfARunSettlesTheStatusByTheOfficesRules) {
    struct Case {
        std::string name;
        EmployeeStatus before;
        // Holds, in order, the failure text if the run failed, the number of failures in a row,
        // and whether another run of the employee is still going.
        RunSettlement end;
        // Rows the case adds for its employee "e".
        std::function<void()> seed;
        EmployeeStatus after;
        std::optional<std::string> reason;
        // When set, the employee must receive one failure note and one wake.
        bool told = false;
        bool fired = false;
    };
    const std::string crash = "Process exited (137).";
    auto none = [] {};
    // The seeding functions only run inside the loop, after the tables are cleared, so the cases
    // can share the ids q1, t1 and t2.
    auto blockingQuestion = [&] { addBlockingQuestion("q1", "e"); };
    auto allBlocked = [&] {
        addTask("t1", "AC-1", "e", TaskStatus::blocked);
        addTask("t2", "AC-2", "e", TaskStatus::blocked);
    };
    // A single open task that can move on is enough to keep the employee from counting as blocked.
    auto oneBlocked = [&] {
        addTask("t1", "AC-1", "e", TaskStatus::blocked);
        addTask("t2", "AC-2", "e", TaskStatus::todo);
    };
    // The rows fix which rule wins. Paused, fired and already waiting employees keep their status.
    // A failure count of 1 gives a note and idle, while 2 or more gives error with the reason,
    // even with a blocking question open. That count matters only if this run failed: the chat run
    // carries 2 but no failure text and ends idle. A blocking question outranks blocked tasks, and
    // another run still going keeps the employee working.
    const std::vector<Case> cases = {
        {"working, success", EmployeeStatus::working, {}, none, EmployeeStatus::idle},
        {"queued, success", EmployeeStatus::queued, {}, none, EmployeeStatus::idle},
        {"first failure", EmployeeStatus::working, {crash, 1, false}, none, EmployeeStatus::idle, std::nullopt, true},
        {"second failure", EmployeeStatus::working, {crash, 2, false}, none, EmployeeStatus::error, crash},
        {"third failure", EmployeeStatus::working, {crash, 3, false}, none, EmployeeStatus::error, crash},
        {"a chat run after failures", EmployeeStatus::working, {std::nullopt, 2, false}, none, EmployeeStatus::idle},
        {"blocking question open", EmployeeStatus::working, {}, blockingQuestion, EmployeeStatus::waitingOnHuman},
        {"second failure with a blocking question", EmployeeStatus::working, {crash, 2, false}, blockingQuestion,
         EmployeeStatus::error, crash},
        {"every open task blocked", EmployeeStatus::working, {}, allBlocked, EmployeeStatus::blocked},
        {"blocking question and blocked tasks", EmployeeStatus::working, {}, [&] {
             blockingQuestion();
             allBlocked();
         },
         EmployeeStatus::waitingOnHuman},
        {"one open task not blocked", EmployeeStatus::working, {}, oneBlocked, EmployeeStatus::idle},
        {"another run still going", EmployeeStatus::working, {std::nullopt, 0, true}, none, EmployeeStatus::working},
        {"first failure, another run still going", EmployeeStatus::working, {crash, 1, true}, none,
         EmployeeStatus::working, std::nullopt, true},
        {"paused", EmployeeStatus::paused, {crash, 2, false}, blockingQuestion, EmployeeStatus::paused},
        {"waiting on the CEO already", EmployeeStatus::waitingOnHuman, {}, none, EmployeeStatus::waitingOnHuman},
        {"fired", EmployeeStatus::offline, {crash, 2, false}, none, EmployeeStatus::offline, std::nullopt, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables because the ids are reused and a leftover question or
        // task would change the result. The employee goes last, after the rows that refer to it.
        change([](Connection& db) {
            db.execute("DELETE FROM message");
            db.execute("DELETE FROM inbox_item");
            db.execute("DELETE FROM task");
            db.execute("DELETE FROM employee");
        });
        log.clear();
        addEmployee("e", "Ed Eng");
        setEmployee("e", [&](Employee& e) {
            e.status = c.before;
            if (c.fired) e.firedAt = clock.now();
        });
        c.seed();
        // Read after seeding and just before the call, to give the change time that an unchanged
        // status must keep.
        const Employee before = *row<Employee>("e");

        service->settleEmployeeAfterRun("e", c.end, at);

        auto e = row<Employee>("e");
        EXPECT_EQ(e->status, c.after);
        EXPECT_EQ(e->statusReason, c.reason);
        // The time moves only when the status does: working to idle takes at, while working to
        // working keeps the earlier time.
        EXPECT_EQ(e->statusChangedAt, c.after == c.before ? before.statusChangedAt : at);
        EXPECT_EQ(failureNotes("e").size(), c.told ? 1u : 0u);
        // The wake goes with the note, so second and later failures wake nobody.
        EXPECT_EQ(log.of("wake"), c.told ? std::vector<std::string>{"e"} : std::vector<std::string>{});
    }
}

TEST_F(EmployeeStatusTest, TheFirstFailureIsToldOnceWithItsReasonAndAnnouncedLive) {
    addEmployee("e", "Ed Eng");
    setEmployee("e", [](Employee& e) { e.status = EmployeeStatus::working; });
    // The reason is 500 characters long, and the note below must quote only the first 400.
    service->settleEmployeeAfterRun("e", {std::string(500, 'x'), 1, false}, at);

    auto notes = failureNotes("e");
    // Stops the test if there is no note, because notes[0] is read next.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bodyMD, "Your previous turn ended with an error: " + std::string(400, 'x') +
                                   "\nPick up where you left off.");
    EXPECT_EQ(notes[0].fromKind, ActorKind::system);
    EXPECT_EQ(liveOf<LiveEvent::MessageSent>().size(), 1u);
    // The message is stored before the wake that reads it.
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e"});
}

TEST_F(EmployeeStatusTest, ARunStartingMarksTheEmployeeWorkingUnlessPausedOrFired) {
    struct Case {
        std::string name;
        EmployeeStatus before;
        bool fired;
        EmployeeStatus after;
    };
    // An earlier error does not hold a new run back, whereas paused and fired employees keep their
    // status.
    const std::vector<Case> cases = {
        {"idle", EmployeeStatus::idle, false, EmployeeStatus::working},
        {"queued", EmployeeStatus::queued, false, EmployeeStatus::working},
        {"in error", EmployeeStatus::error, false, EmployeeStatus::working},
        {"paused", EmployeeStatus::paused, false, EmployeeStatus::paused},
        {"fired", EmployeeStatus::offline, true, EmployeeStatus::offline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        change([](Connection& db) { db.execute("DELETE FROM employee"); });
        addEmployee("e", "Ed Eng");
        setEmployee("e", [&](Employee& e) {
            e.status = c.before;
            // Gives every case an old reason, so that clearing it can be told apart from leaving
            // it.
            e.statusReason = "earlier";
            if (c.fired) e.firedAt = clock.now();
        });
        const Employee before = *row<Employee>("e");

        service->markEmployeeWorking("e", at);

        auto e = row<Employee>("e");
        EXPECT_EQ(e->status, c.after);
        bool changed = c.after != c.before;
        // The old reason goes only when the status really changes. A paused employee keeps
        // "earlier" along with the earlier change time.
        EXPECT_EQ(e->statusReason, changed ? std::nullopt : std::optional<std::string>("earlier"));
        EXPECT_EQ(e->statusChangedAt, changed ? at : before.statusChangedAt);
    }
}

TEST_F(EmployeeStatusTest, StatusWritesLeaveTheOtherFieldsAndUnknownEmployeesAlone) {
    addEmployee("e", "Ed Eng");
    EmployeeChange edit;
    edit.name = "Edie Eng";
    edit.model = "divozo-opus-5-5";
    service->markEmployeeWorking("e", at);
    // The edit falls between two status writes. If the second one stored a whole row read earlier,
    // the new name and model would be lost.
    service->updateEmployee("e", edit);
    service->settleEmployeeAfterRun("e", {"boom", 2, false}, at);
    auto e = row<Employee>("e");
    EXPECT_EQ(e->status, EmployeeStatus::error);
    EXPECT_EQ(e->name, "Edie Eng");
    EXPECT_EQ(e->model, "divozo-opus-5-5");

    // The status is already error, yet the new reason must still replace "boom".
    service->setEmployeeStatus("e", EmployeeStatus::error, "Divozo Code CLI not found.", at);
    e = row<Employee>("e");
    EXPECT_EQ(e->statusReason, "Divozo Code CLI not found.");
    EXPECT_EQ(e->name, "Edie Eng");

    EXPECT_NO_THROW(service->markEmployeeWorking("nobody", at));
    // A first failure normally sends a note and a wake, but for an unknown employee it must do
    // neither, as the last two checks confirm.
    EXPECT_NO_THROW(service->settleEmployeeAfterRun("nobody", {"boom", 1, false}, at));
    EXPECT_NO_THROW(service->setEmployeeStatus("nobody", EmployeeStatus::idle, std::nullopt, at));
    EXPECT_EQ(count("message"), 0);
    EXPECT_EQ(log.all(), std::vector<std::string>{});
}

} // namespace
} // namespace didid::test
