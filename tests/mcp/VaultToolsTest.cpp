/*
 * Runs the vault and browser tools behind a real MCP host, with a fake browser that records which
 * login it was asked to fill and which hosts it may be filled on. A test stores logins, sets the
 * page the browser is supposedly on, and calls a tool over HTTP with an employee's token. It then
 * checks the reply text, or the recorded login together with its host guard. Host threads and the
 * test share the fake browser, so the page is set under its mutex.
 */
#include "agent/office/OfficeFixture.h"
#include "core/browser/BrowserHub.h"
#include "core/vault/VaultCrypto.h"
#include "mcp/support/FakeBrowsers.h"
#include "mcp/support/ToolFixture.h"
#include "mcp/tools/BrowserTools.h"
#include "mcp/tools/VaultTools.h"

using namespace didid;
using namespace didid::test;

namespace {

// The vault tools' own rules, without a browser engine.
class VaultToolsTest : public OfficeFixture {
protected:
    VaultToolsTest() {
        McpEngine engine;
        engine.runtime = rt.get();
        engine.db = db;
        // The fixture owns the service; the empty deleter lets the engine hold a shared_ptr
        // without ever freeing it.
        engine.service = std::shared_ptr<OfficeService>(service.get(), [](OfficeService*) {});
        useBlockingPool(*service, *rt);
        engine.tokens = tokens;
        engine.clock = &clock;
        engine.browsers = browsers;
        // Evaluated on each request for the key, so a test can flip `locked` while the host is
        // running.
        engine.vault = [this] { return locked ? nullptr : crypto; };
        std::vector<ToolDefinition> tools = VaultTools::all();
        tools.insert(tools.end(), BrowserTools::all().begin(), BrowserTools::all().end());
        host = std::make_unique<MCPHost>(engine, tools);
        // Port 0 lets the system pick a free port, and `start` returns the one to connect to.
        port = host->start(0);
    }
    ~VaultToolsTest() override {
        // The host goes first because it runs on the runtime shut down next.
        host.reset();
        shutdown(*rt);
    }
    void SetUp() override {
        // The list of recent approvals is static and outlives a fixture, so one test's approval
        // would otherwise carry over into the next.
        VaultTools::recentApprovals().clear();
        addCompany("c1", "AC");
        addEmployee("ivy", "Ivy Cole", "c1");
    }
    // The password is derived from the id, so each login's secret differs. The last flag given to
    // `make` is false, which means no approval at each use, so a call finishes without anyone
    // answering an inbox item.
    void addLogin(const std::string& id, const std::string& name, std::vector<std::string> sites,
                  const std::string& user = "ivy@acme.test") {
        auto item = VaultItem::make(id, "c1", name, std::move(sites), {}, false, false, clock);
        service->saveVaultItem(item, VaultSecret{user, "pw-" + id, std::nullopt, ""}, *crypto);
    }
    std::pair<std::string, bool> call(const std::string& tool, nlohmann::json args = nlohmann::json::object()) {
        // Issued at the first call and kept, so all calls in a test come from the same employee
        // session.
        if (token.empty()) token = tokens->issue("ivy", "c1", std::nullopt, std::nullopt);
        std::string body = nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                          {"params", {{"name", tool}, {"arguments", args}}}}
                               .dump();
        auto r = roundTrip(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        // Parsed without exceptions; a reply that isn't JSON is marked as discarded instead of
        // throwing here.
        auto reply = nlohmann::json::parse(r ? r->body : "{}", nullptr, false);
        auto& result = reply["result"];
        return {result["content"][0].value("text", ""), result.value("isError", false)};
    }

    std::shared_ptr<Runtime> rt = makeRuntime(2);
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::shared_ptr<FakeBrowsers> browsers = std::make_shared<FakeBrowsers>();
    std::shared_ptr<VaultCrypto> crypto = std::make_shared<VaultCrypto>(VaultCrypto::Key{1, 2, 3});
    bool locked = false;
    std::unique_ptr<MCPHost> host;
    std::string token;
    int port = 0;
};

} // namespace

