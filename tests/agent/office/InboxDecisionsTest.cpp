/*
 * Tests what happens when somebody decides an inbox item: the item closes, and the decision may
 * wake the sender, unblock a task or leave a permission grant. The fixture raises items from one
 * employee, and the tests decide them through respond or decideApproval and read the rows again.
 * Whether the response still has to be delivered is what ties these effects together, since an
 * undelivered one wakes the sender. Other tests cover who may decide an approval, repeated
 * decisions and marking items read.
 */
#include "agent/office/OrgFixture.h"

#include "core/model/Grant.h"
#include "core/model/TaskActivity.h"

namespace didid::test {
namespace {

class InboxDecisionsTest : public OrgFixture {
protected:
    // dev reports to mgr, while other is a manager with no tie to dev. Task t1 starts blocked so
    // that a decision has something to unblock.
    void SetUp() override {
        addCompany("c1");
        addEmployee("mgr", "Mia Manager", "c1", std::nullopt, EmployeeKind::manager);
        addEmployee("dev", "Dee Dev", "c1", "mgr");
        addEmployee("other", "Oli Other", "c1", std::nullopt, EmployeeKind::manager);
        addTask("t1", "AC-1", "dev", TaskStatus::blocked);
    }

    // Every item comes from dev and is blocking. Without an assignee it is left to the CEO.
    InboxItem raise(InboxKind kind, std::optional<std::string> task = std::nullopt,
                    std::optional<std::string> assignee = std::nullopt, InboxPayload payload = {}) {
        NewInboxItem item;
        item.company = "c1";
        item.kind = kind;
        item.from = "dev";
        item.title = "Title";
        item.body = "Body";
        item.payload = std::move(payload);
        item.blocking = true;
        item.taskId = std::move(task);
        item.assignee = std::move(assignee);
        auto stored = service->createInboxItem(item);
        // Raising an item can log events too, so the log is emptied here and later checks see only
        // what the decision did.
        log.clear();
        return stored;
    }
};

TEST_F(InboxDecisionsTest, EachDecisionSetsStatusResponseAndDelivery) {
    // The delivered flag drives the last two checks as well: false means dev is woken and becomes
    // idle, true means dev is left waiting and is not woken.
    struct Case {
        InboxKind kind;
        InboxDecision decision;
        InboxStatus status;
        std::optional<std::string> response;
        bool delivered;
    };
    using D = InboxDecision;
    // Answering a question leaves the response undelivered, while dismissing one stores no
    // response and counts as delivered. For a message the decision matters: an answer goes back to
    // the sender, a denial does not. Reports, loops and budgets do not wake the sender here.
    std::vector<Case> cases = {
        {InboxKind::question, D::answer("Yes, ship it"), InboxStatus::answered, "Yes, ship it", false},
        {InboxKind::question, D::dismiss(), InboxStatus::dismissed, std::nullopt, true},
        {InboxKind::approval, D::approve("ok"), InboxStatus::approved, "ok", false},
        {InboxKind::escalation, D::deny(), InboxStatus::denied, "", false},
        {InboxKind::hireRequest, D::approve(), InboxStatus::approved, "", false},
        {InboxKind::report, D::approve(), InboxStatus::approved, "", true},
        {InboxKind::message, D::answer("Thanks"), InboxStatus::answered, "Thanks", false},
        {InboxKind::message, D::deny("no"), InboxStatus::denied, "no", true},
        {InboxKind::loop, D::answer("x"), InboxStatus::answered, "x", true},
        {InboxKind::budget, D::dismiss(), InboxStatus::dismissed, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.kind)) + " " + std::string(toString(c.status)));
        InboxItem item = raise(c.kind);
        // Set again on each round, because a round that wakes dev leaves the status idle and the
        // next check would then prove nothing.
        setEmployee("dev", [](Employee& e) { e.status = EmployeeStatus::waitingOnHuman; });
        service->respond(item.id, c.decision, Caller::human());
        auto after = *row<InboxItem>(item.id);
        EXPECT_EQ(after.status, c.status);
        EXPECT_EQ(after.responseMD, c.response);
        EXPECT_EQ(after.responseDelivered, c.delivered);
        // Deciding an item also marks it as read, even if nobody opened it before.
        EXPECT_TRUE(after.respondedAt && after.readAt);
        EXPECT_EQ(log.of("wake"), c.delivered ? std::vector<std::string>{} : std::vector<std::string>{"dev"});
        EXPECT_EQ(row<Employee>("dev")->status,
                  c.delivered ? EmployeeStatus::waitingOnHuman : EmployeeStatus::idle);
    }
}

