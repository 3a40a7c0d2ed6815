// The slash menu's view on an offscreen window: a row per suggestion, ten rows high at
// most, and a click picks the row's command.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/composer/SlashMenuModel.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

TEST(SlashMenuQmlTest, RowsShowAndAClickPicks) {
    qtApp();
    MotionSingleton::instance().setEnabled(false);
    SlashMenuModel menu(nullptr);
    menu.setDraft("/");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 480; height: 400; visible: true\n"
                      "  required property SlashMenuModel slash\n"
                      "  SlashMenu { objectName: \"menu\"; width: 420; menu: slash }\n}\n",
                      QUrl(QStringLiteral("qrc:/SlashMenuTest.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"slash", QVariant::fromValue(&menu)}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    auto* view = root->findChild<QQuickItem*>("menu");
    ASSERT_TRUE(view);
    // Seventeen suggestions: ten rows show, the rest scroll; the hint sits under them.
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->height(), 300);
    EXPECT_LT(view->height(), 360);

    QSignalSpy picked(&menu, &SlashMenuModel::picked);
    // The second row ("model"), 6 points in and 30 high.
    didid::test::click(window, view->mapToScene(QPointF(60, 6 + 30 + 15)));
    ASSERT_TRUE(waitUntil([&] { return picked.count() == 1; }));
    EXPECT_EQ(picked.at(0).at(0).toString(), "model");

    menu.setDraft("/model x");
    EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }));
}

} // namespace
} // namespace didid::test
