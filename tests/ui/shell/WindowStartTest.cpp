// The main window at start builds what its first frame shows: the palette comes after that
// frame (or at once when asked for sooner), and the workspace layer, loaded by address,
// opens, closes and opens again.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/design/PaletteQml.h"
#include "ui/design/SpaceLook.h"
#include "ui/design/TokensQml.h"
#include "ui/palette/CommandBarModel.h"
#include "ui/shell/Shell.h"
#include "ui/shell/ShellRules.h"

#include <QPointer>
#include <QProcess>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// The picker backdrop's glow in `item`'s tree, or null.
QQuickItem* glowOf(QQuickItem* item) {
    // By its address: its source stays empty until it is laid out.
    if (item->inherits("QQuickImage") &&
        item->property("address").toString().startsWith(QStringLiteral("image://design/glow/")))
        return item;
    for (auto* child : item->childItems())
        if (auto* found = glowOf(child)) return found;
    return nullptr;
}

// Whether a text of `item`'s tree reads `text`.
bool showsText(QQuickItem* item, const QString& text) {
    if (item->inherits("QQuickText") && item->property("text").toString() == text) return true;
    for (auto* child : item->childItems())
        if (showsText(child, text)) return true;
    return false;
}

// How many items of `item`'s tree are of the C++ class `className`.
int itemsOf(QQuickItem* item, const char* className) {
    int n = item->inherits(className) ? 1 : 0;
    for (auto* child : item->childItems())
        n += itemsOf(child, className);
    return n;
}

// The first item of `item`'s tree named `name`, or null.
QQuickItem* itemNamed(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = itemNamed(child, name)) return found;
    return nullptr;
}

StartEnvironment demoStart() {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    return env;
}

class WindowStartTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = demoStart()});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        ASSERT_EQ(win_->layer(), "picker");
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    QQuickWindow* window() { return win_->window(); }
    CommandBarModel* palette() { return window()->findChild<CommandBarModel*>(); }
    // What the application does once the window's first frame is out.
    void firstFrameOut() { window()->setProperty("firstFrameShown", true); }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

// Each starts from the process state a fresh process has (motion, palette, the desktop
// service), whatever ran before it.
class WindowStartLayers : public didid::test::WindowTest {};
class WindowFirstFrameTest : public didid::test::WindowTest {};

// The picker: with motion it fades in from nothing, so the first frame does not show it
// and it is made after that frame; without motion the first frame shows it, made with the
// window.
TEST_F(WindowStartLayers, ThePickerIsMadeAfterTheFirstFrameWhenItFadesIn) {
    for (bool motion : {true, false}) {
        ModelHarness h(ModelHarness::Options{.agentToolFound = true, .env = demoStart()});
        h.start();
        ASSERT_TRUE(waitUntil([&] { return h.model().companies().size() == 3; }));
        qtApp();
        MotionSingleton::instance().setEnabled(motion);
        {
            QQmlApplicationEngine engine;
            page_context::install(engine, &h.model());
            engine.addImportPath(QStringLiteral("qrc:/"));
            engine.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
            ASSERT_FALSE(engine.rootObjects().isEmpty());
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            ASSERT_NE(window, nullptr);
            auto picker = [&] { return itemNamed(window->contentItem(), QStringLiteral("workspacePicker")); };
            // The backdrop's glow and grain come with the picker.
            auto glow = [&] { return glowOf(window->contentItem()); };
            auto grains = [&] { return itemsOf(window->contentItem(), "didid::GrainTiles"); };
            // Loaded, before any turn of the event loop (the first frame).
            EXPECT_EQ(picker() == nullptr, motion) << motion;
            EXPECT_EQ(glow() == nullptr, motion) << motion;
            EXPECT_EQ(grains(), motion ? 0 : 1) << motion;
            window->setProperty("firstFrameShown", true);
            ASSERT_TRUE(waitUntil([&] { return picker() != nullptr && glow() != nullptr; })) << motion;
            EXPECT_EQ(grains(), 1) << motion;
            // Faded in, or shown as it is.
            ASSERT_TRUE(waitUntil([&] { return picker()->opacity() == 1.0 && picker()->scale() == 1.0; })) << motion;
            ASSERT_TRUE(waitUntil([&] { return glow()->parentItem()->opacity() == 1.0; })) << motion;
            EXPECT_EQ(h.model().companies().size(), 3u);
        }
        MotionSingleton::instance().setEnabled(false);
    }
}

