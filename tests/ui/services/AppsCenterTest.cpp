// The apps centre over the fake office (a real database file, no engine) and a loopback
// stand-in of the tool-integration service: the key and the keyring, the mirror of the
// workspace's connections and grants, synchronisation with the service's accounts, the
// catalogue pages, the connect flow with its browser sign-in, and disconnecting.

#include "support/LoopbackService.h"
#include "ui/FakeDesktop.h"
#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/vault/Keychain.h"
#include "ui/services/AppsCenter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace didid::test {
namespace {

using json = nlohmann::json;

// What the stand-in knows: the user's active accounts by app, and the states an account
// goes through as it is looked at (the last one repeats).
struct ServiceState {
    // answer() holds this for a whole request and the tests take it around each read or write of
    // the other fields, so a test changes several of them as one step between two requests.
    std::mutex mutex;
    // App slug to account ids. A DELETE does not take an id out of it, so a test that wants an
    // account gone from the listing has to change this map itself.
    std::map<std::string, std::vector<std::string>> active;
    // Without a value the link reply leaves out redirect_url altogether, which is how the "no
    // address" case is made.
    std::optional<std::string> redirect = std::string("https://sign.in/gmail");
    // Must hold at least one entry: answer() indexes with size() - 1, which would wrap round on an
    // empty list.
    std::vector<std::string> states{"ACTIVE"};
    // Counts status requests for single accounts. It is both the index into states and what the
    // tests check as the number of looks.
    size_t looked = 0;
    std::vector<std::string> deleted;
};

class AppsCenterTest : public ::testing::Test {
protected:
    // The order matters: make() reads the office's runtime and database, so the office comes
    // first, and the handler is in place before the centre exists to send a request. The last wait
    // means each test body starts with its workspace already selected.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        people_ = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        service_.setHandler([this](const LoopbackService::Request& r) { return answer(r); });
        center_ = make(false);
        center_->setCompany(company_.id);
        ASSERT_TRUE(waitUntil([&] { return center_->company() == company_.id; }));
    }

