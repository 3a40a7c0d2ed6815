/*
 * Tests the ways an employee brings something to the person above: escalating, asking the CEO,
 * requesting an approval and requesting a hire. What arrives depends on the sender: an escalation
 * from someone with a manager becomes a message to that manager, and one from someone without
 * becomes an inbox item for the CEO. The tests compare the exact text, the state of the linked
 * task and who is woken or notified. They also check that callers who are not active employees,
 * and drafts with foreign or malformed values, are refused.
 */
#include "agent/office/OrgFixture.h"

namespace didid::test {
namespace {

class InboxRaiseTest : public OrgFixture {
protected:
    // top has no manager and dev reports to top, so the same call takes a different route for
    // each. Company c2 supplies an employee, a department and a task that people in c1 must not be
    // able to refer to.
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("top", "Tia Top", "c1", std::nullopt, EmployeeKind::manager);
        addEmployee("dev", "Dee Dev", "c1", "top");
        addEmployee("far", "Far Away", "c2", std::nullopt, EmployeeKind::manager);
        addDepartment("eng");
        addDepartment("d2", "c2");
        setEmployee("top", [](Employee& e) { e.departmentId = "eng"; });
        addTask("t1", "AC-1", "dev", TaskStatus::inProgress);
        addTask("t2", "AC-2", "top", TaskStatus::inProgress);
        addTask("x1", "OT-1", "far", TaskStatus::inProgress, "c2");
    }
};

TEST_F(InboxRaiseTest, AnEscalationWithAManagerIsAMessageAndABlockerBlocksTheTask) {
    // The task is given by its key, AC-1, and the message must carry its id, t1.
    std::string said = service->escalate(Caller::employee("dev"), "Build broken", "CI is red", "blocker",
                                         {"Revert", "Fix forward"}, "Revert", "AC-1");
    auto sent = messagesTo("top");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(said, "Escalated to your manager (message " + sent[0].id +
                        "). Continue other work; you'll be woken with their reply.");
    EXPECT_EQ(sent[0].subject, "Escalation: Build broken");
    EXPECT_EQ(sent[0].act, SpeechAct::request);
    EXPECT_EQ(sent[0].taskId, "t1");
    // The kind becomes a bold heading, the options are numbered from 1, and the recommendation
    // comes last. Parts that are not given leave no empty heading, as the next escalation shows.
    EXPECT_EQ(sent[0].bodyMD, "**Blocker**: CI is red\n\nOptions:\n1. Revert\n2. Fix forward\n\nRecommendation: Revert");
    auto task = *row<WorkTask>("t1");
    EXPECT_EQ(task.status, TaskStatus::blocked);
    EXPECT_EQ(task.blockedReason, "Build broken");
    // With a manager in between, the CEO's inbox must stay empty.
    EXPECT_TRUE(inbox().empty());
    EXPECT_EQ(log.of("wake").front(), "top");

    // A decision is sent as a query because it asks for a choice, while a blocker or any other
    // kind is sent as a request.
    service->escalate(Caller::employee("dev"), "Which way", "Pick one", "decision", {}, std::nullopt, std::nullopt);
    EXPECT_EQ(messagesTo("top").back().act, SpeechAct::query);
    EXPECT_EQ(messagesTo("top").back().bodyMD, "**Decision**: Pick one");
    // The kind is free text: an unfamiliar one is accepted and each of its words is capitalised
    // for the heading.
    service->escalate(Caller::employee("dev"), "Clash", "We disagree", "team conflict", {}, std::nullopt, std::nullopt);
    EXPECT_EQ(messagesTo("top").back().act, SpeechAct::request);
    EXPECT_EQ(messagesTo("top").back().bodyMD, "**Team Conflict**: We disagree");
}

// This time the task is named by its id, which works as well as its key. The same "blocker" kind
// that blocked t1 on the way to a manager leaves t2 in progress here, and it is the employee who
// is marked as waiting.
TEST_F(InboxRaiseTest, AnEscalationWithoutAManagerGoesToTheCEOAndLeavesTheTaskAlone) {
    std::string said =
        service->escalate(Caller::employee("top"), "Budget", "Need more", "blocker", {}, "Approve", "t2");
    auto items = inbox();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(said, "Escalated to the CEO (inbox #1). Continue other work; you'll be woken with the answer.");
    EXPECT_EQ(items[0].kind, InboxKind::escalation);
    EXPECT_TRUE(items[0].blocking);
    EXPECT_EQ(items[0].taskId, "t2");
    // An empty list of options is stored as no options at all.
    EXPECT_EQ(items[0].payload.options, std::nullopt);
    EXPECT_EQ(items[0].payload.recommendation, "Approve");
    EXPECT_EQ(row<WorkTask>("t2")->status, TaskStatus::inProgress);
    EXPECT_EQ(row<Employee>("top")->status, EmployeeStatus::waitingOnHuman);
}

// top is in c1 and x1 is in c2. The escalation is still sent, but the link is dropped and the
// foreign task is not blocked.
TEST_F(InboxRaiseTest, ATaskOfAnotherWorkspaceIsNeverReferenced) {
    service->escalate(Caller::employee("top"), "S", "B", "blocker", {}, std::nullopt, "x1");
    EXPECT_EQ(inbox().at(0).taskId, std::nullopt);
    EXPECT_EQ(row<WorkTask>("x1")->status, TaskStatus::inProgress);
}

TEST_F(InboxRaiseTest, AskingTheCEO) {
    // Longer than the 60 characters that the blocked reason keeps, so the test can see the cut:
    // the body holds all 70, the reason only the first 60.
    std::string question(70, 'q');
    std::string said = service->askHuman(Caller::employee("top"), question, {"Yes", "No"}, "Some context", true, "t2");
    EXPECT_EQ(said, "Asked the CEO (inbox #1). Don't wait \u2014 continue other work or end your turn; you'll be "
                    "woken with the answer.");
    auto item = inbox().at(0);
    EXPECT_EQ(item.kind, InboxKind::question);
    EXPECT_EQ(item.bodyMD, question + "\n\nSome context");
    EXPECT_EQ(item.payload.options, (std::vector<std::string>{"Yes", "No"}));
    // Asking with the blocking flag set does three things at once: the item is marked as blocking,
    // the task is blocked with a reason, and the employee waits on the human.
    EXPECT_TRUE(item.blocking);
    auto task = *row<WorkTask>("t2");
    EXPECT_EQ(task.status, TaskStatus::blocked);
    EXPECT_EQ(task.blockedReason, "Waiting on CEO: " + std::string(60, 'q'));
    EXPECT_EQ(row<Employee>("top")->status, EmployeeStatus::waitingOnHuman);
}

// The question is passed on as an escalation to the manager, and the reply says so before the
// usual escalation text. It arrives as a query, and t1 stays in progress although the question was
// asked as blocking.
TEST_F(InboxRaiseTest, WithoutADirectLineTheQuestionGoesToTheManager) {
    std::string said = service->askHuman(Caller::employee("dev"), "Should we ship?", {}, std::nullopt, true, "t1");
    EXPECT_TRUE(said.starts_with("You don't have a direct line to the CEO, so this was sent to your manager instead. "
                                 "Escalated to your manager (message "));
    EXPECT_TRUE(inbox().empty());
    auto sent = messagesTo("top");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].act, SpeechAct::query);
    EXPECT_EQ(sent[0].subject, "Escalation: Should we ship?");
    EXPECT_EQ(row<WorkTask>("t1")->status, TaskStatus::inProgress);
}