TEST_F(InboxDecisionsTest, DecisionsOnQuestionsApprovalsAndEscalationsUnblockTheirTask) {
    // These two kinds must run before the question, since the question unblocks t1 and there would
    // be no blocked task left to test against.
    for (auto kind : {InboxKind::permission, InboxKind::hireRequest}) {
        service->respond(raise(kind, "t1").id, InboxDecision::dismiss(), Caller::human());
        EXPECT_EQ(row<WorkTask>("t1")->status, TaskStatus::blocked);
    }
    InboxItem q = raise(InboxKind::question, "t1");
    // Even a dismissal lets the work go on: the task returns to in progress and its blocked reason
    // is cleared, although there is no answer.
    service->respond(q.id, InboxDecision::dismiss(), Caller::system());
    auto task = *row<WorkTask>("t1");
    EXPECT_EQ(task.status, TaskStatus::inProgress);
    EXPECT_EQ(task.blockedReason, std::nullopt);
    auto history = rows<TaskActivity>("SELECT * FROM task_activity WHERE taskId = 't1'");
    // Exactly one history row shows that the two dismissals above, which left the task blocked,
    // recorded nothing either.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, TaskActivityKind::status);
    EXPECT_EQ(history[0].actorKind, ActorKind::system);
    EXPECT_EQ(history[0].bodyMD, "Unblocked by question #" + std::to_string(q.number));
}

TEST_F(InboxDecisionsTest, ManagersDecideOnlyWhatIsRoutedToThem) {
    InboxItem mine = raise(InboxKind::approval, std::nullopt, "mgr");
    InboxItem theirs = raise(InboxKind::approval, std::nullopt, "other");
    // Raised without an assignee, so it is the CEO's to decide. mgr is refused although dev
    // reports to mgr: only the assignee counts, not the reporting line.
    InboxItem ceos = raise(InboxKind::approval);
    const OfficeError notRouted = OfficeError::denied("That approval isn't routed to you.");
    expectError([&] { service->decideApproval(Caller::employee("mgr"), theirs.id, true, std::nullopt); }, notRouted);
    expectError([&] { service->decideApproval(Caller::employee("mgr"), ceos.id, true, std::nullopt); }, notRouted);
    // The false means deny, and the note becomes the response.
    service->decideApproval(Caller::employee("mgr"), mine.id, false, "Too risky");
    EXPECT_EQ(row<InboxItem>(mine.id)->status, InboxStatus::denied);
    EXPECT_EQ(row<InboxItem>(mine.id)->responseMD, "Too risky");
    // The human may decide an item even when it is routed to a manager.
    service->decideApproval(Caller::human(), theirs.id, true, std::nullopt);
    EXPECT_EQ(row<InboxItem>(theirs.id)->status, InboxStatus::approved);
}

TEST_F(InboxDecisionsTest, UnknownAndAlreadyDecidedItems) {
    expectError([&] { service->respond("nope", InboxDecision::dismiss(), Caller::human()); },
                OfficeError::notFound("No inbox item nope."));
    InboxItem item = raise(InboxKind::question);
    service->respond(item.id, InboxDecision::answer("first"), Caller::human());
    auto decided = *row<InboxItem>(item.id);
    log.clear();
    // A second decision is ignored without an error, unlike a second approveHire, which throws.
    // The row must stay equal in every field, including the response time, and nobody is woken
    // again.
    service->respond(item.id, InboxDecision::answer("second"), Caller::human());
    EXPECT_EQ(*row<InboxItem>(item.id), decided);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(InboxDecisionsTest, ApprovingAPermissionLeavesAStandingGrant) {
    InboxPayload payload;
    payload.toolName = "Bash";
    payload.toolInputJSON = R"({"command":"ls"})";
    // The flag passed to approve sets the scope. False grants a single use tied to the hash of
    // this exact input, and true grants the tool for good with no input hash.
    service->respond(raise(InboxKind::permission, std::nullopt, std::nullopt, payload).id,
                     InboxDecision::approve(std::nullopt, false), Caller::human());
    service->respond(raise(InboxKind::permission, std::nullopt, std::nullopt, payload).id,
                     InboxDecision::approve(std::nullopt, true), Caller::human());
    payload.toolInputJSON = "";
    service->respond(raise(InboxKind::permission, std::nullopt, std::nullopt, payload).id,
                     InboxDecision::approve(std::nullopt, false), Caller::human());
    // Ordering by rowid gives the grants in the order in which the decisions were made, which the
    // indexes below rely on.
    auto grants = rows<ApprovalGrant>("SELECT * FROM approval_grant ORDER BY rowid");
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_EQ(grants[0].scope, GrantScope::once);
    EXPECT_EQ(grants[0].inputHash, OfficeService::inputHash(R"({"command":"ls"})"));
    EXPECT_EQ(grants[1].scope, GrantScope::forever);
    EXPECT_EQ(grants[1].inputHash, std::nullopt);
    EXPECT_EQ(grants[2].inputHash, OfficeService::inputHash("{}"));
    for (const auto& g : grants) {
        EXPECT_EQ(g.employeeId, "dev");
        EXPECT_EQ(g.toolPattern, "Bash");
        // A new grant starts unused, whatever its scope.
        EXPECT_FALSE(g.used);
    }
}

TEST_F(InboxDecisionsTest, MarkingReadKeepsTheFirstTime) {
    InboxItem item = raise(InboxKind::report);
    service->markInboxRead(item.id);
    auto first = row<InboxItem>(item.id)->readAt;
    ASSERT_TRUE(first);
    // The second call must not move the time forward, so readAt keeps saying when the item was
    // first seen.
    service->markInboxRead(item.id);
    EXPECT_EQ(row<InboxItem>(item.id)->readAt, first);
    // An unknown id is ignored here, whereas respond throws for one.
    EXPECT_NO_THROW(service->markInboxRead("nope"));
}

} // namespace
} // namespace didid::test