    // The key is checked before any route, so a request without x-api-key or with "ak_bad" gets
    // 401 whatever it asks for; any other key is accepted. Paths are compared exactly up to the
    // single-account branch, which matches by prefix and therefore has to come after the link
    // route.
    LoopbackService::Response answer(const LoopbackService::Request& r) {
        std::lock_guard lock(state_.mutex);
        bool good = r.headers.count("x-api-key") && r.headers.at("x-api-key") != "ak_bad";
        if (!good) return {401, R"({"error":{"message":"Invalid API key"}})"};
        if (r.path == "/api/v3.1/toolkits") {
            // The second page repeats gmail from the first and carries no next_cursor. The repeat
            // tests that pages are merged by slug, and the absent cursor marks the end of the
            // listing.
            if (r.query.find("cursor=c2") != std::string::npos)
                return {200, json{{"items", {{{"slug", "notion"}, {"name", "Notion"}}, {{"slug", "gmail"}, {"name", "Gmail"}}}}}
                                 .dump()};
            return {200, json{{"items", {{{"slug", "gmail"}, {"name", "Gmail"}, {"meta", {{"description", "<b>Mail</b>"}}}}}},
                              {"next_cursor", "c2"}}
                             .dump()};
        }
        if (r.path == "/api/v3.1/toolkits/categories") return {200, R"({"items":[{"id":"mail","name":"Mail"}]})"};
        if (r.path == "/api/v3.1/connected_accounts" && r.method == "GET") {
            json items = json::array();
            // With a toolkit_slugs filter only the named app's accounts are listed; without it the
            // reply covers every app in active.
            bool one = r.query.find("toolkit_slugs=") != std::string::npos;
            for (auto& [app, ids] : state_.active)
                for (auto& id : ids)
                    if (!one || r.query.find("toolkit_slugs=" + app) != std::string::npos)
                        items.push_back(json{{"id", id}, {"toolkit", {{"slug", app}}}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/auth_configs") return {200, R"({"items":[{"id":"cfg","is_composio_managed":true}]})"};
        if (r.path == "/api/v3.1/connected_accounts/link") {
            json out{{"connected_account_id", "acc-new"}};
            if (state_.redirect) out["redirect_url"] = *state_.redirect;
            return {200, out.dump()};
        }
        // rfind(prefix, 0) == 0 is a starts-with test. The "/link" path also has this prefix, and
        // would be taken for an account called "link" if this branch came first.
        if (r.path.rfind("/api/v3.1/connected_accounts/", 0) == 0) {
            auto id = r.path.substr(std::string("/api/v3.1/connected_accounts/").size());
            if (r.method == "DELETE") {
                state_.deleted.push_back(id);
                return {200, "{}"};
            }
            // Stays on the last state once the list runs out. With {"INITIATED", "EXPIRED"} the
            // looks use index 0, then 1, then min(2, 1) = 1, so a third look would read EXPIRED
            // again.
            auto at = std::min(state_.looked, state_.states.size() - 1);
            ++state_.looked;
            return {200, json{{"id", id}, {"status", state_.states[at]}}.dump()};
        }
        return {404, "{}"};
    }

    ComposioEndpoints endpoints() const {
        ComposioEndpoints e;
        e.base = service_.url() + "/api/v3.1";
        e.connectURL = service_.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        return e;
    }

    // Builds a centre on the fixture's own parts. The client and install callbacks both go through
    // installed_, so a test can swap the client behind the centre's back and can also see which
    // one the centre installed.
    std::unique_ptr<AppsCenter> make(bool screenshotRun) {
        AppsCenterServices s;
        s.runtime = &office_->runtime();
        s.db = office_->database();
        s.office = office_.get();
        s.client = [this] { return installed_; };
        s.install = [this](std::shared_ptr<ComposioClient> c) { installed_ = std::move(c); };
        auto e = endpoints();
        // Takes the endpoints by value because the callback outlives this function. A client made
        // for a newly typed key thus reaches the same loopback service as one from install().
        s.makeClient = [this, e](const std::string& key) {
            return std::make_shared<ComposioClient>(office_->runtime(), key, e);
        };
        // A raw pointer, read once here: a centre keeps the store that was in secrets_ when make()
        // ran, and the fixture stays its owner.
        s.secrets = secrets_.get();
        s.user = [] { return std::string("didid-user"); };
        s.timers = timers_;
        s.endpoints = e;
        s.screenshotRun = screenshotRun;
        return std::make_unique<AppsCenter>(std::move(s));
    }

    // Puts a client in place directly, with no validation, keyring or synchronisation, so a test
    // can begin as if a key were in use without the requests that save() sends.
    void install(const std::string& key = "ak_good") {
        installed_ = std::make_shared<ComposioClient>(office_->runtime(), key, endpoints());
    }
    // Runs an asynchronous call and waits for its callback. It also proves that the callback comes
    // at all, which matters for calls expected to do nothing. The ASSERT leaves only this helper,
    // so after a time-out the test body carries on.
    template <class F> void finish(F start) {
        bool done = false;
        start([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Reads the database itself, while connections() and active() show the centre's mirror. The
    // mirror can lag behind a write, so the tests wait on it but can read rows directly after a
    // finished call.
    std::vector<AppConnection> rows() {
        return office_->read([&](Connection& c) { return Q::appConnections(c, company_.id); });
    }
    // The result points into the vector passed in, so the caller has to keep that vector for as
    // long as it uses the pointer; a temporary lasts only to the end of its expression. Null means
    // no row for the slug.
    const AppConnection* row(const std::vector<AppConnection>& all, const std::string& slug) {
        for (auto& c : all)
            if (c.id == slug) return &c;
        return nullptr;
    }
    // Counts by prefix, so "/api/v3.1/connected_accounts" takes in the listing, the link request
    // and the requests for single accounts alike.
    size_t requestsTo(const std::string& prefix) {
        size_t n = 0;
        for (auto& r : service_.requests())
            if (r.path.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    ComposioApp gmail(bool noAuth = false) {
        return ComposioApp{"gmail", "Gmail", "", std::string("https://logos.example/gmail"), {}, true, noAuth};
    }
    // Waits for the flow to stop or to ask for its next look.
    bool settled() {
        return waitUntil([&] { return !center_->connecting() || timers_->pending() > 0; });
    }

    FakeDesktop desktop_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::vector<Employee> people_;
    // Declared before service_ so that it is destroyed after it: the service's handler reads this
    // state.
    ServiceState state_;
    LoopbackService service_{nullptr};
    std::unique_ptr<MemorySecretStore> secrets_ = std::make_unique<MemorySecretStore>();
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    std::shared_ptr<ComposioClient> installed_;
    // Declared last so that it is destroyed first, while the office, the store, the timers and the
    // client it was built on still exist.
    std::unique_ptr<AppsCenter> center_;
};

// What start-up finds in the keyring decides the key state; a keyring that cannot answer
// is the calm "none" with one note, never a failure told to the CEO.
TEST_F(AppsCenterTest, StartReadsTheKeyringAndAMissingKeyringIsCalm) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool keyringFails;
        bool screenshot;
        AppsCenter::KeyState state;
        bool client, note;
        // Keyring look-ups expected from one call of start().
        int lookups;
    };
    // An empty stored key counts as no key, with no note. The screenshot run has a key stored and
    // still expects no client and no look-up, so start() has to leave the keyring alone there, not
    // merely ignore what it finds.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, false, AppsCenter::KeyState::none, false, false, 1},
        {"empty key", std::string(""), false, false, AppsCenter::KeyState::none, false, false, 1},
        {"stored key", std::string("ak_stored"), false, false, AppsCenter::KeyState::ok, true, false, 1},
        {"no keyring", std::nullopt, true, false, AppsCenter::KeyState::none, false, true, 1},
        {"screenshot run", std::string("ak_stored"), false, true, AppsCenter::KeyState::none, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store, put in place before make() because the centre takes its
        // pointer at that moment.
        secrets_ = std::make_unique<MemorySecretStore>();
        if (c.stored) secrets_->put(std::string(Keychain::composioKeyAccount), {*c.stored, false});
        if (c.keyringFails) secrets_->failLookups("Cannot autolaunch D-Bus without X11 $DISPLAY");
        installed_.reset();
        auto center = make(c.screenshot);
        int told = 0;
        QObject::connect(center.get(), &AppsCenter::keyChanged, [&] { ++told; });
        finish([&](auto done) { center->start(done); });
        // A second start (another window, a reload) tells nothing new.
        finish([&](auto done) { center->start(done); });
        EXPECT_EQ(center->keyState(), c.state);
        EXPECT_EQ(installed_ != nullptr, c.client);
        EXPECT_EQ(center->keyringNote().has_value(), c.note);
        // The condition groups as (note || client) ? 1 : 0. The stored key and the failing keyring
        // are each told once over both starts; the cases that end where they began, at "none"
        // without a note, are not told at all.
        EXPECT_EQ(told, c.note || c.client ? 1 : 0);
        // Both starts ask the keyring, so one look-up per start makes 2, and the screenshot run
        // stays at 2 * 0 = 0.
        EXPECT_EQ(secrets_->lookups(), 2 * c.lookups);
        EXPECT_TRUE(office_->reports.empty());
    }
}

// The steps build on each other: the refused key must leave the old client in place, the accepted
// one replaces it and brings in slack, and that slack row is what has to outlive the key's removal
// at the end.
TEST_F(AppsCenterTest, SavingAKeyTrimsValidatesStoresAndSynchronises) {
    // Blank: nothing changes, nothing is asked.
    finish([&](auto done) { center_->save(" \t\n ", done); });
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::none);
    EXPECT_TRUE(service_.requests().empty());

    // Refused: the sentence, and the installed client stays.
    install("ak_old");
    // Kept to compare identity: the same pointer afterwards means the client was not even rebuilt
    // with its old key.
    auto before = installed_;
    finish([&](auto done) { center_->save("ak_bad", done); });
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::invalid);
    EXPECT_EQ(center_->keyError(), "Composio didn't accept that API key.");
    EXPECT_EQ(installed_, before);
    // A key is stored only once the service has accepted it, so a refused one leaves no trace in
    // the keyring.
    EXPECT_FALSE(secrets_->item(Keychain::composioKeyAccount));

    {
        std::lock_guard lock(state_.mutex);
        state_.active["slack"] = {"acc-s"};
    }
    finish([&](auto done) { center_->save("  ak_good\r\n", done); });
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::ok);
    EXPECT_NE(installed_, before);
    // The keyring write need not be over when save() calls back, so the test waits for the item
    // before it reads its value.
    ASSERT_TRUE(waitUntil([&] { return secrets_->item(Keychain::composioKeyAccount).has_value(); }));
    EXPECT_EQ(secrets_->item(Keychain::composioKeyAccount)->value, "ak_good");
    // The trimmed key has to be the one sent as well as the one stored; the spaces and the line
    // ending from the input must not reach the header.
    EXPECT_EQ(service_.requests().back().headers.at("x-api-key"), "ak_good");
    // The save ends with a synchronisation: the service's account is now a connection.
    auto now = rows();
    ASSERT_TRUE(row(now, "slack"));
    EXPECT_EQ(row(now, "slack")->accountId, "acc-s");

    // A keyring that refuses the key: it works for this run, and the CEO is told calmly.
    secrets_->refuseWrites(true);
    finish([&](auto done) { center_->save("ak_other", done); });
    // The key's state says whether the service accepts it, not whether it could be stored, so it
    // stays ok while the keyring trouble is told through the note.
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::ok);
    EXPECT_TRUE(waitUntil([&] { return center_->keyringNote().has_value(); }));

    // State and client are cleared before removeKey() returns; only the removal from the keyring
    // is waited for.
    center_->removeKey();
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::none);
    EXPECT_FALSE(installed_);
    EXPECT_TRUE(waitUntil([&] { return secrets_->removes() == 1; }));
    // Connections stay.
    EXPECT_TRUE(waitUntil([&] { return center_->active().size() == 1; }));
}

// The synchronisation's decisions, from the rows and the service's accounts.
TEST_F(AppsCenterTest, SyncPlanTable) {
    auto conn = [](std::string id, AppConnection::Status status, std::optional<std::string> account) {
        // The workspace id "c" matches the first argument of planSync below, so these rows belong
        // to the workspace being planned.
        return AppConnection::make("c", std::move(id), "Stored", std::string("https://l/x"), std::move(account),
                                   status);
    };
    using S = AppConnection::Status;
    std::vector<ComposioApp> catalog{{"acme-crm", "Acme CRM", "", std::string("https://l/acme"), {}, true, false}};
    struct Case {
        const char* name;
        std::vector<AppConnection> connections;
        std::map<std::string, std::vector<std::string>> accounts;
        // Accounts that other workspaces use, by slug. The look-up passed to planSync answers from
        // this map.
        std::map<std::string, std::set<std::string>> elsewhere;
        std::vector<std::pair<std::string, std::string>> activated;  // slug, account
        std::vector<std::string> removed;
        std::set<std::string> unreadable = {};  // slugs whose look-up fails
    };
    // With a1 and a2 at the service and a1 used elsewhere, the plan takes a2. A row on "old" moves
    // to a listed "new" and keeps its place, unless the sharing look-up fails: then "new" may not
    // be taken, and since "old" is no longer listed the row is removed. Only active rows with an
    // account are removed this way; pending ones and those without an account stay.
    const Case cases[] = {
        {"new account, new row", {}, {{"slack", {"a1"}}}, {}, {{"slack", "a1"}}, {}},
        {"up to date", {conn("slack", S::active, "a1")}, {{"slack", {"a1"}}}, {}, {}, {}},
        {"only account used elsewhere", {}, {{"slack", {"a1"}}}, {{"slack", {"a1"}}}, {}, {}},
        {"second account is free", {}, {{"slack", {"a1", "a2"}}}, {{"slack", {"a1"}}}, {{"slack", "a2"}}, {}},
        {"account gone", {conn("slack", S::active, "a1")}, {}, {}, {}, {"slack"}},
        {"pending row stays", {conn("slack", S::pending, "a1")}, {}, {}, {}, {}},
        {"active without account stays", {conn("slack", S::active, std::nullopt)}, {}, {}, {}, {}},
        {"moved to a new account is kept", {conn("slack", S::active, "old")}, {{"slack", {"new"}}}, {},
         {{"slack", "new"}}, {}},
        {"pending becomes active", {conn("slack", S::pending, "a9")}, {{"slack", {"a1"}}}, {}, {{"slack", "a1"}}, {}},
        {"unreadable sharing takes no account", {}, {{"slack", {"a1"}}, {"gmail", {"g1"}}}, {}, {{"slack", "a1"}}, {},
         {"gmail"}},
        {"unreadable sharing moves to no new account", {conn("slack", S::active, "old")}, {{"slack", {"new"}}}, {}, {},
         {"slack"}, {"slack"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = AppsCenter::planSync(
            "c", c.connections, catalog, c.accounts,
            [&](const std::string& slug) {
                // Plays a failed database read for one slug. planSync has to contain it: the slug
                // lands in plan.unreadable while the others are still planned, as when gmail fails
                // and slack is activated all the same.
                if (c.unreadable.count(slug)) throw std::runtime_error("no such table: app_connection");
                auto it = c.elsewhere.find(slug);
                return it == c.elsewhere.end() ? std::set<std::string>{} : it->second;
            },
            endpoints());
        std::vector<std::pair<std::string, std::string>> activated;
        for (auto& [row, account] : plan.activate) {
            activated.emplace_back(row.id, account);
            // The planned row already carries the new account and the active status, so it must
            // agree with the account paired with it, even where it came from a pending row or one
            // on an older account.
            EXPECT_EQ(row.accountId, account);
            EXPECT_EQ(row.status, S::active);
        }
        EXPECT_EQ(activated, c.activated);
        EXPECT_EQ(plan.remove, c.removed);
        // Compared as a set, so neither the order of the slugs nor a repeated one matters here.
        EXPECT_EQ(std::set<std::string>(plan.unreadable.begin(), plan.unreadable.end()), c.unreadable);
    }

    // Names for new rows: the loaded catalogue, else the built-in one, else the slug
    // capitalised (and no logo).
    auto named = AppsCenter::planSync("c", {}, catalog, {{"acme-crm", {"x"}}, {"gmail", {"y"}}, {"hacker news", {"z"}}},
                                      [](const std::string&) { return std::set<std::string>{}; }, endpoints());
    // The accounts come from a std::map, so the plan is expected in slug order: acme-crm, gmail,
    // hacker news. Only acme-crm is in the catalogue passed in; gmail gets its name from the
    // built-in list and its logo from logoBase plus the slug. The count is asserted first because
    // the lines below index up to 2.
    ASSERT_EQ(named.activate.size(), 3u);
    EXPECT_EQ(named.activate[0].first.name, "Acme CRM");
    EXPECT_EQ(named.activate[0].first.logoURL, "https://l/acme");
    EXPECT_EQ(named.activate[1].first.name, "Gmail");
    EXPECT_EQ(named.activate[1].first.logoURL, "https://logos.example/gmail");
    EXPECT_EQ(named.activate[2].first.name, "Hacker News");
    EXPECT_FALSE(named.activate[2].first.logoURL);
}

// Against the stand-in: a lost account takes its connection and grants; a pending row and
// the connections of another workspace stay.
TEST_F(AppsCenterTest, SyncFollowsTheServiceAndKeepsPendingRows) {
    install();
    auto other = office_->call([&](OfficeService& s) {
        return s.createCompany("Other", "", SpaceTheme::defaultTheme(), std::string("Olga"), "divozo-opus-5-5", "P",
                               std::nullopt);
    });
    // Sets up one row for each rule: slack is active on an account the service will not list,
    // notion is pending, and github's g1 belongs to the other workspace. The grant on slack is
    // there to show that it goes with its connection.
    office_->call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company_.id, "slack", "Slack", std::nullopt, std::string("gone"),
                                             AppConnection::Status::active));
        s.saveConnection(AppConnection::make(company_.id, "notion", "Notion", std::nullopt, std::string("n1"),
                                             AppConnection::Status::pending));
        s.saveConnection(AppConnection::make(other.id, "github", "GitHub", std::nullopt, std::string("g1"),
                                             AppConnection::Status::active));
        s.setApp("slack", people_[0].id, true);
        return 0;
    });
    // The mirror must have caught up first. Otherwise the later check for empty grants could pass
    // just because they had not been loaded yet.
    ASSERT_TRUE(waitUntil([&] { return center_->connections().size() == 2 && !center_->grants().empty(); }));
    {
        std::lock_guard lock(state_.mutex);
        state_.active = {{"github", {"g1", "g2"}}};
    }
    finish([&](auto done) { center_->sync(done); });
    auto now = rows();
    EXPECT_FALSE(row(now, "slack"));
    ASSERT_TRUE(row(now, "notion"));
    EXPECT_EQ(row(now, "notion")->status, AppConnection::Status::pending);
    ASSERT_TRUE(row(now, "github"));
    // The service lists g1 and g2; g1 is taken by the other workspace, so this one gets g2.
    EXPECT_EQ(row(now, "github")->accountId, "g2");
    EXPECT_EQ(office_->call([&](OfficeService& s) { return s.grantedApps(people_[0].id); }), std::set<std::string>{});
    // Slack is gone and notion is only pending, which leaves github as the single active
    // connection.
    ASSERT_TRUE(waitUntil([&] { return center_->grants().empty() && center_->active().size() == 1; }));
    EXPECT_EQ(center_->apps(people_[0].id), std::set<std::string>{});

    // While a connect flow runs, sync does nothing.
    size_t before = service_.requests().size();
    center_->connectApp(gmail());
    // A sync that steps aside still has to call back, or a caller waiting for it would hang. The
    // flow is checked straight after to show it was not disturbed.
    finish([&](auto done) { center_->sync(done); });
    EXPECT_TRUE(center_->connecting());
    center_->cancelConnect();
    EXPECT_TRUE(waitUntil([&] { return !row(rows(), "gmail"); }));
    (void)before;
}

