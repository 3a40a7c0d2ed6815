/*
 * Exercises changes to the organisation: firing, moving someone to another manager, pinning and
 * editing employees. The tests start from one small reporting tree, make a change through the
 * service, and then check its traces: the employee and task rows, the messages sent, the task
 * history, the audit log and the recorded stop and wake calls. A null manager stands for reporting
 * to the CEO directly. Refused changes are followed by a look at the rows, which must be as they
 * were.
 */
#include "agent/office/OrgFixture.h"

#include "core/model/Audit.h"
#include "core/model/TaskActivity.h"

namespace didid::test {
namespace {

class OrgChangesTest : public OrgFixture {
protected:
    // In c1 the chain is cos, mgr, lead, dev from top to bottom, with top and sub as a separate
    // branch under the CEO. The employee far is in c2 and serves as a manager from another
    // company.
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("cos", "Cat Chief", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Mia Manager", "c1", "cos", EmployeeKind::manager);
        addEmployee("lead", "Leo Lead", "c1", "mgr", EmployeeKind::manager);
        addEmployee("dev", "Dee Dev", "c1", "lead");
        addEmployee("top", "Tia Top", "c1", std::nullopt, EmployeeKind::manager);
        addEmployee("sub", "Sub Report", "c1", "top");
        addEmployee("far", "Far Away", "c2");
        addProject("p1");
    }
};

TEST_F(OrgChangesTest, FiringHandsReportsAndOpenWorkToTheManager) {
    // One task for each of five states, since the state decides whether the work moves. Only t1
    // has a project, which its handover message must carry along.
    addTask("t1", "AC-1", "lead", TaskStatus::inProgress, "c1", "p1");
    addTask("t2", "AC-2", "lead", TaskStatus::inReview);
    addTask("t3", "AC-3", "lead", TaskStatus::blocked);
    addTask("t4", "AC-4", "lead", TaskStatus::backlog);
    addTask("t5", "AC-5", "lead", TaskStatus::done);
    addSession("lead", SessionScope::main);
    addSession("lead", SessionScope::chat);

    service->fire("lead", Caller::human());

    auto gone = *row<Employee>("lead");
    // Firing keeps the row and marks it with firedAt, so tasks left behind can still refer to it.
    EXPECT_TRUE(gone.firedAt);
    EXPECT_EQ(gone.status, EmployeeStatus::offline);
    EXPECT_EQ(row<Employee>("dev")->reportsToId, "mgr");
    EXPECT_EQ(row<WorkTask>("t1")->status, TaskStatus::todo);
    EXPECT_EQ(row<WorkTask>("t2")->status, TaskStatus::inReview);
    EXPECT_EQ(row<WorkTask>("t3")->status, TaskStatus::blocked);
    for (auto id : {"t1", "t2", "t3"}) EXPECT_EQ(row<WorkTask>(id)->assigneeId, "mgr");
    // Backlog and finished tasks are not handed over and still name the fired employee.
    for (auto id : {"t4", "t5"}) EXPECT_EQ(row<WorkTask>(id)->assigneeId, "lead");

    auto notes = messagesTo("mgr");
    ASSERT_EQ(notes.size(), 3u);
    // Collected in a set, so the order in which the tasks were handed over does not matter.
    std::set<std::string> subjects;
    for (const auto& m : notes) subjects.insert(m.subject);
    EXPECT_EQ(subjects, (std::set<std::string>{"Reassigned AC-1", "Reassigned AC-2", "Reassigned AC-3"}));
    for (const auto& m : notes) {
        EXPECT_EQ(m.act, SpeechAct::request);
        EXPECT_EQ(m.fromKind, ActorKind::system);
        if (m.taskId == "t1") {
            EXPECT_EQ(m.projectId, "p1");
            EXPECT_EQ(m.bodyMD, "Leo Lead left; AC-1 \"Task AC-1\" is now yours to reassign or do.");
        }
    }
    auto history = rows<TaskActivity>("SELECT * FROM task_activity WHERE kind = 'assign'");
    // One history entry for each task that moved, recorded under the caller who did the firing and
    // not under the system that sends the messages.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].bodyMD, "Reassigned after Leo Lead left the company.");
    EXPECT_EQ(history[0].actorKind, ActorKind::human);
    EXPECT_EQ(rows<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = 'lead' AND state = 'active'").size(),
              0u);
    auto audit = rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'fire'");
    ASSERT_EQ(audit.size(), 1u);
    // The audit log writes a human caller as "ceo"; an employee caller appears by id, as the
    // reparent test shows.
    EXPECT_EQ(audit[0].actor, "ceo");
    EXPECT_EQ(audit[0].data, "Leo Lead");
    // The comparison is exact, order included: lead's work is stopped before mgr is woken, and
    // three tasks cause a single wake.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"stopEmployee:lead", "wake:mgr"}));
}

TEST_F(OrgChangesTest, FiringSomeoneUnderTheCEOLeavesWorkUnassignedAndWakesNobody) {
    addTask("t1", "AC-1", "top", TaskStatus::todo);
    service->fire("top", Caller::system());
    // top has no manager to take over, so both the report and the task end up with null, and there
    // is nobody to write to.
    EXPECT_EQ(row<Employee>("sub")->reportsToId, std::nullopt);
    EXPECT_EQ(row<WorkTask>("t1")->assigneeId, std::nullopt);
    EXPECT_EQ(count("message"), 0);
    EXPECT_EQ(log.all(), (std::vector<std::string>{"stopEmployee:top"}));
}

TEST_F(OrgChangesTest, WorkNeverGoesToAManagerWhoLeftBefore) {
    addTask("t1", "AC-1", "lead", TaskStatus::todo);
    fire("mgr"); // left without the office moving anyone
    service->fire("lead", Caller::human());
    // The search does not climb further: mgr's own manager cos is still active, yet dev and the
    // task go to null.
    EXPECT_EQ(row<Employee>("dev")->reportsToId, std::nullopt);
    EXPECT_EQ(row<WorkTask>("t1")->assigneeId, std::nullopt);
    EXPECT_TRUE(messagesTo("mgr").empty());
    EXPECT_TRUE(log.of("wake").empty());
}

TEST_F(OrgChangesTest, FiringRefusals) {
    expectError([&] { service->fire("cos", Caller::human()); },
                OfficeError::denied("The Chief of Staff can't be fired; replace their persona instead."));
    // The first firing succeeds; the second gets the same answer as an id that does not exist.
    service->fire("dev", Caller::human());
    expectError([&] { service->fire("dev", Caller::human()); }, OfficeError::notFound("No active employee dev."));
    expectError([&] { service->fire("nobody", Caller::human()); }, OfficeError::notFound("No active employee nobody."));
}

TEST_F(OrgChangesTest, ReparentingTellsTheEmployeeAndTheNewManager) {
    service->reparent("dev", "top", Caller::human());
    EXPECT_EQ(row<Employee>("dev")->reportsToId, "top");
    auto toDev = messagesTo("dev");
    ASSERT_EQ(toDev.size(), 1u);
    EXPECT_EQ(toDev[0].subject, "New manager");
    EXPECT_EQ(toDev[0].act, SpeechAct::inform);
    EXPECT_EQ(toDev[0].bodyMD, "You now report to Tia Top.");
    auto toTop = messagesTo("top");
    ASSERT_EQ(toTop.size(), 1u);
    EXPECT_EQ(toTop[0].bodyMD, "Dee Dev (Engineer, id dev) now reports to you.");
    // The manager who loses the report is not told.
    EXPECT_TRUE(messagesTo("lead").empty());
    auto audit = rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'reparent'");
    // The entry names both managers, so the old one has to be looked up before the change.
    EXPECT_EQ(audit.at(0).data, "Dee Dev: Leo Lead \u2192 Tia Top");

    service->reparent("dev", std::nullopt, Caller::employee("cos"));
    // A null manager is spelled out as the CEO, and with no new manager to inform, only the
    // employee gets a message.
    EXPECT_EQ(messagesTo("dev").back().bodyMD, "You now report to CEO.");
    EXPECT_EQ(rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'reparent' ORDER BY ts").back().actor, "cos");
    // Messages are stored without waking their readers.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OrgChangesTest, ReparentRefusesLoopsAndManagersFromElsewhere) {
    addEmployee("gone", "Gone", "c1");
    fire("gone");
    struct Case {
        std::string employee;
        std::optional<std::string> manager;
        OfficeError error;
    };
    // mgr under dev closes a loop, because dev already reaches mgr through lead; mgr under mgr is
    // the shortest loop. A manager from another company gets the same answer as a fired or unknown
    // one. In the last case it is the employee being moved who has left.
    std::vector<Case> cases = {
        {"mgr", "dev", OfficeError::invalid("That would make Mia Manager report to their own report.")},
        {"mgr", "mgr", OfficeError::invalid("That would make Mia Manager report to their own report.")},
        {"dev", "far", OfficeError::notFound("No active employee far.")},
        {"dev", "gone", OfficeError::notFound("No active employee gone.")},
        {"dev", "nobody", OfficeError::notFound("No active employee nobody.")},
        {"gone", std::nullopt, OfficeError::notFound("No active employee gone.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.employee + " -> " + c.manager.value_or("CEO"));
        expectError([&] { service->reparent(c.employee, c.manager, Caller::human()); }, c.error);
    }
    EXPECT_EQ(row<Employee>("dev")->reportsToId, "lead");
    // No refused move may leave a message behind.
    EXPECT_EQ(count("message"), 0);
}

TEST_F(OrgChangesTest, PinningAndSavingEdits) {
    service->setPinned("dev", true);
    EXPECT_TRUE(row<Employee>("dev")->pinned);
    // Pinning an unknown id does nothing, whereas an edit of an unknown id throws, as the end of
    // this test shows.
    EXPECT_NO_THROW(service->setPinned("nobody", true));

    Employee edited = *row<Employee>("dev");
    EmployeeChange edit;
    // The chained assignment sets the same value in the change and in the expected row. Comparing
    // whole rows afterwards also shows that fields outside the edit, such as the pin, were left
    // alone.
    edit.title = edited.title = "Staff Engineer";
    edit.model = edited.model = "divozo-haiku-4-5";
    edit.effort = edited.effort = "low";
    service->updateEmployee("dev", edit);
    EXPECT_EQ(*row<Employee>("dev"), edited);

    // The department exists but belongs to the other company, so dev must be told that it is not
    // found.
    addDepartment("d2", "c2");
    struct Case {
        std::function<void(EmployeeChange&)> edit;
        OfficeError error;
    };
    // Each entry sets one field of an otherwise empty change, so the error can only come from that
    // field. The model case shows that a name with extra words behind it is refused as a whole.
    std::vector<Case> cases = {
        {[](EmployeeChange& e) { e.model = "opus --dangerously-skip"; },
         OfficeError::invalid("Unknown model \"opus --dangerously-skip\".")},
        {[](EmployeeChange& e) { e.effort = "ultra"; },
         OfficeError::invalid("Unknown effort \"ultra\". Use low, medium, high, xhigh or max.")},
        {[](EmployeeChange& e) { e.departmentId = "d2"; }, OfficeError::notFound("No department d2.")},
        {[](EmployeeChange& e) { e.reportsToId = "far"; }, OfficeError::notFound("No active employee far.")},
        {[](EmployeeChange& e) { e.reportsToId = "dev"; },
         OfficeError::invalid("That would make Dee Dev report to their own report.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        EmployeeChange bad;
        c.edit(bad);
        expectError([&] { service->updateEmployee("dev", bad); }, c.error);
    }
    // Still the row from the good edit: none of the refused changes was stored even in part.
    EXPECT_EQ(*row<Employee>("dev"), edited);
    EXPECT_THROW(service->updateEmployee("ghost", edit), DatabaseError);
}

TEST_F(OrgChangesTest, AnEditMadeFromTheStoredRowFlipsWhatIsStored) {
    // The edit is computed from the row the service hands in, not from a copy the caller read
    // earlier. With such a copy, two flips in a row would both write the same value.
    const auto flipFast = [](const Employee& stored) {
        EmployeeChange change;
        change.fastMode = !stored.fastMode;
        return change;
    };
    // Two flips in a row come back to the start; each answers with the row it left.
    const bool before = row<Employee>("dev")->fastMode;
    EXPECT_EQ(service->editEmployee("dev", flipFast).fastMode, !before);
    EXPECT_EQ(service->editEmployee("dev", flipFast).fastMode, before);
    EXPECT_EQ(row<Employee>("dev")->fastMode, before);

    // A field the edit leaves alone keeps what was stored meanwhile.
    service->setEmployeePaused("dev", true);
    // The change sets only fastMode, so the pause stored just before must survive in the status.
    Employee after = service->editEmployee("dev", flipFast);
    EXPECT_EQ(after.status, EmployeeStatus::paused);
    EXPECT_EQ(*row<Employee>("dev"), after);

    // Nothing to change writes nothing and answers with the stored row.
    EXPECT_EQ(service->editEmployee("dev", [](const Employee&) { return EmployeeChange{}; }), after);
    EXPECT_THROW(service->editEmployee("ghost", flipFast), DatabaseError);
}

} // namespace
} // namespace didid::test
