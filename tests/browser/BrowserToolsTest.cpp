/*
 * Runs the browser and vault tools end to end: JSON-RPC requests go over loopback HTTP to the MCP
 * host, and the sign-in pages come from a local page server whose recorded requests show what a
 * form really sent. Tool calls leave from a worker thread while the test's own thread pumps Qt,
 * because the browser needs that thread to make progress. The same pumping answers open permission
 * items with the decision in `ceo` and notes their titles in `asked`, so `ceo` has to be set
 * before a call that needs an answer. Tool replies gather in `seen`, which is searched for the
 * password afterwards.
 */
#include "agent/office/OfficeFixture.h"
#include "agent/support/StandIn.h"
#include "browser/BrowserFixture.h"
#include "core/vault/Totp.h"
#include "core/vault/VaultCrypto.h"
#include "mcp/MCPHost.h"
#include "mcp/support/RawHttp.h"
#include "mcp/tools/DefaultTools.h"
#include "mcp/tools/VaultTools.h"

#include <QImage>

#include <cstdlib>
#include <future>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;

namespace {

// The "!" is sent as %21 in a submitted form, so the raw password and its form-encoded shape
// differ.
const std::string password = "S3cret-pass!";
const std::string totpKey = "JBSWY3DPEHPK3PXP";

// What one tool call gave back. `text` holds the last text block only; `raw` keeps the whole reply
// for tests that look at other blocks, such as the screenshot's image.
struct Result {
    std::string text;
    bool isError = false;
    Json raw;
};

// The browser and vault tools served by the real MCP host over a real office, with the
// agent browsers on QtWebEngine and the sign-in pages on loopback. "ivy" and "bo" work
// at "c1".
class BrowserToolsTest : public OfficeFixture {
protected:
    // The engine is filled in completely before the host is built from it, and the port that
    // start(0) returns is the one rpc() and the agent's config connect to.
    BrowserToolsTest() {
        QtBrowserHub::Options o;
        o.storageRoot = dir / "browsers";
        hub = std::make_shared<QtBrowserHub>(*rt, o);
        McpEngine engine;
        engine.runtime = &*rt;
        engine.db = db;
        // The fixture keeps ownership of the service: the empty deleter stops this shared_ptr from
        // deleting it a second time when the engine's copies go.
        engine.service = std::shared_ptr<OfficeService>(service.get(), [](OfficeService*) {});
        // The permission check's database work on the pool, as the engine sets it.
        service->setBlockingWork(
            [runtime = &*rt](std::function<void()> work) { return runtime->offload(std::move(work)); });
        engine.tokens = tokens;
        engine.clock = &clock;
        engine.browsers = hub;
        engine.vault = [this] { return crypto; };
        host = std::make_unique<MCPHost>(engine, defaultTools());
        port = host->start(0);
    }
    // The host goes first so that no request can still reach a browser, then the hub, and only
    // then is the remaining work settled, while `rt` still exists.
    ~BrowserToolsTest() override {
        host.reset();
        hub.reset();
        settle();
    }

    void SetUp() override {
        // The approvals are reached without an instance, so they outlive a test. Several tests use
        // login "l1" with "ivy", and a leftover approval could keep the CEO from being asked.
        VaultTools::recentApprovals().clear();
        addCompany("c1", "AC");
        addEmployee("ivy", "Ivy Cole", "c1");
        addEmployee("bo", "Bo Stone", "c1");
        // Both forms post to /welcome, so a test reads what was filled in from the requests
        // recorded there, and the title Welcome tells that the form was submitted.
        server.page("/login", R"~(<html><head><title>Sign in</title></head><body>
<form action="/welcome" method="post"><input name="email" autocomplete="username"><input type="password" name="pw">
<button>Sign in</button></form></body></html>)~");
        server.page("/code", R"~(<html><head><title>Code</title></head><body>
<form action="/welcome" method="post"><input name="otp" autocomplete="one-time-code"><button>Verify</button></form></body></html>)~");
        server.page("/welcome", "<html><head><title>Welcome</title></head><body><p>Signed in</p></body></html>");
    }

