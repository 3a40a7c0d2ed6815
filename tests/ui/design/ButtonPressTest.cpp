// The buttons take the click for themselves: a click on one acts on nothing that lies
// beneath it (a switch row under a Save button that has just moved into its place).

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <utility>

namespace didid {
namespace {

class ButtonsQml : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    QQmlEngine engine;
};

TEST_F(ButtonsQml, AClickOnAButtonActsOnNothingBeneathIt) {
    // Each button with what it needs to show.
    const std::pair<const char*, const char*> buttons[] = {
        {"ProfileFilledButton", "text: \"Save\""},
        {"ProfileTextButton", "text: \"Save\""},
        {"SoftButton", "text: \"Save\""},
        {"PrimaryButton", "text: \"Save\""},
        {"ChromeIconButton", "symbol: \"plus\""},
        {"QuickAddIconButton", "symbol: \"plus\""},
        {"InboxStepButton", "symbol: \"chevron.up\""},
        {"PreviewIconButton", "symbol: \"xmark\""},
        {"SidebarRow", "title: \"Floor\"; width: 160; height: 28"},
    };
    for (const auto& [button, props] : buttons) {
        SCOPED_TRACE(button);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Window { id: root; width: 300; height: 200; visible: true\n"
                                     "  property int beneath: 0\n  property int clicks: 0\n"
                                     "  Item { anchors.fill: parent; TapHandler { onTapped: root.beneath++ } }\n  ") +
                              button +
                              " { objectName: \"button\"; x: 100; y: 80; " + props +
                              "; onClicked: root.clicks++ }\n}\n",
                          QUrl(QStringLiteral("qrc:/ButtonPressTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* item = root->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(item);
        test::click(window, item);
        ASSERT_TRUE(test::waitUntil([&] { return root->property("clicks").toInt() == 1; }));
        EXPECT_EQ(root->property("beneath").toInt(), 0);
        // Beside the button, the item beneath still takes its own clicks.
        test::click(window, QPointF(20, 20));
        EXPECT_TRUE(test::waitUntil([&] { return root->property("beneath").toInt() == 1; }));
    }
}

} // namespace
} // namespace didid