// The flow's outcomes. The sign-in address opens only as a web page; anything else ends
// the flow with a message and no pending row left behind.
TEST_F(AppsCenterTest, ConnectFlowOutcomes) {
    install();
    struct Case {
        const char* name;
        bool noAuth;
        std::vector<std::string> alreadyActive;
        std::optional<std::string> redirect;
        std::vector<std::string> states;
        int advances;  // looks allowed before the check
        std::optional<std::string> error;
        bool connected;
        std::vector<std::string> opened;
        // Status requests the service should have counted. Zero means that the flow ended before
        // its first look.
        size_t looks;
    };
    const std::string ok = "https://sign.in/gmail";
    // A no-auth app and a reused account connect without a browser or a look. Only http and https
    // addresses open; the others stop before any look. In "browser sign-in" two looks see
    // INITIATED and the third ACTIVE, so three advances give three looks. "never finished" repeats
    // INITIATED until the flow gives up at look 150.
    const Case cases[] = {
        {"no sign-in needed", true, {}, ok, {"ACTIVE"}, 0, std::nullopt, true, {}, 0},
        {"existing account reused", false, {"acc-old"}, ok, {"ACTIVE"}, 0, std::nullopt, true, {}, 0},
        {"browser sign-in", false, {}, ok, {"INITIATED", "INITIATED", "ACTIVE"}, 3, std::nullopt, true, {ok}, 3},
        {"http address opens too", false, {}, std::string("http://sign.in/x"), {"ACTIVE"}, 1, std::nullopt, true,
         {"http://sign.in/x"}, 1},
        {"script address", false, {}, std::string("javascript:alert(1)"), {"ACTIVE"}, 0,
         std::string("Composio didn't send a web page to sign in to Gmail, so Didid didn't open anything. Try again."),
         false, {}, 0},
        {"file address", false, {}, std::string("file:///etc/passwd"), {"ACTIVE"}, 0,
         std::string("Composio didn't send a web page to sign in to Gmail, so Didid didn't open anything. Try again."),
         false, {}, 0},
        {"no address", false, {}, std::nullopt, {"ACTIVE"}, 0,
         std::string("Composio didn't send a web page to sign in to Gmail, so Didid didn't open anything. Try again."),
         false, {}, 0},
        {"expired", false, {}, ok, {"INITIATED", "EXPIRED"}, 2,
         std::string("Signing in to Gmail didn't finish. Try again."), false, {ok}, 2},
        {"never finished", false, {}, ok, {"INITIATED"}, 150,
         std::string("Didid stopped waiting for Gmail. If you finished signing in, connect it again."), false, {ok},
         150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(state_.mutex);
            state_.active.clear();
            if (!c.alreadyActive.empty()) state_.active["gmail"] = c.alreadyActive;
            state_.redirect = c.redirect;
            state_.states = c.states;
            state_.looked = 0;
        }
        desktop_.opened.clear();
        // One centre serves all the cases, so the mark of the last success has to be cleared or a
        // failing case would seem to have connected.
        center_->setJustConnected(std::nullopt);
        center_->connectApp(gmail(c.noAuth));
        // Set before connectApp() returns: there is no wait in between, even for the app that
        // needs no sign-in.
        EXPECT_EQ(center_->connecting(), "gmail");
        ASSERT_TRUE(settled());
        for (int i = 0; i < c.advances && center_->connecting(); ++i) {
            // Covers the cases that end without ACTIVE and leaves out the last advance: i = 0 for
            // "expired", 0 to 148 for "never finished". The row is asserted without a wait, so it
            // has to be in the database before the flow asks for its next look.
            if (c.states.back() != "ACTIVE" && i < c.advances - 1) {
                // Still waiting: the pending row is there.
                auto pendingRows = rows();
                auto pending = row(pendingRows, "gmail");
                ASSERT_TRUE(pending);
                EXPECT_EQ(pending->status, AppConnection::Status::pending);
            }
            // One interval brings one look. The wait below lets its answer arrive and the next
            // timer be set; advancing again before that would move the clock with nothing pending
            // and put the count of looks out.
            timers_->advance(AppsCenter::kLookEvery);
            ASSERT_TRUE(waitUntil([&] { return !center_->connecting() || timers_->pending() > 0; }));
        }
        EXPECT_FALSE(center_->connecting());
        EXPECT_EQ(center_->connectError(), c.error);
        EXPECT_EQ(center_->justConnected().has_value(), c.connected);
        std::vector<std::string> opened;
        for (auto& o : desktop_.opened) opened.push_back(o.toStdString());
        EXPECT_EQ(opened, c.opened);
        {
            std::lock_guard lock(state_.mutex);
            EXPECT_EQ(state_.looked, c.looks);
        }
        if (c.connected) {
            ASSERT_TRUE(waitUntil([&] { return center_->active().size() == 1; }));
            EXPECT_EQ(row(rows(), "gmail")->status, AppConnection::Status::active);
        } else {
            EXPECT_TRUE(waitUntil([&] { return !row(rows(), "gmail"); }));
        }
        // Clears the row of a case that connected; after a failed one it is already gone. The wait
        // on the mirror that follows keeps the next case from starting with a leftover gmail
        // connection.
        office_->call([&](OfficeService& s) {
            s.removeConnection("gmail", company_.id);
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return center_->connections().empty(); }));
    }
}

