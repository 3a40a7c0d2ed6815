// The office end to end without a window: the real engine runs agent sessions whose agent
// tool is the scripted stand-in; the stand-in calls the office tools over HTTP on the real
// MCP server with its session's bearer token, exactly as the agent tool would. Time moves
// only when the test says so.

#include "agent/apps/ComposioClient.h"
#include "agent/engine/EngineFixture.h"
#include "agent/support/StandIn.h"
#include "core/model/Apps.h"
#include "core/query/Q.h"
#include "mcp/EngineAccess.h"
#include "mcp/MCPHost.h"
#include "support/LoopbackService.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// How long our asynchronous work (agent processes starting and answering) may take; only
// a slow machine or a sanitizer build comes near it.
constexpr auto kPatience = std::chrono::seconds(60);

constexpr const char* kServiceKey = "ak_e2e_service_key_5123";

// A workspace "c1" (prefix AC): the chief of staff "cos" (reporting to the CEO) with one
// report "r1". The tool-integration service stands in on loopback; its key is in the
// engine's secret store.
class EndToEnd : public EngineFixture {
protected:
    EndToEnd() {
        seed();
        secrets->put(std::string(Keychain::composioKeyAccount), {kServiceKey, true});
        composioEndpoints.base = composio.url() + "/api/v3.1";
        composioEndpoints.connectURL = composio.url() + "/mcp";
        engine = build(false);
        ToolPaths t(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        t.extraEnv = standIn.environment();
        engine->setToolPaths(t);
        host = std::make_unique<MCPHost>(mcpEngineFor(engine));
        port = host->start(0);
        await(engine->start(false));
        // Release after recovery schedules a drain shortly after: let it run on an empty
        // office, or work sent next would ride on it instead of its own debounce.
        advance(Dispatcher::afterUnpause);
        settle();
    }
    ~EndToEnd() override {
        if (engine) {
            try {
                await(engine->shutdown());
            } catch (...) {
            }
        }
        host.reset();
    }

    void seed() {
        db->write([&](Connection& c) {
            auto company = Company::make({"c1", "Acme", "acme", "AC"});
            company.chiefOfStaffId = "cos";
            c.insert(company);
            auto add = [&](const std::string& id, const std::string& name, std::optional<std::string> manager,
                           EmployeeKind kind) {
                Employee::Init init;
                init.id = id;
                init.companyId = "c1";
                init.name = name;
                init.title = "Lead";
                init.kind = kind;
                init.reportsToId = std::move(manager);
                init.model = "divozo-sonnet-5-5";
                init.workspacePath = (dir / "Didid" / "acme" / "people" / id).string();
                fs::create_directories(init.workspacePath);
                c.insert(Employee::make(init));
            };
            add("cos", "Cora Stone", std::nullopt, EmployeeKind::chiefOfStaff);
            add("r1", "Rita One", "cos", EmployeeKind::ic);
        });
    }

    OfficeService& office() { return *engine->service(); }

    std::vector<Json> toolCalls() {
        std::vector<Json> out;
        for (auto& e : standIn.log("mcp"))
            if (e.value("method", "") == "tools/call") out.push_back(e);
        return out;
    }
    // The text the office answered to one tool call of the stand-in.
    static std::string answerText(const Json& entry) {
        const auto& r = entry["response"];
        EXPECT_EQ(entry["status"], 200) << entry.dump();
        EXPECT_FALSE(r["result"].value("isError", true)) << entry.dump();
        return r["result"]["content"][0].value("text", "");
    }
    // The user lines the agents were given, in order.
    std::vector<std::string> inputs() {
        std::vector<std::string> out;
        for (auto& e : standIn.log("stdin")) {
            auto line = Json::parse(e["line"].get<std::string>(), nullptr, false);
            if (line.is_object() && line.value("type", "") == "user" && line["message"]["content"].is_string())
                out.push_back(line["message"]["content"]);
        }
        return out;
    }

    static Json tool(const std::string& name, Json arguments) {
        return {{"mcp", {{"server", "didid"}, {"tool", name}, {"arguments", std::move(arguments)}, {"emit", true}}}};
    }
    static Json turn(std::vector<Json> steps) {
        steps.push_back({{"result", Json::object()}});
        return Json(steps);
    }

    // The CEO opens a chat with `employee` and says something; the agent's turn runs the
    // steps (office tool calls) and ends. Returns the answers to those calls.
    std::vector<std::string> chat(const std::string& employee, const std::vector<Json>& steps) {
        size_t before = toolCalls().size();
        size_t calls = 0;
        for (auto& s : steps)
            if (s.contains("mcp")) ++calls;
        standIn.setScenario({{"turns", Json::array({turn(steps)})}});
        startChat(employee);
        EXPECT_TRUE(eventually([&] { return toolCalls().size() >= before + calls; }, kPatience)) << "tool calls missing";
        std::vector<std::string> out;
        auto all = toolCalls();
        for (size_t i = before; i < all.size(); ++i) out.push_back(answerText(all[i]));
        return out;
    }
    void startChat(const std::string& employee, const std::string& text = "Please go ahead.") {
        auto session = office().createChatSession(employee, std::nullopt, std::nullopt);
        office().humanChat(employee, text, session.id, std::nullopt);
    }

    std::vector<InboxItem> inbox() {
        return all<InboxItem>("SELECT * FROM inbox_item ORDER BY number");
    }
    std::optional<InboxItem> waitingItem(InboxKind kind) {
        std::optional<InboxItem> found;
        eventually(
            [&] {
                for (auto& i : inbox())
                    if (i.kind == kind && i.status == InboxStatus::open) found = i;
                return found.has_value();
            },
            kPatience);
        return found;
    }
    std::vector<didid::Run> runsOf(const std::string& id) {
        return all<didid::Run>("SELECT * FROM run WHERE employeeId = ? ORDER BY startedAt, id", dbArgs(id));
    }
    bool closedRuns(const std::string& id, size_t n) {
        auto rs = runsOf(id);
        if (rs.size() < n) return false;
        for (auto& r : rs)
            if (!r.endedAt) return false;
        return true;
    }

    LoopbackService composio{[](const LoopbackService::Request& r) {
        if (r.path.starts_with("/api/v3.1/tools/execute/"))
            return LoopbackService::Response{200, R"({"successful":true,"data":{"threads":2}})"};
        return LoopbackService::Response{404, R"({"error":{"message":"no such path"}})"};
    }};
    std::vector<LoopbackService::Request> executed() {
        std::vector<LoopbackService::Request> out;
        for (auto& r : composio.requests())
            if (r.path.starts_with("/api/v3.1/tools/execute/")) out.push_back(r);
        return out;
    }

    StandIn standIn;
    std::unique_ptr<MCPHost> host;
    int port = 0;
};

} // namespace

