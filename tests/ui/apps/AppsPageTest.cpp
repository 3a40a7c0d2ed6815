// The Apps page's model over a real apps centre (fake office, real database file) and a
// loopback stand-in of the tool-integration service: the derived texts, the tile's action,
// the catalogue job held back while typing, the synchronisation on opening, and the
// just-connected sheet.

#include "ui/apps/AppsPage.h"

#include "agent/office/OfficeService.h"
#include "core/vault/Keychain.h"
#include "support/LoopbackService.h"
#include "ui/FakeDesktop.h"
#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"
#include "ui/services/AppsCenter.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace didid::test {
namespace {

using json = nlohmann::json;

// The stand-in of the service for the page: a catalogue of `catalogSize` apps (one page),
// twenty categories, accounts that sign in through the browser and turn active on the
// second look.
class AppsStandIn {
public:
    AppsStandIn() {
        service_.setHandler([this](const LoopbackService::Request& r) { return answer(r); });
    }
    LoopbackService::Response answer(const LoopbackService::Request& r) {
        std::lock_guard lock(mutex_);
        if (r.headers.count("x-api-key") && r.headers.at("x-api-key") == "ak_bad")
            return {401, R"({"error":{"message":"Invalid API key"}})"};
        if (r.path == "/api/v3.1/toolkits") {
            json items = json::array();
            for (int i = 0; i < catalogSize; ++i)
                items.push_back({{"slug", "app" + std::to_string(i)}, {"name", "App " + std::to_string(i)}});
            items.push_back({{"slug", "gmail"}, {"name", "Gmail"}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/toolkits/categories") {
            json items = json::array();
            for (int i = 0; i < 20; ++i)
                items.push_back({{"id", "c" + std::to_string(i)}, {"name", "Category " + std::to_string(i)}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/connected_accounts" && r.method == "GET") return {200, R"({"items":[]})"};
        if (r.path == "/api/v3.1/auth_configs")
            return {200, R"({"items":[{"id":"cfg","is_composio_managed":true}]})"};
        if (r.path == "/api/v3.1/connected_accounts/link")
            return {200, R"({"connected_account_id":"acc-new","redirect_url":"https://sign.in/gmail"})"};
        if (r.path.rfind("/api/v3.1/connected_accounts/", 0) == 0)
            return {200, json{{"id", "acc-new"}, {"status", looked++ == 0 ? "INITIATED" : "ACTIVE"}}.dump()};
        return {404, "{}"};
    }
    ComposioEndpoints endpoints() const {
        ComposioEndpoints e;
        e.base = service_.url() + "/api/v3.1";
        e.connectURL = service_.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        return e;
    }
    // The catalogue requests' query strings, oldest first (not the key's check).
    std::vector<std::string> catalogQueries() {
        std::vector<std::string> out;
        for (auto& r : service_.requests())
            if (r.path == "/api/v3.1/toolkits" && r.query != "limit=1") out.push_back(r.query);
        return out;
    }
    size_t accountLists() {
        size_t n = 0;
        for (auto& r : service_.requests())
            if (r.path == "/api/v3.1/connected_accounts" && r.method == "GET") ++n;
        return n;
    }

    int catalogSize = 3;

private:
    std::mutex mutex_;
    int looked = 0;
    LoopbackService service_{nullptr};
};

AppsCenterServices appsServices(Runtime& runtime, std::shared_ptr<AppDatabase> db, OfficeContext* office,
                                const ComposioEndpoints& e,
                                SecretStore* secrets, std::shared_ptr<UiTimers> timers) {
    auto installed = std::make_shared<std::shared_ptr<ComposioClient>>();
    AppsCenterServices s;
    s.runtime = &runtime;
    s.db = std::move(db);
    s.office = office;
    s.client = [installed] { return *installed; };
    s.install = [installed](std::shared_ptr<ComposioClient> c) { *installed = std::move(c); };
    s.makeClient = [&runtime, e](const std::string& key) {
        return std::make_shared<ComposioClient>(runtime, key, e);
    };
    s.secrets = secrets;
    s.user = [] { return std::string("didid-user"); };
    s.timers = std::move(timers);
    s.endpoints = e;
    return s;
}

class AppsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        center_ = std::make_unique<AppsCenter>(appsServices(office_->runtime(), office_->database(),
                                                            office_.get(), standIn_.endpoints(),
                                                            secrets_.get(), centerTimers_));
        center_->setCompany(company_.id);
        ASSERT_TRUE(waitUntil([&] { return center_->company() == company_.id; }));
    }
    void saveKey() {
        bool done = false;
        center_->save("ak_good", [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_EQ(center_->keyState(), AppsCenter::KeyState::ok);
    }
    std::unique_ptr<AppsPageModel> open() {
        return std::make_unique<AppsPageModel>(nullptr, center_.get(), pageTimers_);
    }
    bool loaded() {
        return waitUntil([&] { return !center_->loadingCatalog(); });
    }

    FakeDesktop desktop_;
    AppsStandIn standIn_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::unique_ptr<MemorySecretStore> secrets_ = std::make_unique<MemorySecretStore>();
    std::shared_ptr<ManualUiTimers> centerTimers_ = std::make_shared<ManualUiTimers>();
    std::shared_ptr<ManualUiTimers> pageTimers_ = std::make_shared<ManualUiTimers>();
    std::unique_ptr<AppsCenter> center_;
};

TEST(AppsPageTexts, SearchSubtitleAndCatalogueStatus) {
    for (auto [q, searching] : std::vector<std::pair<QString, bool>>{
             {"", false}, {"   ", false}, {" \t ", false}, {"\n", true}, {" g ", true}, {"gm", true}})
        EXPECT_EQ(appsSearching(q), searching) << q.toStdString();

    EXPECT_EQ(appsSubtitle(0), "Nothing connected yet");
    EXPECT_EQ(appsSubtitle(1), "1 connected");
    EXPECT_EQ(appsSubtitle(12), "12 connected");

    struct Case {
        bool empty;
        bool loading;
        QString error;
        QString query;
        AppsCatalogStatus shown;
    };
    const Case cases[] = {
        {true, true, "Offline", "x", {"loading", "Loading apps…"}},
        {true, false, "Offline", "x", {"error", "Offline"}},
        {true, false, "", "", {"empty", "No apps match “”."}},
        {true, false, "", " gm ", {"empty", "No apps match “ gm ”."}},
        // Apps already listed: the grid stays, whatever failed or loads.
        {false, true, "Offline", "x", {"grid", ""}},
        {false, false, "Offline", "", {"grid", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appsCatalogStatus(c.empty, c.loading, c.error, c.query), c.shown)
            << c.empty << c.loading << c.error.toStdString();
}

TEST(AppsPageTexts, CatalogTileActionTable) {
    struct Case {
        QString status;
        QString connecting;
        bool connectable;
        bool hovering;
        QString action;
    };
    const Case cases[] = {
        // An app in use never offers an action, even while its slug signs in.
        {"active", "", true, true, ""},
        {"active", "gmail", true, false, ""},
        {"", "gmail", true, false, "spinner"},
        {"failed", "gmail", false, true, "spinner"},
        {"pending", "slack", true, true, "connectDisabled"},
        {"", "slack", false, true, "setup"},
        {"failed", "", true, true, "connect"},
        {"", "", false, true, "setup"},
        {"", "", true, false, ""},
        {"pending", "slack", true, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalogTileAction(c.status, c.connecting, "gmail", c.connectable, c.hovering), c.action)
            << c.status.toStdString() << "/" << c.connecting.toStdString() << "/" << c.hovering;
}

// Opening loads the unfiltered catalogue at once; typed text waits for a pause and loads
// once for the last text; blank text and a category change load at once; the category
// goes along with a search.
TEST_F(AppsPageTest, CatalogueJobWaitsForAPauseInTyping) {
    saveKey();
    auto page = open();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(standIn_.catalogQueries().size(), 1u);
    EXPECT_EQ(standIn_.catalogQueries()[0].find("search="), std::string::npos);

    page->setQuery("g");
    page->setQuery("gm");
    EXPECT_EQ(standIn_.catalogQueries().size(), 1u);
    pageTimers_->advance(AppsPageModel::kTypingPause);
    ASSERT_TRUE(waitUntil([&] { return standIn_.catalogQueries().size() == 2; }));
    ASSERT_TRUE(loaded());
    EXPECT_NE(standIn_.catalogQueries()[1].find("search=gm"), std::string::npos);
    pageTimers_->advance(AppsPageModel::kTypingPause);
    EXPECT_EQ(standIn_.catalogQueries().size(), 2u) << "the first letter's wait ended silently";

    // Spaces only: no wait, no search, the connected section and the strip stay.
    page->setQuery("   ");
    EXPECT_FALSE(page->searching());
    ASSERT_TRUE(waitUntil([&] { return standIn_.catalogQueries().size() == 3; }));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(standIn_.catalogQueries()[2].find("search="), std::string::npos);

    page->setCategory("c3");
    ASSERT_TRUE(waitUntil([&] { return standIn_.catalogQueries().size() == 4; }));
    ASSERT_TRUE(loaded());
    EXPECT_NE(standIn_.catalogQueries()[3].find("category=c3"), std::string::npos);

    page->setQuery("no");
    pageTimers_->advance(AppsPageModel::kTypingPause);
    ASSERT_TRUE(waitUntil([&] { return standIn_.catalogQueries().size() == 5; }));
    ASSERT_TRUE(loaded());
    auto last = standIn_.catalogQueries()[4];
    EXPECT_NE(last.find("search=no"), std::string::npos);
    EXPECT_NE(last.find("category=c3"), std::string::npos);
    page->setQuery("");
    EXPECT_EQ(page->category(), "c3");

    // "Popular" and the first twelve of twenty categories.
    auto tabs = page->tabs();
    ASSERT_EQ(tabs.size(), 13);
    EXPECT_EQ(tabs[0].toMap()["name"], "Popular");
    EXPECT_EQ(tabs[0].toMap()["id"], "");
    EXPECT_EQ(tabs[12].toMap()["id"], "c11");
}

// Without a working key the page is locked and neither job calls the service; the key
// becoming valid loads and synchronises once; a screenshot run never synchronises.
TEST_F(AppsPageTest, JobsFollowTheKey) {
    auto page = open();
    EXPECT_TRUE(page->locked());
    EXPECT_EQ(page->subtitle(), "Not set up");
    // A refused key keeps the page locked.
    bool refused = false;
    center_->save("ak_bad", [&] { refused = true; });
    ASSERT_TRUE(waitUntil([&] { return refused; }));
    ASSERT_EQ(center_->keyState(), AppsCenter::KeyState::invalid);
    EXPECT_TRUE(page->locked());
    EXPECT_EQ(page->subtitle(), "Not set up");
    page->setQuery("gm");
    pageTimers_->advance(AppsPageModel::kTypingPause);
    page->setQuery("");
    EXPECT_TRUE(standIn_.catalogQueries().empty());

    saveKey();
    ASSERT_TRUE(waitUntil([&] { return standIn_.catalogQueries().size() == 1; }));
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->locked());
    EXPECT_EQ(page->subtitle(), "Nothing connected yet");
    // The save's synchronisation and the page's own.
    ASSERT_TRUE(waitUntil([&] { return standIn_.accountLists() == 2; }));

    qputenv("DIDID_SNAPSHOT_DIR", "/tmp/none");
    size_t before = standIn_.accountLists();
    auto shot = open();
    unsetenv("DIDID_SNAPSHOT_DIR");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(standIn_.accountLists(), before);
}

// A slug without a row opens no sheet and stays; a connection that signs in through the
// browser opens the sheet, clears the slug, and the sheet closes; "Show more" is absent
// without more pages; "Dismiss" clears the flow's error.
TEST_F(AppsPageTest, JustConnectedOpensTheSheetForAConnectionOnly) {
    saveKey();
    auto page = open();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->showMore());

    center_->setJustConnected(std::string("nowhere"));
    EXPECT_EQ(page->access(), "");
    EXPECT_EQ(center_->justConnected(), "nowhere");
    center_->setJustConnected(std::nullopt);

    center_->connectSlug("gmail");
    ASSERT_EQ(center_->connecting(), "gmail");
    ASSERT_TRUE(waitUntil([&] { return center_->connection("gmail") && centerTimers_->pending() > 0; }));
    EXPECT_EQ(page->statuses().value("gmail").toString(), "pending");
    EXPECT_EQ(page->subtitle(), "Nothing connected yet");
    EXPECT_TRUE(page->showConnected());
    EXPECT_EQ(page->connectionCount(), 1);
    page->setQuery("x");
    EXPECT_FALSE(page->showConnected());
    page->setQuery("");
    for (int i = 0; i < 3 && center_->connecting(); ++i) {
        centerTimers_->advance(AppsCenter::kLookEvery);
        ASSERT_TRUE(waitUntil([&] { return !center_->connecting() || centerTimers_->pending() > 0; }));
    }
    ASSERT_TRUE(waitUntil([&] { return page->access() == "gmail"; }));
    EXPECT_FALSE(center_->justConnected());
    ASSERT_TRUE(waitUntil([&] { return center_->active().size() == 1; }));
    EXPECT_EQ(page->subtitle(), "1 connected");
    page->closeSheet();
    EXPECT_EQ(page->access(), "");

    center_->setConnectError(std::string("Signing in to Slack didn't finish. Try again."));
    page->dismissError();
    EXPECT_FALSE(center_->connectError());
}

} // namespace
} // namespace didid::test
