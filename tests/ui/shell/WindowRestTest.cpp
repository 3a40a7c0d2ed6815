// The window tests' wait for a window at rest: it waits out motion and fails loudly on a
// window that never stops moving, instead of passing after a while.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

class WindowRestTest : public WindowTest {
protected:
    // A window holding a square named "mover" whose x the given animation drives.
    void show(const char* animation) {
        engine_ = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine_.get());
        component.setData(QByteArray("import QtQuick\n"
                                     "Window { width: 400; height: 200; visible: true\n"
                                     "  Rectangle { objectName: \"mover\"; width: 20; height: 20; color: \"red\"\n"
                                     "    ") +
                              animation + " }\n}\n",
                          QUrl(QStringLiteral("qrc:/WindowRestTest.qml")));
        root_.reset(component.create());
        ASSERT_TRUE(root_) << component.errorString().toStdString();
        window_ = qobject_cast<QQuickWindow*>(root_.get());
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    QQuickItem* mover() { return root_->findChild<QQuickItem*>(QStringLiteral("mover")); }
    void TearDown() override {
        if (engine_) endScene(*engine_, [&] { root_.reset(); });
        engine_.reset();
    }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QObject> root_;
    QQuickWindow* window_ = nullptr;
};

TEST_F(WindowRestTest, WaitsUntilAnItemHasStoppedMoving) {
    // Longer than any period the tests used to wait.
    ASSERT_NO_FATAL_FAILURE(show("NumberAnimation on x { from: 0; to: 300; duration: 400 }"));
    ASSERT_TRUE(waitForRest(window_));
    EXPECT_EQ(mover()->x(), 300);
}

TEST_F(WindowRestTest, AWindowThatNeverRestsFailsTheTest) {
    ASSERT_NO_FATAL_FAILURE(
        show("NumberAnimation on x { from: 0; to: 300; duration: 200; loops: Animation.Infinite }"));
    bool rested = true;
    EXPECT_NONFATAL_FAILURE(rested = waitForRest(window_, 60), "never came to rest");
    EXPECT_FALSE(rested);
}

} // namespace
} // namespace didid::test
