// The apps page's parts over the application's model and a loopback stand-in of the
// tool-integration service: who may use an app (rows, switches, the bulk choices, fired
// employees), the card's usage line, the connect popover's rows and its hand-off of a
// connected app, and the parts hosted on a plain window: connect from the popover, grant
// through the access list, disconnect from the card.

#include "agent/apps/ComposioClient.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "support/LoopbackService.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/apps/AppAccessModel.h"
#include "ui/services/AppsCenter.h"
#include "ui/apps/ConnectAppModel.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace didid::test {
namespace {

using json = nlohmann::json;

// Exercises the static text helpers alone, without a model or a window. usageText cuts each name
// to its first word, names at most two people and counts the rest; statusLine replaces the usage
// with a fixed sentence while a connection is pending or failed, and passes it through when
// active.
TEST(AppAccessText, UsageFirstNamesAndStatusLines) {
    struct Case {
        std::vector<std::string> names;
        QString usage;
    };
    // Five names give "A, B" and then 5 - 2 = 3 as "+3". In the last case the three spaces of the
    // first name stay, and the space before "and" makes four, while leading spaces before "Bo" are
    // dropped.
    const Case cases[] = {
        {{}, "No one can use it yet"},
        {{"Iris Chen"}, "Iris"},
        {{"Iris Chen", "Nora"}, "Iris and Nora"},
        {{"Iris Chen", "Nora", "Ann Lee Park"}, "Iris, Nora +1"},
        {{"A", "B", "C", "D", "E"}, "A, B +3"},
        // Only spaces: the whole name, unchanged.
        {{"   ", "  Bo  Li"}, "    and Bo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppAccessModel::usageText(c.names), c.usage) << c.usage.toStdString();
    EXPECT_EQ(AppAccessModel::statusLine("pending", "Iris"), "Finish signing in, in your browser");
    EXPECT_EQ(AppAccessModel::statusLine("failed", "Iris"), "Sign-in didn't finish");
    EXPECT_EQ(AppAccessModel::statusLine("active", "Iris"), "Iris");
}

// The stand-in: a catalogue of `count` apps, and sign-ins that become active at once.
struct Stand {
    // Held by the handler for its whole run, so that the count and the recorded searches stay
    // consistent within one reply.
    std::mutex mutex;
    // Includes Gmail: the default of 3 yields gmail, app1 and app2.
    int count = 3;
    // The raw query of each catalogue request in order of arrival, so back() is the latest one.
    std::vector<std::string> searches;
};

// Members are destroyed in reverse order, so the model goes before the service it talks to, and
// the service before the stand its handler reads. Keep that order when adding fields.
struct AppsParts : didid::test::WindowTest {
    FakeDesktop desktop;
    Stand stand;
    LoopbackService service{nullptr};
    ModelHarness h;
    Company company;
    std::vector<Employee> people;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        // The handler is set before the model starts, so even its first request finds an answer.
        service.setHandler([this](const LoopbackService::Request& r) { return answer(r); });
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->pages().apps().company() == company.id; }));
        ComposioEndpoints e;
        e.base = service.url() + "/api/v3.1";
        e.connectURL = service.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        // The client goes straight to the engine with its key, so these tests need not save one
        // through the apps centre. Its base and connect addresses both lead to the loopback
        // service.
        h->engine()->setComposio(std::make_shared<ComposioClient>(h->runtime(), "ak_good", e));
        people = h.read([&](Connection& c) { return Q::employees(c, company.id, false); });
        // The tests index both entries and tell the two people apart by name, so they don't depend
        // on the order of the read.
        ASSERT_EQ(people.size(), 2u);
    }

    // Routes are tried from the exact paths to the prefix. The link path also begins with the
    // accounts prefix, so it has to be matched first: otherwise starting a sign-in would get an
    // account's status and no page to open.
    LoopbackService::Response answer(const LoopbackService::Request& r) {
        std::lock_guard lock(stand.mutex);
        if (r.path == "/api/v3.1/toolkits") {
            stand.searches.push_back(r.query);
            json items = json::array();
            // Gmail comes first whatever the count is, and its description carries markup, which
            // lets a test check that the text reaches the rows unchanged.
            items.push_back(
                json{{"slug", "gmail"}, {"name", "Gmail"}, {"meta", {{"description", "<b>Mail</b>"}}}});
            // Starts at 1 because Gmail already takes the first place; a count of 1 therefore
            // leaves Gmail alone.
            for (int i = 1; i < stand.count; ++i)
                items.push_back(
                    json{{"slug", "app" + std::to_string(i)}, {"name", "App " + std::to_string(i)}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/toolkits/categories") return {200, R"({"items":[]})"};
        if (r.path == "/api/v3.1/connected_accounts" && r.method == "GET") return {200, R"({"items":[]})"};
        if (r.path == "/api/v3.1/auth_configs")
            return {200, R"({"items":[{"id":"cfg","is_composio_managed":true}]})"};
        if (r.path == "/api/v3.1/connected_accounts/link")
            return {
                200,
                json{{"connected_account_id", "acc-new"}, {"redirect_url", "https://sign.in/gmail"}}.dump()};
        if (r.path.rfind("/api/v3.1/connected_accounts/", 0) == 0) {
            if (r.method == "DELETE") return {200, "{}"};
            // Reports the account as active at the very first look, so a sign-in needs no more
            // than one successful look to finish.
            return {200, json{{"id", "acc-new"}, {"status", "ACTIVE"}}.dump()};
        }
        return {404, "{}"};
    }

    // Reads the stored grants rather than the access model's view of them, so a test can compare
    // the two. Employees who were fired are still included if their grant remains.
    std::set<std::string> grantees(const std::string& app) {
        auto all = h.read([&](Connection& c) { return Q::appGrantsIn(c, company.id); });
        std::set<std::string> out;
        for (auto& g : all)
            if (g.app == app) out.insert(g.employeeId);
        return out;
    }
    // Stores an active connection directly, with no sign-in, then waits until the apps centre has
    // it. Callers can rely on the connection being visible there once this returns, provided no
    // fatal failure was recorded.
    void saveActive(const std::string& slug, const std::string& name) {
        h.call([&](OfficeService& s) {
            s.saveConnection(AppConnection::make(company.id, slug, name, std::nullopt,
                                                 std::string("acc-" + slug), AppConnection::Status::active));
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return h->pages().apps().connection(slug) != nullptr; }));
    }
    // Steps the sign-in until the flow stops.
    bool finishSignIn() {
        // Each round waits for a scheduled look or for the end of the flow, then moves the manual
        // clock by one interval. The flow can end during the wait, so it is checked again before
        // the clock moves. Five rounds bound the loop if the sign-in never settles.
        for (int i = 0; i < 5 && h->pages().apps().connecting(); ++i) {
            if (!waitUntil([&] { return !h->pages().apps().connecting() || h.timers().pending() > 0; })) return false;
            if (h->pages().apps().connecting()) h.timers().advance(AppsCenter::kLookEvery);
        }
        // The reply to the last look can arrive after the loop, so the end is awaited once more; a
        // timeout comes back as false for the caller to assert.
        return waitUntil([&] { return !h->pages().apps().connecting(); });
    }
};

// Drives the access model through a sequence in which each step starts from the grants the
// previous one left, and checks the store, the bulk choices, the usage line and the rows after
// each.
TEST_F(AppsParts, AccessRowsFollowTheGrantsAndTheBulkChoicesSkipNoOne) {
    saveActive("gmail", "Gmail");
    AppAccessModel access(&h.model(), h.model().office());
    access.setApp("gmail");
    const auto& nora = people[0].name == "Nora" ? people[0] : people[1];
    const auto& iris = people[0].name == "Nora" ? people[1] : people[0];
    auto allowed = [&] {
        std::vector<std::pair<std::string, bool>> out;
        for (auto& r : access.items()) out.emplace_back(r.name, r.allowed);
        return out;
    };
    // The rows come with the page's first read of the people.
    ASSERT_TRUE(waitUntil([&] { return access.items().size() == 2u; })) << access.items().size();
    EXPECT_TRUE(access.items().back().last);
    EXPECT_FALSE(access.items().front().last);

    // The two flags say whether a bulk choice still has something to do. With only Iris allowed
    // both are true; with both people allowed only "no one" is. An empty usage means that the line
    // is not checked for that step.
    struct Step {
        std::function<void()> act;
        std::set<std::string> stored;
        bool everyone, noOne;
        QString usage;
    };
    const Step steps[] = {
        {[] {}, {}, true, false, "No one can use it yet"},
        {[&] { access.setAllowed(QString::fromStdString(iris.id), true); }, {iris.id}, true, true, "Iris"},
        {[&] { access.everyone(); }, {iris.id, nora.id}, false, true, ""},
        // Turning one off leaves the other.
        {[&] { access.setAllowed(QString::fromStdString(nora.id), false); }, {iris.id}, true, true, "Iris"},
        {[&] { access.noOne(); }, {}, true, false, "No one can use it yet"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        s.act();
        // The store and the end of the write are awaited first, then the model's flags, since the
        // model catches up with the store separately. Starting the next step earlier would mix two
        // changes.
        ASSERT_TRUE(waitUntil([&] { return grantees("gmail") == s.stored && !access.busy(); })) << i;
        ASSERT_TRUE(waitUntil([&] {
            return access.canNoOne() == s.noOne && access.canEveryone() == s.everyone;
        })) << i;
        if (!s.usage.isEmpty()) EXPECT_EQ(access.usage(), s.usage) << i;
        for (auto& [name, on] : allowed()) {
            const auto& id = name == iris.name ? iris.id : nora.id;
            EXPECT_EQ(on, s.stored.count(id) > 0) << i << " " << name;
        }
    }

    // A fired employee leaves the rows and the users, though the grant stays and still
    // counts for "No one" (not for "Everyone").
    access.everyone();
    ASSERT_TRUE(waitUntil([&] { return grantees("gmail").size() == 2 && !access.busy(); }));
    h.call([&](OfficeService& s) {
        s.fire(iris.id, Caller::human());
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return access.items().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return access.users().size() == 1; })) << access.users().size();
    EXPECT_FALSE(access.canEveryone());
    // This clears the grants of the people still in the rows. Nora's goes and Iris's stays, so
    // afterwards "Everyone" is available for Nora while "No one" remains available because of the
    // grant Iris left behind.
    access.noOne();
    ASSERT_TRUE(waitUntil([&] { return !access.busy() && grantees("gmail").count(nora.id) == 0; }));
    ASSERT_TRUE(waitUntil([&] { return access.canEveryone(); }));
    ASSERT_EQ(grantees("gmail"), std::set<std::string>{iris.id});
    EXPECT_TRUE(waitUntil([&] { return access.canNoOne(); }));
}

TEST_F(AppsParts, ConnectRowsCapAtThirtyAndAnActiveAppIsAdded) {
    stand.count = 45;
    saveActive("gmail", "Gmail");
    ConnectAppModel logic;
    QSignalSpy connected(&logic, &ConnectAppModel::connected);
    logic.setApps(&h->pages().apps());
    // Opening loads at once.
    EXPECT_TRUE(h->pages().apps().loadingCatalog());
    EXPECT_EQ(logic.emptyText(), "Loading apps…");
    ASSERT_TRUE(waitUntil([&] { return logic.items().size() == 30u; }));
    // Gmail leads the catalogue and has the saved connection; the next row, app1, has none.
    EXPECT_TRUE(logic.items().front().active);
    EXPECT_FALSE(logic.items()[1].active);
    EXPECT_EQ(logic.items().front().summary, "<b>Mail</b>");

    // "Add" hands the slug over and starts no sign-in.
    logic.choose("gmail");
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0][0].toString(), "gmail");
    EXPECT_FALSE(h->pages().apps().connecting());

    // Typing waits; clearing the field loads at once.
    ASSERT_TRUE(waitUntil([&] { return !h->pages().apps().loadingCatalog(); }));
    // Two spaces differ from an empty field: they start no load at once, whereas the empty text
    // set next does.
    logic.setQuery("  ");
    EXPECT_FALSE(h->pages().apps().loadingCatalog());
    logic.setQuery("");
    EXPECT_TRUE(h->pages().apps().loadingCatalog());
    ASSERT_TRUE(waitUntil([&] { return !h->pages().apps().loadingCatalog(); }));

    // Signing in to an app outside the list: the list stays, every "Connect" locked.
    h->pages().apps().connectApp(ComposioApp{"slack", "Slack", "", std::nullopt, {}, true, false});
    // Slack is not among the catalogue's apps, so the model has no row to name as waiting, yet a
    // sign-in under way anywhere locks the buttons.
    ASSERT_TRUE(h->pages().apps().connecting());
    EXPECT_TRUE(logic.connectLocked());
    EXPECT_EQ(logic.waitingSlug(), "");
    logic.cancel();
    ASSERT_TRUE(waitUntil([&] { return !h->pages().apps().connecting() && !logic.connectLocked(); }));

    // With one app in the reply, a list of one row can only come from a new load, not from the 30
    // rows already there.
    stand.count = 1;
    logic.setQuery("x");
    ASSERT_TRUE(waitUntil([&] { return logic.items().size() == 1u; }));
    // The handler appends to the searches under this lock, so reading the latest one takes it too.
    std::lock_guard lock(stand.mutex);
    EXPECT_NE(stand.searches.back().find("x"), std::string::npos) << stand.searches.back();
}

