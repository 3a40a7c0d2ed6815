// The Apps page on an offscreen window over the application's model: without a key it
// shows the locked page, whose button asks the settings for their apps section; with a key
// (a centre over a loopback stand-in of the service) it lists the catalogue, and a tile's
// "Connect" signs in through the browser and opens the just-connected sheet, which the
// scrim closes.

#include "agent/office/OfficeService.h"
#include "core/vault/Keychain.h"
#include "support/LoopbackService.h"
#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/app/Navigation.h"
#include "ui/services/AppsCenter.h"
#include "ui/apps/AppsPage.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

namespace didid::test {
namespace {

using json = nlohmann::json;

struct AppsPageWindow : didid::test::WindowTest {
    FakeDesktop desktop;
    std::mutex mutex;
    int looked = 0;
    // When set, the catalogue lists that many apps and that many long-named categories.
    int manyApps = 0;
    int manyCategories = 0;
    LoopbackService service{[this](const LoopbackService::Request& r) -> LoopbackService::Response {
        std::lock_guard lock(mutex);
        if (r.path == "/api/v3.1/toolkits" && manyApps > 0) {
            json items = json::array();
            for (int i = 0; i < manyApps; ++i)
                items.push_back({{"slug", "app" + std::to_string(i)}, {"name", "App " + std::to_string(i)}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/toolkits/categories" && manyCategories > 0) {
            json items = json::array();
            for (int i = 0; i < manyCategories; ++i)
                items.push_back({{"id", "c" + std::to_string(i)}, {"name", "Customer relationships " + std::to_string(i)}});
            return {200, json{{"items", items}}.dump()};
        }
        if (r.path == "/api/v3.1/toolkits")
            return {200, json{{"items",
                               {{{"slug", "gmail"},
                                 {"name", "Gmail"},
                                 {"composio_managed_auth_schemes", {"OAUTH2"}},
                                 {"meta", {{"description", "<b>Mail</b>"}}}},
                                {{"slug", "notion"}, {"name", "Notion"}}}}}
                             .dump()};
        if (r.path == "/api/v3.1/toolkits/categories")
            return {200, R"({"items":[{"id":"mail","name":"Mail"}]})"};
        if (r.path == "/api/v3.1/connected_accounts" && r.method == "GET") return {200, R"({"items":[]})"};
        if (r.path == "/api/v3.1/auth_configs")
            return {200, R"({"items":[{"id":"cfg","is_composio_managed":true}]})"};
        if (r.path == "/api/v3.1/connected_accounts/link")
            return {200, R"({"connected_account_id":"acc-new","redirect_url":"https://sign.in/gmail"})"};
        if (r.path.rfind("/api/v3.1/connected_accounts/", 0) == 0)
            return {200, json{{"id", "acc-new"}, {"status", looked++ == 0 ? "INITIATED" : "ACTIVE"}}.dump()};
        return {404, "{}"};
    }};
    ModelHarness h;
    Company company;
    MemorySecretStore secrets;
    std::shared_ptr<ManualUiTimers> timers = std::make_shared<ManualUiTimers>();
    std::shared_ptr<ComposioClient> installed;
    std::unique_ptr<AppsCenter> keyed;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->pages().apps().company() == company.id; }));
        AppModel::setInstance(&h.model());

        ComposioEndpoints e;
        e.base = service.url() + "/api/v3.1";
        e.connectURL = service.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        AppsCenterServices s;
        s.runtime = &h->runtime();
        s.db = h->db();
        s.office = h->office();
        s.client = [this] { return installed; };
        s.install = [this](std::shared_ptr<ComposioClient> c) { installed = std::move(c); };
        s.makeClient = [rt = &h->runtime(), e](const std::string& key) {
            return std::make_shared<ComposioClient>(*rt, key, e);
        };
        s.secrets = &secrets;
        s.user = [] { return std::string("didid-user"); };
        s.timers = timers;
        s.endpoints = e;
        keyed = std::make_unique<AppsCenter>(std::move(s));
        keyed->setCompany(company.id);
        ASSERT_TRUE(waitUntil([&] { return keyed->company() == company.id; }));

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: w; width: 900; height: 600; visible: true\n"
                          "  property var keyed: null\n"
                          "  AppsView { objectName: 'page'; anchors.fill: parent\n"
                          "    apps: w.keyed ? w.keyed : AppModel.apps }\n}\n",
                          QUrl(QStringLiteral("qrc:/AppsPageWindowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override {
        root.reset();
        engine.reset();
        keyed.reset();
        AppModel::setInstance(nullptr);
    }

    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    QQuickItem* visibleIn(QQuickItem* from, const QString& name) {
        std::vector<QQuickItem*> found;
        collect(from, name, found);
        for (auto* f : found)
            if (f->isVisible() && f->width() > 0) return f;
        return nullptr;
    }
    QQuickItem* shown(const char* name, QQuickItem* from = nullptr) {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            return (found = visibleIn(from ? from : window->contentItem(), QString::fromLatin1(name))) !=
                   nullptr;
        })) << name;
        return found;
    }
    AppsPageModel* page() {
        auto* view = root->findChild<QQuickItem*>("page");
        return view ? qvariant_cast<AppsPageModel*>(view->property("model")) : nullptr;
    }
};

TEST_F(AppsPageWindow, WithoutAKeyTheButtonOpensTheSettingsOnApps) {
    h->navigate("apps");
    ASSERT_EQ(h->pages().apps().keyState(), AppsCenter::KeyState::none);
    auto* button = shown("appsOpenSettings");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), "Open Settings");
    EXPECT_FALSE(visibleIn(window->contentItem(), "appsSearch"));
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->subtitle(), "Not set up");

    didid::test::click(window, button);
    ASSERT_TRUE(waitUntil([&] { return h->navigation().route().kind == Route::Kind::settings; }));
    EXPECT_EQ(h->settingsRequest(), "apps");
    h->goBack();
    EXPECT_EQ(h->navigation().route().kind, Route::Kind::apps);
}

