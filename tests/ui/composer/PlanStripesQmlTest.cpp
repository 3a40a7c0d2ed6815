// The plan stripes slide only while someone can see them with motion on: not with motion
// reduced, and not in a hidden window.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Loads a small QML window that holds PlanStripes, finds the animation inside it, and reads its
// running property while the motion setting and the window's visibility change. The single test
// goes through shown, hidden, shown again and motion off, and each step starts from the state the
// one before it left.
class PlanStripesQml : public WindowTest {
protected:
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQmlEngine engine;
};

TEST_F(PlanStripesQml, SlideOnlyWhileSeenWithMotionOn) {
    // The motion setting is a singleton shared by the whole process, so an earlier test may have
    // left it off.
    MotionSingleton::instance().setEnabled(true);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 240; height: 80; visible: true\n"
                      "  PlanStripes { anchors.fill: parent }\n}\n",
                      QUrl(QStringLiteral("qrc:/PlanStripesQmlTest.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QObject* slide = nullptr;
    // The animation is found by its class name; if several match, the last one is used.
    for (auto* o : root->findChildren<QObject*>())
        if (QByteArray(o->metaObject()->className()).contains("NumberAnimation")) slide = o;
    ASSERT_TRUE(slide);
    auto running = [&] { return slide->property("running").toBool(); };

    EXPECT_TRUE(running());
    window->hide();
    EXPECT_TRUE(waitUntil([&] { return !running(); }));
    window->show();
    EXPECT_TRUE(waitUntil(running));
    MotionSingleton::instance().setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return !running(); }));
}

} // namespace
} // namespace didid::test
