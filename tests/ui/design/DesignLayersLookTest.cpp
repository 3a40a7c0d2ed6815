// The content card and the window's background draw fewer layers, or cheaper ones, than the
// look they give (a shadow of five filled layers, a flat tint over the glass, the grain as
// its large tile tiled and scaled to the screen, the space and the card's inside as pictures
// where the processor draws the window): drawn beside that plain layering on the same
// window, they give the same pixels.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/GrainTile.h"
#include "ui/design/GrainTiles.h"
#include "ui/design/CpuRaster.h"
#include "ui/design/DesignImages.h"
#include "ui/design/SpaceLook.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace didid {
namespace {

class DesignLayersLook : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.addImageProvider(QStringLiteral("largegrain"), new LargeGrain);
        DesignImages::install(&engine);
    }

    // image://largegrain/<base>: the grain's 256-pixel tile, as the background drew it tiled.
    class LargeGrain : public QQuickImageProvider {
    public:
        LargeGrain() : QQuickImageProvider(QQuickImageProvider::Image) {}
        QImage requestImage(const QString& id, QSize* size, const QSize&) override {
            QImage tile = GrainTile::overlayImage(GrainTile::overlaySeed, id.toDouble());
            if (size) *size = tile.size();
            return tile;
        }
    };

    // A window of two halves, `ours` on the left and `plain` on the right, each at (20, 20)
    // of its half over `background`; the largest difference of a channel between the halves.
    // `between`, if given, runs after the first frame, and the window is grabbed after the next.
    int largestDifference(const std::string& background, const std::string& ours, const std::string& plain,
                          const std::function<void(QObject*)>& between = {}) {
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
        if (between) {
            between(root.get());
            EXPECT_TRUE(test::waitForFrame(window));
        }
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

TEST_F(DesignLayersLook, TheGrainLooksAsItsLargeTileTiledAndScaledToTheScreen) {
    // The window here has one pixel per point: the large tile drawn at half its size.
    struct Case {
        const char* background;
        double opacity;
        double base;
    };
    // The large tile tiled over the item at twice its size and scaled by half.
    auto plain = [](const std::string& opacity, const std::string& base) {
        return "Item { anchors.fill: parent; clip: true\n"
               "  Image { width: parent.width * 2; height: parent.height * 2; scale: 0.5\n"
               "    transformOrigin: Item.TopLeft; fillMode: Image.Tile; smooth: false\n"
               "    opacity: " + opacity + "; source: \"image://largegrain/" + base + "\" } }";
    };
    for (const auto& c : std::vector<Case>{{"#ededf0", 0.055, 0.93}, {"#1a1a1f", 0.11, 0.1}, {"#808080", 0.2, 0.5}}) {
        const std::string opacity = std::to_string(c.opacity), base = std::to_string(c.base);
        const std::string ours = "GrainOverlay { anchors.fill: parent; grainOpacity: " + opacity + "; base: " + base + " }";
        // Another grain of the large tile (a phase of one pixel) is 8 levels and more.
        EXPECT_LE(largestDifference(c.background, ours, plain("Math.min(1, " + opacity + " * 4.5)", base)), 1)
            << c.background;
    }
    // Tiles made again for a new size keep the grain's opacity.
    auto widen = [](QObject* root) {
        auto* grain = root->findChild<QQuickItem*>(QStringLiteral("grain"));
        ASSERT_TRUE(grain);
        grain->setWidth(220);
    };
    const std::string narrow = "GrainOverlay { objectName: \"grain\"; width: 100; height: 200; grainOpacity: 0.06 }";
    EXPECT_LE(largestDifference("#808080", narrow, plain("0.27", "0.5"), widen), 1);
}

TEST_F(DesignLayersLook, TheSpaceAndTheCardsInsideLookAsTheLayersBeneathThemWhereverTheCardMoves) {
    struct Case {
        const char* name;
        bool dark;
        bool seeThrough;
        const char* space;
        const char* cardAt; // fractional places line up with the window's pixels all the same
    };
    const std::string mesh = "image://design/mesh/e0b0f0-c0d0ff-f0e0a0-a0f0c0-ffffff-d090e0-b0c0f0-f0a0b0-c0f0e0";
    for (const auto& c : std::vector<Case>{
             {"mesh and grain, light", false, false,
              "baseGlass: \"#ededf0\", tintCount: 3, tintOpacity: 0.7, grainOpacity: 0.05, compositeLevel: 0.9", "x: 20; y: 24"},
             {"flat tint and grain, dark", true, false,
              "baseGlass: \"#1a1a1f\", tintCount: 1, tints: [Qt.rgba(0.2, 0.3, 0.8, 1)], tintOpacity: 0.3, grainOpacity: 0.11, compositeLevel: 0.1",
              "x: 17.5; y: 30.25"},
             {"see-through over mesh", false, true,
              "baseGlass: \"#ededf0\", tintCount: 3, tintOpacity: 0.5, grainOpacity: 0.03, compositeLevel: 0.8", "x: 33; y: 12"},
         }) {
        const std::string palette = std::string("({ ") + c.space + ", meshSource: \"" + mesh + "\" })";
        const std::string card = std::string("ContentCard { objectName: \"card\"; ") + c.cardAt +
                                 "; width: 170; height: 150; seeThrough: " + (c.seeThrough ? "true" : "false") +
                                 "\n  spacePalette: ({ isDark: " + (c.dark ? "true" : "false") +
                                 ", cardFill: \"#dbf9f5fa\", cardStroke: \"#14000000\" }) }";
        // The left half as the window draws it where the processor draws it: the space and
        // the card's inside as pictures. The right one as plain layers: the space's glass,
        // tint and grain, and a card with no space beneath it to compose.
        const std::string ours = "SpaceBackground { anchors.fill: parent; spacePalette: " + palette + " }\n" + card;
        const std::string plain =
            "Item { anchors.fill: parent; readonly property var p: " + palette +
            "\n  Rectangle { anchors.fill: parent; color: parent.p.baseGlass }"
            "\n  Rectangle { anchors.fill: parent; visible: parent.p.tintCount === 1; color: parent.p.tintCount === 1"
            " ? Qt.rgba(parent.p.tints[0].r, parent.p.tints[0].g, parent.p.tints[0].b, parent.p.tintOpacity) : \"transparent\" }"
            "\n  Image { anchors.fill: parent; visible: parent.p.tintCount >= 2; source: parent.p.meshSource; opacity: "
            "parent.p.tintOpacity; smooth: true }"
            "\n  GrainOverlay { anchors.fill: parent; grainOpacity: parent.p.grainOpacity; base: parent.p.compositeLevel } }\n" +
            card;
        auto composedOnce = [&](QObject* root) {
            int composing = 0, drawn = 0;
            for (auto* backdrop : root->findChildren<CardBackdrop*>()) {
                composing += backdrop->composed();
                drawn += backdrop->drawn() ? 1 : 0;
            }
            EXPECT_EQ(composing, 1) << c.name;
            EXPECT_EQ(drawn, 1) << c.name;
            for (auto* space : root->findChildren<SpaceLook*>()) EXPECT_TRUE(space->pictured()) << c.name;
        };
        EXPECT_LE(largestDifference("#000000", ours, plain, composedOnce), 1) << c.name << ", in place";
        // Both cards move after the first frame: the picture is composed again for the space
        // beneath its new place, and the space's picture leaves out the new place.
        auto moved = [&](QObject* root) {
            composedOnce(root);
            for (auto* card : root->findChildren<QQuickItem*>(QStringLiteral("card")))
                card->setPosition(card->position() + QPointF(13, 9));
        };
        EXPECT_LE(largestDifference("#000000", ours, plain, moved), 1) << c.name << ", moved";
        // Faded, the card shows what lies beneath it: the space is drawn whole there again.
        auto faded = [&](QObject* root) {
            composedOnce(root);
            for (auto* card : root->findChildren<QQuickItem*>(QStringLiteral("card"))) card->setOpacity(0.5);
        };
        EXPECT_LE(largestDifference("#000000", ours, plain, faded), 1) << c.name << ", faded";
    }
}

TEST(GrainTilesCover, OneTileCentredTheOthersAroundItCutAtTheEdges) {
    using Slice = GrainTiles::Slice;
    struct Case {
        QSizeF size;
        std::vector<Slice> slices;
    };
    for (const auto& c : std::vector<Case>{
             {{128, 128}, {{{0, 0, 128, 128}, {0, 0}}}},
             {{100, 100}, {{{0, 0, 100, 100}, {14, 14}}}},
             {{220, 100},
              {{{0, 0, 46, 100}, {82, 14}}, {{46, 0, 128, 100}, {0, 14}}, {{174, 0, 46, 100}, {0, 14}}}},
             {{128, 300}, {{{0, 0, 128, 86}, {0, 42}}, {{0, 86, 128, 128}, {0, 0}}, {{0, 214, 128, 86}, {0, 0}}}},
             {{0, 300}, {}},
         }) {
        auto slices = GrainTiles::tiles(c.size, 128);
        EXPECT_EQ(slices, c.slices) << c.size.width() << "x" << c.size.height();
    }
}

TEST(GrainTileSides, OnePixelPerScreenPixelAndThePixelsTheScaledTileShowed) {
    EXPECT_EQ(GrainTile::pixelsFor(1), 128);
    EXPECT_EQ(GrainTile::pixelsFor(2), 256);
    EXPECT_EQ(GrainTile::pixelsFor(1.5), 192);
    EXPECT_EQ(GrainTile::pixelsFor(0), 128); // not yet on a screen
    QImage large = GrainTile::overlayImage(7, 0.5), small = GrainTile::overlayImage(7, 0.5, 128);
    ASSERT_EQ(small.size(), QSize(128, 128));
    EXPECT_EQ(GrainTile::overlayImage(7, 0.5, 256), large);
    for (int y : {0, 1, 77, 127})
        for (int x : {0, 5, 64, 127}) EXPECT_EQ(small.pixel(x, y), large.pixel(2 * x, 2 * y)) << x << "," << y;
}

} // namespace
} // namespace didid

namespace didid {
namespace {

TEST(CpuRasterNames, TheRasterisersOnTheProcessorAreKnownByTheirOpenGLRenderersNames) {
    struct Case {
        const char* renderer;
        bool cpu;
    };
    for (const auto& c : std::vector<Case>{
             {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             {"softpipe", true},
             {"Software Rasterizer", true},
             {"Google SwiftShader", true},
             {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
             {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
             {"virgl (ANGLE Metal)", false},
             {"", false},
         })
        EXPECT_EQ(CpuRaster::rasterisesOnCpu(c.renderer), c.cpu) << c.renderer;
}

} // namespace
} // namespace didid
