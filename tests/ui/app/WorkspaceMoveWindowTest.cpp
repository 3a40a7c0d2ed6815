// The window that shows the workspaces' copy at start: its words as the copy goes, and the
// window itself, loaded as the start-up loads it (an engine of its own), following them.

#include "ui/UiTestSupport.h"
#include "ui/app/WorkspaceMoveProgress.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace didid::test {
namespace {

TEST(WorkspaceMoveProgressText, SaysHowFarTheCopyIs) {
    struct Case {
        std::uint64_t done, total;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Copying the workspaces\u2026"},
        {0, 200, "Copying the workspaces: 0% of 200 bytes"},
        {50, 200, "Copying the workspaces: 25% of 200 bytes"},
        {1999, 2000, "Copying the workspaces: 99% of 2 KB"},
        {2000, 2000, "Copying the workspaces: 100% of 2 KB"},
        {3'000'000, 12'300'000, "Copying the workspaces: 24% of 12.3 MB"},
        {5'000'000'000, 10'000'000'000, "Copying the workspaces: 50% of 10.0 GB"},
        {300, 200, "Copying the workspaces: 100% of 200 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspaceMoveProgressText(c.done, c.total).toStdString(), c.text) << c.done << " of " << c.total;
}

// The window as the start-up opens it, and closes it.
TEST(WorkspaceMoveWindow, ShowsTheCopyAsItGoes) {
    qtApp();
    WorkspaceMoveProgress progress;
    auto findWindow = [] {
        for (auto* w : QGuiApplication::topLevelWindows())
            if (w->objectName() == QStringLiteral("workspaceMoveWindow")) return qobject_cast<QQuickWindow*>(w);
        return static_cast<QQuickWindow*>(nullptr);
    };
    ASSERT_FALSE(findWindow());
    auto close = showWorkspaceMoveWindow(progress);
    auto* window = findWindow();
    ASSERT_TRUE(window) << "no window shows the copy";
    EXPECT_TRUE(window->isVisible());
    auto* text = window->findChild<QQuickItem*>(QStringLiteral("moveProgressText"));
    auto* bar = window->findChild<QQuickItem*>(QStringLiteral("moveProgressBar"));
    ASSERT_TRUE(text && bar);
    const double full = bar->parentItem()->width();
    ASSERT_GT(full, 0);
    EXPECT_EQ(bar->width(), 0);
    progress.set(150, 200);
    EXPECT_EQ(text->property("text").toString().toStdString(), "Copying the workspaces: 75% of 200 bytes");
    EXPECT_DOUBLE_EQ(bar->width(), full * 0.75);
    progress.set(200, 200);
    EXPECT_DOUBLE_EQ(bar->width(), full);
    close();
    EXPECT_FALSE(findWindow());
}

} // namespace
} // namespace didid::test