    // Saves a login for "c1" without giving it to an employee: it is listed as merely "in the
    // vault" until the CEO approves it or a test calls setVaultItem. The username is the same for
    // each login, so tests tell them apart by name, site or code.
    VaultItem addLogin(const std::string& id, const std::string& name, std::vector<std::string> sites,
                       bool askEachTime = false, std::optional<std::string> totp = std::nullopt) {
        auto item = VaultItem::make(id, "c1", name, std::move(sites), {}, false, askEachTime, clock);
        return service->saveVaultItem(item, VaultSecret{"ivy@acme.test", password, totp, "notes"}, *crypto);
    }

    // Issues a token on the first request for an employee and reuses it afterwards. The map has no
    // lock, which is why call() asks for the token before it starts its worker.
    std::string token(const std::string& employee) {
        auto& t = tokenOf[employee];
        if (t.empty()) t = tokens->issue(employee, "c1", std::nullopt, std::nullopt);
        return t;
    }
    // Blocks until the reply is there, so on the test's thread it suits only requests that need no
    // browser, such as tools/list. No reply gives a null value, and a body that isn't JSON gives a
    // discarded value instead of an exception.
    Json rpc(const std::string& employee, const Json& message) {
        std::string body = message.dump();
        auto r = roundTrip(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token(employee) +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return r ? Json::parse(r->body, nullptr, false) : Json();
    }
    // Calls a tool while the test keeps Qt going; the CEO answers permission items as
    // `ceo` says (nothing: leaves them open).
    Result call(const std::string& employee, const std::string& tool, Json args = Json::object()) {
        // Puts the token in the map on this thread, so the worker's own lookup finds it and
        // inserts nothing.
        token(employee);
        auto f = std::async(std::launch::async, [this, employee, tool, args] {
            return rpc(employee, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", args}}}});
        });
        auto reply = pumpUntil(f, [this] { answerTheCEO(); });
        Result r;
        r.raw = reply;
        auto& result = reply["result"];
        // A reply without a result object, such as a JSON-RPC protocol error, makes value() throw
        // here and so fails the test; it can't pass for a tool error.
        r.isError = result.value("isError", false);
        for (auto& c : result["content"])
            if (c.value("type", "") == "text") r.text = c.value("text", "");
        // Failed calls are kept too, so error messages are also searched for the password.
        seen.push_back(r.text);
        return r;
    }
    // Runs again and again while a call is pending. The check for open items keeps an answered one
    // from being recorded twice, so the size of `asked` is the number of times the CEO was asked.
    void answerTheCEO() {
        if (!ceo) return;
        for (auto& item : inbox())
            if (item.kind == InboxKind::permission && item.status == InboxStatus::open) {
                asked.push_back(item.title);
                service->respond(item.id, *ceo, Caller::human());
            }
    }
    std::string ok(const std::string& employee, const std::string& tool, Json args = Json::object()) {
        auto r = call(employee, tool, std::move(args));
        EXPECT_FALSE(r.isError) << tool << ": " << r.text;
        return r.text;
    }
    std::string fails(const std::string& employee, const std::string& tool, Json args = Json::object()) {
        auto r = call(employee, tool, std::move(args));
        EXPECT_TRUE(r.isError) << tool << ": " << r.text;
        return r.text;
    }
    void expectNoSecretSeen() {
        for (auto& text : seen) {
            EXPECT_EQ(text.find(password), std::string::npos) << text;
            // Also catches the password when it is form-encoded, as in S3cret-pass%21, which the
            // full search above would miss.
            EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
        }
    }

    // Declared before the hub and the host, which use it, so it is built before them and destroyed
    // after them.
    TestRuntime rt{TestRuntime::Options{true, 2, 2}};
    PageServer server;
    std::shared_ptr<QtBrowserHub> hub;
    std::shared_ptr<VaultCrypto> crypto = std::make_shared<VaultCrypto>(VaultCrypto::Key{7, 7, 7});
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::unique_ptr<MCPHost> host;
    std::map<std::string, std::string> tokenOf;
    int port = 0;
    std::optional<InboxDecision> ceo;
    std::vector<std::string> asked;
    std::vector<std::string> seen;
};

TEST_F(BrowserToolsTest, BrowserToolsDriveTheCallersOwnBrowser) {
    auto listed = rpc("ivy", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
    std::vector<std::string> names;
    for (auto& t : listed["result"]["tools"]) names.push_back(t["name"]);
    // Only the end of the list is compared, so tools registered earlier may change freely, while
    // one appended after these twelve breaks the test. The list must hold at least twelve names
    // for this subtraction to be valid.
    std::vector<std::string> tail(names.end() - 12, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"browser_navigate", "browser_snapshot", "browser_click", "browser_type",
                                              "browser_press", "browser_scroll", "browser_back", "browser_screenshot",
                                              "browser_close", "vault_list", "browser_login", "browser_fill_code"}));

    // navigate opens the browser before it looks at its argument; click does not.
    EXPECT_EQ(fails("ivy", "browser_navigate"), "Missing required argument \"url\".");
    // existing() only looks a browser up and doesn't open one, as the null result for "bo" below
    // shows.
    ASSERT_NE(hub->existing("ivy"), nullptr);
    EXPECT_EQ(hub->existing("ivy")->employeeName(), "Ivy Cole");
    EXPECT_EQ(fails("bo", "browser_click"), "Missing required argument \"ref\".");
    EXPECT_EQ(hub->existing("bo"), nullptr);

    auto page = ok("ivy", "browser_navigate", {{"url", server.url("/login")}});
    EXPECT_TRUE(page.starts_with("Page: Sign in\n")) << page;
    // "e1" is the email field, as the reply confirms. The flag is given as the string "yes" and
    // still submits the form, which is what leads to Welcome.
    auto typed = ok("ivy", "browser_type", {{"ref", "e1"}, {"text", "someone"}, {"submit", "yes"}});
    EXPECT_TRUE(typed.starts_with("Typed into \u201cemail\u201d.\n\nPage: Welcome")) << typed;
    auto shot = call("ivy", "browser_screenshot");
    ASSERT_FALSE(shot.isError);
    auto& content = shot.raw["result"]["content"];
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0]["type"], "image");
    EXPECT_EQ(content[0]["mimeType"], "image/png");
    EXPECT_EQ(content[1]["text"], "Screenshot of Welcome");
    // The other employee's browser is its own.
    EXPECT_TRUE(ok("bo", "browser_snapshot").starts_with("Page: "));
    EXPECT_EQ(hub->existing("bo")->employeeName(), "Bo Stone");

