// The tour's button and glyph reveal on an offscreen window: the button acts on a click and
// on Return only while enabled, and draws at 40 % when not; a reveal at 0 draws nothing and
// at 1 the whole text, inside its own box.

#include "ui/UiTestSupport.h"

#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/tour/fx/TourFxMath.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace didid::test {
namespace {

// Hosts one QML body in a 600 × 320 black window. A test calls host() first, then reaches items
// through find() and drives them through the root's properties. After a property change it waits
// for a frame before it grabs, since a grab is judged by what has been drawn.
struct TourFxWindow : didid::test::WindowTest {
    // Declared before root, so even without TearDown the members would be destroyed in the right
    // order: the QML objects first, then the engine they run on.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Borrowed from root, so it dangles once root is reset.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        qtApp();
        // The motion switch belongs to a shared instance that outlives the test, so TearDown has
        // to turn it on again or later tests would run without motion.
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override {
        // The scene goes before its engine. The check covers a SetUp that stopped before the
        // engine was made.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        MotionSingleton::instance().setEnabled(true);
    }

    // The body is placed inside a Window whose id is win, so bodies can declare properties on it
    // and bind to win.name. The function returns void because ASSERT macros need that.
    void host(const QString& body) {
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport Didid\n"
                           "Window { id: win; width: 600; height: 320; visible: true; color: \"black\"\n" +
                           body + "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/TourFxTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // create() hands ownership to the caller, so root outlives the local component.
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Walks the visual tree depth first and returns the first item with that objectName, or null.
    // findChild would follow QObject parents instead, which need not match the way items are
    // nested on screen.
    QQuickItem* find(const QString& name) const {
        // A std::function rather than auto, so that the lambda can call itself by name.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            for (auto* child : from->childItems()) {
                if (child->objectName() == name) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    }
    // A body without an actions property reads as 0, since an invalid variant converts to 0.
    int actions() const { return root->property("actions").toInt(); }
};

// The two buttons add different amounts, so the total tells which one acted: 1 for the first, 100
// for the second, 101 for both.
constexpr auto buttonBody = R"(
    property int actions: 0
    TourButton {
        id: button
        objectName: "button"
        x: 40; y: 40
        title: "Continue"
        defaultAction: true
        onAction: win.actions++
    }
    TourButton {
        objectName: "plain"
        x: 40; y: 120
        title: "Later"
        onAction: win.actions += 100
    }
)";

TEST_F(TourFxWindow, TheButtonActsOnClickAndReturnOnlyWhileEnabled) {
    host(buttonBody);
    auto* button = find(QStringLiteral("button"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->height(), 38);
    EXPECT_GT(button->width(), 60);

    struct Press {
        const char* what;
        std::function<void()> act;
    };
    // Return and the keypad's Enter are separate key codes in Qt, so each is pressed on its own.
    Press presses[] = {
        {"click", [&] { didid::test::click(window, button); }},
        {"Return", [&] { QTest::keyClick(window, Qt::Key_Return); }},
        {"Enter", [&] { QTest::keyClick(window, Qt::Key_Enter); }},
    };
    for (bool enabled : {true, false}) {
        button->setEnabled(enabled);
        EXPECT_DOUBLE_EQ(button->opacity(), enabled ? 1.0 : 0.4);
        for (const auto& press : presses) {
            // Reset before each press, so a result of 1 means exactly one action; a button
            // answering twice would show as 2.
            root->setProperty("actions", 0);
            press.act();
            ASSERT_TRUE(waitForFrame(window));
            // Only the button that carries Return answers it; the other one never does.
            EXPECT_EQ(actions(), enabled ? 1 : 0) << press.what << " enabled " << enabled;
        }
    }

    root->setProperty("actions", 0);
    // The loop leaves the default button disabled, so this also shows that the other button does
    // not depend on it.
    didid::test::click(window, find(QStringLiteral("plain")));
    EXPECT_EQ(actions(), 100);
}

TEST_F(TourFxWindow, HoveringShiftsTheArrowAndGrowsTheButton) {
    host(buttonBody);
    auto* button = find(QStringLiteral("button"));
    auto* arrow = find(QStringLiteral("tourButtonArrow"));
    ASSERT_TRUE(button && arrow);
    // Parks the pointer away from both buttons first; otherwise the resting position could be read
    // while the button is already hovered.
    QTest::mouseMove(window, QPoint(500, 300));
    ASSERT_TRUE(waitForFrame(window));
    double restX = arrow->mapToScene(QPointF(0, 0)).x();
    QTest::mouseMove(window, button->mapToScene(QPointF(10, 19)).toPoint());
    // Hover arrives through events, so both properties are polled rather than read once. The shift
    // is measured only after hover has reached 1.
    QTRY_VERIFY(button->property("hovering").toBool());
    QTRY_COMPARE(button->property("hover").toDouble(), 1.0);
    // Scene coordinates include the button's growth. An arrow d points right of the centre moves 3
    // × 1.02 + 0.02 × d, so the upper bound of 4.5 allows a d of up to 72.
    double shift = arrow->mapToScene(QPointF(0, 0)).x() - restX;
    // 3 points of shift, plus what the 2 % growth about the centre adds on the right half.
    EXPECT_GT(shift, 3);
    EXPECT_LT(shift, 4.5);
}

constexpr auto revealBody = R"(
    property real progress: 0
    GlyphReveal {
        objectName: "reveal"
        x: 60; y: 100
        text: "Didid"
        font.family: Tokens.fontFamily
        font.pixelSize: 44
        font.weight: Font.DemiBold
        font.letterSpacing: -1.4
        progress: win.progress
        window: 0.5
        rise: 12
        blur: 10
    }
)";

// Smallest box around pixels brighter than 40 of 255, in image pixels, not window units. It starts
// as a null rectangle, which union ignores, so an image with no bright pixel gives an empty box.
// Faint or strongly blurred glyphs fall below the threshold.
QRect brightBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(TourFxWindow, ARevealDrawsNothingAtZeroAndTheWholeTextAtOne) {
    host(revealBody);
    auto* reveal = find(QStringLiteral("reveal"));
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->property("glyphCount").toInt(), 5);
    // The text keeps its normal size.
    EXPECT_GT(reveal->width(), 80);
    EXPECT_GT(reveal->height(), 40);