// The first visible item of `item`'s tree named `name`, or null.
QQuickItem* shownNamed(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = shownNamed(child, name)) return found;
    return nullptr;
}

// Where `item` lies on the screen.
QRect onScreen(QQuickItem* item) {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return scene.translated(item->window()->position()).toAlignedRect();
}

// The first window on a laptop's screen, run by a child of this program on an offscreen
// screen of that size (the test below): the window leaves the window manager room, and
// the sidebar's bottom row and the setup flows' buttons are on the screen.
TEST_F(WindowStartLayers, TheFirstWindowsBottomRowIsOnASmallScreen) {
    qtApp();
    struct Screen {
        int width, height;
    };
    for (Screen screen : {Screen{1366, 768}, Screen{1024, 600}}) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        TempDir dir;
        const auto config = dir.path() / "screen.json";
        writeFile(config, "{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": " +
                              std::to_string(screen.width) + ", \"height\": " + std::to_string(screen.height) +
                              ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1.0}]}");
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config.string()));
        env.insert("DIDID_TEST_SCREEN", QStringLiteral("%1x%2").arg(screen.width).arg(screen.height));
        // The child runs its one test whichever shard runs this one.
        env.remove("GTEST_TOTAL_SHARDS");
        env.remove("GTEST_SHARD_INDEX");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests",
                     "--gtest_filter=WindowStartLayers.DISABLED_TheFirstWindowsBottomRowIsOnTheScreen"});
        const bool ended = child.waitForFinished(120000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QString said = QString::fromUtf8(child.readAll());
        ASSERT_TRUE(ended) << said.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    }
}

TEST_F(WindowStartLayers, DISABLED_TheFirstWindowsBottomRowIsOnTheScreen) {
    ModelHarness h(ModelHarness::Options{.agentToolFound = true, .env = demoStart()});
    h.start();
    ASSERT_TRUE(waitUntil([&] { return h.model().companies().size() == 3; }));
    qtApp();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QStringLiteral("%1x%2").arg(free.width()).arg(free.height()), qEnvironmentVariable("DIDID_TEST_SCREEN"));
    QQmlApplicationEngine engine;
    page_context::install(engine, &h.model());
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setProperty("firstFrameShown", true);

    // Room on every side, and the frame with its resize edges on the screen.
    const QRect inner = window->geometry();
    const int margin = int(shell::firstWindowMargin);
    EXPECT_TRUE(free.adjusted(margin, margin, -margin, -margin).contains(inner))
        << inner.x() << "," << inner.y() << " " << inner.width() << "x" << inner.height();
    EXPECT_TRUE(free.contains(window->frameGeometry()));
    EXPECT_GE(window->height(), window->minimumHeight());

    // On the screen, and not cut off by the window.
    auto reachable = [&](const QString& name) {
        QQuickItem* item = nullptr;
        if (!waitUntil([&] {
                item = shownNamed(window->contentItem(), name);
                return item && item->width() > 0 && item->height() > 0;
            }))
            return testing::AssertionFailure() << name.toStdString() << " is not shown";
        const QRect at = onScreen(item);
        if (!free.contains(at) || !window->geometry().contains(at))
            return testing::AssertionFailure() << name.toStdString() << " lies at " << at.x() << "," << at.y() << " "
                                               << at.width() << "x" << at.height();
        return testing::AssertionSuccess();
    };
    h.model().enterWorkspace(h.model().companies().front().id);
    EXPECT_TRUE(reachable("sidebarFooter"));
    h.model().hireFlow().begin();
    EXPECT_TRUE(reachable("wizardPrimary"));
    h.model().hireFlow().putAway();
    h.model().companyFlow().beginNew();
    EXPECT_TRUE(reachable("wizardPrimary"));
}