TEST_F(AppsCenterTest, CancellingAWaitingSignInRemovesItsRowWithoutAMessage) {
    install();
    {
        std::lock_guard lock(state_.mutex);
        // The sign-in stays unfinished however often it is looked at, so only the cancel can end
        // this flow.
        state_.states = {"INITIATED"};
    }
    center_->connectApp(gmail());
    ASSERT_TRUE(settled());
    // Waits until the pending row is in the mirror, so that the cancel has a row to remove and the
    // later check for its absence means something.
    ASSERT_TRUE(waitUntil([&] { return center_->connection("gmail") != nullptr; }));
    // Another connect while one runs does nothing.
    center_->connectApp(ComposioApp{"slack", "Slack", "", std::nullopt, {}, true, false});
    EXPECT_EQ(center_->connecting(), "gmail");

    center_->cancelConnect();
    EXPECT_FALSE(center_->connecting());
    EXPECT_FALSE(center_->connectError());
    EXPECT_TRUE(waitUntil([&] { return !row(rows(), "gmail"); }));
    // The cancelled flow's timer finds nothing to do.
    timers_->advance(AppsCenter::kLookEvery);
    // Lets queued events run, so that a look started by the old timer would have its chance to
    // happen before the count is read.
    QCoreApplication::processEvents();
    std::lock_guard lock(state_.mutex);
    // Zero also shows that the flow does not look right after opening the browser: its first look
    // waits for the timer.
    EXPECT_EQ(state_.looked, 0u);
}

