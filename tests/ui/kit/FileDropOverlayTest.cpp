// The overlay of a page that takes dropped files: a panel inset 10 from the page, its edge
// dashed (6 drawn, 5 left out), and what a drop would do in its middle.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// The engine is a member, so it outlives the component and the root object that a test body
// creates from it; those are locals and go first.
class FileDropOverlayScene : public WindowTest {
protected:
    // QML modules built into the program's resources are found under qrc:/, which is what lets
    // "import Didid" resolve.
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQmlEngine engine;
};

// Searches depth first, the item itself before its children, and returns the first match or null.
// It walks the visual tree, so an item is found wherever it is drawn, whichever object owns it.
QQuickItem* namedIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = namedIn(child, name)) return found;
    return nullptr;
}

TEST_F(FileDropOverlayScene, AnInsetPanelWithADashedEdgeAndItsLabel) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 600; height: 400; visible: true; color: 'white'\n"
                      "  FileDropOverlay { anchors.fill: parent; shown: true; label: 'Drop to attach to KX-2' }\n}\n",
                      QUrl(QStringLiteral("qrc:/FileDropOverlayTest.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    auto* panel = namedIn(window->contentItem(), "fileDropPanel");
    auto* label = namedIn(window->contentItem(), "fileDropLabel");
    ASSERT_TRUE(panel && label);
    // 600 by 400 less 10 on each side leaves 580 by 380, starting at (10, 10).
    EXPECT_EQ(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())), QRectF(10, 10, 580, 380));
    EXPECT_EQ(label->property("text").toString(), "Drop to attach to KX-2");
    const auto font = label->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Medium);
    const QPointF middle = label->mapToScene(QPointF(label->width() / 2, label->height() / 2));
    EXPECT_EQ(middle, QPointF(300, 200));

    // Along the top edge the line is drawn and left out by turns: about one dash per 11.
    ASSERT_TRUE(waitForFrame(window));
    // The grabbed image is in device pixels, so each coordinate below is scaled: at a ratio of 2
    // the edge's row 10 is row 20.
    const QImage picture = window->grabWindow();
    const int y = int(10 * picture.devicePixelRatio());
    const int inside = int(20 * picture.devicePixelRatio());
    int dashes = 0;
    bool inDash = false;
    for (int x = int(30 * picture.devicePixelRatio()); x < int(570 * picture.devicePixelRatio()); ++x) {
        // A pixel counts as drawn when it is more than 12 grey levels darker than the panel's
        // inside in the same column, so the panel's own fill is not taken for a dash. A dash is
        // counted only where a gap turns into ink.
        const bool ink = qGray(picture.pixel(x, y)) + 12 < qGray(picture.pixel(x, inside));
        if (ink && !inDash) ++dashes;
        inDash = ink;
    }
    // The scan covers 540 points, and 540 / 11 is about 49 dashes. A solid edge would count as
    // one.
    EXPECT_GE(dashes, 40);
    EXPECT_LE(dashes, 52);
}

} // namespace
} // namespace didid::test