    EXPECT_EQ(ok("ivy", "browser_close"), "Browser closed.");
    // Closing again with no browser open gives the same answer and no error.
    EXPECT_EQ(ok("ivy", "browser_close"), "Browser closed.");
    EXPECT_EQ(hub->existing("ivy"), nullptr);

    // A record gone while its agent runs: the browser opens under the plain name.
    change([](Connection& c) { Q::deleteById<Employee>(c, "ivy"); });
    ok("ivy", "browser_snapshot");
    EXPECT_EQ(hub->existing("ivy")->employeeName(), "Employee");
}

// Follows one login from unassigned to approved: the refusals before a page is open, the single
// question to the CEO, the form as the server got it, the recorded use, and a second sign-in
// without a question.
TEST_F(BrowserToolsTest, SignInWithALoginTheCEOApproves) {
    auto item = addLogin("l1", "Acme", {"127.0.0.1"}, false, totpKey);
    auto list = ok("ivy", "vault_list");
    EXPECT_EQ(list, "Open the site's sign-in page with browser_navigate, then call browser_login with the login's "
                    "name; Didid fills the details in for you.\n\nYours:\n- none yet\n\nAlso in the vault "
                    "(browser_login asks the CEO for it the first time):\n- Acme: 127.0.0.1 as ivy@acme.test, has "
                    "authenticator codes");
    EXPECT_EQ(fails("ivy", "browser_login", {{"login", "acme"}}),
              "Open the sign-in page with browser_navigate first, then call this again.");
    // Still no page is open, yet the answer is about the name: the login is looked up before the
    // page is checked. So "acme" above did match Acme, whatever its case.
    EXPECT_EQ(fails("ivy", "browser_login", {{"login", "Nope"}}),
              "There's no login called Nope in the vault (it has Acme). If you need one for another site, tell the "
              "CEO which.");

    ok("ivy", "browser_navigate", {{"url", server.url("/login")}});
    ceo = InboxDecision::approve();
    // Found by its site given as a full address.
    auto filled = ok("ivy", "browser_login", {{"login", " " + server.url("/login") + " "}});
    EXPECT_TRUE(filled.starts_with("Filled the username and password and submitted.\n\nPage: Welcome")) << filled;
    // Exactly one title also shows that the refused calls above left no permission item open,
    // since it would have been answered and recorded during this call.
    EXPECT_EQ(asked, std::vector<std::string>{"Ivy Cole wants to use the Acme login from the vault"});
    ASSERT_EQ(server.requests("/welcome").size(), 1u);
    EXPECT_EQ(server.requests("/welcome")[0].body, "email=ivy%40acme.test&pw=S3cret-pass%21");
    auto uses = rows<VaultUse>("SELECT * FROM vault_use");
    ASSERT_EQ(uses.size(), 1u);
    // The use is recorded under the host alone, without the port that the page's address has.
    EXPECT_EQ(uses[0].site, "127.0.0.1");
    EXPECT_EQ(uses[0].kind, VaultUse::Kind::login);

    // Approved once, the login is the employee's: no more asking.
    EXPECT_TRUE(ok("ivy", "vault_list").find("Yours:\n- Acme: 127.0.0.1") != std::string::npos);
    ok("ivy", "browser_navigate", {{"url", server.url("/login")}});
    // With no decision set, a new question would stay open and the call couldn't fill anything, so
    // the success below proves that none was asked. This time the login is found by its id.
    ceo.reset();
    EXPECT_TRUE(ok("ivy", "browser_login", {{"login", "l1"}}).starts_with("Filled the username and password"));
    EXPECT_EQ(asked.size(), 1u);
    expectNoSecretSeen();
}

