// The hire card's band on an offscreen window: scrolled out of a clipping area it shows
// nothing outside it, and once its area is hidden nothing of it stays on screen.

#include "ui/UiTestSupport.h"

#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Pixels of the picture (in points) that are the band's saturated green, not the window's grey.
int greenIn(const QImage& image, QRect points, double ratio) {
    int n = 0;
    QRect pixels(QPoint(int(points.left() * ratio), int(points.top() * ratio)), points.size() * ratio);
    pixels = pixels.intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
        for (int x = pixels.left(); x <= pixels.right(); x += 2) {
            QColor c(image.pixel(x, y));
            if (c.green() > 150 && c.red() < 120) ++n;
        }
    return n;
}

TEST(HireCardBandWindowTest, TheBandStaysInsideItsScrollAreaAndLeavesNothingWhenHidden) {
    qtApp();
    MotionSingleton::instance().setEnabled(false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Didid
        Window {
            width: 400; height: 400; visible: true; color: "#808080"
            Item {
                objectName: "area"
                y: 150; width: 400; height: 200
                clip: true
                Flickable {
                    objectName: "scroller"
                    anchors.fill: parent
                    contentHeight: 600
                    Column {
                        width: 400
                        Item { width: 1; height: 20 }
                        HireCardBand {
                            objectName: "band"
                            x: 20; width: 360; height: implicitHeight
                            topColor: "#30e060"; bottomColor: "#20c070"
                        }
                        Item { width: 1; height: 480 }
                    }
                }
            }
        }
    )", QUrl(QStringLiteral("qrc:/HireCardBandTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* area = root->findChild<QQuickItem*>("area");
    auto* scroller = root->findChild<QQuickItem*>("scroller");
    ASSERT_TRUE(area && scroller);
    const double ratio = window->devicePixelRatio();
    const QRect above(0, 0, 400, 150), inside(0, 150, 400, 200);

    // At rest the band shows inside its area.
    EXPECT_TRUE(waitUntil([&] { return greenIn(window->grabWindow(), inside, ratio) > 50; }));
    // Scrolled up past the area's top: nothing of it above the area.
    scroller->setProperty("contentY", 150);
    EXPECT_TRUE(waitUntil([&] { return greenIn(window->grabWindow(), inside, ratio) == 0; }));
    EXPECT_EQ(greenIn(window->grabWindow(), above, ratio), 0);
    // Back in view, then the area hidden: nothing of it stays anywhere.
    scroller->setProperty("contentY", 0);
    EXPECT_TRUE(waitUntil([&] { return greenIn(window->grabWindow(), inside, ratio) > 50; }));
    area->setVisible(false);
    EXPECT_TRUE(waitUntil([&] { return greenIn(window->grabWindow(), QRect(0, 0, 400, 400), ratio) == 0; }))
        << greenIn(window->grabWindow(), QRect(0, 0, 400, 400), ratio);
}

} // namespace
} // namespace didid::test
