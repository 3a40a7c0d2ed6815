// The main window's own chrome over the demo workspace: its buttons sit at the corner the
// desktop's layout names, clear of the sidebar's top bar, the cards and the toasts, light
// and dark, and close the window; every edge and corner takes the press that resizes.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/Notices.h"
#include "ui/design/DesignTokens.h"
#include "ui/platform/WindowButtonLayout.h"
#include "ui/shell/PanelLayout.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

class WindowButtonsWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return w().find("mainSidebar") != nullptr; }));
        dismissToasts();
        // The theme follows the light or dark appearance the pictures switch.
        SpaceTheme theme = m().effectiveTheme();
        theme.mode = ThemeMode::automatic;
        m().setThemePreview(theme);
    }
    void TearDown() override {
        WindowButtonLayout::instance().setLayout(QString::fromLatin1(kDefaultButtonLayout));
        DemoWindowTest::TearDown();
    }
    QQuickWindow* window() { return w().window(); }
};

TEST_F(WindowButtonsWindowTest, ButtonsSitWhereTheDesktopPutsThemClearOfTheContentAndClose) {
    struct Case {
        const char* layout;
        bool closeAtLeft;
        int buttons;
    };
    const std::vector<Case> cases = {
        {"appmenu:close", false, 1},
        {"icon:minimize,maximize,close", false, 3},
        {"close,minimize,maximize:", true, 3},
    };
    m().notices().toast(Toast::make("Theo Park joined the team", "Say hello on his page.", "person.badge.plus"), 30);
    ASSERT_TRUE(waitUntil([&] { return !w().findAll("toast").empty(); }));
    for (const auto& c : cases) {
        WindowButtonLayout::instance().setLayout(QString::fromLatin1(c.layout));
        for (bool sidebar : {true, false}) {
            m().setSidebarVisible(sidebar);
            ASSERT_TRUE(waitUntil([&] { return (w().find("showSidebar") != nullptr) != sidebar; })) << c.layout;
            for (bool dark : {false, true}) {
                w().setDark(dark);
                const std::string shot = std::string("window-buttons-") + (c.closeAtLeft ? "left" : "right") +
                                         std::to_string(c.buttons) + (sidebar ? "" : "-collapsed") +
                                         (dark ? "-dark.png" : "-light.png");
                w().save(w().grab(), shot);
            }
            w().settle();
            const std::string at = std::string(c.layout) + (sidebar ? " with the sidebar" : " collapsed");
            auto* row = w().find(c.closeAtLeft ? "windowButtonsLeft" : "windowButtonsRight");
            auto* close = w().find("windowButton_close");
            ASSERT_TRUE(row && close) << at;
            EXPECT_EQ(w().findAll("windowButton_minimize").size() + w().findAll("windowButton_maximize").size() + 1,
                      size_t(c.buttons)) << at;
            const QRectF buttons = sceneRect(row), closeAt = sceneRect(close);
            const double width = window()->width();
            if (c.closeAtLeft) {
                EXPECT_LT(closeAt.right(), 40) << at;
            } else {
                EXPECT_GT(closeAt.left(), width - 40) << at;
            }
            // Nothing the CEO reads or presses shares the corner with the buttons.
            std::vector<QQuickItem*> neighbours = {w().find("contentCard"), w().find(sidebar ? "chromeBack" : "showSidebar")};
            for (auto* toast : w().findAll("toast")) neighbours.push_back(toast);
            for (auto* item : neighbours) {
                ASSERT_TRUE(item) << at;
                EXPECT_FALSE(sceneRect(item).intersects(buttons))
                    << at << ": " << item->objectName().toStdString() << " under the buttons";
            }
            // The sidebar's top bar still fits beside buttons at the left in its narrowest width.
            if (sidebar) {
                auto* panels = window()->findChild<PanelLayout*>();
                ASSERT_TRUE(panels);
                const double was = panels->sidebar();
                panels->setSidebar(tokens::sidebarMin);
                w().settle();
                auto* nudge = w().find("chromeNudge");
                ASSERT_TRUE(nudge);
                EXPECT_LE(sceneRect(nudge).right(), sceneRect(w().find("sidebarColumn")).right()) << at;
                EXPECT_FALSE(sceneRect(w().find("chromeBack")).intersects(buttons)) << at;
                panels->setSidebar(was);
            }
        }
        // The close button takes the press above the pages, and closes the window as ever.
        w().click(w().find("windowButton_close"));
        ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); })) << c.layout;
        window()->show();
        ASSERT_TRUE(waitUntil([&] { return window()->isExposed(); })) << c.layout;
    }
}

// In full screen the system's chrome rules: no buttons, and the cards take the strip back.
TEST_F(WindowButtonsWindowTest, FullScreenDrawsNoButtonsAndNoStrip) {
    WindowButtonLayout::instance().setLayout(QStringLiteral("appmenu:minimize,maximize,close"));
    w().settle();
    auto* card = w().find("contentCard");
    ASSERT_TRUE(card && w().find("windowButton_close"));
    EXPECT_EQ(card->y(), 40);
    window()->showFullScreen();
    ASSERT_TRUE(waitUntil([&] { return window()->visibility() == QWindow::FullScreen; }));
    ASSERT_TRUE(waitUntil([&] { return card->y() == 8; }));
    EXPECT_EQ(w().find("windowButton_close"), nullptr);
    EXPECT_EQ(w().find("resize_left"), nullptr);
    window()->showNormal();
    ASSERT_TRUE(waitUntil([&] { return card->y() == 40 && w().find("windowButton_close"); }));
}

