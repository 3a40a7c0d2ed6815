// The Apps page in the main window, reached through navigation, over the application's model:
// without a key it shows the locked page, whose button asks the settings for their apps
// section; with a key (the model's centre over a loopback stand-in of the service) it lists
// the catalogue, and a tile's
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

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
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
    // The model's own apps centre talks to the stand-in; its key store starts empty.
    ModelHarness h{[this] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        ComposioEndpoints e;
        e.base = service.url() + "/api/v3.1";
        e.connectURL = service.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        o.composioEndpoints = e;
        o.secrets = std::make_shared<MemorySecretStore>();
        return o;
    }()};
    Company company;
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->pages().apps().company() == company.id; }));
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::apps)); });
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    }

    void TearDown() override { win.reset(); }

    AppsCenter& keyed() { return h->pages().apps(); }
    ManualUiTimers& timers() { return h.timers(); }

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
        auto* view = visibleIn(window->contentItem(), QStringLiteral("appsView"));
        return view ? qobject_cast<AppsPageModel*>(view->property("model").value<QObject*>()) : nullptr;
    }
};

TEST_F(AppsPageWindow, WithoutAKeyTheButtonOpensTheSettingsOnApps) {
    ASSERT_EQ(h->pages().apps().keyState(), AppsCenter::KeyState::none);
    auto* button = shown("appsOpenSettings");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), "Open Settings");
    EXPECT_FALSE(visibleIn(window->contentItem(), "appsSearch"));
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->subtitle(), "Not set up");

    didid::test::click(window, button);
    ASSERT_TRUE(waitUntil([&] { return h->navigation().route().kind == Route::Kind::settings; }));
    // The settings page takes the request as it opens: it shows their apps section.
    ASSERT_TRUE(waitUntil([&] { return visibleIn(window->contentItem(), QStringLiteral("appsPane")) != nullptr; }));
    auto* settings = visibleIn(window->contentItem(), QStringLiteral("page"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->property("model").value<QObject*>()->property("section").toString(), "apps");
    EXPECT_FALSE(h->settingsRequest());
    inEvent([&] { h->goBack(); });
    EXPECT_EQ(h->navigation().route().kind, Route::Kind::apps);
}

TEST_F(AppsPageWindow, WithAKeyATileConnectsAndTheSheetOpensAndCloses) {
    bool saved = false;
    keyed().save("ak_good", [&] { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    EXPECT_FALSE(visibleIn(window->contentItem(), "appsLocked"));
    shown("appsSearch");

    auto* tile = shown("catalogTile_gmail");
    ASSERT_TRUE(tile);
    // One short category fits beside "Browse": nothing fades.
    auto* strip = shown("appsCategories");
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->property("fading").toBool());
    EXPECT_FALSE(visibleIn(window->contentItem(), "appsCategoriesFade"));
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
    EXPECT_FALSE(keyed().connecting());
    desktop.opened.clear();
    // No action until the pointer is over the tile.
    EXPECT_FALSE(visibleIn(tile, "catalogAction"));
    QPoint centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    auto* connect = shown("catalogAction", tile);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->property("text").toString(), "Connect");
    // The model's timers are the whole application's: the sign-in's look is the one it adds.
    const size_t idle = timers().pending();
    didid::test::click(window, connect);
    ASSERT_TRUE(waitUntil([&] { return keyed().connecting() == "gmail"; }));
    ASSERT_TRUE(waitUntil([&] { return keyed().connection("gmail") && timers().pending() > idle; }));
    EXPECT_EQ(desktop.opened, std::vector<QString>{"https://sign.in/gmail"});
    for (int i = 0; i < 3 && keyed().connecting(); ++i) {
        timers().advance(AppsCenter::kLookEvery);
        const size_t left = timers().pending();
        ASSERT_TRUE(waitUntil([&] { return !keyed().connecting() || timers().pending() > left; }));
    }
    ASSERT_TRUE(waitUntil([&] { return page()->access() == "gmail"; }));
    auto* scrim = shown("appsScrim");
    ASSERT_TRUE(scrim);
    // The tile now marks the app as connected.
    ASSERT_TRUE(waitUntil([&] { return keyed().active().size() == 1; }));
    shown("catalogConnected", tile);
    EXPECT_EQ(page()->subtitle(), "1 connected");

    // A click on the scrim beside the sheet.
    didid::test::click(window, sceneRect(scrim).topLeft() + QPointF(20, 20));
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
    keyed().save("ak_good", [&] { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    ASSERT_TRUE(shown("catalogTile_app0"));
    auto* grid = shown("appsCatalogGrid");
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return keyed().catalog().size() == 600u; }));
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
    // The window at its usual size shows a handful of rows.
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
    // The fade is drawn by every renderer, the software one too: a tab scrolled to run past
    // the strip's end is drawn there, and gone into the card's colour at the very end.
    auto* fade = shown("appsCategoriesFade");
    ASSERT_TRUE(fade);
    // The widest tab.
    QQuickItem* crossing = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("appsTab_") && (!crossing || item->width() > crossing->width()))
            crossing = item;
        for (auto* child : item->childItems()) walk(child);
    };
    walk(strip);
    ASSERT_TRUE(crossing && crossing->width() > 40) << "no tab wide enough to run past the end";
    const double end = strip->width() - 2;
    strip->setProperty("contentX", crossing->x() + crossing->width() / 2 - end);
    ASSERT_TRUE(waitForFrame(window));
    const QImage shot = window->grabWindow();
    const double scale = shot.width() / double(window->width());
    const QRectF stripAt = sceneRect(strip);
    const QRectF tabsAt = stripAt.adjusted(0, 0, -strip->width() / 2, 0);
    const QRectF tabBeforeFade = QRectF(stripAt.right() - 40, stripAt.top(), 12, stripAt.height());
    const QRectF lastPoints = QRectF(stripAt.right() - 2, stripAt.top(), 2, stripAt.height());
    const QRectF card = QRectF(stripAt.left() - 14, stripAt.top(), 8, stripAt.height());
    // How far apart the region's lightest and darkest pixels are, in the channel they differ
    // most in: the tab's text against the card, or nothing where the fade has covered it.
    auto spread = [&](const QRectF& rect) {
        const QRect r = QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale).toAlignedRect() & shot.rect();
        int most = 0;
        for (int shift : {16, 8, 0}) {
            int low = 255, high = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const int value = int(shot.pixel(x, y) >> shift) & 0xff;
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            most = std::max(most, high - low);
        }
        return most;
    };
    EXPECT_GT(spread(tabBeforeFade), 60) << "the tab is not drawn up to the fade";
    EXPECT_LT(spread(lastPoints), 16) << "the tab is cut hard at the strip's end";
    const QColor under = average(shot, card, scale), atEnd = average(shot, lastPoints, scale);
    EXPECT_LE(std::abs(under.red() - atEnd.red()) + std::abs(under.green() - atEnd.green()) +
                  std::abs(under.blue() - atEnd.blue()),
              24)
        << "the fade's end is not the card's colour";
    EXPECT_GT(distinctColours(shot, tabsAt, scale), 1) << "the category tabs are not drawn";
}

} // namespace
} // namespace didid::test
