/*
 * Calls the app tools over HTTP as different employees and checks what each one may see, what runs
 * at once and what waits for a decision. A test first grants apps with connectApp, then call or
 * listed sends a JSON-RPC message through rpc to the host, whose client reaches the loopback
 * service. That service records its requests, so executed shows what really ran, apart from what
 * the tool replied. Calls that wait for the CEO run on a second thread while the test thread
 * answers the inbox item.
 */
#include "agent/apps/ComposioClient.h"
#include "agent/office/OfficeFixture.h"
#include "mcp/MCPHost.h"
#include "mcp/support/RawHttp.h"
#include "mcp/support/TestRuntime.h"
#include "mcp/tools/AppTools.h"
#include "support/LoopbackService.h"

#include <future>
#include <thread>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;

namespace {

// The app tools served by the real MCP host over a real office, the tool-integration
// service stood in on loopback. "ic" is a staff employee, "boss" a trusted one.
class AppToolsTest : public OfficeFixture {
protected:
    AppToolsTest() {
        McpEngine engine;
        engine.runtime = rt.get();
        engine.db = db;
        // The deleter does nothing because the fixture keeps ownership of the service. The host
        // must therefore be gone before the fixture is.
        engine.service = std::shared_ptr<OfficeService>(service.get(), [](OfficeService*) {});
        useBlockingPool(*service, *rt);
        engine.tokens = tokens;
        engine.clock = &clock;
        // Clearing withKey makes this return null, which lets a test take the key away while the
        // host is running. The flag is atomic because the test thread writes it while the host may
        // be reading it.
        engine.composio = [this] { return withKey ? client : nullptr; };
        engine.composioUser = []() -> asio::awaitable<std::string> { co_return std::string("didid-user"); };
        ComposioEndpoints e;
        e.base = composio.url() + "/api/v3.1";
        e.connectURL = composio.url() + "/mcp";
        client = std::make_shared<ComposioClient>(*rt, "ak_key", e);
        host = std::make_unique<MCPHost>(engine, AppTools::all());
        // Port 0 lets the system pick a free port, and the returned number is the one rpc connects
        // to.
        port = host->start(0);
    }
    // The host goes first, while the runtime, database and clock it was given as plain pointers or
    // shared state are still usable; only then is the runtime shut down.
    ~AppToolsTest() override {
        host.reset();
        shutdown(*rt);
    }

    void SetUp() override {
        addCompany("c1", "AC");
        addEmployee("ic", "Ivy Cole", "c1");
        addEmployee("boss", "Bo Ss", "c1");
        change([](Connection& c) {
            auto e = *Q::byId<Employee>(c, "boss");
            e.permissionProfile = PermissionProfile::trusted;
            c.update(e);
        });
    }

    // Saves the connection before granting it, since the grants refer to it by slug. A pending
    // connection is granted just like an active one, so a test can tell a missing grant from an
    // unfinished connection.
    void connectApp(const std::string& slug, const std::string& name, const std::string& account,
                    std::vector<std::string> grantees = {"ic", "boss"},
                    AppConnection::Status status = AppConnection::Status::active) {
        service->saveConnection(AppConnection::make("c1", slug, name, std::nullopt, account, status, clock));
        for (auto& g : grantees) service->setApp(slug, g, true);
    }