// Whether another workspace uses an account is unknown when its read fails: connecting
// asks nothing of the service and writes no row, and a sync takes no account; the CEO is
// told either way.
TEST_F(AppsCenterTest, AnUnreadableSharingConnectsNothingAndTells) {
    install();
    {
        std::lock_guard lock(state_.mutex);
        state_.active = {{"gmail", {"g1"}}};
    }
    // Renaming the table makes queries on app_connection fail for real while its rows are kept. It
    // has to be renamed back before rows() can read it again.
    office_->write([](Connection& c) { c.execute("ALTER TABLE app_connection RENAME TO app_connection_away"); });
    center_->connectApp(gmail());
    ASSERT_TRUE(waitUntil([&] { return !center_->connecting(); }));
    ASSERT_TRUE(center_->connectError());
    EXPECT_NE(center_->connectError()->find("another workspace"), std::string::npos) << *center_->connectError();
    // Counted before the sync below, which asks for the account list itself. The second count
    // covers listing, link and single accounts, so the flow must stop at the failed read, before
    // its first request about gmail.
    EXPECT_EQ(requestsTo("/api/v3.1/auth_configs"), 0u);
    EXPECT_EQ(requestsTo("/api/v3.1/connected_accounts"), 0u);

    finish([&](auto done) { center_->sync(done); });
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty(); }));
    office_->write([](Connection& c) { c.execute("ALTER TABLE app_connection_away RENAME TO app_connection"); });
    EXPECT_NE(office_->reports.back().find("another workspace uses your Gmail account"), std::string::npos)
        << office_->reports.back();
    EXPECT_TRUE(rows().empty());
}

