// The main window at start builds what its first frame shows: the palette comes after that
// frame (or at once when asked for sooner), and the workspace layer, loaded by address,
// opens, closes and opens again.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/palette/CommandBarModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

StartEnvironment demoStart() {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    return env;
}

class WindowStartTest : public ::testing::Test {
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

} // namespace
} // namespace didid::test