TEST_F(AppsPageWindow, WithAKeyATileConnectsAndTheSheetOpensAndCloses) {
    bool saved = false;
    keyed->save("ak_good", [&] { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    root->setProperty("keyed", QVariant::fromValue<QObject*>(keyed.get()));
    EXPECT_FALSE(visibleIn(window->contentItem(), "appsLocked"));
    shown("appsSearch");

    auto* tile = shown("catalogTile_gmail");
    ASSERT_TRUE(tile);
    // One short category fits beside "Browse": nothing fades.
    auto* strip = shown("appsCategories");
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->property("fading").toBool());
    EXPECT_FALSE(strip->property("layer").value<QObject*>()->property("enabled").toBool());
    // An app the service cannot sign in to offers "Set up", which opens the dashboard.
    auto* notion = shown("catalogTile_notion");
    ASSERT_TRUE(notion);
    QTest::mouseMove(window,
                     notion->mapToScene(QPointF(notion->width() / 2, notion->height() / 2)).toPoint());
    auto* setUp = shown("catalogAction", notion);
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->property("text").toString(), "Set up");
    didid::test::click(window, setUp);
    ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 1; }));
    EXPECT_EQ(desktop.opened[0], AppsPageModel::dashboardUrl());
    EXPECT_FALSE(keyed->connecting());
    desktop.opened.clear();
    // No action until the pointer is over the tile.
    EXPECT_FALSE(visibleIn(tile, "catalogAction"));
    QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    auto* connect = shown("catalogAction", tile);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->property("text").toString(), "Connect");
    didid::test::click(window, connect);
    ASSERT_TRUE(waitUntil([&] { return keyed->connecting() == "gmail"; }));
    ASSERT_TRUE(waitUntil([&] { return keyed->connection("gmail") && timers->pending() > 0; }));
    EXPECT_EQ(desktop.opened, std::vector<QString>{"https://sign.in/gmail"});
    for (int i = 0; i < 3 && keyed->connecting(); ++i) {
        timers->advance(AppsCenter::kLookEvery);
        ASSERT_TRUE(waitUntil([&] { return !keyed->connecting() || timers->pending() > 0; }));
    }
    ASSERT_TRUE(waitUntil([&] { return page()->access() == "gmail"; }));
    auto* scrim = shown("appsScrim");
    ASSERT_TRUE(scrim);
    // The tile now marks the app as connected.
    ASSERT_TRUE(waitUntil([&] { return keyed->active().size() == 1; }));
    shown("catalogConnected", tile);
    EXPECT_EQ(page()->subtitle(), "1 connected");

    didid::test::click(window, QPointF(20, 20));
    ASSERT_TRUE(waitUntil([&] { return page()->access().isEmpty(); }));
}

// A catalogue of hundreds of apps makes tiles only for the rows in sight, and the tiles of
// the end once scrolled there; a strip of categories wider than its room fades at its end.
TEST_F(AppsPageWindow, TheCatalogueMakesOnlyTheTilesInSightAndALongStripFades) {
    {
        std::lock_guard lock(mutex);
        manyApps = 600;
        manyCategories = 20;
    }
    bool saved = false;
    keyed->save("ak_good", [&] { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    root->setProperty("keyed", QVariant::fromValue<QObject*>(keyed.get()));
    ASSERT_TRUE(shown("catalogTile_app0"));
    auto* grid = shown("appsCatalogGrid");
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return keyed->catalog().size() == 600u; }));
    auto tiles = [&] {
        int made = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
            for (auto* child : from->childItems()) {
                if (child->objectName().startsWith("catalogTile_") && child->isVisible()) ++made;
                walk(child);
            }
        };
        walk(window->contentItem());
        return made;
    };
    // Three columns at this width: a 600-high window shows a handful of rows.
    EXPECT_GT(tiles(), 0);
    EXPECT_LT(tiles(), 60);
    EXPECT_FALSE(visibleIn(window->contentItem(), "catalogTile_app599"));
    // The whole grid is laid out all the same: the scroller reaches its last row.
    EXPECT_GT(grid->height(), 200 * 58);

    auto* scroller = shown("appsScroll");
    ASSERT_TRUE(scroller);
    scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
    ASSERT_TRUE(shown("catalogTile_app599"));
    EXPECT_TRUE(waitUntil([&] { return !visibleIn(window->contentItem(), "catalogTile_app0"); }));
    EXPECT_LT(tiles(), 60);

    scroller->setProperty("contentY", 0.0);
    auto* strip = shown("appsCategories");
    ASSERT_TRUE(strip);
    ASSERT_TRUE(waitUntil([&] { return strip->property("contentWidth").toDouble() > strip->width(); }));
    EXPECT_TRUE(strip->property("fading").toBool());
    // The fade is a mask, an effect the software renderer cannot draw: there the strip is
    // drawn plain rather than not at all.
    const bool effects = window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
    EXPECT_EQ(strip->property("layer").value<QObject*>()->property("enabled").toBool(), effects);
    ASSERT_TRUE(waitForFrame(window));
    const QImage shot = window->grabWindow();
    const double scale = shot.width() / double(window->width());
    const QRectF tabsAt = sceneRect(strip).adjusted(0, 0, -strip->width() / 2, 0);
    EXPECT_GT(distinctColours(shot, tabsAt, scale), 1) << "the category tabs are not drawn";
}

} // namespace
} // namespace didid::test
