// The main window driven as the CEO drives it, headless: the picker, routing and the
// back and forward stacks through keys and clicks, the Escape chain, the sidebar and its
// counts on the demo workspace, toasts, and pictures of the window in light and dark.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/shell/PanelLayout.h"
#include "ui/shell/PickerModel.h"
#include "ui/shell/SidebarModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace didid::test {
namespace {

using K = Route::Kind;

StartEnvironment demoEnvironment() {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    return env;
}

// The demo's themes are dark; the same colours following the system's appearance.
void followSystem(AppModel& m) {
    SpaceTheme theme = m.effectiveTheme();
    theme.mode = ThemeMode::automatic;
    m.setThemePreview(theme);
}

// Toasts of the test machine's missing services (no keyring) are cleared first.
void clearToasts(AppModel& m) {
    while (!m.notices().toasts().empty())
        m.dismissToast(QString::fromStdString(m.notices().toasts().front().id));
}

class ShellWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = demoEnvironment()});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
    }
    void TearDown() override {
        win_.reset();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    MainWindow& w() { return *win_; }
    QQuickWindow* window() { return win_->window(); }

    // Opens the demo workspace from the picker with Return.
    void enterDemo() {
        ASSERT_EQ(w().layer(), "picker");
        QTest::keyClick(window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && !m().snap().employees.empty(); }));
        ASSERT_EQ(m().snap().company->name, "Kestrel Quill");
        ASSERT_TRUE(waitUntil([&] { return w().find("mainSidebar") != nullptr; }));
    }

    QString pageType() {
        auto* page = w().find("page");
        return page ? page->property("pageType").toString() : QString();
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(ShellWindowTest, PickerOpensAWorkspaceAndKeysRouteThroughTheHistory) {
    enterDemo();
    EXPECT_EQ(m().navigation().route(), Route::page(K::floor));
    EXPECT_EQ(pageType(), "FloorView");

    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Route route;
        const char* page;
        size_t back;
        size_t forward;
    };
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    for (const auto& s : std::vector<Step>{
             {"inbox", Qt::Key_I, ctrlShift, Route::page(K::inbox), "InboxView", 1, 0},
             {"inbox again: no new entry", Qt::Key_I, ctrlShift, Route::page(K::inbox), "InboxView", 1, 0},
             {"board", Qt::Key_B, ctrlShift, Route::page(K::board), "BoardView", 2, 0},
             {"org", Qt::Key_O, ctrlShift, Route::page(K::org), "OrgChartView", 3, 0},
             {"back", Qt::Key_BracketLeft, Qt::ControlModifier, Route::page(K::board), "BoardView", 2, 1},
             {"back", Qt::Key_BracketLeft, Qt::ControlModifier, Route::page(K::inbox), "InboxView", 1, 2},
             {"forward", Qt::Key_BracketRight, Qt::ControlModifier, Route::page(K::board), "BoardView", 2, 1},
             {"settings drops the forward stack", Qt::Key_Comma, Qt::ControlModifier, Route::page(K::settings),
              "SettingsView", 3, 0},
             {"floor", Qt::Key_F, ctrlShift, Route::page(K::floor), "FloorView", 4, 0},
             {"forward with nothing ahead", Qt::Key_BracketRight, Qt::ControlModifier, Route::page(K::floor),
              "FloorView", 4, 0},
         }) {
        QTest::keyClick(window(), s.key, s.mods);
        EXPECT_EQ(m().navigation().route(), s.route) << s.name;
        EXPECT_TRUE(waitUntil([&] { return pageType() == s.page; })) << s.name << ": " << pageType().toStdString();
        EXPECT_EQ(m().navigation().history().back().size(), s.back) << s.name;
        EXPECT_EQ(m().navigation().history().forward().size(), s.forward) << s.name;
    }

    // The sidebar's rows route too; the routines page lights the Board row.
    w().click("nav-inbox");
    EXPECT_EQ(m().navigation().route(), Route::page(K::inbox));
    inEvent([&] { m().navigation().navigate(Route::page(K::routines)); });
    ASSERT_TRUE(waitUntil([&] { return pageType() == "BoardView"; }));
    EXPECT_TRUE(w().find("nav-board")->property("selected").toBool());
    EXPECT_FALSE(w().find("nav-inbox")->property("selected").toBool());
    // The top bar's arrows walk the same history.
    w().click("chromeBack");
    EXPECT_EQ(m().navigation().route(), Route::page(K::inbox));
    w().click("chromeForward");
    EXPECT_EQ(m().navigation().route(), Route::page(K::routines));
}

