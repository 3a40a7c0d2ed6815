/*
 * Checks how the office tools route questions, approvals, hires, departments and pull requests
 * between employees, their manager and the CEO. A test calls a tool in the name of an employee
 * through ok or fails, compares the exact answer text, then looks at what the call left behind: an
 * inbox item, a message, a row or an opened pull request. Who calls decides the outcome, because
 * the reporting line and the approval route built in SetUp pick the recipient and the permissions.
 * Where a decision is needed, the test plays the CEO through service->respond or the manager
 * through decide_approval, then calls the tool again.
 */
#include "mcp/support/ToolFixture.h"

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;

namespace {

// c1: the chief of staff "cos" (top level) with a manager "mgr" whose reports are r1 and
// r2 (r2's approvals go to its manager); d1 is a department.
class InboxTools : public ToolFixture {
protected:
    // The company row is written first and gets its chiefOfStaffId last, once the employee "cos"
    // it refers to exists. Managers are likewise added before their reports.
    void SetUp() override {
        addCompany("c1", "AC");
        addEmployee("cos", "Cora Stone", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Max Green", "c1", "cos", EmployeeKind::manager);
        addEmployee("r1", "Rita One", "c1", "mgr");
        addEmployee("r2", "Rob Two", "c1", "mgr");
        setEmployee("r2", [](Employee& e) { e.approvalRoute = ApprovalRoute::manager; });
        change([](Connection& c) {
            auto co = *Q::byId<Company>(c, "c1");
            co.chiefOfStaffId = "cos";
            c.update(co);
        });
    }
    // Answers quote an item's number after "#", while decide_approval and respond take its id; the
    // two are not interchangeable.
    std::string numberOf(const InboxItem& item) { return std::to_string(item.number); }
};

} // namespace

TEST_F(InboxTools, EscalateGoesToTheCeoOrTheManager) {
    // "cos" reports to nobody, so the escalation becomes an inbox item for the CEO. The same tool
    // called by r1, who has a manager, produces a message to "mgr" instead.
    auto ceo = ok("cos", "escalate", {{"subject", "Budget"}, {"body", "Need more"}, {"kind", "blocker"}});
    auto items = inbox();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ceo, "Escalated to the CEO (inbox #" + numberOf(items[0]) +
                       "). Continue other work; you'll be woken with the answer.");
    // No task AC-404 is created in this test, yet the escalation still goes through: a task
    // reference that leads nowhere does not hold it back.
    auto up = ok("r1", "escalate", {{"subject", "API"}, {"body", "Which one?"}, {"task_id", "AC-404"}});
    auto sent = messagesTo("mgr");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(up, "Escalated to your manager (message " + sent[0].id +
                      "). Continue other work; you'll be woken with their reply.");
    // Without a kind it is a decision, which asks a question.
    EXPECT_EQ(sent[0].act, SpeechAct::query);
    EXPECT_EQ(fails("r1", "escalate", {{"body", "x"}}), "Missing required argument \"subject\".");
}

TEST_F(InboxTools, AskHumanAndItsDetour) {
    // The options come as one comma-separated string here, which the tool accepts as well as a
    // list.
    auto asked = ok("cos", "ask_human", {{"question", "Launch Friday?"}, {"options", "yes, no"}});
    auto items = inbox();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(asked, "Asked the CEO (inbox #" + numberOf(items[0]) +
                         "). Don't wait \u2014 continue other work or end your turn; you'll be woken with the answer.");
    // r1 reports to a manager, so the question is turned into an escalation. The answer is
    // compared only as a prefix, since it goes on with the id of the message just sent.
    auto detour = ok("r1", "ask_human", {{"question", "Launch Friday?"}});
    EXPECT_EQ(detour.rfind("You don't have a direct line to the CEO, so this was sent to your manager instead. "
                           "Escalated to your manager (message ",
                           0),
              0u);
}