// The picker's glow is a picture of a quarter of the window's size drawn over all of it.
TEST_F(WindowStartLayers, ThePickersGlowIsAQuarterOfTheWindowsSize) {
    ModelHarness h(ModelHarness::Options{.agentToolFound = true, .env = demoStart()});
    h.start();
    ASSERT_TRUE(waitUntil([&] { return h.model().companies().size() == 3; }));
    qtApp();
    QQmlApplicationEngine engine;
    page_context::install(engine, &h.model());
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("width"), 1280}, {QStringLiteral("height"), 800}});
    engine.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setProperty("firstFrameShown", true);
    QQuickItem* glow = nullptr;
    // Loaded (status Ready).
    ASSERT_TRUE(waitUntil([&] { return (glow = glowOf(window->contentItem())) && glow->property("status").toInt() == 1; }));
    EXPECT_EQ(glow->size(), QSizeF(1280, 800));
    EXPECT_EQ(glow->property("sourceSize").toSize(), QSize(320, 200));
}

// Notes every QML file and module directory the engine loads, and changes none.
class LoadedQmlFiles : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        if (type == QmlFile || type == QmldirFile) loaded.push_back(url.toString().toStdString());
        return url;
    }
    std::vector<std::string> under(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& url : loaded)
            if (url.find(folder) != std::string::npos) found.push_back(url);
        return found;
    }
    std::vector<std::string> loaded;
};

// The first-run tour, with the effects module it imports, is compiled when it shows and not
// with every window that does not show it; nor is the file dialogs' module loaded with it.
TEST_F(WindowStartLayers, TheTourIsCompiledOnlyWhenItShows) {
    ModelHarness h(ModelHarness::Options{.agentToolFound = true, .env = demoStart()});
    h.start();
    ASSERT_TRUE(waitUntil([&] { return h.model().companies().size() == 3; }));
    qtApp();
    {
        LoadedQmlFiles urls;
        QQmlApplicationEngine engine;
        page_context::install(engine, &h.model());
        engine.addUrlInterceptor(&urls);
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        // As the application says once its first frame is out (the picker, with motion,
        // is made after it).
        window->setProperty("firstFrameShown", true);
        ASSERT_TRUE(waitUntil([&] { return itemNamed(window->contentItem(), QStringLiteral("workspacePicker")); }));
        for (const char* later : {"/tour/", "/QtQuick/Dialogs/"})
            EXPECT_EQ(urls.under(later), std::vector<std::string>{}) << later;
        // The module directories are seen: the window's own is there.
        EXPECT_FALSE(urls.under("/QtQuick/").empty());

        engine.singletonInstance<Shell*>(qmlTypeId("Didid", 1, 0, "Shell"))->startTour();
        ASSERT_TRUE(waitUntil([&] { return itemNamed(window->contentItem(), QStringLiteral("tour")) != nullptr; }));
        EXPECT_FALSE(urls.under("/tour/").empty());

        engine.removeUrlInterceptor(&urls);
    }
}

TEST_F(WindowStartTest, ThePaletteIsBuiltAfterTheFirstFrameHidden) {
    win_->settle();
    EXPECT_EQ(palette(), nullptr) << "built before the first frame";
    firstFrameOut();
    ASSERT_TRUE(waitUntil([&] { return palette() != nullptr; }));
    EXPECT_FALSE(m().showCommandBar());
    EXPECT_EQ(win_->find("commandBarHost")->childItems().size(), 1u);
    auto* bar = win_->find("commandBarHost")->childItems().front();
    ASSERT_TRUE(waitUntil([&] { return bar->childItems().size() == 1 && !bar->childItems().front()->isVisible(); }));

    // Opened and closed, it stays built; opened again, its field takes the keys.
    m().setShowCommandBar(true);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QQuickItem*>(window()->activeFocusItem()) &&
                                       window()->activeFocusItem()->inherits("QQuickTextInput"); }));
    auto* built = palette();
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m().showCommandBar(); }));
    win_->settle();
    EXPECT_EQ(palette(), built);
    m().setShowCommandBar(true);
    ASSERT_TRUE(waitUntil([&] { return window()->activeFocusItem() &&
                                       window()->activeFocusItem()->inherits("QQuickTextInput"); }));
}

