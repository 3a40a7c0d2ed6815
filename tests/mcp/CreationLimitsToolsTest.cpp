// The office tools that create something stop an employee at its turn's share and say the
// limit; a call between turns counts against the turn before it, a new turn starts
// afresh, a call that failed did not use up the share, and the CEO hears of each limit
// reached once.

#include "mcp/support/ToolFixture.h"

#include <functional>
#include <set>

namespace didid::test {
namespace {

class CreationLimitsTools : public ToolFixture {
protected:
    void SetUp() override {
        addCompany("c1", "AC");
        addEmployee("cos", "Cora Stone", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Max Green", "c1", "cos", EmployeeKind::manager);
        addEmployee("r1", "Rita One", "c1", "mgr");
        change([](Connection& c) {
            auto co = *Q::byId<Company>(c, "c1");
            co.chiefOfStaffId = "cos";
            c.update(co);
        });
    }
    std::vector<InboxItem> inbox() {
        return db->read([](Connection& c) { return c.fetchAll<InboxItem>("SELECT * FROM inbox_item"); });
    }
};

TEST_F(CreationLimitsTools, TheCallPastATurnsShareIsRefusedNamingTheLimitAndANewTurnResets) {
    using Json = nlohmann::json;
    struct Case {
        std::string tool, caller;
        std::function<Json(int)> args;
        // A call that fails once the office has counted it; none where no such call exists.
        std::optional<Json> failing;
        size_t perTurn;
        std::string noun;
    };
    // The task the comments go to, made by the CEO, who is not counted.
    const std::string task = service->createTask(Caller::human(), "c1", TaskDraft{.title = "Ship it"}).key;
    const std::vector<Case> cases{
        {"create_department", "cos",
         [](int i) { return Json{{"name", "Dept " + std::to_string(i)}, {"purpose", "Work."}}; },
         Json{{"name", "\u202e\u200b"}, {"purpose", "Work."}}, 20, "departments"},
        {"hire_request", "mgr",
         [](int i) {
             return Json{{"title", "Engineer"},       {"name", "Person " + std::to_string(i)},
                         {"pitch", "Ships."},         {"persona", "You write code."},
                         {"justification", "Backlog."}};
         },
         Json{{"title", "Engineer"}, {"name", "\u2066\u2069"}, {"pitch", "Ships."},
              {"persona", "You write code."}, {"justification", "Backlog."}},
         20, "hire requests"},
        {"create_task", "r1", [](int i) { return Json{{"title", "Task " + std::to_string(i)}}; },
         Json{{"title", "Task"}, {"assignee_id", "nobody"}}, 50, "tasks"},
        {"ask_human", "cos",
         [](int i) { return Json{{"question", "Question " + std::to_string(i) + "?"}, {"blocking", false}}; },
         std::nullopt, 30, "questions, requests and messages for the CEO"},
        {"send_message", "cos",
         [](int i) {
             return Json{{"to", "human"}, {"act", "inform"}, {"subject", "Note " + std::to_string(i)},
                         {"body", "Done."}};
         },
         std::nullopt, 30, "questions, requests and messages for the CEO"},
        {"remember", "r1", [](int i) { return Json{{"text", "Fact " + std::to_string(i)}}; },
         Json{{"text", "Fact"}, {"scope", "department"}}, 50, "memories"},
        {"send_message", "r1",
         [](int i) {
             return Json{{"to", "manager"}, {"act", "request"}, {"subject", "Ask " + std::to_string(i)},
                         {"body", "Please look."}};
         },
         Json{{"to", "manager"}, {"act", "request"}, {"subject", "Ask"}, {"body", "Please look."},
              {"in_reply_to", "no-such-message"}},
         50, "messages to colleagues"},
        {"post_update", "mgr", [](int i) { return Json{{"body", "Step " + std::to_string(i)}}; }, std::nullopt, 20,
         "feed updates"},
        {"comment_task", "mgr", [&](int i) { return Json{{"task_id", task}, {"body", "Note " + std::to_string(i)}}; },
         Json{{"task_id", "AC-404"}, {"body", "Note"}}, 50, "task comments"},
    };
    for (const auto& c : cases) {
        const auto token = tokenFor(c.caller);
        // Turns of their own: ask_human and send_message share one limit.
        tokens->setRun(token, "turn-1-" + c.tool + c.noun);
        if (c.failing)
            for (size_t i = 0; i < c.perTurn; ++i) ASSERT_TRUE(call(c.caller, c.tool, *c.failing).isError) << c.tool;
        for (size_t i = 0; i < c.perTurn; ++i) {
            auto r = call(c.caller, c.tool, c.args(static_cast<int>(i)));
            ASSERT_FALSE(r.isError) << c.tool << " #" << i << ": " << r.text;
        }
        auto refused = call(c.caller, c.tool, c.args(1000));
        EXPECT_TRUE(refused.isError) << c.tool;
        EXPECT_NE(refused.text.find("at most " + std::to_string(c.perTurn) + " " + c.noun + " in one turn"),
                  std::string::npos)
            << c.tool << ": " << refused.text;
        // Between turns the same share holds.
        tokens->setRun(token, std::nullopt);
        auto between = call(c.caller, c.tool, c.args(1002));
        EXPECT_TRUE(between.isError) << c.tool;
        EXPECT_NE(between.text.find("in one turn"), std::string::npos) << c.tool << ": " << between.text;
        tokens->setRun(token, "turn-2-" + c.tool + c.noun);
        auto next = call(c.caller, c.tool, c.args(1001));
        EXPECT_FALSE(next.isError) << c.tool << ": " << next.text;
        tokens->setRun(token, std::nullopt);
    }
    // What was refused was not made.
    auto departments = db->read([](Connection& c) { return Q::departments(c, "c1").size(); });
    EXPECT_EQ(departments, 21u);
    // The CEO was told once per employee and limit, though each was refused twice; ask_human
    // and send_message share one.
    std::multiset<std::string> notices;
    for (const auto& i : inbox())
        if (!i.fromEmployeeId && i.title.find("reached the limit") != std::string::npos) notices.insert(i.title);
    EXPECT_EQ(notices, (std::multiset<std::string>{
                           "Cora Stone reached the limit of 20 departments in one turn",
                           "Cora Stone reached the limit of 30 questions, requests and messages for the CEO in one turn",
                           "Max Green reached the limit of 20 feed updates in one turn",
                           "Max Green reached the limit of 20 hire requests in one turn",
                           "Max Green reached the limit of 50 task comments in one turn",
                           "Rita One reached the limit of 50 memories in one turn",
                           "Rita One reached the limit of 50 messages to colleagues in one turn",
                           "Rita One reached the limit of 50 tasks in one turn",
                       }));
}

// A message to the CEO makes an inbox item: past the share none is made.
TEST_F(CreationLimitsTools, MessagesToTheCeoPastTheShareMakeNoInboxItem) {
    using Json = nlohmann::json;
    const auto token = tokenFor("cos");
    tokens->setRun(token, "turn-1");
    auto inboxFromCos = [&] {
        size_t n = 0;
        for (const auto& i : inbox())
            n += i.fromEmployeeId == std::optional<std::string>("cos");
        return n;
    };
    for (int i = 0; i < 40; ++i)
        call("cos", "send_message",
             Json{{"to", "human"}, {"act", "inform"}, {"subject", "Note " + std::to_string(i)}, {"body", "Done."}});
    EXPECT_EQ(inboxFromCos(), 30u);
    // Messages to colleagues have a share of their own.
    auto colleague = call("cos", "send_message",
                          Json{{"to", "mgr"}, {"act", "inform"}, {"subject", "Note"}, {"body", "Done."}});
    EXPECT_FALSE(colleague.isError) << colleague.text;
}

} // namespace
} // namespace didid::test
