// The window at rest draws nothing: frames counted over idle time, with the animation
// clock stepped by hand, on the picker and inside a workspace; and when looping
// indicators count an item as in view.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/design/TokensQml.h"

#include <QAnimationDriver>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// The animation clock, moved only by step().
class SteppedAnimationClock : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now_; }
    void step(qint64 ms) {
        now_ += ms;
        advance();
    }

private:
    qint64 now_ = 0;
};

class IdleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return h_->model().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(h_->model());
        ASSERT_TRUE(win_->window());
        // As the application runs: with motion.
        MotionSingleton::instance().setEnabled(true);
        clock_.install();
        QObject::connect(win_->window(), &QQuickWindow::frameSwapped, [this] { ++frames_; });
    }
    void TearDown() override {
        clock_.uninstall();
        MotionSingleton::instance().setEnabled(false);
        win_.reset();
        h_.reset();
    }

    // Frames drawn over `seconds` of animation time, stepped 100 ms at a time, and over
    // at least `realMs` of wall time (for what runs on ordinary timers, such as a blinking
    // cursor).
    int framesOver(int seconds, int realMs = 1500) {
        frames_ = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        for (int i = 0; i < seconds * 10 || std::chrono::steady_clock::now() < end; ++i) {
            clock_.step(100);
            waitUntil([] { return false; }, std::chrono::milliseconds(2));
        }
        return frames_;
    }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
    SteppedAnimationClock clock_;
    int frames_ = 0;
};

TEST_F(IdleWindowTest, ThePickerAndTheWorkspaceAtRestDrawNothing) {
    ASSERT_EQ(win_->layer(), "picker");
    // The mark's highlight turns at first, then rests; start-up settles (pictures
    // arrive, toasts come) meanwhile.
    EXPECT_GT(framesOver(5, 0), 0);
    framesOver(40, 4000);
    EXPECT_EQ(framesOver(20), 0) << "the picker keeps drawing";

    QTest::keyClick(win_->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace" && win_->find("mainSidebar"); }));
    framesOver(10, 0);
    EXPECT_EQ(framesOver(20), 0) << "the workspace keeps drawing";

    // The palette shown and closed leaves nothing drawing either.
    QTest::keyClick(win_->window(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return h_->model().showCommandBar(); }));
    QTest::keyClick(win_->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !h_->model().showCommandBar(); }));
    framesOver(5, 0);
    EXPECT_EQ(framesOver(20), 0) << "the closed palette keeps drawing";
}

TEST(LoopingInViewTest, OnlyShownItemsInAWindowThatIsNeitherHiddenNorMinimised) {
    struct Case {
        bool visible;
        QWindow::Visibility window;
        bool seen;
    };
    for (auto c : std::vector<Case>{{true, QWindow::Windowed, true},
                                    {true, QWindow::Maximized, true},
                                    {true, QWindow::FullScreen, true},
                                    {true, QWindow::AutomaticVisibility, true},
                                    {true, QWindow::Minimized, false},
                                    {true, QWindow::Hidden, false},
                                    {false, QWindow::Windowed, false}})
        EXPECT_EQ(MotionSingleton::seen(c.visible, c.window), c.seen) << c.visible << " " << c.window;
}

} // namespace
} // namespace didid::test