TEST_F(BrowserToolsTest, AskEachTimeApprovalLastsFiveMinutes) {
    addLogin("l1", "Acme", {"127.0.0.1"}, true);
    // The login is already the employee's, so the questions that follow come from the
    // ask-each-time setting alone.
    service->setVaultItem("l1", "ivy", true);
    ceo = InboxDecision::approve();
    ok("ivy", "browser_navigate", {{"url", server.url("/login")}});
    // Without submitting, the browser stays on the sign-in page, so the later calls can fill it
    // again with no new navigation.
    EXPECT_TRUE(ok("ivy", "browser_login", {{"login", "ACME"}, {"submit", false}}).starts_with("Filled the username and password."));
    EXPECT_EQ(asked.size(), 1u);
    clock.advance(std::chrono::seconds(200));
    ok("ivy", "browser_login", {{"login", "Acme"}, {"submit", false}});
    EXPECT_EQ(asked.size(), 1u);
    // After the window the CEO is asked again: the yes given before allows nothing more.
    clock.advance(std::chrono::seconds(101));
    // 200 + 101 = 301 seconds after the approval, just past the 300 allowed. The fill at 200
    // seconds didn't restart the window, or only 101 seconds would have passed. Denying now makes
    // a new question visible as an error.
    ceo = InboxDecision::deny();
    EXPECT_EQ(fails("ivy", "browser_login", {{"login", "Acme"}, {"submit", false}}), "Not filled. The CEO denied this action.");
    EXPECT_EQ(asked.size(), 2u);
    expectNoSecretSeen();
}

TEST_F(BrowserToolsTest, WrongSiteAndAuthenticatorCodes) {
    addLogin("l1", "Elsewhere", {"acme.test"});
    addLogin("l2", "Plain", {"127.0.0.1"});
    addLogin("l3", "Coded", {"127.0.0.1"}, false, totpKey);
    // All three are given to the employee beforehand, because `ceo` stays empty in this test and a
    // question would never be answered.
    for (auto id : {"l1", "l2", "l3"}) service->setVaultItem(id, "ivy", true);
    ok("ivy", "browser_navigate", {{"url", server.url("/code")}});
    EXPECT_EQ(fails("ivy", "browser_login", {{"login", "Elsewhere"}}),
              "This page is on 127.0.0.1, but the Elsewhere login is only for acme.test. Open its real sign-in page "
              "first. Never use a login on any other site.");
    EXPECT_EQ(fails("ivy", "browser_fill_code", {{"login", "Plain"}}),
              "Plain has no authenticator in the vault. If the site sent a code by email or text, ask the CEO for it.");

    auto totp = *TOTP::parse(totpKey);
    // Mid-period: the current code.
    auto now = clock.now();
    clock.advance(std::chrono::seconds(30 - totp.remaining(now) + 10));
    // Computed from the clock the host was given, so the tool and the test agree on the period.
    auto expected = totp.code(clock.now());
    auto text = ok("ivy", "browser_fill_code", {{"login", "Coded"}});
    EXPECT_TRUE(text.starts_with("Entered the verification code and submitted.\n\nPage: Welcome")) << text;
    ASSERT_EQ(server.requests("/welcome").size(), 1u);
    EXPECT_EQ(server.requests("/welcome")[0].body, "otp=" + expected);
    // The agent learns that a code was entered but not which one.
    EXPECT_EQ(text.find(expected), std::string::npos);
    EXPECT_EQ(rows<VaultUse>("SELECT * FROM vault_use").back().kind, VaultUse::Kind::code);

    // Two seconds or less left: the next period's code.
    ok("ivy", "browser_navigate", {{"url", server.url("/code")}});
    now = clock.now();
    clock.advance(std::chrono::seconds(totp.remaining(now) - 2));
    // Example: with 20 seconds remaining the clock moves 18, which leaves 2; four seconds on is
    // then 2 seconds into the next period, so this is the code the tool has to enter.
    auto next = totp.code(clock.now() + std::chrono::seconds(4));
    ok("ivy", "browser_fill_code", {{"login", "Coded"}});
    ASSERT_EQ(server.requests("/welcome").size(), 2u);
    EXPECT_EQ(server.requests("/welcome")[1].body, "otp=" + next);
}