TEST_F(ShellWindowTest, EmployeePagesOpenFromTheSidebarAndSplitBesideAnother) {
    enterDemo();
    const auto people = m().snap().employees;
    ASSERT_GE(people.size(), 3u);
    auto a = people[1];
    auto b = people[2];
    inEvent([&] { m().navigation().navigate(Route::employee(b.id)); });
    ASSERT_TRUE(waitUntil([&] { return pageType() == "EmployeeView"; }));
    EXPECT_EQ(w().find("page")->property("heading").toString().toStdString(), b.name);

    inEvent([&] { m().navigation().setSplitEmployeeId(a.id); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitView") != nullptr; }));
    EXPECT_EQ(w().find("splitPage")->property("heading").toString().toStdString(), a.name);
    // The same employee on both sides is one page; the split comes back beside another.
    inEvent([&] { m().navigation().navigate(Route::employee(a.id)); });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitView") == nullptr; }));
    inEvent([&] { m().navigation().navigate(Route::page(K::inbox)); });
    ASSERT_TRUE(waitUntil([&] { return pageType() == "InboxView"; }));
    EXPECT_EQ(m().navigation().splitEmployeeId(), a.id);
    inEvent([&] {
        m().goBack();
        m().goBack();
    });
    ASSERT_TRUE(waitUntil([&] { return w().find("splitView") != nullptr; }));

    // A task requested by id opens its page once; the request is cleared at once.
    const auto task = m().snap().tasks.front();
    inEvent([&] { m().navigation().setOpenTaskId(task.id); });
    EXPECT_FALSE(m().navigation().openTaskId());
    EXPECT_EQ(m().navigation().route(), Route::task(task.id));
    ASSERT_TRUE(waitUntil([&] { return pageType() == "TaskDetailView"; }));
}

TEST_F(ShellWindowTest, EscapeClosesOneThingAtATime) {
    enterDemo();
    auto esc = [&] { QTest::keyClick(window(), Qt::Key_Escape); };

    inEvent([&] { m().navigation().openFile("/tmp"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("inspectorCard") && w().find("inspectorCard")->isVisible(); }));
    m().setShowCommandBar(true);
    esc();
    EXPECT_FALSE(m().showCommandBar());
    EXPECT_TRUE(m().navigation().inspector());
    esc();
    EXPECT_FALSE(m().navigation().inspector());

    inEvent([&] { m().navigation().openFile("/tmp"); });
    m().projectFlow().beginNew();
    ASSERT_TRUE(m().projectFlow().draft());
    esc();
    EXPECT_FALSE(m().projectFlow().draft());
    EXPECT_TRUE(m().navigation().inspector());
    esc();
    EXPECT_FALSE(m().navigation().inspector());

    // One Escape closes the palette, the hire wizard and the workspace wizard together.
    m().companyFlow().beginNew();
    m().setShowCommandBar(true);
    ASSERT_TRUE(waitUntil([&] { return pageType() == "CompanyWizard"; }));
    esc();
    EXPECT_FALSE(m().companyFlow().draft());
    EXPECT_FALSE(m().showCommandBar());
    ASSERT_TRUE(waitUntil([&] { return pageType() == "FloorView"; }));
    QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(m().hireFlow().state());
    ASSERT_TRUE(waitUntil([&] { return pageType() == "HireWizard"; }));
    esc();
    EXPECT_FALSE(m().hireFlow().state());
}

TEST_F(ShellWindowTest, SidebarHidesAndComesBackAndProjectsSwitchByKey) {
    enterDemo();
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m().sidebarVisible());
    ASSERT_TRUE(waitUntil([&] { return w().find("showSidebar") != nullptr; }));
    w().click("showSidebar");
    EXPECT_TRUE(m().sidebarVisible());
    ASSERT_TRUE(waitUntil([&] { return w().find("showSidebar") == nullptr; }));

    const auto projects = m().snap().projects;
    ASSERT_EQ(projects.size(), 3u);
    QTest::keyClick(window(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(m().selectedProjectId(), projects[1].id);
    QTest::keyClick(window(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(m().selectedProjectId(), projects[1].id);
    QTest::keyClick(window(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(m().selectedProjectId(), projects[0].id);

    // Ctrl+K opens and closes the palette, each time with an empty seed.
    m().setCommandSeed("old");
    QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(m().showCommandBar());
    EXPECT_EQ(m().commandSeed(), "");
    QTest::keyClick(window(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(m().showCommandBar());
    // The search button opens it too.
    w().click("sidebarSearch");
    EXPECT_TRUE(m().showCommandBar());
    QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(m().showCommandBar());
}

TEST_F(ShellWindowTest, DraggingTheSidebarEdgeResizesItWithinItsLimitsAndSavesOnce) {
    enterDemo();
    w().settle();
    auto* handle = w().find("sidebarResizer");
    auto* column = w().find("sidebarColumn");
    ASSERT_TRUE(handle && column);
    EXPECT_EQ(column->width(), 248);
    QPoint start = handle->mapToScene({3, 300}).toPoint();
    auto drag = [&](std::vector<int> steps) {
        QTest::mousePress(window(), Qt::LeftButton, {}, start);
        for (int dx : steps) {
            QTest::mouseMove(window(), start + QPoint(dx, 0));
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, start + QPoint(steps.back(), 0));
        w().settle();
    };
    // Far to the right stops at 360; back by 50 still shows 360 (248 + 150 is above it).
    drag({10, 100, 200, 150});
    EXPECT_EQ(column->width(), 360);
    EXPECT_EQ(m().settings().string("sidebarWidth"), "360");
    start = handle->mapToScene({3, 300}).toPoint();
    drag({-20, -400});
    EXPECT_EQ(column->width(), 210);
    EXPECT_EQ(m().settings().string("sidebarWidth"), "210");
}

TEST_F(ShellWindowTest, ToastsShowAndAClickFollowsTheLinkAndRemovesOnlyThatOne) {
    enterDemo();
    clearToasts(m());
    const auto person = m().snap().employees[2];
    m().notices().toast(Toast::make("First", "One", "bell"), 6);
    m().notices().toast(Toast::make("Joined", "Click to meet them", "person", "didid://employee/" + person.id), 6);
    m().notices().toast(Toast::make("Third", "Three", "bell"), 6);
    ASSERT_TRUE(waitUntil([&] { return w().findAll("toast").size() == 3; }));
    w().settle();
    auto toasts = w().findAll("toast");
    ASSERT_EQ(toasts.size(), 3u);
    // Oldest on top.
    EXPECT_LT(toasts[0]->mapToScene({0, 0}).y(), toasts[2]->mapToScene({0, 0}).y());
    w().click(toasts[1]);
    EXPECT_EQ(m().navigation().route(), Route::employee(person.id));
    ASSERT_EQ(m().notices().toasts().size(), 2u);
    EXPECT_EQ(m().notices().toasts()[0].title, "First");
    EXPECT_EQ(m().notices().toasts()[1].title, "Third");
    // The timed removal of the clicked one finds nothing; the others go on their timers.
    h_->timers().advance(std::chrono::seconds(6));
    EXPECT_TRUE(m().notices().toasts().empty());
}

// A flood of notices (ten agents each asking 50 questions) leaves a few cards, each
// folding one sender's notices, and one row that counts the rest; the row opens the inbox.
TEST_F(ShellWindowTest, AFloodOfNoticesShowsAFewCardsAndOneRowForTheRest) {
    enterDemo();
    clearToasts(m());
    for (int i = 0; i < 500; ++i) {
        auto n = AppNotification::make(m().selectedCompanyId().value_or(""), "question", "Question " + std::to_string(i),
                                       "Body " + std::to_string(i), "didid://inbox/i" + std::to_string(i));
        n.fromEmployeeId = "e" + std::to_string(i / 50);
        m().deliver(n);
    }
    ASSERT_TRUE(waitUntil([&] { return w().findAll("toast").size() == Notices::maxShown; }));
    w().settle();
    EXPECT_EQ(w().findAll("toast").size(), Notices::maxShown);
    auto* more = w().find("toastMore");
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisible());
    auto texts = w().findAll("toastFolded");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front()->property("text").toString(), QStringLiteral("+49 more"));
    bool counted = false;
    for (auto* child : more->childItems())
        if (child->property("text").toString() == QStringLiteral("+350 more in the inbox")) counted = true;
    EXPECT_TRUE(counted);
    // The row sits below the last card, inside the window.
    auto cards = w().findAll("toast");
    EXPECT_GT(more->mapToScene({0, 0}).y(), cards.back()->mapToScene({0, 0}).y());
    EXPECT_LT(more->mapToScene({0, more->height()}).y(), window()->height());
    w().click(more);
    EXPECT_EQ(m().navigation().route(), Route::page(K::inbox));
    EXPECT_EQ(m().notices().moreCount(), 0);
    h_->timers().advance(std::chrono::seconds(6));
    EXPECT_TRUE(m().notices().toasts().empty());
}

// Renders the window on the demo workspace in light and dark, and checks a few regions.
TEST_F(ShellWindowTest, RendersTheDemoWorkspaceInLightAndDark) {
    enterDemo();
    followSystem(m());
    clearToasts(m());
    m().notices().toast(Toast::make("Theo Park joined the team", "Say hello on his page.", "person.badge.plus"), 30);
    ASSERT_TRUE(waitUntil([&] { return w().findAll("toast").size() == 1; }));
    for (bool dark : {false, true}) {
        w().setDark(dark);
        QImage shot = w().grab();
        ASSERT_FALSE(shot.isNull());
        w().save(shot, dark ? "shell-workspace-dark.png" : "shell-workspace-light.png");
        double scale = shot.width() / double(window()->width());

        auto* card = w().find("contentCard");
        auto* toast = w().findAll("toast").front();
        auto* sidebar = w().find("sidebarColumn");
        ASSERT_TRUE(card && toast && sidebar);
        // The sidebar column stands left of the card and shows its rows.
        QRectF side = sidebar->mapRectToScene(QRectF(0, 0, sidebar->width(), sidebar->height()));
        EXPECT_GT(side.width(), 200);
        EXPECT_LT(side.right(), card->mapToScene({0, 0}).x() + 1);
        EXPECT_GT(distinctColours(shot, side, scale), 20) << "sidebar has text and icons";
        // The card is one calm surface in its middle; the toast card differs from it.
        QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QColor cardColour = average(shot, QRectF(cardRect.center() + QPointF(0, 80), QSizeF(40, 20)), scale);
        QRectF toastRect = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        EXPECT_GT(toastRect.right(), window()->width() - 40);
        EXPECT_LT(toastRect.top(), 40);
        EXPECT_GT(distinctColours(shot, toastRect, scale), 10) << "toast shows text";
        // Light is light and dark is dark.
        if (dark)
            EXPECT_LT(cardColour.lightnessF(), 0.35);
        else
            EXPECT_GT(cardColour.lightnessF(), 0.65);
    }
}

TEST_F(ShellWindowTest, RendersCollapsedChromeInspectorAndSplitView) {
    enterDemo();
    followSystem(m());
    clearToasts(m());
    const auto people = m().snap().employees;
    inEvent([&] {
        m().navigation().navigate(Route::employee(people[1].id));
        m().navigation().setSplitEmployeeId(people[2].id);
        m().navigation().openFile("/tmp/notes/plan.md");
    });
    QTest::keyClick(window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return w().find("showSidebar") && w().find("splitView"); }));
    QImage shot = w().grab();
    w().save(shot, "shell-collapsed-light.png");
    auto* card = w().find("contentCard");
    auto* inspector = w().find("inspectorCard");
    ASSERT_TRUE(card && inspector);
    // Without the sidebar the card starts 8 in and 40 down; the inspector takes the width
    // its preference allows and the card ends where the inspector's handle begins.
    QPointF cardAt = card->mapToScene({0, 0});
    EXPECT_EQ(cardAt.x(), 8);
    EXPECT_EQ(cardAt.y(), 40);
    EXPECT_EQ(inspector->width(), 460);
    EXPECT_EQ(inspector->mapToScene({0, 0}).y(), 40);
    EXPECT_NEAR(cardAt.x() + card->width() + 6, inspector->mapToScene({0, 0}).x(), 0.5);
    // With a theme preview shown, Escape clears the preview and leaves the inspector; the
    // next one closes the inspector, and the card then reaches 8 from the right edge.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(m().themePreview());
    EXPECT_TRUE(m().navigation().inspector());
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m().navigation().inspector(); }));
    w().settle();
    EXPECT_NEAR(card->mapToScene({0, 0}).x() + card->width(), window()->width() - 8, 0.5);
}

TEST_F(ShellWindowTest, RendersTheWelcomeScreenAndTheTourStandIn) {
    followSystem(m());
    for (bool dark : {false, true}) {
        QImage welcome = renderSnippet(m(), "WelcomeView {}", 900, 600, dark,
                                       dark ? "shell-welcome-dark.png" : "shell-welcome-light.png");
        // The mark, heading and button stand in the middle; the corners stay empty.
        EXPECT_GT(distinctColours(welcome, QRectF(250, 150, 400, 300), welcome.width() / 900.0), 20);
        EXPECT_LT(distinctColours(welcome, QRectF(0, 0, 120, 80), welcome.width() / 900.0), 4);
        double corner = average(welcome, QRectF(0, 0, 60, 60), welcome.width() / 900.0).lightnessF();
        if (dark)
            EXPECT_LT(corner, 0.3);
        else
            EXPECT_GT(corner, 0.7);
    }
    QImage tour = renderSnippet(m(), "OnboardingFlow {}", 900, 600, false, "shell-tour.png");
    EXPECT_LT(average(tour, QRectF(0, 0, 60, 60), tour.width() / 900.0).lightnessF(), 0.12);
}

TEST_F(ShellWindowTest, RendersThePickerInLightAndDark) {
    ASSERT_EQ(w().layer(), "picker");
    ASSERT_TRUE(waitUntil([&] { return w().findAll("workspaceRow").size() == 3; }));
    followSystem(m());
    clearToasts(m());
    for (bool dark : {false, true}) {
        w().setDark(dark);
        QImage shot = w().grab();
        w().save(shot, dark ? "shell-picker-dark.png" : "shell-picker-light.png");
        double scale = shot.width() / double(window()->width());
        auto* row = w().findAll("workspaceRow").front();
        QRectF rect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_GT(distinctColours(shot, rect, scale), 20);
    }
    // Down then Return opens the second workspace.
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace"; }));
    EXPECT_EQ(m().selectedCompanyId(), m().companies()[1].id);
}

// Each tile is painted from its theme and cut to a rounded square: its corner shows the
// row behind it, its body the theme's colours. Light and dark.
TEST_F(ShellWindowTest, WorkspaceTilesArePaintedAndRounded) {
    ASSERT_EQ(w().layer(), "picker");
    ASSERT_TRUE(waitUntil([&] { return w().findAll("workspaceTile").size() == 3; }));
    followSystem(m());
    clearToasts(m());
    auto distance = [](QColor a, QColor b) {
        return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
    };
    for (bool dark : {false, true}) {
        w().setDark(dark);
        QImage shot = w().grab();
        w().save(shot, dark ? "shell-picker-tiles-dark.png" : "shell-picker-tiles-light.png");
        double scale = shot.width() / double(window()->width());
        for (auto* tile : w().findAll("workspaceTile")) {
            QRectF r = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
            ASSERT_EQ(r.width(), 40);
            QColor behind = average(shot, QRectF(r.left() - 4, r.top() + 1, 2, 2), scale);
            QColor corner = average(shot, QRectF(r.left(), r.top(), 2, 2), scale);
            // Lower left, below the letter and the gloss.
            QColor body = average(shot, QRectF(r.left() + 8, r.bottom() - 12, 4, 4), scale);
            EXPECT_LT(distance(corner, behind), 0.08) << "corner " << corner.name().toStdString();
            EXPECT_GT(distance(body, behind), 0.15) << "body " << body.name().toStdString();
            EXPECT_LT(body.lightnessF(), 0.95) << "body " << body.name().toStdString();
        }
    }
}

TEST_F(ShellWindowTest, CtrlQAsksTheApplicationToQuit) {
    int asked = 0;
    QObject::connect(&m(), &AppModel::quitRequested, [&] { ++asked; });
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    enterDemo();
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
}

// A database that cannot be opened: the picker says so (nothing will be kept), even with a
// demo seeded into the stand-in.
TEST(PickerStartupErrorTest, TheStartupErrorShowsOnThePicker) {
    TempDir blocker;
    std::filesystem::create_directories(blocker.path() / "data");
    std::ofstream(blocker.path() / "data" / "support") << "not a folder";
    StartEnvironment env = demoEnvironment();
    env.dataDir = (blocker.path() / "data").string();
    ModelHarness h({.agentToolFound = true, .env = env});
    h.start();
    ASSERT_TRUE(h->startupError());
    ASSERT_TRUE(waitUntil([&] { return h->companies().size() == 3; }));
    MainWindow w(h.model());
    ASSERT_TRUE(w.window());
    ASSERT_EQ(w.layer(), "picker");
    ASSERT_TRUE(waitUntil([&] { return w.find("startupNotice") != nullptr; }));
    auto* notice = w.find("startupNotice");
    EXPECT_EQ(notice->property("text").toString().toStdString(), *h->startupError());
    EXPECT_EQ(notice->property("symbol").toString(), "exclamationmark.triangle");
    EXPECT_GT(notice->height(), 20);
    QImage shot = w.grab();
    w.save(shot, "shell-picker-startup-error.png");
    QRectF rect = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    EXPECT_GT(distinctColours(shot, rect, shot.width() / double(w.window()->width())), 4) << "the notice shows text";

    // Without an error there is no notice.
    ModelHarness fine({.agentToolFound = true, .env = demoEnvironment()});
    fine.start();
    ASSERT_TRUE(waitUntil([&] { return fine->companies().size() == 3; }));
    MainWindow plain(fine.model());
    plain.settle();
    EXPECT_EQ(plain.find("startupNotice"), nullptr);
}

} // namespace
} // namespace didid::test