TEST_F(AppsParts, AJustConnectedAppIsConsumedBeforeItIsHandedOver) {
    // Set before the model is attached, to stand for a connection made while nobody was listening.
    h->pages().apps().setJustConnected(std::string("old"));
    ConnectAppModel logic;
    // Starts as a value the centre never gives here, so an empty string at the end proves that the
    // slot ran and found the value already cleared.
    QString seenJust = "unset";
    QObject::connect(&logic, &ConnectAppModel::connected, [&](const QString&) {
        seenJust = QString::fromStdString(h->pages().apps().justConnected().value_or(""));
    });
    QSignalSpy connected(&logic, &ConnectAppModel::connected);
    logic.setApps(&h->pages().apps());
    // The value found on opening is not handed over.
    EXPECT_EQ(connected.size(), 0);
    // Clearing first makes the next value a change from nothing to "slack". The signal is checked
    // without a wait, so it has to be sent within the setter.
    h->pages().apps().setJustConnected(std::nullopt);
    h->pages().apps().setJustConnected(std::string("slack"));
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected[0][0].toString(), "slack");
    EXPECT_EQ(seenJust, "");
    EXPECT_FALSE(h->pages().apps().justConnected());
}

// The parts on a plain window.
struct AppsPartsWindow : AppsParts {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    // Gives the QML placed inside the test window, whose id is w. Overrides can use its
    // properties: got collects the slugs handed over, dones counts finished sheets, and card feeds
    // the cards' rows.
    virtual QByteArray parts() const {
        return "  ConnectAppPopover { onConnected: (s) => w.got = w.got.concat([s]) }\n"
               "  AppAccessList { objectName: 'list'; x: 400; width: 320; app: 'gmail' }\n"
               "  ConnectedAppCard { objectName: 'card'; x: 400; y: 400; width: 320; row: w.card }\n";
    }