// On the picker's plain backdrop the buttons are drawn in its text colour, so they show in
// light and dark whatever the workspace's glass.
TEST_F(WindowButtonsWindowTest, ButtonsShowOnThePicker) {
    m().showWorkspacePicker();
    ASSERT_TRUE(waitUntil([&] { return w().layer() == "picker"; }));
    for (bool dark : {false, true}) {
        w().setDark(dark);
        QImage shot = w().grab();
        w().save(shot, dark ? "window-buttons-picker-dark.png" : "window-buttons-picker-light.png");
        const double scale = shot.width() / double(window()->width());
        auto* close = w().find("windowButton_close");
        ASSERT_TRUE(close);
        const QRectF at = sceneRect(close);
        QColor cross = average(shot, QRectF(at.center() - QPointF(1, 1), QSizeF(2, 2)), scale);
        QColor beside = average(shot, at.translated(-at.width() * 4, 0), scale);
        EXPECT_GT(std::abs(cross.lightnessF() - beside.lightnessF()), 0.3) << (dark ? "dark" : "light");
    }
}

// Each edge and corner answers a press at it, over whatever page lies beneath, with the
// inspector open and the sidebar shown or hidden.
TEST_F(WindowButtonsWindowTest, EveryEdgeAndCornerTakesThePressThatResizes) {
    inEvent([&] { m().navigation().openFile("/tmp/notes/plan.md"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("inspectorCard") != nullptr; }));
    for (bool sidebar : {true, false}) {
        m().setSidebarVisible(sidebar);
        ASSERT_TRUE(waitUntil([&] { return (w().find("showSidebar") != nullptr) != sidebar; }));
        w().settle();
        const int W = window()->width(), H = window()->height();
        const struct {
            const char* edge;
            QPoint at;
        } points[] = {
            {"resize_left", {2, H / 2}},         {"resize_right", {W - 2, H / 2}},
            {"resize_top", {W / 2, 2}},          {"resize_bottom", {W / 2, H - 2}},
            {"resize_left", {2, 120}},           {"resize_right", {W - 2, 60}},
            {"resize_top", {60, 2}},             {"resize_top", {W - 60, 2}},
            {"resize_topLeft", {1, 1}},          {"resize_topRight", {W - 2, 1}},
            {"resize_bottomLeft", {1, H - 2}},   {"resize_bottomRight", {W - 2, H - 2}},
        };
        for (const auto& p : points) {
            auto* edge = w().find(QString::fromLatin1(p.edge));
            ASSERT_TRUE(edge) << p.edge;
            QTest::mouseMove(window(), p.at);
            QTest::mousePress(window(), Qt::LeftButton, {}, p.at);
            EXPECT_TRUE(edge->property("pressed").toBool())
                << p.edge << " at " << p.at.x() << "," << p.at.y() << (sidebar ? "" : " collapsed");
            QTest::mouseRelease(window(), Qt::LeftButton, {}, p.at);
        }
    }
}

// The strip above the cards moves the window only once the pointer has travelled: a system
// move started at the press would hand the pointer to the window manager, and the second
// click of a double click, which maximises and restores, would never arrive.
TEST_F(WindowButtonsWindowTest, TheStripMovesOnlyAfterADragSoADoubleClickMaximises) {
    w().settle();
    auto* area = w().find("windowDragArea");
    ASSERT_TRUE(area);
    QSignalSpy moves(area, SIGNAL(moveStarted()));
    ASSERT_TRUE(moves.isValid());
    const QPoint strip(window()->width() / 2, 20);
    const int far = QGuiApplication::styleHints()->startDragDistance();

    QTest::mouseMove(window(), strip);
    QTest::mousePress(window(), Qt::LeftButton, {}, strip);
    ASSERT_TRUE(area->property("pressed").toBool()) << "the strip's point lies under something else";
    EXPECT_EQ(moves.count(), 0) << "a press alone starts a move";
    QTest::mouseMove(window(), strip + QPoint(far / 2, 0));
    EXPECT_EQ(moves.count(), 0) << "a move within the drag distance";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, strip + QPoint(far / 2, 0));
    EXPECT_EQ(moves.count(), 0);

    QTest::mouseDClick(window(), Qt::LeftButton, {}, strip);
    ASSERT_TRUE(waitUntil([&] { return window()->visibility() == QWindow::Maximized; }));
    w().settle();
    QTest::mouseDClick(window(), Qt::LeftButton, {}, strip);
    ASSERT_TRUE(waitUntil([&] { return window()->visibility() == QWindow::Windowed; }));
    EXPECT_EQ(moves.count(), 0);

    // A drag past the distance asks for one move, however far it goes on.
    w().settle();
    QTest::mouseMove(window(), strip);
    QTest::mousePress(window(), Qt::LeftButton, {}, strip);
    QTest::mouseMove(window(), strip + QPoint(far + 4, 0));
    EXPECT_EQ(moves.count(), 1);
    QTest::mouseMove(window(), strip + QPoint(far + 40, 0));
    EXPECT_EQ(moves.count(), 1);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, strip + QPoint(far + 40, 0));
}

} // namespace
} // namespace didid::test