TEST_F(EndToEnd, AgentMessagesCreatesDelegatesReportsAndReviews) {
    ASSERT_EQ(engine->mcpPort(), port);
    Json contract = {{"objective", "A landing page"}, {"output", "index.html"}, {"tools", "Any editor"},
                     {"boundaries", "By Friday"}};
    auto first = chat("cos", {tool("whoami", Json::object()),
                              tool("send_message", {{"to", "human"}, {"act", "inform"}, {"subject", "Hello"},
                                                    {"body", "Starting the launch."}}),
                              tool("create_task", {{"title", "Plan the launch"}}),
                              tool("delegate_task", {{"assignee_id", "Rita"}, {"title", "Landing page"}, {"contract", contract}})});
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].substr(0, first[0].find('\n')), "You: Cora Stone [cos], Lead on the Acme team");
    EXPECT_EQ(first[1].rfind("Sent (message ", 0), 0u) << first[1];
    EXPECT_EQ(first[2].rfind("Created AC-1 (id ", 0), 0u) << first[2];
    EXPECT_EQ(first[3], "Delegated as AC-2. They've been notified; you'll be woken when they report done.");
    // The message to the CEO is in the CEO's inbox.
    auto items = inbox();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].kind, InboxKind::message);

    // The delegation wakes Rita (after the dispatcher's debounce), who reports done.
    standIn.setScenario({{"turns", Json::array({turn({tool("report_done", {{"task_id", "AC-2"},
                                                                            {"summary", "Built it"},
                                                                            {"deliverables", {"index.html"}}})})})}});
    size_t before = toolCalls().size();
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return closedRuns("r1", 1); }, kPatience));
    auto calls = toolCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(answerText(calls.back()), "AC-2 sent for review.");
    auto woken = runsOf("r1").at(0);
    EXPECT_NE(woken.wakeText.find("Landing page"), std::string::npos) << woken.wakeText;

    // Cora is woken for the review and approves.
    standIn.setScenario({{"turns", Json::array({turn({tool(
                                       "review_task",
                                       {{"task_id", "AC-2"}, {"decision", "approve"}, {"feedback", "Ship it"}})})})}});
    before = toolCalls().size();
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return toolCalls().size() > before && closedRuns("cos", 2); }, kPatience));
    EXPECT_EQ(answerText(toolCalls().back()), "AC-2 \u2192 Done.");
    auto done = db->read([](Connection& c) { return Q::task(c, "AC-2", "c1"); });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, TaskStatus::done);
    EXPECT_EQ(done->resultMD, "Built it\n\nDeliverables:\n- index.html");
}