    // Issues a token on an employee's first call and reuses it afterwards; an empty map entry
    // means none was issued yet. No reply gives a null value, and a body that isn't JSON gives a
    // discarded value instead of an exception.
    Json rpc(const std::string& employee, const Json& message) {
        auto& token = tokenOf[employee];
        if (token.empty()) token = tokens->issue(employee, "c1", std::nullopt, std::nullopt);
        std::string body = message.dump();
        auto r = roundTrip(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(r);
        return r ? Json::parse(r->body, nullptr, false) : Json();
    }
    // Returns the first content text and the error flag, where a missing isError counts as
    // success. A reply without a result throws at the text lookup, which fails the test.
    std::pair<std::string, bool> call(const std::string& employee, const std::string& tool, Json args = Json::object()) {
        auto reply = rpc(employee, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                    {"params", {{"name", tool}, {"arguments", args}}}});
        auto& result = reply["result"];
        return {result["content"][0].value("text", ""), result.value("isError", false)};
    }
    std::vector<std::string> listed(const std::string& employee) {
        auto reply = rpc(employee, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
        std::vector<std::string> names;
        for (auto& t : reply["result"]["tools"]) names.push_back(t["name"]);
        return names;
    }
    // Keeps only the execute requests, so looking up actions doesn't disturb the counts the tests
    // compare.
    std::vector<LoopbackService::Request> executed() {
        std::vector<LoopbackService::Request> out;
        for (auto& r : composio.requests())
            if (r.path.starts_with("/api/v3.1/tools/execute/")) out.push_back(r);
        return out;
    }

    // The second action has no input_parameters; the find test expects it to be shown with
    // {"type":"object"} all the same. Paths outside these two branches get a 404.
    LoopbackService composio{[](const LoopbackService::Request& r) {
        if (r.path.starts_with("/api/v3.1/tools/execute/"))
            return LoopbackService::Response{200, R"({"successful":true,"data":{"ok":true}})"};
        if (r.path == "/api/v3.1/tools")
            return LoopbackService::Response{
                200, R"({"items":[{"slug":"GMAIL_SEND_EMAIL","description":"Sends mail","input_parameters":{"type":"object"}},
                                  {"slug":"GMAIL_LIST_THREADS","description":"Lists threads"}]})"};
        return LoopbackService::Response{404, "{}"};
    }};
    std::shared_ptr<Runtime> rt = makeRuntime(2);
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::shared_ptr<ComposioClient> client;
    std::atomic<bool> withKey{true};
    std::unique_ptr<MCPHost> host;
    std::map<std::string, std::string> tokenOf;
    int port = 0;
};

} // namespace

TEST(AppToolRules, ReadOnlyVerbsAndLongestPrefix) {
    struct Case {
        const char* slug;
        std::optional<std::string> app;
        bool reads;
    } cases[] = {
        {"GMAIL_SEND_EMAIL", "gmail", false}, {"gmail_list_threads", "gmail", true},
        {"GOOGLE_DRIVE_FIND_FILE", "google-drive", true}, {"GOOGLE_DRIVE_FIND_FILE", std::nullopt, false},
        {"NOTION_QUERY_DB", std::nullopt, true},          {"LIST", std::nullopt, false},
        {"GMAIL_", "gmail", false},
    };
    // The word after the app's prefix decides. With google-drive known, GOOGLE_DRIVE_FIND_FILE
    // leaves FIND and reads; with no app the same slug is expected not to, while NOTION_QUERY_DB
    // still does. A slug with no prefix, or with nothing after it, counts as not reading, so it
    // would need approval.
    for (auto& c : cases) EXPECT_EQ(AppTools::readsOnly(c.slug, c.app), c.reads) << c.slug;

    auto make = [](std::string slug, std::string name) {
        return AppConnection::make("c1", slug, name, std::nullopt, "acc-" + slug, AppConnection::Status::active);
    };
    // "Google" sorts before "Google Drive", yet the drive action belongs to the drive app.
    std::vector<AppConnection> apps = {make("google", "Google"), make("google-drive", "Google Drive")};
    EXPECT_EQ(AppTools::appForAction(apps, "GOOGLE_DRIVE_FIND_FILE")->id, "google-drive");
    // Only the shorter prefix fits here, so the action falls to google; SLACK_POST fits neither
    // app.
    EXPECT_EQ(AppTools::appForAction(apps, "GOOGLE_MAIL_SEND")->id, "google");
    EXPECT_FALSE(AppTools::appForAction(apps, "SLACK_POST"));
}

TEST_F(AppToolsTest, ListingAndVisibility) {
    EXPECT_TRUE(listed("ic").empty());
    // A tool that isn't listed can still be called, and having no apps is an ordinary answer, not
    // an error.
    EXPECT_EQ(call("ic", "apps_list"), std::make_pair(std::string("You don't have any apps."), false));
    EXPECT_EQ(call("ic", "apps_find_actions", {{"app", "gmail"}}).first,
              "You don't have gmail. Your apps: none. Ask your manager if you need another one.");

    connectApp("gmail", "Gmail", "acc-g");
    connectApp("notion", "Notion", "acc-n", {"boss"});
    connectApp("slack", "Slack", "acc-s", {"ic"}, AppConnection::Status::pending);
    // Only gmail counts for "ic": notion is granted to "boss" alone and slack is still pending.
    EXPECT_EQ(listed("ic"), (std::vector<std::string>{"apps_list", "apps_find_actions", "apps_run"}));
    EXPECT_EQ(call("ic", "apps_list").first, "Your apps (use the slug with apps_find_actions):\n- Gmail (slug: gmail)");

    withKey = false;
    // Without a key the tools leave the list, yet apps_list still answers from the office's own
    // records; only the lookup that needs the service fails.
    EXPECT_TRUE(listed("ic").empty());
    EXPECT_EQ(call("ic", "apps_list").first, "Your apps (use the slug with apps_find_actions):\n- Gmail (slug: gmail)");
    EXPECT_EQ(call("ic", "apps_find_actions", {{"app", "GMAIL"}}),
              std::make_pair(std::string("Apps aren't set up in Didid (no Composio key)."), true));
}