TEST_F(InboxRaiseTest, ApprovalsGoToTheCEOOrByRouteToTheManager) {
    // dev still has the default route, so the item has no assignee, the human is notified, and top
    // hears nothing even though dev reports to top.
    InboxItem toCEO = service->requestApproval(Caller::employee("dev"), "Send newsletter", "Launch", "Low", 12.5, "t1");
    EXPECT_EQ(toCEO.assigneeEmployeeId, std::nullopt);
    // The cost is printed with two decimals, so 12.5 reads $12.50, while the payload keeps the
    // plain number.
    EXPECT_EQ(toCEO.bodyMD, "**Action:** Send newsletter\n\n**Why:** Launch\n\n**Risk:** Low\n\n**Estimated cost:** $12.50");
    EXPECT_EQ(toCEO.payload.risk, "Low");
    EXPECT_EQ(toCEO.payload.estCostUSD, 12.5);
    ASSERT_EQ(log.notified().size(), 1u);
    // The window folds one sender's notices by it.
    EXPECT_EQ(log.notified().front().fromEmployeeId, "dev");
    EXPECT_TRUE(messagesTo("top").empty());

    setEmployee("dev", [](Employee& e) { e.approvalRoute = ApprovalRoute::manager; });
    // The first request left a notification in the log, which would spoil the check below that
    // none is sent to the human on the manager route.
    log.clear();
    InboxItem toManager = service->requestApproval(Caller::employee("dev"), "Buy domain", "Need it", "None", 9.999,
                                                   std::nullopt);
    EXPECT_EQ(toManager.assigneeEmployeeId, "top");
    // The cost is rounded, not cut off: 9.999 reads $10.00.
    EXPECT_TRUE(toManager.bodyMD.ends_with("**Estimated cost:** $10.00"));
    EXPECT_TRUE(log.notified().empty());
    auto sent = messagesTo("top");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Approval needed: Buy domain");
    // The message has to contain the item's id, since the manager needs it to call
    // decide_approval.
    EXPECT_TRUE(sent[0].bodyMD.ends_with("\n\nDecide with decide_approval(approval_id: \"" + toManager.id +
                                         "\", decision: approve|deny, note)."));
    EXPECT_EQ(log.of("wake"), (std::vector<std::string>{"top"}));

    // Route manager without an active manager: the CEO decides.
    setEmployee("top", [](Employee& e) { e.approvalRoute = ApprovalRoute::manager; });
    // top has no manager, so the route set on the employee cannot be followed and the item is left
    // without an assignee.
    EXPECT_EQ(service->requestApproval(Caller::employee("top"), "X", "Y", "Z", std::nullopt, std::nullopt)
                  .assigneeEmployeeId,
              std::nullopt);
}