TEST_F(EndToEnd, AMessageWakesAColleagueWhoseReplyWakesTheSender) {
    auto sent = chat("cos", {tool("send_message", {{"to", "r1"}, {"act", "request"}, {"subject", "Numbers"},
                                                   {"body", "Send me the Q3 numbers."}})});
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].rfind("Sent (message ", 0), 0u) << sent[0];
    ASSERT_TRUE(eventually([&] { return closedRuns("cos", 1); }, kPatience));
    EXPECT_TRUE(runsOf("r1").empty());

    // Nothing before the debounce has passed; then Rita is woken with the message.
    auto request = all<Message>("SELECT * FROM message WHERE subject = 'Numbers'");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_NE(sent[0].find(request[0].id), std::string::npos);
    standIn.setScenario({{"turns", Json::array({turn({tool("send_message", {{"to", "cos"},
                                                                           {"act", "done"},
                                                                           {"subject", "Re: Numbers"},
                                                                           {"body", "Q3 came to 42."},
                                                                           {"in_reply_to", request[0].id}})})})}});
    advance(1499ms);
    EXPECT_TRUE(runsOf("r1").empty());
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return closedRuns("r1", 1); }, kPatience));
    auto rita = runsOf("r1").at(0);
    EXPECT_EQ(rita.trigger, RunTrigger::message);
    EXPECT_NE(rita.wakeText.find("REQUEST from Cora Stone"), std::string::npos) << rita.wakeText;
    EXPECT_NE(rita.wakeText.find("Subject: Numbers\nSend me the Q3 numbers.\n"), std::string::npos) << rita.wakeText;
    request = all<Message>("SELECT * FROM message WHERE subject = 'Numbers'");
    EXPECT_EQ(request[0].deliveredRunId, std::optional(rita.id));

    // Her report wakes Cora in turn.
    standIn.setScenario({{"turns", Json::array({turn({})})}});
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return closedRuns("cos", 2); }, kPatience));
    auto cora = runsOf("cos").back();
    EXPECT_EQ(cora.trigger, RunTrigger::review); // a done report
    EXPECT_NE(cora.wakeText.find("Subject: Re: Numbers\nQ3 came to 42.\n"), std::string::npos) << cora.wakeText;
}

TEST_F(EndToEnd, QuestionToTheCeoAndTheAnswerReachesTheNextTurn) {
    auto asked = chat("cos", {tool("ask_human", {{"question", "Which launch colour?"}, {"options", {"Teal", "Red"}}})});
    ASSERT_EQ(asked.size(), 1u);
    auto items = inbox();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, InboxKind::question);
    EXPECT_EQ(asked[0], "Asked the CEO (inbox #" + std::to_string(items[0].number) +
                            "). Don't wait \u2014 continue other work or end your turn; you'll be woken with the answer.");
    ASSERT_TRUE(eventually([&] { return closedRuns("cos", 1); }, kPatience));

    // The CEO answers; the answer wakes the employee and reaches its agent.
    standIn.setScenario({{"turns", Json::array({turn({})})}});
    office().respond(items[0].id, InboxDecision::answer("Teal, please"), Caller::human());
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return closedRuns("cos", 2); }, kPatience));
    auto texts = inputs();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Teal, please"), std::string::npos) << texts.back();
    EXPECT_NE(runsOf("cos").back().wakeText.find("Teal, please"), std::string::npos);
}