TEST_F(InboxTools, RequestAndDecideApprovals) {
    // The cost is sent as the string "12.5" and the risk is left out; the item's body then shows
    // $12.50 and a medium risk.
    auto text = ok("r1", "request_approval", {{"action", "Buy a domain"}, {"rationale", "Launch"}, {"est_cost_usd", "12.5"}});
    auto item = inbox().back();
    EXPECT_EQ(text, "Approval requested (#" + numberOf(item) + ", id " + item.id +
                        "). Don't wait \u2014 continue other work or end your turn.");
    EXPECT_EQ(item.bodyMD, "**Action:** Buy a domain\n\n**Why:** Launch\n\n**Risk:** medium\n\n**Estimated cost:** $12.50");
    // Being r1's manager is not enough to decide: r1 keeps the default route, so this item belongs
    // to the CEO. Only r2 was switched to the manager route in SetUp.
    EXPECT_EQ(fails("mgr", "decide_approval", {{"approval_id", item.id}, {"decision", "approve"}}),
              "That approval isn't routed to you.");

    // r2's approvals are routed to its manager, who decides them with the tool.
    ok("r2", "request_approval", {{"action", "Email customers"}, {"rationale", "Outage"}, {"risk", "high"}});
    auto routed = inbox().back();
    EXPECT_EQ(routed.assigneeEmployeeId, "mgr");
    // The answer is the same whatever was decided, so the status has to be read from the row. Here
    // "Approve" with a capital and the note "no" ends as denied; a plain "approve" without a note
    // ends as approved in the last test.
    EXPECT_EQ(ok("mgr", "decide_approval", {{"approval_id", routed.id}, {"decision", "Approve"}, {"note", "no"}}),
              "Decision recorded.");
    EXPECT_EQ(row<InboxItem>(routed.id)->status, InboxStatus::denied);
    // An id that matches no item gets its own answer, distinct from the one for an item routed to
    // somebody else.
    EXPECT_EQ(fails("mgr", "decide_approval", {{"approval_id", "nope"}, {"decision", "approve"}}), "No inbox item nope.");
}

TEST_F(InboxTools, HireRequest) {
    Json draft = {{"title", "Designer"}, {"pitch", "Makes it pretty"}, {"persona_draft", "You design."},
                  {"justification", "No designer"}, {"responsibilities", {"UI", "Brand"}}};
    auto text = ok("mgr", "hire_request", draft);
    auto item = inbox().back();
    EXPECT_EQ(text, "Proposed the hire to the CEO (#" + numberOf(item) + "). You'll be told when they decide.");
    EXPECT_EQ(item.title, "Hire someone as Designer");
    // The draft is reused step by step: without persona_draft it is refused, then "persona" is
    // accepted in its place. It is complete again before r1 sends it, so that refusal comes from
    // r1's role and not from an absent argument.
    draft.erase("persona_draft");
    EXPECT_EQ(fails("mgr", "hire_request", draft), "Missing required argument \"persona_draft\".");
    draft["persona"] = "You design.";
    draft["name"] = "Dana Ink";
    EXPECT_EQ(fails("r1", "hire_request", draft), "Only managers can request hires. Escalate the need instead.");
    // A named candidate replaces "the hire" in the answer. The first 27 characters are enough to
    // show it and stop before the item's number.
    EXPECT_EQ(ok("mgr", "hire_request", draft).substr(0, 27), "Proposed Dana Ink to the CE");
}