// The service's account goes only when no other workspace uses it; the row and this
// workspace's grants go in any case.
TEST_F(AppsCenterTest, DisconnectKeepsAnAccountAnotherWorkspaceUses) {
    install();
    auto other = office_->call([&](OfficeService& s) {
        return s.createCompany("Other", "", SpaceTheme::defaultTheme(), std::string("Olga"), "divozo-opus-5-5", "P",
                               std::nullopt);
    });
    // The account "shared" is on both workspaces' slack rows, "mine" only on this one's gmail.
    // Both apps are granted to the same employee, so the grants can be checked after both
    // disconnects.
    office_->call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company_.id, "slack", "Slack", std::nullopt, std::string("shared"),
                                             AppConnection::Status::active));
        s.saveConnection(AppConnection::make(other.id, "slack", "Slack", std::nullopt, std::string("shared"),
                                             AppConnection::Status::active));
        s.saveConnection(AppConnection::make(company_.id, "gmail", "Gmail", std::nullopt, std::string("mine"),
                                             AppConnection::Status::active));
        s.setApp("slack", people_[0].id, true);
        s.setApp("gmail", people_[0].id, true);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return center_->connections().size() == 2; }));
    finish([&](auto done) { center_->disconnect("slack", done); });
    finish([&](auto done) { center_->disconnect("gmail", done); });
    {
        std::lock_guard lock(state_.mutex);
        // Exactly one deletion: "shared" is spared because the other workspace still has it, while
        // "mine" had no other user.
        EXPECT_EQ(state_.deleted, std::vector<std::string>{"mine"});
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(office_->call([&](OfficeService& s) { return s.grantedApps(people_[0].id); }).empty());
    EXPECT_EQ(office_->call([&](OfficeService& s) { return s.appConnections(other.id); }).size(), 1u);
}

