// The command palette's view, rendered headless over a small workspace in the light and
// the dark appearance: it follows the app model's switch, draws its panel where it
// belongs, and the pictures are kept for a look (DIDID_VIEW_SHOTS names a folder).

#include "ui/FakeOffice.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"

#include "ui/app/PageContext.h"
#include "ui/palette/CommandBarModel.h"

#include <QImage>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

const char* kScene = R"(
import QtQuick
import Didid
Window {
    width: 1100
    height: 720
    visible: true
    color: ThemePalette.isDark ? "#1e1e22" : "#f2efe9"
    Column {
        x: 24; y: 24; spacing: 10
        Repeater {
            model: 12
            Rectangle { width: 1050; height: 44; radius: 8; color: ThemePalette.isDark ? "#2a2a30" : "#ffffff" }
        }
    }
    CommandBar { anchors.fill: parent }
}
)";

struct ViewFixture : didid::test::WindowTest {
    // A workspace of two (Nora and Iris Chen) over the office alone: the palette needs no engine.
    std::shared_ptr<FakeOffice> office = std::make_shared<FakeOffice>();
    TempDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> app;
    AppModel* operator->() { return app.get(); }
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        auto company = office->call([](OfficeService& s) { return makeKestrel(s); });
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        AppServices services;
        services.office = office;
        services.timers = std::make_shared<ManualUiTimers>();
        app = std::make_unique<AppModel>(std::move(services), *settings, StartEnvironment{});
        app->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return app->snap().employees.size() == 2; }));
        page_context::install(engine, app.get());
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent c(&engine);
        c.setData(kScene, QUrl(QStringLiteral("qrc:/test/CommandBarScene.qml")));
        root.reset(c.create());
        ASSERT_TRUE(root) << c.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        setAnimations(false);
    }
    void TearDown() override {
        // The palette is the process's: the look this test forced must not reach the next.
        if (auto* palette = singleton("ThemePalette")) palette->setProperty("themeOverride", QVariant());
        root.reset();
    }
    QObject* singleton(const char* name) {
        int type = qmlTypeId("Didid", 1, 0, name);
        return type < 0 ? nullptr : engine.singletonInstance<QObject*>(type);
    }
    void setAnimations(bool on) {
        if (auto* motion = singleton("Motion")) motion->setProperty("enabled", on);
    }
    void setDark(bool dark) {
        auto* palette = singleton("ThemePalette");
        ASSERT_TRUE(palette);
        palette->setProperty("systemDark", dark);
        // The workspace has a look of its own; the picture takes the asked mode.
        QVariantMap theme = palette->property("theme").toMap();
        theme.insert(QStringLiteral("mode"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        palette->setProperty("themeOverride", theme);
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window, *c);
    }
    QImage shot(const std::string& name) {
        (void)waitForRest(window);
        QImage image = window->grabWindow();
        if (auto dir = qEnvironmentVariable("DIDID_VIEW_SHOTS"); !dir.isEmpty())
            image.save(dir + "/" + QString::fromStdString(name) + ".png");
        return image;
    }
};

TEST_F(ViewFixture, HiddenUntilShownThenPanelInBothAppearances) {
    setDark(false);
    auto closed = shot("palette-closed");
    QColor background(closed.pixel(closed.width() / 2, 8));

    for (bool dark : {false, true}) {
        setDark(dark);
        app->setCommandSeed("");
        app->setShowCommandBar(true);
        auto image = shot(dark ? "palette-dark" : "palette-light");
        // The panel: 660 wide, centred, 96 below the top; the search row is 56 tall.
        int cx = image.width() / 2;
        double s = image.width() / 1100.0;
        QColor panel(image.pixel(cx + static_cast<int>(200 * s), static_cast<int>((96 + 28) * s)));
        QColor beside(image.pixel(static_cast<int>(60 * s), static_cast<int>((96 + 28) * s)));
        if (dark) {
            EXPECT_LT(panel.lightnessF(), 0.35);
        } else {
            EXPECT_GT(panel.lightnessF(), 0.85);
            // The backdrop dims what lies behind.
            EXPECT_LT(QColor(image.pixel(cx, 8)).lightnessF(), background.lightnessF());
        }
        EXPECT_NE(panel.rgb(), beside.rgb());
        app->setShowCommandBar(false);
    }

    // A search, a message and an empty result, for the eye.
    setDark(false);
    app->setShowCommandBar(true);
    app->setCommandSeed("@ir Can you check the login fix?");
    shot("palette-message");
    app->setCommandSeed("zzzz nothing");
    auto empty = shot("palette-empty");
    app->setCommandSeed("release");
    setDark(true);
    shot("palette-search-dark");
    app->setShowCommandBar(false);
    setDark(false);
    auto after = shot("palette-closed-again");
    EXPECT_EQ(QColor(after.pixel(after.width() / 2, 8)), background);
    EXPECT_FALSE(empty.isNull());
}


TEST_F(ViewFixture, KeysMoveRunAndClose) {
    app->setShowCommandBar(true);
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() != nullptr; }));
    auto* bar = root->findChild<CommandBarModel*>();
    ASSERT_TRUE(bar);
    type("go to");
    EXPECT_EQ(bar->query(), "go to");
    EXPECT_EQ(bar->selection(), 0);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(bar->selection(), 1);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(bar->selection(), bar->count() - 1);
    // Typing goes back to the first row.
    type(" b");
    EXPECT_EQ(bar->selection(), 0);
    ASSERT_EQ(bar->items().front().id, "go-board");
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::board));

    app->setCommandSeed("/task ");
    app->setShowCommandBar(true);
    EXPECT_EQ(bar->query(), "/task ");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->commandSeed(), "");
    EXPECT_EQ(bar->query(), "");
}

TEST_F(ViewFixture, ClicksRunARowOrCloseOnTheBackdrop) {
    app->setShowCommandBar(true);
    shot("palette-click");
    // The first row: below the 56-tall search row, the divider and 8 of padding.
    QPoint firstRow(1100 / 2, 96 + 56 + 1 + 8 + 22);
    didid::test::click(window, QPointF(1100 / 2 + 300, 96 + 20));
    EXPECT_TRUE(app->showCommandBar()); // inside the panel, outside any row
    didid::test::click(window, QPointF(firstRow));
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::inbox));
    app->setCommandSeed("@ir");
    app->setShowCommandBar(true);
    shot("palette-click-again");
    didid::test::click(window, QPointF(20, 700));
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->commandSeed(), "");
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::inbox));
}

} // namespace
} // namespace didid::test