TEST_F(InboxTools, OrgChartAndDepartments) {
    auto chart = ok("r1", "read_org_chart");
    EXPECT_EQ(chart.substr(0, 12), "CEO (human)\n");
    EXPECT_NE(chart.find("[r1]"), std::string::npos);
    // The chart marks the caller's own line, so its text differs with who asks.
    EXPECT_NE(chart.find("  \u2190 you"), std::string::npos);
    // Depth is passed on unchanged: one level shows only the top.
    EXPECT_EQ(ok("r1", "read_org_chart", {{"depth", 1}}).find("[mgr]"), std::string::npos);

    EXPECT_EQ(fails("r1", "create_department", {{"name", "Growth"}, {"purpose", "Grow"}}),
              "Only the Chief of Staff and managers organize departments. Suggest it to your manager.");
    // The purpose may be left out and is then stored as an empty string.
    auto made = ok("cos", "create_department", {{"name", "Growth"}});
    auto depts = rows<Department>("SELECT * FROM department");
    ASSERT_EQ(depts.size(), 1u);
    EXPECT_EQ(made, "Department Growth [" + depts[0].id + "] is ready.");
    EXPECT_EQ(depts[0].purpose, "");
    // Names are matched without regard to case: "GROWTH" yields the same answer, id included, as
    // "Growth" did, so the existing department is reused.
    EXPECT_EQ(ok("mgr", "create_department", {{"name", "GROWTH"}, {"purpose", "x"}}), made);
    // A head from outside the caller's reporting line is refused.
    EXPECT_EQ(fails("mgr", "create_department", {{"name", "Ops"}, {"purpose", "x"}, {"head_id", "cos"}}),
              "You can only place people in your own reporting line.");
    EXPECT_EQ(ok("mgr", "assign_department", {{"employee_id", "r1"}, {"department_id", depts[0].id}}), "Done.");
    EXPECT_EQ(row<Employee>("r1")->departmentId, depts[0].id);
    // Leaving out department_id takes the employee out of the department; it does not mean
    // "unchanged".
    EXPECT_EQ(ok("mgr", "assign_department", {{"employee_id", "r1"}}), "Done.");
    EXPECT_FALSE(row<Employee>("r1")->departmentId);
    EXPECT_EQ(fails("mgr", "assign_department", {{"employee_id", "cos"}, {"department_id", depts[0].id}}),
              "You can only place people in your own reporting line.");
}

TEST_F(InboxTools, PullRequestAsksTheCeoFirstWhereTheRepositoryRequiresIt) {
    addRepo("repo1");
    // Cuts the task key out of create_task's answer. "Created " is 8 characters long, so for
    // "Created AC-1 (id ..." the next space is at 12 and the 4 characters from 8 on give "AC-1".
    auto key = [&](const std::string& text) { return text.substr(8, text.find(' ', 8) - 8); };
    auto task = key(ok("r1", "create_task", {{"title", "Code it"}, {"repo_id", "repo1"}}));
    Json args = {{"task_id", task}, {"title", "Add login"}, {"body", "Adds the login page."}};
    // The task belongs to r1, who created it without naming an assignee, so a colleague is turned
    // away before any approval is requested.
    EXPECT_EQ(fails("r2", "open_pull_request", args), "Only the assignee opens the PR.");
    auto asked = ok("r1", "open_pull_request", args);
    auto item = inbox().back();
    EXPECT_EQ(asked, "PRs need CEO approval here. Requested (#" + numberOf(item) +
                         "); you'll be woken when approved \u2014 then call open_pull_request again.");
    EXPECT_EQ(item.title, "Open pull request for " + task + ": Add login");
    EXPECT_TRUE(pullRequests.empty());
    // The approval alone opens nothing; the agent has to repeat the call, which then finds the
    // decision.
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(ok("r1", "open_pull_request", args), "Opened https://github.example/acme/app/pull/1");
    ASSERT_EQ(pullRequests.size(), 1u);
    // The arguments did not mention draft, so a pull request is a draft unless the caller says
    // otherwise.
    EXPECT_TRUE(pullRequests[0].draft);
    EXPECT_EQ(pullRequests[0].title, "Add login");
    // Once approved, never asked again for this task.
    args["draft"] = false;
    ok("r1", "open_pull_request", args);
    EXPECT_FALSE(pullRequests[1].draft);

    // A repository that does not require approval opens at once.
    change([](Connection& c) {
        auto r = *Q::byId<Repo>(c, "repo1");
        r.prRequiresApproval = false;
        c.update(r);
    });
    // A new task is needed, since the earlier one already carries an approval and would prove
    // nothing. This is the third pull request opened in the test, hence pull/3.
    auto free = key(ok("r1", "create_task", {{"title", "More"}, {"repo_id", "repo1"}}));
    EXPECT_EQ(ok("r1", "open_pull_request", {{"task_id", free}, {"title", "t"}, {"body", "b"}}),
              "Opened https://github.example/acme/app/pull/3");
}