TEST_F(EndToEnd, PermissionPromptWaitsForTheCeo) {
    Json ask = tool("approve", {{"tool_name", "Bash"}, {"input", {{"command", "make deploy"}}}, {"tool_use_id", "toolu_9"}});
    size_t before = toolCalls().size();
    standIn.setScenario({{"turns", Json::array({turn({ask, ask})})}});
    startChat("r1", "Deploy it.");
    // The agent's prompt is held open while the CEO has not decided.
    auto item = waitingItem(InboxKind::permission);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Rita One wants to use Bash");
    EXPECT_EQ(toolCalls().size(), before);
    office().respond(item->id, InboxDecision::approve(), Caller::human());
    ASSERT_TRUE(eventually([&] { return toolCalls().size() > before; }, kPatience));
    EXPECT_EQ(Json::parse(answerText(toolCalls().back())),
              Json::parse(R"({"behavior":"allow","updatedInput":{"command":"make deploy"}})"));

    // The approval was used up by that call: the same action asks again.
    auto again = waitingItem(InboxKind::permission);
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, item->id);
    EXPECT_EQ(toolCalls().size(), before + 1);
    office().respond(again->id, InboxDecision::deny(), Caller::human());
    ASSERT_TRUE(eventually([&] { return toolCalls().size() > before + 1; }, kPatience));
    EXPECT_EQ(Json::parse(answerText(toolCalls().back()))["behavior"], "deny");
}

// The app tools through the agent stand-in, the tool-integration service on loopback and
// its key read from the secret store: reading runs at once, sending waits for the CEO.
TEST_F(EndToEnd, AppActionsReadAtOnceAndSendAfterTheCeoApproves) {
    // The key is read after start, without holding it up.
    ASSERT_TRUE(eventually([&] { return engine->composio() != nullptr; }, kPatience));
    office().saveConnection(
        AppConnection::make("c1", "gmail", "Gmail", std::nullopt, "acc-g", AppConnection::Status::active));
    office().setApp("gmail", "r1", true);

    auto read = chat("r1", {tool("apps_list", Json::object()),
                            tool("apps_run", {{"action", "GMAIL_LIST_THREADS"}, {"arguments", {{"max", 2}}}})});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], "Your apps (use the slug with apps_find_actions):\n- Gmail (slug: gmail)");
    EXPECT_EQ(Json::parse(read[1]), (Json{{"threads", 2}}));
    ASSERT_EQ(executed().size(), 1u);
    auto run = executed()[0];
    EXPECT_EQ(run.path, "/api/v3.1/tools/execute/GMAIL_LIST_THREADS");
    EXPECT_EQ(run.headers["x-api-key"], kServiceKey);
    EXPECT_EQ(Json::parse(run.body),
              (Json{{"user_id", engine->composioUser()}, {"arguments", {{"max", 2}}}, {"connected_account_id", "acc-g"}}));
    EXPECT_TRUE(inbox().empty());

    size_t before = toolCalls().size();
    standIn.setScenario({{"turns", Json::array({turn({tool(
                                       "apps_run", {{"action", "GMAIL_SEND_EMAIL"}, {"arguments", {{"to", "a@b.c"}}}})})})}});
    startChat("r1", "Send the mail.");
    auto item = waitingItem(InboxKind::permission);
    ASSERT_TRUE(item);
    EXPECT_EQ(executed().size(), 1u);
    EXPECT_EQ(toolCalls().size(), before);
    office().respond(item->id, InboxDecision::approve(), Caller::human());
    ASSERT_TRUE(eventually([&] { return toolCalls().size() > before; }, kPatience));
    EXPECT_EQ(Json::parse(answerText(toolCalls().back())), (Json{{"threads", 2}}));
    ASSERT_EQ(executed().size(), 2u);
    EXPECT_EQ(executed()[1].path, "/api/v3.1/tools/execute/GMAIL_SEND_EMAIL");
    EXPECT_EQ(Json::parse(executed()[1].body)["arguments"], (Json{{"to", "a@b.c"}}));

    // The key reached the service only: not the database, the agent, its configuration
    // or its log.
    std::string stored;
    for (auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) stored += readFile(entry.path());
    for (auto& entry : fs::recursive_directory_iterator(standIn.dir().path()))
        if (entry.is_regular_file()) stored += readFile(entry.path());
    EXPECT_EQ(stored.find(kServiceKey), std::string::npos);
    for (auto& e : rt.errors().recent()) EXPECT_EQ(e.message.find(kServiceKey), std::string::npos);
}
