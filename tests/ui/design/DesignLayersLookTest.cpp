// The content card and the window's background draw fewer layers than the look they give (a
// shadow of five filled layers, a flat tint over the glass): drawn beside that plain
// layering on the same window, they give the same pixels.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <memory>
#include <string>

namespace didid {
namespace {

class DesignLayersLook : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // A window of two halves, `ours` on the left and `plain` on the right, each at (20, 20)
    // of its half over `background`; the largest difference of a channel between the halves.
    int largestDifference(const std::string& background, const std::string& ours, const std::string& plain) {
        QQmlComponent component(&engine);
        std::string qml = "import QtQuick\nimport Didid\nWindow { width: 560; height: 260; visible: true; color: \"" +
                          background + "\"\n  Item { x: 20; y: 20; width: 220; height: 200\n" + ours +
                          "\n  }\n  Item { x: 300; y: 20; width: 220; height: 200\n" + plain + "\n  }\n}\n";
        component.setData(QByteArray::fromStdString(qml), QUrl(QStringLiteral("qrc:/DesignLayersLookTest.qml")));
        std::unique_ptr<QObject> root(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        if (!window) return 255;
        EXPECT_TRUE(test::waitForFrame(window));
        QImage shot = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        int most = 0;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 280; ++x) {
                QRgb a = shot.pixel(x, y), b = shot.pixel(x + 280, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
            }
        return most;
    }

    struct App {
        App() { test::qtApp(); }
    } app; // before the engine
    QQmlEngine engine;
};

TEST_F(DesignLayersLook, TheCardsShadowLooksAsFiveFilledLayersBeneathIt) {
    struct Case {
        const char* name;
        bool dark;
        bool seeThrough;
        const char* background;
    };
    // See-through, a shadow drawn twice beneath the card (or not at all) shows at once.
    for (const auto& c : std::vector<Case>{{"light", false, false, "#e8d0c8"},
                                           {"dark", true, false, "#30283a"},
                                           {"light, see-through", false, true, "#e8d0c8"},
                                           {"dark, see-through", true, true, "#6a6070"}}) {
        const std::string dark = c.dark ? "true" : "false", see = c.seeThrough ? "true" : "false";
        const std::string palette = "({ isDark: " + dark + ", cardFill: \"#dbf9f5fa\", cardStroke: \"#14000000\" })";
        const std::string ours = "ContentCard { anchors.fill: parent; seeThrough: " + see + "; spacePalette: " + palette + " }";
        const std::string plain =
            "Repeater { model: 5\n"
            "  Rectangle { required property int index; x: -index * 2; y: 2 - index * 2\n"
            "    width: 220 + index * 4; height: 200 + index * 4; radius: Tokens.cardRadius + index * 2\n"
            "    color: \"black\"; opacity: (" + dark + " ? 0.35 : 0.12) / 5 * (1 - index / 6) } }\n"
            "Rectangle { anchors.fill: parent; radius: Tokens.cardRadius\n"
            "  color: " + see + " ? Qt.rgba(1, 1, 1, " + dark + " ? 0.03 : 0.12) : \"#dbf9f5fa\" }\n"
            "Rectangle { anchors.fill: parent; radius: Tokens.cardRadius; color: \"transparent\"\n"
            "  border.width: 1; border.color: \"#14000000\" }";
        // The software renderer draws a ring's rounded corners from a picture of its own: a
        // few levels apart there. A layer drawn twice or left out is 15 and more.
        EXPECT_LE(largestDifference(c.background, ours, plain), 5) << c.name;
    }
}

TEST_F(DesignLayersLook, AFlatTintMixedIntoTheGlassLooksAsTheTintOverIt) {
    struct Case {
        const char* glass;
        const char* tint;
        double opacity;
    };
    for (const auto& c : std::vector<Case>{{"#ededf0", "#d790e9", 0.67}, {"#1a1a1f", "#3060c0", 0.3},
                                           {"#ededf0", "#80ff8000", 0.98}}) {
        const std::string opacity = std::to_string(c.opacity);
        const std::string ours = std::string("SpaceBackground { anchors.fill: parent; spacePalette: ({ baseGlass: \"") +
                                 c.glass + "\", tintCount: 1, tints: [Qt.darker(\"" + c.tint + "\", 1)], tintOpacity: " + opacity +
                                 ", grainOpacity: 0, compositeLevel: 0.5, meshSource: \"\" }) }";
        const std::string plain = std::string("Rectangle { anchors.fill: parent; color: \"") + c.glass +
                                  "\" }\nRectangle { anchors.fill: parent; color: \"" + c.tint + "\"; opacity: " +
                                  opacity + " }";
        EXPECT_LE(largestDifference("#000000", ours, plain), 1) << c.glass << " " << c.tint;
    }
}

} // namespace
} // namespace didid