    void SetUp() override {
        AppsParts::SetUp();
        engine = std::make_unique<QQmlEngine>();
        // The context is installed before anything is created from this engine, since the parts
        // reach the application's model through it.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The import path added above is where the engine looks for the Didid module; the parts
        // are spliced in just before the window's closing brace.
        component.setData(
            "import QtQuick\nimport Didid\n"
            "Window { id: w; width: 900; height: 700; visible: true\n"
            "  property var got: []\n"
            "  property int dones: 0\n"
            "  property var card: ({slug: 'gmail', name: 'Gmail', logoURL: '', status: 'active'})\n" +
                parts() + "}\n",
            QUrl(QStringLiteral("qrc:/AppsPartsWindowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Runs even when SetUp stopped early, hence the check for an engine. The scene must go before
    // the engine that made it, and both before the base fixture gives up the model they use.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        AppsParts::TearDown();
    }
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // Several items may share a name, for instance in more than one part; the first visible one in
    // depth-first order is taken, or null when none is.
    QQuickItem* item(const QString& name) {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), name, found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    // Also waits for a width, so that a click has an area to land on. On a timeout it records a
    // failure but still returns, possibly null, so callers that use the pointer assert it.
    QQuickItem* shown(const QString& name) {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = item(name)) && found->width() > 0; }))
            << name.toStdString();
        return found;
    }
    QString text(const QString& name) { return shown(name)->property("text").toString(); }
};