TEST_F(VaultToolsTest, GrantedLoginsAreSearchedFirst) {
    // Another login is named after the granted one's site; the granted list is searched first.
    addLogin("l1", "Acme", {"shop.test"}, "first@acme.test");
    addLogin("l2", "shop.test", {"other.test"}, "second@acme.test");
    // Only l1 is granted, so it has to win by its site although l2 matches by name.
    service->setVaultItem("l1", "ivy", true);
    {
        std::lock_guard l(browsers->mutex);
        browsers->page = "https://www.shop.test/login";
    }
    // The query is trimmed and compared without regard to case: "  SHOP.test " finds shop.test.
    auto [text, error] = call("browser_login", {{"login", "  SHOP.test "}});
    ASSERT_FALSE(error) << text;
    ASSERT_EQ(browsers->logins.size(), 1u);
    EXPECT_EQ(browsers->logins[0].username, "first@acme.test");
    EXPECT_EQ(browsers->logins[0].label, "Acme");
    EXPECT_EQ(browsers->guards[0].hosts, std::vector<std::string>{"shop.test"});
    EXPECT_TRUE(browsers->logins[0].submit);
    auto uses = rows<VaultUse>("SELECT * FROM vault_use");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].site, "www.shop.test");
}

TEST_F(VaultToolsTest, PageChecksAndALockedVault) {
    addLogin("l1", "Mail", {"gmail.com"});
    service->setVaultItem("l1", "ivy", true);
    EXPECT_EQ(call("browser_login", {{"login", "Mail"}}).first,
              "Open the sign-in page with browser_navigate first, then call this again.");
    {
        std::lock_guard l(browsers->mutex);
        browsers->page = "https://evil.test/login";
    }
    // A login saved for gmail.com is also good for accounts.google.com, where that site signs in,
    // so the refusal names both.
    EXPECT_EQ(call("browser_login", {{"login", "Mail"}}).first,
              "This page is on evil.test, but the Mail login is only for gmail.com, accounts.google.com. Open its "
              "real sign-in page first. Never use a login on any other site.");
    {
        std::lock_guard l(browsers->mutex);
        browsers->page = "http://accounts.google.com/signin";
    }
    // The host is allowed this time, so the plain http scheme alone causes the refusal.
    EXPECT_EQ(call("browser_login", {{"login", "Mail"}}).first,
              "This page isn't using HTTPS, so Didid won't fill a login into it.");
    {
        std::lock_guard l(browsers->mutex);
        browsers->page = "https://accounts.google.com/signin";
    }
    locked = true;
    // The page is now acceptable, which leaves the missing key as the only obstacle.
    EXPECT_EQ(call("browser_login", {{"login", "Mail"}}).first, "The vault key isn't available in the keyring.");
    // Listing still works while the key is missing, as it shows just names and sites.
    EXPECT_EQ(call("vault_list").first,
              "Open the site's sign-in page with browser_navigate, then call browser_login with the login's name; "
              "Didid fills the details in for you.\n\nYours:\n- Mail: gmail.com (signs in at accounts.google.com)");
    locked = false;
    // The lower-case name still finds "Mail", and the two options are passed through to the
    // browser. Without `submit` the form would be submitted.
    auto [text, error] = call("browser_login", {{"login", "mail"}, {"submit", false}, {"password_ref", "e3"}});
    ASSERT_FALSE(error) << text;
    EXPECT_EQ(browsers->logins.back().passwordRef, std::optional<std::string>("e3"));
    EXPECT_FALSE(browsers->logins.back().submit);
    EXPECT_EQ(browsers->guards.back().hosts, (std::vector<std::string>{"gmail.com", "accounts.google.com"}));
}

TEST_F(VaultToolsTest, EmptyVaultAndNoBrowser) {
    EXPECT_EQ(call("vault_list").first,
              "The vault is empty. If a site needs a login, tell the CEO which one so they can add it in Didid's Vault.");
    // No page is open either, but the empty vault is reported first, so the agent isn't sent to a
    // sign-in page for nothing.
    EXPECT_EQ(call("browser_login", {{"login", "x"}}).first,
              "The vault is empty. Tell the CEO which site needs a login so they can add it in Didid's Vault.");
    // The argument check comes before the look into the vault.
    EXPECT_EQ(call("browser_login").first, "Missing required argument \"login\".");
    // Closing succeeds even though no browser was opened.
    EXPECT_EQ(call("browser_close").first, "Browser closed.");
}