    // No progress has to be set here: the body loads with progress at 0.
    QImage hidden = window->grabWindow();
    EXPECT_TRUE(brightBox(hidden).isEmpty());

    root->setProperty("progress", 1.0);
    ASSERT_TRUE(waitForFrame(window));
    QImage shown = window->grabWindow();
    // Pixels per window unit: a grab 1200 wide would give 2. Boxes measured in the image are
    // divided by it before they are compared with item geometry.
    double scale = shown.width() / 600.0;
    QRect box = brightBox(shown);
    ASSERT_FALSE(box.isEmpty());
    QRectF item = QRectF(reveal->x(), reveal->y(), reveal->width(), reveal->height());
    QRectF ink(box.x() / scale, box.y() / scale, box.width() / scale, box.height() / scale);
    // The margin of 2 leaves room for soft edges and the rounding to whole pixels; the width check
    // below rules out a text with letters missing at its ends.
    EXPECT_TRUE(item.adjusted(-2, -2, 2, 2).contains(ink)) << "ink outside the text's box";
    EXPECT_GT(ink.width(), item.width() * 0.8);

    // Halfway only the first glyphs show, so the ink ends well short of the text's end.
    root->setProperty("progress", 0.5);
    ASSERT_TRUE(waitForFrame(window));
    QRect half = brightBox(window->grabWindow());
    ASSERT_FALSE(half.isEmpty());
    EXPECT_LT(half.right() / scale, ink.right() - 20);
}

// With live off, the test moves time itself, so the levels can be compared with exact numbers.
constexpr auto fieldBody = R"(
    LightField {
        objectName: "field"
        anchors.fill: parent
        live: false
        time: 100
        scene: "engine"
    }
)";

// Copies the QML list into doubles so it can be compared with tableOf() in one step.
std::vector<double> levelsOf(QObject* field) {
    std::vector<double> out;
    for (const auto& v : field->property("levels").toList()) out.push_back(v.toDouble());
    return out;
}

std::vector<double> tableOf(OnboardingState::Scene scene) {
    auto l = tourfx::fieldLevels(scene);
    return {l.begin(), l.end()};
}