TEST_F(WindowStartTest, ThePaletteAskedForBeforeTheFirstFrameIsBuiltAtOnce) {
    m().setShowCommandBar(true);
    // No turn of the event loop: the build that was waiting completes in the call.
    ASSERT_NE(palette(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window()->activeFocusItem() &&
                                       window()->activeFocusItem()->inherits("QQuickTextInput"); }));
    // The first frame then builds nothing more.
    auto* built = palette();
    firstFrameOut();
    win_->settle();
    EXPECT_EQ(palette(), built);
}

// The first frame shows no toast, so the stack is built after it; a toast that comes
// sooner builds it at once and shows.
TEST_F(WindowStartTest, TheToastsAreBuiltAfterTheFirstFrameOrForTheFirstToast) {
    for (bool early : {true, false}) {
        // A window with no toast waiting (the test machine's missing services leave some).
        win_.reset();
        while (!m().notices().toasts().empty())
            m().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        win_->settle();
        EXPECT_EQ(win_->find("toastStack"), nullptr) << early << ": built before the first frame";
        if (!early) {
            firstFrameOut();
            ASSERT_TRUE(waitUntil([&] { return win_->find("toastStack") != nullptr; }));
        }
        m().notices().toast(Toast::make("Theo Park joined the team", "Say hello on his page.", "person.badge.plus"), 30);
        // No turn of the event loop: a stack still to be built is built in the call.
        EXPECT_NE(win_->find("toastStack"), nullptr) << early;
        ASSERT_TRUE(waitUntil([&] { return win_->findAll("toast").size() == 1; })) << early;
        EXPECT_TRUE(showsText(win_->find("toast"), "Theo Park joined the team")) << early;
    }
}

// The first frame makes only the backdrop it shows: on the picker its own, and the
// workspace's space the first time the workspace shows, kept from then on.
TEST_F(WindowStartTest, OnlyTheShownBackdropIsMade) {
    auto spaces = [&] { return itemsOf(window()->contentItem(), "didid::SpaceLook"); };
    win_->settle();
    EXPECT_EQ(spaces(), 0);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && win_->find("mainSidebar"); }));
    EXPECT_EQ(spaces(), 1);
    std::function<QQuickItem*(QQuickItem*)> spaceIn = [&](QQuickItem* item) -> QQuickItem* {
        if (qobject_cast<SpaceLook*>(item)) return item;
        for (auto* child : item->childItems())
            if (auto* found = spaceIn(child)) return found;
        return nullptr;
    };
    QPointer<QQuickItem> space = spaceIn(window()->contentItem());
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->isVisible());
    m().showWorkspacePicker();
    ASSERT_TRUE(waitUntil([&] { return win_->find("workspacePicker") != nullptr; }));
    EXPECT_TRUE(space && !space->isVisible());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && win_->find("mainSidebar"); }));
    EXPECT_TRUE(space && space->isVisible());
    EXPECT_EQ(spaces(), 1);
}

TEST_F(WindowStartTest, TheWorkspaceOpensAgainAfterThePicker) {
    // Opened before the workspace's QML is compiled ahead and after.
    for (bool ahead : {false, true}) {
        if (ahead) firstFrameOut();
        QTest::keyClick(window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && win_->find("mainSidebar"); })) << ahead;
        EXPECT_NE(win_->find("contentCard"), nullptr) << ahead;
        m().showWorkspacePicker();
        ASSERT_TRUE(waitUntil([&] { return win_->layer() == "picker" && !win_->find("mainSidebar"); })) << ahead;
        ASSERT_TRUE(waitUntil([&] { return win_->find("workspacePicker") != nullptr; })) << ahead;
    }
}