// What the CEO approves is what gh gets: the title without hidden characters (a direction
// override would make "exe.png" of "gnp.exe"), and one too long for a title is no request.
TEST_F(InboxTools, PullRequestTitleIsCleanedAndBoundedBeforeTheCeoIsAsked) {
    addRepo("repo1");
    auto key = [&](const std::string& text) { return text.substr(8, text.find(' ', 8) - 8); };
    auto task = key(ok("r1", "create_task", {{"title", "Code it"}, {"repo_id", "repo1"}}));
    // Counted after the task exists, so the later comparison covers just the two refused titles.
    size_t before = inbox().size();
    EXPECT_EQ(fails("r1", "open_pull_request", {{"task_id", task}, {"title", std::string(200'000, 'x')}, {"body", "b"}}),
              "Keep the title under 500 characters.");
    // Both characters are invisible, a direction override and a tag letter. Cleaning leaves
    // nothing, so the emptiness check has to come after it.
    EXPECT_EQ(fails("r1", "open_pull_request", {{"task_id", task}, {"title", "\u202e\U000E0041"}, {"body", "b"}}),
              "The title can't be empty.");
    EXPECT_EQ(inbox().size(), before);

    Json args = {{"task_id", task}, {"title", "Fix login \u202egnp.exe\U000E0041\U000E007F"}, {"body", "b"}};
    ok("r1", "open_pull_request", args);
    auto item = inbox().back();
    EXPECT_EQ(item.title, "Open pull request for " + task + ": Fix login gnp.exe");
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    // The repeated call sends the raw title again, so it must be cleaned on this path too, or the
    // opened pull request would differ from what the CEO saw.
    ok("r1", "open_pull_request", args);
    ASSERT_EQ(pullRequests.size(), 1u);
    EXPECT_EQ(pullRequests[0].title, "Fix login gnp.exe");
}

TEST_F(InboxTools, OnlyTheCeoApprovesAPullRequestWhereTheRepositoryRequiresIt) {
    addRepo("repo1");
    auto key = [&](const std::string& text) { return text.substr(8, text.find(' ', 8) - 8); };
    // r2's approvals normally go to its manager.
    auto task = key(ok("r2", "create_task", {{"title", "Code it"}, {"repo_id", "repo1"}}));
    Json args = {{"task_id", task}, {"title", "Add login"}, {"body", "Adds the login page."}};

    // An approval the manager granted under the pull request's title does not count.
    ok("r2", "request_approval", {{"action", "Open pull request for " + task + ": Add login"}, {"rationale", "Done"},
                                  {"task_id", task}});
    // The decoy matches the real request in title and task, and its approved status is confirmed
    // first. That leaves the approver as the reason it is not accepted below.
    auto routed = inbox().back();
    ASSERT_EQ(routed.assigneeEmployeeId, "mgr");
    ok("mgr", "decide_approval", {{"approval_id", routed.id}, {"decision", "approve"}});
    EXPECT_EQ(row<InboxItem>(routed.id)->status, InboxStatus::approved);

    auto asked = ok("r2", "open_pull_request", args);
    auto item = inbox().back();
    EXPECT_NE(item.id, routed.id);
    EXPECT_EQ(asked, "PRs need CEO approval here. Requested (#" + numberOf(item) +
                         "); you'll be woken when approved \u2014 then call open_pull_request again.");
    // The request goes to the CEO, and the manager cannot decide it.
    EXPECT_EQ(item.assigneeEmployeeId, std::nullopt);
    EXPECT_EQ(fails("mgr", "decide_approval", {{"approval_id", item.id}, {"decision", "approve"}}),
              "That approval isn't routed to you.");
    EXPECT_TRUE(pullRequests.empty());
    service->respond(item.id, InboxDecision::approve(), Caller::human());
    EXPECT_EQ(ok("r2", "open_pull_request", args), "Opened https://github.example/acme/app/pull/1");
}