TEST_F(AppsPartsWindow, ConnectFromThePopoverGrantOneEmployeeThenDisconnect) {
    const auto& iris = people[0].name == "Iris Chen" ? people[0] : people[1];
    auto* connect = shown("connectAppAction_gmail");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->property("text").toString(), "Connect");
    didid::test::click(window, connect);
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().connecting().has_value(); }));
    // The waiting panel names the app; every "Connect" is locked meanwhile.
    EXPECT_EQ(text("connectAppWaitingTitle"), "Finish signing in to Gmail in your browser");
    // "Cancel" goes back to the list with "Connect" free again; then the sign-in for real.
    didid::test::click(window, shown("connectAppCancel"));
    ASSERT_TRUE(waitUntil([&] { return !h->pages().apps().connecting(); }));
    connect = shown("connectAppAction_gmail");
    ASSERT_TRUE(connect);
    // A locked button would ignore the click, so the second attempt waits until the cancelled
    // sign-in has released it.
    ASSERT_TRUE(waitUntil([&] { return connect->isEnabled(); }));
    didid::test::click(window, connect);
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().connecting().has_value(); }));
    ASSERT_TRUE(finishSignIn());
    // Exactly one entry is expected: the cancelled attempt must hand over nothing and the finished
    // one must do so once.
    ASSERT_TRUE(waitUntil([&] { return root->property("got").toStringList() == QStringList{"gmail"}; }));
    EXPECT_FALSE(h->pages().apps().justConnected());
    // The cancelled sign-in may end before its page was opened; the second one opens it.
    ASSERT_GE(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened.back(), "https://sign.in/gmail");
    // The button is looked up afresh on each try and checked for null, so the wait holds even if
    // the row is replaced while the list refreshes.
    ASSERT_TRUE(waitUntil([&] {
        return item("connectAppAction_gmail") &&
               item("connectAppAction_gmail")->property("text").toString() == "Add";
    }));

    // The card reads nobody yet; one switch grants Iris alone, and the card follows.
    ASSERT_TRUE(waitUntil([&] { return text("connectedAppStatus") == "No one can use it yet"; }));
    didid::test::click(window, shown("appAccessSwitch_" + QString::fromStdString(iris.id)));
    ASSERT_TRUE(waitUntil([&] { return grantees("gmail") == std::set<std::string>{iris.id}; }));
    ASSERT_TRUE(waitUntil([&] { return text("connectedAppStatus") == "Iris"; }));

    // Disconnecting from the card's confirmation removes the connection and its grants.
    shown("card")->setProperty("confirmDisconnect", true);
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<QQuickItem*> found;
        // The search starts one level above the content item when it has a parent, so that a
        // confirmation laid beside the content is found as well as one inside it.
        collect(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                    : window->contentItem(),
                "disconnectConfirm", found);
        for (auto* f : found)
            if (f->isVisible() && f->width() > 0) confirm = f;
        return confirm != nullptr;
    }));
    didid::test::click(window, confirm);
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().connection("gmail") == nullptr; }));
    // Read without a wait: the grants have to be gone by the time the centre no longer has the
    // connection.
    EXPECT_TRUE(grantees("gmail").empty());
}