// Whether another workspace uses the account is unknown when its read fails: the service's
// account is never ended on a guess, the row stays, and the CEO is told.
TEST_F(AppsCenterTest, DisconnectWithAnUnreadableSharingLeavesTheAccountAndTells) {
    install();
    office_->call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company_.id, "gmail", "Gmail", std::nullopt, std::string("mine"),
                                             AppConnection::Status::active));
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return center_->connections().size() == 1; }));
    office_->write([](Connection& c) { c.execute("ALTER TABLE app_connection RENAME TO app_connection_away"); });
    finish([&](auto done) { center_->disconnect("gmail", done); });
    // Restored before the checks, as rows() needs the table. The disconnect is over by then, since
    // finish() waited for its callback, which comes on failure too.
    office_->write([](Connection& c) { c.execute("ALTER TABLE app_connection_away RENAME TO app_connection"); });
    {
        std::lock_guard lock(state_.mutex);
        EXPECT_TRUE(state_.deleted.empty());
    }
    // Stricter than the check on deleted: it counts a request of any method for this account, not
    // just a DELETE that was answered.
    EXPECT_EQ(requestsTo("/api/v3.1/connected_accounts/mine"), 0u);
    ASSERT_TRUE(row(rows(), "gmail"));
    EXPECT_EQ(office_->reports.size(), 1u);
}