TEST_F(TourFxWindow, TheBackdropShowsItsFirstSceneAtOnceAndBlendsLaterOnes) {
    using Scene = OnboardingState::Scene;
    host(fieldBody);
    auto* field = find(QStringLiteral("field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(levelsOf(field), tableOf(Scene::engine));

    field->setProperty("scene", QStringLiteral("hello"));
    // The scene changed at time 100 and the time still is 100, so the old levels must still show.
    EXPECT_EQ(levelsOf(field), tableOf(Scene::engine));
    field->setProperty("time", 100.7);
    // Index 5 goes from 0.12 for engine to 0.085 for hello, so halfway it is 0.1025.
    EXPECT_NEAR(levelsOf(field)[5], (0.12 + 0.085) / 2, 1e-9);
    field->setProperty("time", 101.4);
    // Compared exactly, so a finished blend must give the table row itself. 101.4 − 100 comes out
    // a hair above 1.4 in doubles, which puts it past the end.
    EXPECT_EQ(levelsOf(field), tableOf(Scene::hello));

    // The brightest point of the mesh is drawn at the hello centre level, and the corners darker.
    ASSERT_TRUE(waitForFrame(window));
    QImage image = window->grabWindow();
    double scale = image.width() / 600.0;
    // Must use the same time as the item, since the centre wanders. The unit-square point is
    // scaled by the window's 600 × 320.
    QPointF centre = tourfx::fieldPoints(101.4)[4];
    QColor middle = average(image, QRectF(centre.x() * 600 - 15, centre.y() * 320 - 15, 30, 30), scale);
    QColor corner = average(image, QRectF(0, 290, 30, 30), scale);
    // Expected blue is 1.06 × 0.16 ≈ 0.170 and red about 0.155; the tolerance covers the fall-off
    // within the averaged 30 × 30 square.
    EXPECT_NEAR(middle.blueF(), 1.06 * 0.16, 0.02);
    EXPECT_NEAR(middle.redF(), 0.97 * 0.16, 0.02);
    EXPECT_LT(corner.blueF(), middle.blueF() - 0.06);
}

// The four effects stand apart so that each can be measured on its own. Keep the gaps if anything
// moves: the areas in the test are fixed numbers that reach past the items' edges.
constexpr auto effectsBody = R"(
    property int actions: 0
    property real entranceT: 0
    property real hazeAmount: 0
    Corona {
        objectName: "corona"
        x: 200; y: 30
        width: 150; height: 150
        t: 0
        bloom: 0
    }
    ButtonEntrance {
        objectName: "entrance"
        x: 40; y: 240
        t: win.entranceT
        TourButton { objectName: "late"; title: "Continue"; defaultAction: true; onAction: win.actions++ }
    }
    Haze {
        objectName: "haze"
        x: 420; y: 40
        width: 120; height: 120
        amount: win.hazeAmount
        dx: 20
        Rectangle { anchors.fill: parent; color: "white" }
    }
    Item {
        x: 420; y: 220
        width: 120; height: 60
        GlassTile { objectName: "tile"; anchors.fill: parent; radius: 16 }
    }
)";

TEST_F(TourFxWindow, EntranceHazeCoronaAndTileAtTheirEdges) {
    host(effectsBody);
    auto* late = find(QStringLiteral("late"));
    ASSERT_TRUE(late);

    // Before its entrance the button is invisible and takes neither clicks nor Return.
    QImage image = window->grabWindow();
    double scale = image.width() / 600.0;
    // The box where the button will settle, taken from its own unscaled width and height.
    QRectF buttonBox(40, 240, late->width(), late->height());
    EXPECT_LT(average(image, buttonBox, scale).lightnessF(), 0.05);
    didid::test::click(window, late);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(actions(), 0);

    // Settled: in place, at full size, and acting.
    root->setProperty("entranceT", 0.6);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(late->mapToScene(QPointF(0, 0)), QPointF(40, 240));
    didid::test::click(window, late);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitForFrame(window));
    // One from the click and one from Return; the count was still 0 before them.
    EXPECT_EQ(actions(), 2);

    // A corona of bloom 0 draws nothing; with bloom it lights its orbit's area.
    QRectF coronaArea(150, 0, 260, 230);
    image = window->grabWindow();
    EXPECT_EQ(distinctColours(image, coronaArea, scale), 1);
    find(QStringLiteral("corona"))->setProperty("bloom", 1.0);
    ASSERT_TRUE(waitForFrame(window));
    image = window->grabWindow();
    EXPECT_GT(distinctColours(image, coronaArea, scale), 1);

    // Haze 0 leaves the content alone; halfway it is half as bright; full, it is gone.
    QRectF hazeCore(450, 70, 60, 60);
    EXPECT_GT(average(image, hazeCore, scale).lightnessF(), 0.98);
    root->setProperty("hazeAmount", 0.5);
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_NEAR(average(window->grabWindow(), hazeCore, scale).lightnessF(), 0.5, 0.06);
    root->setProperty("hazeAmount", 1.0);
    ASSERT_TRUE(waitForFrame(window));
    // Measures a larger area than the core, so that content shifted or spread outside the square's
    // own bounds would be noticed too.
    EXPECT_LT(average(window->grabWindow(), QRectF(400, 20, 180, 160), scale).lightnessF(), 0.01);

    // The tile: a faint white veil, its rim brighter at the top left than at the bottom right.
    image = window->grabWindow();
    // Taken from the middle, clear of the rim. Over black, the red channel is simply the strength
    // of the white veil.
    double veil = average(image, QRectF(460, 240, 40, 20), scale).redF();
    EXPECT_NEAR(veil, 0.07, 0.02);
    // Both strips are one unit high and lie on the tile's first and last rows, 220 and 279. They
    // begin 20 units in from the sides, past the corner radius of 16, so the curve does not cut
    // into them.
    double topLeftRim = average(image, QRectF(440, 220, 20, 1), scale).redF();
    double bottomRightRim = average(image, QRectF(500, 279, 20, 1), scale).redF();
    EXPECT_GT(topLeftRim, bottomRightRim + 0.05);
}

} // namespace
} // namespace didid::test