TEST_F(AppToolsTest, FindActionsShowsWhichAskTheCEO) {
    connectApp("gmail", "Gmail", "acc-g");
    // The app is given by its display name, not its slug. The loopback service ignores the query,
    // so both actions come back.
    auto [text, isError] = call("ic", "apps_find_actions", {{"app", "Gmail"}, {"query", "send"}});
    EXPECT_FALSE(isError);
    EXPECT_EQ(text,
              "## GMAIL_SEND_EMAIL (asks the CEO first)\nSends mail\nArguments: {\"type\":\"object\"}\n\n"
              "## GMAIL_LIST_THREADS\nLists threads\nArguments: {\"type\":\"object\"}");
}

TEST_F(AppToolsTest, ReadingRunsAtOnceAndSlugsCannotReachOtherEndpoints) {
    connectApp("gmail", "Gmail", "acc-g");
    // The lower-case slug is sent on in upper case, and arguments that aren't an object become an
    // empty one, as the recorded request below shows.
    auto [text, isError] = call("ic", "apps_run", {{"action", "gmail_list_threads"}, {"arguments", "not an object"}});
    EXPECT_FALSE(isError) << text;
    EXPECT_EQ(Json::parse(text), (Json{{"ok", true}}));
    auto runs = executed();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].path, "/api/v3.1/tools/execute/GMAIL_LIST_THREADS");
    EXPECT_EQ(Json::parse(runs[0].body),
              (Json{{"user_id", "didid-user"}, {"arguments", Json::object()}, {"connected_account_id", "acc-g"}}));

    // The first two begin with GMAIL_, so matching the prefix alone would let them through and
    // change the request's path or query. The third belongs to an app that isn't connected.
    for (auto bad : {"GMAIL_LIST/../../connected_accounts", "GMAIL_LIST?x=1", "SLACK_LIST_CHANNELS"}) {
        auto [msg, err] = call("ic", "apps_run", {{"action", bad}});
        EXPECT_TRUE(err) << bad;
        EXPECT_NE(msg.find("isn't from one of your apps (Gmail)."), std::string::npos) << msg;
    }
    EXPECT_EQ(executed().size(), 1u);
}

TEST_F(AppToolsTest, SendingWaitsForTheCEOUnlessTrusted) {
    connectApp("gmail", "Gmail", "acc-g");
    EXPECT_FALSE(call("boss", "apps_run", {{"action", "GMAIL_SEND_EMAIL"}}).second);
    EXPECT_EQ(executed().size(), 1u);

    // Denied: the agent reads an ordinary result and nothing runs.
    auto denied = std::async(std::launch::async, [&] { return call("ic", "apps_run", {{"action", "GMAIL_SEND_EMAIL"}}); });
    auto itemOf = [&] {
        std::string item;
        log.untilNotified([&](const std::vector<AppNotification>& all) {
            for (auto& n : all)
                if (n.deeplink && n.deeplink->starts_with("didid://inbox/")) {
                    item = n.deeplink->substr(14);
                    return true;
                }
            return false;
        });
        return item;
    };
    auto item = itemOf();
    ASSERT_FALSE(item.empty());
    service->respond(item, InboxDecision::deny(), Caller::human());
    auto [deniedText, deniedError] = denied.get();
    EXPECT_FALSE(deniedError);
    EXPECT_EQ(deniedText, "Not run. The CEO denied this action.");
    EXPECT_EQ(executed().size(), 1u);

    // Must come before the second call starts: otherwise itemOf would find the first item's
    // notification, and clearing later could drop the new one.
    log.clear();
    auto allowed = std::async(std::launch::async, [&] {
        return call("ic", "apps_run", {{"action", "GMAIL_SEND_EMAIL"}, {"arguments", {{"to", "a@b.c"}}}});
    });
    item = itemOf();
    ASSERT_FALSE(item.empty());
    service->respond(item, InboxDecision::approve(), Caller::human());
    EXPECT_FALSE(allowed.get().second);
    // One run from "boss" and one from this approval; the denied call added none, so index 1 is
    // the approved request.
    ASSERT_EQ(executed().size(), 2u);
    EXPECT_EQ(Json::parse(executed()[1].body)["arguments"], (Json{{"to", "a@b.c"}}));
}