// Removing the key from the keyring and a pending row's removal tell the CEO when they fail.
TEST_F(AppsCenterTest, FailedKeyAndPendingRowRemovalsAreTold) {
    install();
    secrets_->put(std::string(Keychain::composioKeyAccount), {"ak_good", false});
    secrets_->refuseRemoves(true);
    center_->removeKey();
    // The key counts as gone for this run even though the keyring kept it; the failure is told
    // separately, in a report.
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::none);
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 1; }));
    EXPECT_NE(office_->reports.back().find("keyring"), std::string::npos) << office_->reports.back();

    // removeKey() dropped the client, and the connect flow needs one.
    install();
    {
        std::lock_guard lock(state_.mutex);
        state_.states = {"INITIATED"};
    }
    center_->connectApp(gmail());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return center_->connection("gmail") != nullptr; }));
    office_->write([](Connection& c) {
        // The trigger aborts each delete on the table with this text, while inserts and updates
        // still work. The pending row can therefore be written but not removed, and the text
        // should turn up in the report.
        c.execute("CREATE TRIGGER keep_rows BEFORE DELETE ON app_connection BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    center_->cancelConnect();
    // Two in all: the first from the keyring above, the second from the row that could not be
    // deleted.
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 2; }));
    EXPECT_NE(office_->reports.back().find("the disk is full"), std::string::npos) << office_->reports.back();
    office_->write([](Connection& c) { c.execute("DROP TRIGGER keep_rows"); });
}

TEST_F(AppsCenterTest, CataloguePagesAppendWithoutRepeatsAndFetchCategoriesOnce) {
    install();
    // A search of nothing but white space counts as no search, which the check on the first
    // request's query confirms below.
    finish([&](auto done) { center_->loadCatalog(std::string("  \t"), std::nullopt, false, done); });
    ASSERT_EQ(center_->catalog().size(), 1u);
    EXPECT_EQ(center_->catalog()[0].summary, "<b>Mail</b>");
    EXPECT_TRUE(center_->hasMore());
    EXPECT_EQ(center_->categories(), (std::vector<ComposioCategory>{{"mail", "Mail"}}));
    EXPECT_EQ(service_.requests()[0].query.find("search"), std::string::npos);

    finish([&](auto done) { center_->loadCatalog(std::nullopt, std::nullopt, true, done); });
    // The second page holds notion and gmail. Gmail is already listed, so only notion is added: 1
    // + 1 = 2, with the earlier entry keeping its place.
    ASSERT_EQ(center_->catalog().size(), 2u);
    EXPECT_EQ(center_->catalog()[1].slug, "notion");
    EXPECT_FALSE(center_->hasMore());
    EXPECT_FALSE(center_->loadingCatalog());
    EXPECT_EQ(requestsTo("/api/v3.1/toolkits/categories"), 1u);

    // No further page: nothing is asked.
    auto asked = service_.requests().size();
    finish([&](auto done) { center_->loadCatalog(std::nullopt, std::nullopt, true, done); });
    EXPECT_EQ(service_.requests().size(), asked);

    // A refused key: the sentence, the listing kept.
    install("ak_bad");
    finish([&](auto done) { center_->loadCatalog(std::string("x"), std::nullopt, false, done); });
    EXPECT_EQ(center_->catalogError(), "Composio didn't accept that API key.");
    EXPECT_EQ(center_->catalog().size(), 2u);
}

TEST_F(AppsCenterTest, SwitchingWorkspacesEmptiesTheMirrorAndDemoFillsTheCatalogue) {
    office_->call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company_.id, "slack", "Slack", std::nullopt, std::string("a"),
                                             AppConnection::Status::active));
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return center_->active().size() == 1; }));
    int changes = 0;
    QObject::connect(center_.get(), &AppsCenter::stateChanged, [&] { ++changes; });
    // Setting the workspace that is already selected is not a change: no signal, and the mirror
    // keeps its connection instead of being emptied and read again.
    center_->setCompany(company_.id);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(center_->active().size(), 1u);
    // The mirror is empty as soon as the call returns, with no wait, so one workspace's
    // connections are not shown under another.
    center_->setCompany(std::nullopt);
    EXPECT_TRUE(center_->connections().empty());

    // No client was installed in this test and no workspace is selected, so what the demo shows
    // comes from neither of them.
    center_->demo();
    EXPECT_EQ(center_->keyState(), AppsCenter::KeyState::ok);
    ASSERT_EQ(center_->catalog().size(), 12u);
    EXPECT_EQ(center_->catalog()[5].name, "Google Calendar");
    // The demo names no logo address: its tiles draw letters and nothing is fetched.
    EXPECT_FALSE(center_->catalog()[5].logo);
    EXPECT_EQ(center_->categories().size(), 6u);
    // The model behind the list has to follow the catalogue, so its count is checked against the
    // same 12 entries.
    EXPECT_EQ(center_->catalogModel()->count(), 12);
}

} // namespace
} // namespace didid::test