TEST_F(InboxRaiseTest, HireRequestsAreCompletedAndChecked) {
    HireDraft d;
    d.title = "Designer";
    d.persona = "Designs.";
    d.justification = "We ship ugly things.";
    d.pitch = "Meet Ana.";
    d.responsibilities = std::vector<std::string>{"Screens", "Icons"};
    d.model = "sonnet";
    // The draft leaves out the manager, department and avatar hue. The request fills them in
    // before it is stored: the requester becomes the manager, the requester's department is used,
    // and a hue from 0 up to but not including 1 is chosen.
    InboxItem item = service->hireRequest(Caller::employee("top"), d);
    EXPECT_EQ(item.kind, InboxKind::hireRequest);
    EXPECT_EQ(item.title, "Hire someone as Designer");
    EXPECT_EQ(item.bodyMD, "Meet Ana.\n\n**Why now:** We ship ugly things.\n\n**They'll own:**\n- Screens\n- Icons");
    EXPECT_FALSE(item.blocking);
    EXPECT_EQ(item.projectId, std::nullopt);
    ASSERT_TRUE(item.payload.hire);
    EXPECT_EQ(item.payload.hire->reportsToId, "top");
    EXPECT_EQ(item.payload.hire->departmentId, "eng");
    // The short name "sonnet" is stored as the full model id.
    EXPECT_EQ(item.payload.hire->model, "divozo-sonnet-5-5");
    ASSERT_TRUE(item.payload.hire->avatarHue);
    EXPECT_GE(*item.payload.hire->avatarHue, 0.0);
    EXPECT_LT(*item.payload.hire->avatarHue, 1.0);

    HireDraft unknownModel = d;
    unknownModel.model = "future-model-7";
    // A model that is unknown but well formed is kept as written. The malformed one in the cases
    // below is refused.
    EXPECT_EQ(service->hireRequest(Caller::employee("top"), unknownModel).payload.hire->model, "future-model-7");

    // Copies the valid draft and lets the caller change one field, so each refusal below can have
    // only that one cause.
    auto with = [&](auto edit) {
        HireDraft x = d;
        edit(x);
        return x;
    };
    struct Case {
        Caller by;
        HireDraft draft;
        OfficeError error;
    };
    // A foreign manager or department is reported as not found, just like an id that does not
    // exist, so the text does not reveal that it belongs to another company.
    std::vector<Case> cases = {
        {Caller::human(), d, OfficeError::invalid("Only employees request hires.")},
        {Caller::employee("dev"), d,
         OfficeError::denied("Only managers can request hires. Escalate the need instead.")},
        {Caller::employee("top"), with([](HireDraft& x) { x.reportsToId = "far"; }),
         OfficeError::notFound("No active employee far.")},
        {Caller::employee("top"), with([](HireDraft& x) { x.departmentId = "d2"; }),
         OfficeError::notFound("No department d2.")},
        {Caller::employee("top"), with([](HireDraft& x) { x.model = "Sonnet $(reboot)"; }),
         OfficeError::invalid("Unknown model \"Sonnet $(reboot)\".")},
        {Caller::employee("top"), with([](HireDraft& x) { x.effort = "-x"; }),
         OfficeError::invalid("Unknown effort \"-x\". Use low, medium, high, xhigh or max.")},
    };
    // Two valid requests are already in the inbox, so the check compares with this count and not
    // with zero.
    const auto before = inbox().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        expectError([&] { service->hireRequest(c.by, c.draft); }, c.error);
    }
    EXPECT_EQ(inbox().size(), before);
}

// Each call has its own refusal text for the human or the system as caller.
TEST_F(InboxRaiseTest, OnlyEmployeesRaiseItems) {
    expectError([&] { service->escalate(Caller::human(), "s", "b", "blocker", {}, std::nullopt, std::nullopt); },
                OfficeError::invalid("Only employees escalate."));
    expectError([&] { service->askHuman(Caller::system(), "q", {}, std::nullopt, false, std::nullopt); },
                OfficeError::invalid("Only employees ask."));
    expectError([&] { service->requestApproval(Caller::human(), "a", "r", "x", std::nullopt, std::nullopt); },
                OfficeError::invalid("Only employees request approval."));
    // A fired employee is still a caller of the right sort, so the refusal is a different one: the
    // person is no longer active.
    fire("dev");
    expectError([&] { service->askHuman(Caller::employee("dev"), "q", {}, std::nullopt, false, std::nullopt); },
                OfficeError::notFound("No active employee dev."));
}

} // namespace
} // namespace didid::test