// The picker's rows stay when a workspace's figures or names change (as they do when the
// figures first arrive after the window is built): only what changed is redrawn.
TEST_F(WindowStartTest, ThePickerRowsStayWhenAWorkspaceChanges) {
    ASSERT_TRUE(waitUntil([&] { return win_->findAll("workspaceRow").size() == 3; }));
    win_->settle();
    std::vector<QPointer<QQuickItem>> rows;
    for (auto* row : win_->findAll("workspaceRow"))
        rows.emplace_back(row);
    auto id = m().companies().front().id;
    offGuiThread([&] {
        m().db()->write([&](Connection& c) {
            auto co = *Q::company(c, id);
            co.mission = "Charts the quiet coast";
            c.update(co);
        });
    });
    ASSERT_TRUE(waitUntil([&] {
        auto now = win_->findAll("workspaceRow");
        return !now.empty() && showsText(now.front(), "Charts the quiet coast");
    }));
    win_->settle();
    auto now = win_->findAll("workspaceRow");
    ASSERT_EQ(now.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(now[i], rows[i].data()) << i;
}

// The picker's backdrop glows with the primary colour round a point a quarter across and a
// tenth down, and not far from it.
TEST_F(WindowStartTest, ThePickerBackdropGlowsAtTheTopLeft) {
    SpaceTheme theme = m().effectiveTheme();
    theme.mode = ThemeMode::automatic;
    m().setThemePreview(theme);
    for (bool dark : {false, true}) {
        win_->setDark(dark);
        QImage shot = win_->grab();
        double scale = shot.width() / double(window()->width());
        double glow = average(shot, QRectF(0.25 * 1320 - 10, 0.10 * 840 - 10, 20, 20), scale).lightnessF();
        double far = average(shot, QRectF(1240, 760, 40, 40), scale).lightnessF();
        // The primary colour is light on dark and dark on light.
        EXPECT_GT(dark ? glow - far : far - glow, 0.02) << (dark ? "dark " : "light ") << glow << " " << far;
    }
}

// The window loads with the selected workspace's theme, so its first frame is drawn once in
// the right colours and not again when the workspace's snapshot arrives.
TEST_F(WindowFirstFrameTest, TheWindowLoadsInTheSelectedWorkspacesTheme) {
    ModelHarness h({.agentToolFound = true, .env = demoStart()});
    // Not started: as the window finds the model when it loads.
    ASSERT_EQ(h->companies().size(), 3u);
    ASSERT_TRUE(h->selectedCompanyId());
    SpaceTheme selected;
    for (const auto& c : h->companies())
        if (c.id == *h->selectedCompanyId()) selected = c.theme;
    const PaletteValue expected(Palette::make(selected, false));
    ASSERT_NE(expected, PaletteValue(Palette::make(SpaceTheme::defaultTheme(), false)));
    EXPECT_EQ(h->effectiveTheme(), selected);

    MainWindow win(h.model());
    ASSERT_TRUE(win.window());
    std::vector<bool> drawnDark;
    PaletteSingleton& palette = *PaletteSingleton::of(win.engine());
    QObject::connect(&palette, &PaletteSingleton::changed, win.window(),
                     [&] { drawnDark.push_back(palette.current().isDark()); });
    EXPECT_EQ(palette.current(), expected);
    h.start();
    ASSERT_TRUE(waitUntil([&] { return h->snap().company.has_value(); }));
    win.settle();
    EXPECT_EQ(palette.current(), expected);
    EXPECT_TRUE(drawnDark.empty()) << "the palette changed " << drawnDark.size() << " times after the window loaded";
}

} // namespace
} // namespace didid::test