// Reuses the window and its helpers with the sheet, the popover and a card in place of the connect
// list. The popover and the card share one row, so changing w.card changes both.
struct AppsSheetWindow : AppsPartsWindow {
    QByteArray parts() const override {
        return "  JustConnectedSheet { objectName: 'sheet'; slug: 'gmail'; onDone: w.dones++ }\n"
               "  AppAccessPopover { objectName: 'popover'; x: 460; row: w.card }\n"
               "  ConnectedAppCard { objectName: 'card'; x: 460; y: 500; width: 320; row: w.card }\n";
    }
};

TEST_F(AppsSheetWindow, TheSheetAsksByNameAndReturnOrEscapeEndItGrantingNothing) {
    // The name differs from the one in w.card, so the title shows that the sheet takes it from the
    // saved connection, and the markup in it must appear as plain characters.
    saveActive("gmail", "Gmail & <b>Co</b>");
    ASSERT_TRUE(waitUntil([&] { return text("justConnectedTitle") == "Who can use Gmail & <b>Co</b>?"; }))
        << text("justConnectedTitle").toStdString();
    struct Case {
        Qt::Key key;
        int dones;
    };
    // The counter is never reset: Return brings it to 1, Escape to 2 and the button below to 3, so
    // a key handled twice would fail the next comparison.
    for (auto c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Escape, 2}}) {
        // Key events go to the item with the focus, so the sheet takes it again before each key.
        shown("sheet")->forceActiveFocus();
        QTest::keyClick(window, c.key);
        ASSERT_TRUE(waitUntil([&] { return root->property("dones").toInt() == c.dones; }));
    }
    didid::test::click(window, shown("justConnectedDone"));
    ASSERT_TRUE(waitUntil([&] { return root->property("dones").toInt() == 3; }));
    EXPECT_TRUE(grantees("gmail").empty());
}

