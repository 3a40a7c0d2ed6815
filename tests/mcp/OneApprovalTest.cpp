#include "agent/apps/ComposioClient.h"
#include "agent/office/OfficeFixture.h"
#include "agent/office/PermissionBroker.h"
#include "core/model/Grant.h"
#include "core/runtime/Scheduler.h"
#include "core/vault/VaultCrypto.h"
#include "mcp/MCPHost.h"
#include "mcp/support/FakeBrowsers.h"
#include "mcp/support/RawHttp.h"
#include "mcp/support/TestRuntime.h"
#include "mcp/tools/AppTools.h"
#include "mcp/tools/DididTools.h"
#include "mcp/tools/VaultTools.h"
#include "support/LoopbackService.h"

#include <future>
#include <thread>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Every family of tools that waits for the CEO, served by the real MCP host over a real
// office: the agent tool's permission prompt, the outside apps (the tool-integration
// service on loopback) and the vault sign-in (a browser that only records fills).
// Waits run on a manual clock, so nothing times out.
class OneApproval : public OfficeFixture {
protected:
    OneApproval() {
        McpEngine engine;
        engine.runtime = rt.get();
        engine.db = db;
        engine.service = std::shared_ptr<OfficeService>(service.get(), [](OfficeService*) {});
        useBlockingPool(*service, *rt);
        engine.tokens = tokens;
        engine.clock = &clock;
        engine.browsers = browsers;
        engine.vault = [this] { return crypto; };
        engine.composio = [this] { return client; };
        engine.composioUser = []() -> asio::awaitable<std::string> { co_return std::string("didid-user"); };
        ComposioEndpoints e;
        e.base = composio.url() + "/api/v3.1";
        e.connectURL = composio.url() + "/mcp";
        client = std::make_shared<ComposioClient>(*rt, "ak_key", e);
        std::vector<ToolDefinition> tools = DididTools::all();
        for (const auto* family : {&AppTools::all(), &VaultTools::all()})
            tools.insert(tools.end(), family->begin(), family->end());
        host = std::make_unique<MCPHost>(engine, tools);
        port = host->start(0);
    }
    ~OneApproval() override {
        host.reset();
        shutdown(*rt);
    }
    void SetUp() override {
        VaultTools::recentApprovals().clear();
        addCompany("c1", "AC");
        addEmployee("ivy", "Ivy Cole", "c1");
        service->setPermissionBroker(std::make_shared<PermissionBroker>(timers));
    }

    std::pair<std::string, bool> call(const std::string& tool, const Json& args) {
        if (token.empty()) token = tokens->issue("ivy", "c1", std::nullopt, std::nullopt);
        std::string body =
            Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}}
                .dump();
        auto r = roundTrip(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        auto reply = Json::parse(r ? r->body : "{}", nullptr, false);
        auto& result = reply["result"];
        return {result["content"][0].value("text", ""), result.value("isError", false)};
    }
    std::future<std::pair<std::string, bool>> ask(const std::string& tool, const Json& args) {
        return std::async(std::launch::async, [this, tool, args] { return call(tool, args); });
    }
    // The newest permission item once `count` exist and a call waits on one; none when
    // `pending` ends first (it did not ask: seen at the limit).
    std::optional<InboxItem> waitingItem(size_t count, std::future<std::pair<std::string, bool>>& pending) {
        std::optional<InboxItem> found = permissionItemAsked(*timers, count);
        if (!found && pending.wait_for(0s) != std::future_status::ready)
            ADD_FAILURE() << "the call neither asked nor ended";
        return found;
    }
    size_t sends() {
        size_t n = 0;
        for (auto& r : composio.requests()) n += r.path.starts_with("/api/v3.1/tools/execute/");
        return n;
    }

    LoopbackService composio{[](const LoopbackService::Request& r) {
        if (r.path.starts_with("/api/v3.1/tools/execute/"))
            return LoopbackService::Response{200, R"({"successful":true,"data":{"sent":true}})"};
        return LoopbackService::Response{404, "{}"};
    }};
    std::shared_ptr<Runtime> rt = makeRuntime(2);
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::shared_ptr<FakeBrowsers> browsers = std::make_shared<FakeBrowsers>();
    std::shared_ptr<VaultCrypto> crypto = std::make_shared<VaultCrypto>(VaultCrypto::Key{4, 5, 6});
    std::shared_ptr<ComposioClient> client;
    std::shared_ptr<ManualScheduler> timers = std::make_shared<ManualScheduler>();
    std::unique_ptr<MCPHost> host;
    std::string token;
    int port = 0;
};

} // namespace

// The CEO's yes to a waiting call allows that call and nothing more: the same action
// asked again is asked about again, whichever tool asks.
TEST_F(OneApproval, AnApprovedWaitingCallIsTheOnlyCallItAllows) {
    struct Case {
        std::string name;
        std::string tool;
        Json args;
        // What the approved call did: the first of its result.
        std::string done;
        // How many times the action reached the outside so far.
        std::function<size_t()> actions;
    };
    service->saveConnection(AppConnection::make("c1", "gmail", "Gmail", std::nullopt, "acc-g",
                                                AppConnection::Status::active, clock));
    service->setApp("gmail", "ivy", true);
    // A login the CEO wants to approve at every use.
    auto login = VaultItem::make("l1", std::string("c1"), "Acme", {"acme.test"}, {}, false, true, clock);
    service->saveVaultItem(login, VaultSecret{"ivy@acme.test", "pw", std::nullopt, ""}, *crypto);
    service->setVaultItem("l1", "ivy", true);
    browsers->page = "https://acme.test/login";

    std::vector<Case> cases = {
        {"permission prompt", "approve",
         Json{{"tool_name", "Bash"}, {"input", {{"command", "make deploy"}}}, {"tool_use_id", "tu1"}},
         R"({"behavior":"allow")", [] { return size_t(0); }},
        {"outside app", "apps_run", Json{{"action", "GMAIL_SEND_EMAIL"}, {"arguments", {{"to", "a@b.c"}}}},
         "{\n  \"sent\": true", [this] { return sends(); }},
        {"vault login", "browser_login", Json{{"login", "Acme"}}, "Filled the username and password",
         [this] {
             std::lock_guard l(browsers->mutex);
             return browsers->logins.size();
         }},
    };
    size_t items = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = c.actions();
        auto first = ask(c.tool, c.args);
        auto asked = waitingItem(++items, first);
        ASSERT_TRUE(asked);
        service->respond(asked->id, InboxDecision::approve(), Caller::human());
        auto [text, error] = first.get();
        EXPECT_FALSE(error) << text;
        EXPECT_TRUE(text.starts_with(c.done)) << text;
        EXPECT_EQ(c.actions(), before + (c.name == "permission prompt" ? 0 : 1));
        EXPECT_TRUE(row<InboxItem>(asked->id)->responseDelivered);
        // A vault login's short window of trust has passed.
        VaultTools::recentApprovals().clear();

        auto again = ask(c.tool, c.args);
        auto second = waitingItem(items + 1, again);
        ASSERT_TRUE(second) << "repeated unasked: " << again.get().first;
        ++items;
        service->respond(second->id, InboxDecision::deny(), Caller::human());
        auto [refused, refusedError] = again.get();
        EXPECT_NE(refused.find("The CEO denied this action."), std::string::npos) << refused;
        EXPECT_EQ(c.actions(), before + (c.name == "permission prompt" ? 0 : 1));
    }
    for (auto& g : rows<ApprovalGrant>("SELECT * FROM approval_grant")) EXPECT_TRUE(g.used) << g.toolPattern;
}
