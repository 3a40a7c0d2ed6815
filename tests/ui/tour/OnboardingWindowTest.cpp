// The tour's hold on the main window: where it puts the window for a size, what it
// remembers, and where it gives the window back.

#include "ui/UiTestSupport.h"

#include "ui/tour/OnboardingWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>


namespace didid::test {
namespace {

// Tests the geometry first as plain arithmetic on rectangles and then through an OnboardingWindow
// holding a real QWindow. The window tests attach, animate and restore, and where the result
// depends on the screen they compute the expected frame with the same geometry functions, so they
// fit whatever screen they run on. Passing 0 as the last argument of animate() lets them read the
// new frame right after the call.
TEST(OnboardingGeometry, CentredWithinTheMarginsAndRoundedAwayFromZero) {
    struct Case {
        QRect visible;
        QSize want;
        QRect got;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {520, 600}, {460, 150, 520, 600}},
        {{0, 0, 1440, 900}, {1000, 668}, {220, 116, 1000, 668}},
        {{0, 25, 1280, 775}, {1000, 668}, {140, 79, 1000, 668}}, // 25 + 387.5 - 334 = 78.5, away from zero
        {{0, 0, 900, 600}, {1000, 668}, {20, 20, 860, 560}},       // a small screen keeps 20 free
        {{0, 0, 1441, 900}, {520, 600}, {461, 150, 520, 600}},     // 720.5 - 260 = 460.5
    };
    for (const auto& c : cases) EXPECT_EQ(OnboardingGeometry::centred(c.visible, c.want), c.got) << c.visible.width();
}

TEST(OnboardingGeometry, RestoredToTheRememberedFrameOnlyWhenItWasWide) {
    const QRect screen(0, 0, 1440, 900);
    EXPECT_EQ(OnboardingGeometry::restored(screen, QRect(30, 40, 1200, 800)), QRect(30, 40, 1200, 800));
    // 800 is too narrow to return to, so the default 1320 by 840 is centred: (1440 - 1320) / 2 =
    // 60 and (900 - 840) / 2 = 30.
    EXPECT_EQ(OnboardingGeometry::restored(screen, QRect(30, 40, 800, 600)), QRect(60, 30, 1320, 840));
    EXPECT_EQ(OnboardingGeometry::restored(screen, std::nullopt), QRect(60, 30, 1320, 840));
    // The default does not fit here, so 20 stay free on each side: 1000 - 40 = 960 and 700 - 40 =
    // 660.
    EXPECT_EQ(OnboardingGeometry::restored(QRect(0, 0, 1000, 700), std::nullopt), QRect(20, 20, 960, 660));
}

TEST(OnboardingWindowHold, ANarrowWindowIsNotRememberedAndComesBackAtTheDefaultSize) {
    qtApp();
    QWindow window;
    window.setGeometry(100, 100, 800, 600);
    OnboardingWindow box;
    box.attach(&window);
    EXPECT_FALSE(box.original());
    box.animate(520, 600, 0);
    EXPECT_EQ(window.geometry().size(), QSize(520, 600));
    box.restore(false);
    const auto visible = window.screen()->availableGeometry();
    EXPECT_EQ(window.geometry(), OnboardingGeometry::restored(visible, std::nullopt));
}

TEST(OnboardingWindowHold, TheFirstWideFrameIsRememberedAndAWideWindowIsLeftByAPlainRestore) {
    qtApp();
    QWindow window;
    window.setGeometry(50, 60, 1200, 800);
    OnboardingWindow box;
    box.attach(&window);
    box.attach(&window);
    // Another wide frame, so a memory wrongly renewed by the next attach would show in the check.
    window.setGeometry(10, 10, 1300, 820);
    box.attach(&window); // the same window: nothing new is remembered
    ASSERT_TRUE(box.original());
    EXPECT_EQ(*box.original(), QRect(50, 60, 1200, 800));
    box.restore(false); // already wide: left as it is
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1300, 820));
    // Once the tour has shrunk the window, the same plain restore does move it: to the first
    // frame, not to the 1300 wide one.
    box.animate(1000, 668, 0);
    EXPECT_EQ(window.geometry(), OnboardingGeometry::centred(window.screen()->availableGeometry(), {1000, 668}));
    box.restore(false);
    EXPECT_EQ(window.geometry(), QRect(50, 60, 1200, 800));
}

TEST(OnboardingWindowHold, WithoutAWindowOrInFullScreenNothingMoves) {
    qtApp();
    OnboardingWindow box;
    // No window is attached yet, so both calls have to return without touching anything.
    box.animate(520, 600, 0);
    box.restore(true);
    QWindow window;
    window.setGeometry(0, 0, 1000, 700);
    window.setVisibility(QWindow::FullScreen);
    box.attach(&window);
    // Read after the switch to full screen, which may itself have changed the geometry.
    const auto before = window.geometry();
    box.animate(520, 600, 0);
    EXPECT_EQ(window.geometry(), before);
}

} // namespace
} // namespace didid::test
