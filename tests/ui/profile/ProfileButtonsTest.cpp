// The profile's buttons take the click for themselves: a click on one acts on nothing that
// lies beneath it (a switch row under a Save button that has just moved into its place).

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

namespace didid {
namespace {

class ProfileButtonsQml : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    QQmlEngine engine;
};

TEST_F(ProfileButtonsQml, AClickOnAButtonActsOnNothingBeneathIt) {
    for (const char* button : {"ProfileFilledButton", "ProfileTextButton"}) {
        SCOPED_TRACE(button);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Window { id: root; width: 300; height: 200; visible: true\n"
                                     "  property int beneath: 0\n  property int clicks: 0\n"
                                     "  Item { anchors.fill: parent; TapHandler { onTapped: root.beneath++ } }\n  ") +
                              button +
                              " { objectName: \"button\"; x: 100; y: 80; text: \"Save\"; onClicked: root.clicks++ }\n}\n",
                          QUrl(QStringLiteral("qrc:/ProfileButtonsTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* item = root->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(item);
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        ASSERT_TRUE(test::waitUntil([&] { return root->property("clicks").toInt() == 1; }));
        EXPECT_EQ(root->property("beneath").toInt(), 0);
        // Beside the button, the item beneath still takes its own clicks.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        EXPECT_TRUE(test::waitUntil([&] { return root->property("beneath").toInt() == 1; }));
    }
}

} // namespace
} // namespace didid