// The same sign-in made by a separate agent process that finds the host through an MCP config
// file. The scripted steps run in order: list the vault, open the page, log in, finish.
TEST_F(BrowserToolsTest, AnAgentSignsInThroughTheToolsWithTheCEOsApproval) {
    addLogin("l1", "Acme", {"127.0.0.1"});
    ceo = InboxDecision::approve();
    StandIn standIn(Json{{"print",
                          {{{"mcp", {{"server", "didid"}, {"tool", "vault_list"}, {"arguments", Json::object()}}}},
                           {{"mcp", {{"server", "didid"}, {"tool", "browser_navigate"}, {"arguments", {{"url", server.url("/login")}}}}}},
                           {{"mcp", {{"server", "didid"}, {"tool", "browser_login"}, {"arguments", {{"login", "Acme"}}}}}},
                           {{"result", Json::object()}}}}});
    Json config = {{"mcpServers",
                    {{"didid",
                      {{"type", "http"},
                       {"url", "http://127.0.0.1:" + std::to_string(port) + "/mcp"},
                       {"headers", {{"Authorization", "Bearer " + token("ivy")}}}}}}}};
    writeFile(standIn.dir() / "mcp.json", config.dump());
    std::string command = "DIVOZO_SCENARIO='" + standIn.scenarioPath().string() + "' DIVOZO_LOG='" +
                          standIn.logPath().string() + "' '" + StandIn::path() + "' -p 'Sign in to Acme' " +
                          "--output-format json --mcp-config '" + (standIn.dir() / "mcp.json").string() + "' >/dev/null";
    // std::system blocks until the agent exits, so it runs on a worker; on this thread it would
    // stop Qt, and the agent's browser calls would wait for a page that can't load.
    auto exit = std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    EXPECT_EQ(pumpUntil(exit, [this] { answerTheCEO(); }), 0);

    std::vector<std::string> answers;
    for (auto& e : standIn.log("mcp"))
        if (e.value("method", "") == "tools/call") {
            auto& content = e["response"]["result"]["content"];
            // An entry without content is kept as its full dump, so a failed comparison below
            // prints what the host really answered.
            answers.push_back(content.is_array() && !content.empty() ? content[0].value("text", "") : e.dump());
        }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_NE(answers[0].find("- Acme: 127.0.0.1 as ivy@acme.test"), std::string::npos) << answers[0];
    EXPECT_TRUE(answers[1].starts_with("Page: Sign in")) << answers[1];
    EXPECT_TRUE(answers[2].starts_with("Filled the username and password and submitted.\n\nPage: Welcome")) << answers[2];
    EXPECT_EQ(asked, std::vector<std::string>{"Ivy Cole wants to use the Acme login from the vault"});
    // These replies went to the agent and not through call(), so `seen` doesn't hold them and they
    // are searched here.
    for (auto& a : answers) EXPECT_EQ(a.find(password), std::string::npos);
    EXPECT_EQ(server.requests("/welcome").at(0).body, "email=ivy%40acme.test&pw=S3cret-pass%21");
}

} // namespace