// The sheet casts a soft shadow, a little down: the page just below it is darker than the
// page just beside it, and that darker than the page far from it.
TEST_F(AppsSheetWindow, TheSheetCastsAShadowBelowIt) {
    saveActive("gmail", "Gmail");
    ASSERT_TRUE(waitUntil([&] { return text("justConnectedTitle") == "Who can use Gmail?"; }));
    auto* sheet = shown("sheet");
    ASSERT_TRUE(sheet && waitForFrame(window));
    const QImage picture = window->grabWindow();
    // Scene positions are in logical units and the picture in pixels: at a ratio of 2, a point at
    // x = 100 is read from pixel 200.
    const qreal dpr = picture.devicePixelRatio();
    const QRectF at = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    // The farthest sample lies 60 below the sheet and must still fall inside the picture.
    ASSERT_LT(at.bottom() + 60, window->height());
    auto grey = [&](qreal x, qreal y) { return qGray(picture.pixel(int(x * dpr), int(y * dpr))); };
    const int below = grey(at.center().x(), at.bottom() + 6);
    const int beside = grey(at.right() + 6, at.center().y());
    const int far = grey(at.center().x(), at.bottom() + 60);
    // A lower grey is darker. Below against beside, both 6 away from the edge, shows the downward
    // shift; beside against far shows that the shadow fades out.
    EXPECT_LT(below, beside);
    EXPECT_LT(beside, far);
}

TEST_F(AppsSheetWindow, EveryoneAndNoOneFollowTheGrants) {
    saveActive("gmail", "Gmail");
    auto* everyone = shown("appAccessEveryone");
    auto* noOne = shown("appAccessNoOne");
    struct Step {
        QQuickItem* press;
        size_t granted;
        bool everyoneOn, noOneOn;
    };
    // The first step presses nothing and checks the opening state. The 2 in the second is the
    // whole company, as SetUp asserts.
    for (auto s :
         {Step{nullptr, 0, true, false}, Step{everyone, 2, false, true}, Step{noOne, 0, true, false}}) {
        if (s.press) didid::test::click(window, s.press);
        ASSERT_TRUE(waitUntil([&] { return grantees("gmail").size() == s.granted; })) << s.granted;
        ASSERT_TRUE(waitUntil([&] {
            return everyone->isEnabled() == s.everyoneOn && noOne->isEnabled() == s.noOneOn;
        })) << s.granted;
    }
}

TEST_F(AppsSheetWindow, OnlyAnActiveCardOpensWhoMayUseIt) {
    saveActive("gmail", "Gmail");
    struct Case {
        const char* status;
        const char* line;
        bool opens;
    };
    const Case cases[] = {
        {"pending", "Finish signing in, in your browser", false},
        {"failed", "Sign-in didn't finish", false},
        {"active", "No one can use it yet", true},
    };
    for (const auto& c : cases) {
        auto* card = shown("card");
        // Closed again before each case, so an opening left from an earlier one cannot count.
        card->setProperty("showingAccess", false);
        // The whole map is replaced, which makes the bindings on w.card run again with the new
        // status.
        root->setProperty(
            "card", QVariantMap{{"slug", "gmail"}, {"name", "Gmail"}, {"logoURL", ""}, {"status", c.status}});
        ASSERT_TRUE(waitUntil([&] { return text("connectedAppStatus") == c.line; })) << c.status;
        didid::test::click(window, card);
        // Where the card must stay closed there is no change to wait for, so a frame is allowed to
        // pass before the property is read.
        ASSERT_TRUE(waitForFrame(window));
        EXPECT_EQ(card->property("showingAccess").toBool(), c.opens) << c.status;
    }
    // Over the card the menu shows in place of the users; away from it, the reverse. The
    // access popover, kept inside the window, would lie over the card.
    auto* card = shown("card");
    card->setProperty("showingAccess", false);
    auto* menu = shown("connectedAppMenu");
    QTest::mouseMove(window, card->mapToScene(QPointF(20, 20)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return menu->opacity() == 1.0; }));
    // The point is left of the card, which starts at x = 460, and still inside the window's height
    // of 700.
    QTest::mouseMove(window, QPoint(5, 690));
    ASSERT_TRUE(waitUntil([&] { return menu->opacity() == 0.0; }));
}

TEST_F(AppsSheetWindow, CancelSignInIsOfferedOnlyForTheAppBeingSignedInTo) {
    // Found through the object tree rather than by visibility, because both must be read while
    // they are not offered.
    auto* cancel = root->findChild<QObject*>("connectedAppCancelSignIn");
    auto* who = root->findChild<QObject*>("connectedAppWho");
    ASSERT_TRUE(cancel && who);
    auto row = [&](const char* slug, const char* status) {
        root->setProperty("card",
                          QVariantMap{{"slug", slug}, {"name", "X"}, {"logoURL", ""}, {"status", status}});
    };
    h->pages().apps().connectApp(ComposioApp{"gmail", "Gmail", "", std::nullopt, {}, true, false});
    ASSERT_TRUE(h->pages().apps().connecting());
    struct Case {
        const char *slug, *status;
        bool cancelShown, whoShown;
    };
    // Cancelling needs a pending row whose slug is the one being signed in to, so slack's pending
    // row gets nothing. The users line depends on the active status, even while the centre is
    // still signing in.
    const Case cases[] = {
        {"gmail", "pending", true, false},
        {"slack", "pending", false, false},
        {"gmail", "failed", false, false},
        {"gmail", "active", false, true},
    };
    for (const auto& c : cases) {
        row(c.slug, c.status);
        EXPECT_EQ(cancel->property("offered").toBool(), c.cancelShown) << c.slug << " " << c.status;
        EXPECT_EQ(who->property("offered").toBool(), c.whoShown) << c.slug << " " << c.status;
    }
    h->pages().apps().cancelConnect();
    // The same row that offered the cancel in the first case no longer does, since no sign-in is
    // running now: the pending status alone is not enough.
    row("gmail", "pending");
    EXPECT_FALSE(cancel->property("offered").toBool());
}

} // namespace
} // namespace didid::test
