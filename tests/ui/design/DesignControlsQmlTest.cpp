// The theme editor's controls driven with the mouse on an offscreen window: each edit is
// written at once and committed once when it is complete.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/PaletteQml.h"
#include "ui/design/TokensQml.h"
#include "ui/platform/WindowButtonLayout.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace didid {
namespace {

// Builds small QML scenes from source strings, sends them mouse input or signals, and reads the
// outcome back by object name and property. In the editor tests the scene's root holds the theme:
// an edit is stored there and bound back into the editor while a counter records commits, so
// open() has to run before any other helper. The component tests check sizes and derived values on
// plain items, without a window. The window tests place and press the drawn title buttons. The
// system appearance and button layout outlive a test, so tests that change them set them back at
// the end.
class DesignEditorQml : public didid::test::WindowTest {
protected:
    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        // The Didid module is found in the program's resources, so this path has to be in place
        // before open() compiles a scene that imports it.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // The argument is a JavaScript array literal pasted into the scene's source, so "[]" starts
    // the editor with no colours. The other theme values are fixed, and tests choose inputs that
    // move away from them.
    void open(const char* colors) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Window { id: root; width: 400; height: 560; visible: true\n"
                                     "  property var theme: ({ mode: \"auto\", colors: ") +
                              colors +
                              ", grain: 0.5, intensity: 0.55 })\n"
                              "  property int commits: 0\n"
                              "  ThemeEditor { objectName: \"editor\"; theme: root.theme\n"
                              "    onEdited: t => root.theme = t; onCommit: root.commits++ }\n}\n",
                          QUrl(QStringLiteral("qrc:/DesignEditorTest.qml")));
        // The component is local to this call, but the object it creates belongs to the caller and
        // lives on in root.
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        // rect() measures items as they stand at the time of the call, so the layout has to be at
        // rest before a test aims the mouse by it.
        ASSERT_TRUE(test::waitForRest(window));
    }

    // Gives the item's bounds in scene coordinates, the same ones click() and drag() take. An
    // unknown name records a failure and yields an empty rectangle, and the test runs on.
    QRectF rect(const char* name) {
        auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        if (!item) return {};
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // This is a copy of the theme at this moment. Each edit replaces the root's whole object, so
    // read it again after every input.
    QVariantMap theme() { return root->property("theme").toMap(); }
    int commits() { return root->property("commits").toInt(); }
    QVariantList colors() { return theme().value(QStringLiteral("colors")).toList(); }
    void settle() { (void)test::waitForRest(window); }

    void click(QPointF p) { test::click(window, p); }
    // Moves in equal parts of the way, the last landing exactly on the end point: with 5 steps the
    // pointer stops at 20, 40, 60, 80 and 100 percent. Settling after each move lets the scene
    // handle it before the next one, as in a real drag.
    void drag(QPointF from, QPointF to, int steps = 5) {
        QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(window, (from + (to - from) * (double(i) / steps)).toPoint());
            settle();
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, to.toPoint());
        settle();
    }

    struct App {
        App() { test::qtApp(); }
    } app; // before the engine
    QQmlEngine engine;
    // Declared after the engine so that it is destroyed first: members go in reverse order, and
    // the scene needs its engine until it is gone.
    std::unique_ptr<QObject> root;
    // Points at the object root owns, and is null until open() has made one.
    QQuickWindow* window = nullptr;
};

TEST_F(DesignEditorQml, ModeChangeCommitsAtOnce) {
    open("[{ x: 0.8, y: 0.55 }]");
    // Aiming 20 inside either end picks the outer segments, dark on the right and auto on the
    // left, without knowing the segment widths.
    QRectF seg = rect("modeSegment");
    click(QPointF(seg.right() - 20, seg.center().y())); // dark
    EXPECT_EQ(theme().value(QStringLiteral("mode")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(commits(), 1);
    click(QPointF(seg.right() - 20, seg.center().y())); // the same mode again commits again
    EXPECT_EQ(commits(), 2);
    click(QPointF(seg.left() + 20, seg.center().y()));
    EXPECT_EQ(theme().value(QStringLiteral("mode")).toString(), QStringLiteral("auto"));
}

TEST_F(DesignEditorQml, CanvasDragMovesTheNearestColourAndCommitsOnce) {
    open("[{ x: 0.2, y: 0.2 }, { x: 0.8, y: 0.8 }]");
    QRectF canvas = rect("canvas");
    // From near the second colour to the canvas's top-right margin: clamped to (1, 0).
    QPointF start(canvas.left() + 18 + 0.75 * (canvas.width() - 36), canvas.top() + 18 + 0.75 * (canvas.height() - 36));
    // The press is at (0.75, 0.75) in canvas terms, about 0.07 from the second colour and 0.78
    // from the first. The end lies 4 from the right edge, inside the 18 margin, so x passes 1 and
    // is held there, while y stays in range.
    drag(start, QPointF(canvas.right() - 4, canvas.top() + 70));
    auto c = colors();
    ASSERT_EQ(c.size(), 2);
    EXPECT_DOUBLE_EQ(c[0].toMap().value(QStringLiteral("x")).toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(c[1].toMap().value(QStringLiteral("x")).toDouble(), 1.0);
    // The end point is 70 below the top: less the margin of 18, that is 52 of the usable height.
    // The tolerance covers drag() rounding to whole pixels.
    EXPECT_NEAR(c[1].toMap().value(QStringLiteral("y")).toDouble(), (70 - 18) / (canvas.height() - 36), 0.01);
    EXPECT_EQ(commits(), 1);
}

TEST_F(DesignEditorQml, EmptyCanvasClickPlacesTheFirstColour) {
    open("[]");
    QRectF canvas = rect("canvas");
    // Two in from the edge is 16 short of the usable area, so the raw x is negative and is held at
    // 0.
    click(QPointF(canvas.left() + 2, canvas.top() + 40)); // in the left margin: x = 0
    auto c = colors();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].toMap().value(QStringLiteral("x")).toDouble(), 0);
    EXPECT_EQ(commits(), 1);
}

TEST_F(DesignEditorQml, PlusAddsAndMinusRemovesTheLastColour) {
    open("[{ x: 0.9, y: 0.2 }]");
    QRectF canvas = rect("canvas");
    // The buttons sit 12 above the bottom, centred, 22 apart: minus then plus.
    QPointF minus(canvas.center().x() - 22, canvas.bottom() - 12 - 11);
    // The two points lie 22 either side of the centre line, 44 from each other. Going up 12
    // reaches the buttons' lower edge, and 11 more lands inside them.
    QPointF plus(canvas.center().x() + 22, canvas.bottom() - 12 - 11);
    // The buttons lie over the canvas, so the zero commits below also show that this click was not
    // taken as an edit of the canvas.
    click(minus); // one colour: disabled
    EXPECT_EQ(colors().size(), 1);
    EXPECT_EQ(commits(), 0);
    click(plus);
    ASSERT_EQ(colors().size(), 2);
    // The plus is right of the centre, where a colour placed by the click itself would have an x
    // above 0.5. The value 0.17 shows that the place is computed instead.
    EXPECT_NEAR(colors()[1].toMap().value(QStringLiteral("x")).toDouble(), 0.17, 1e-9);
    EXPECT_EQ(commits(), 1);
    click(minus);
    EXPECT_EQ(colors().size(), 1);
    EXPECT_EQ(commits(), 2);
}

TEST_F(DesignEditorQml, PresetReplacesTheFirstColour) {
    open("[{ x: 0.5, y: 0.5 }, { x: 0.1, y: 0.1 }]");
    QRectF pager = rect("pager");
    // Chevron 18 + spacing 8, then swatches of 25 with 7 between: the third swatch.
    click(QPointF(pager.left() + 26 + 2 * 32 + 12, pager.center().y()));
    // The click fell 102 from the pager's left edge (26 + 2 × 32 + 12), within the third swatch,
    // which spans 90 to 115.
    auto c = colors();
    ASSERT_EQ(c.size(), 2);
    EXPECT_DOUBLE_EQ(c[0].toMap().value(QStringLiteral("x")).toDouble(), 0.83);
    EXPECT_DOUBLE_EQ(c[1].toMap().value(QStringLiteral("x")).toDouble(), 0.1);
    EXPECT_EQ(commits(), 1);
}

TEST_F(DesignEditorQml, SliderAndDialWriteWhileDraggingAndCommitAtTheEnd) {
    open("[{ x: 0.8, y: 0.55 }]");
    QRectF slider = rect("grainSlider");
    // The drag ends 30 beyond the slider, so it also checks that the slider keeps following the
    // pointer once outside its bounds.
    drag(QPointF(slider.left() + 14, slider.center().y()), QPointF(slider.right() + 30, slider.center().y()));
    EXPECT_EQ(theme().value(QStringLiteral("grain")).toDouble(), 1.0); // clamped past the end
    EXPECT_EQ(commits(), 1);

    QRectF dial = rect("dial");
    click(QPointF(dial.center().x(), dial.top() + 4)); // straight up
    // The scene starts at 0.55, which is outside the tolerance of 0.02 around 0.5, so a click that
    // did nothing would fail here.
    EXPECT_NEAR(theme().value(QStringLiteral("intensity")).toDouble(), 0.5, 0.02);
    EXPECT_EQ(commits(), 2);
}

} // namespace
} // namespace didid

namespace didid {
namespace {

class DesignComponentsQml : public didid::test::WindowTest {
protected:
    struct App {
        App() { test::qtApp(); }
    } app;
    QQmlEngine engine;

    // The caller owns the result. It is null when the source does not compile, with the error
    // already recorded, so callers assert on it before use.
    std::unique_ptr<QObject> make(const QByteArray& body) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n" + body, QUrl(QStringLiteral("qrc:/DesignComponentsTest.qml")));
        std::unique_ptr<QObject> obj(component.create());
        EXPECT_TRUE(obj) << component.errorString().toStdString();
        return obj;
    }
    // Searches all descendants and gives null for an unknown name. Callers use the result
    // directly, so the names must match the scene's.
    static QQuickItem* child(QObject* root, const char* name) {
        return root->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
};

TEST_F(DesignComponentsQml, CountBadgeSizes) {
    auto root = make("Item {\n"
                     "  CountBadge { objectName: \"zero\"; count: 0 }\n"
                     "  CountBadge { objectName: \"negative\"; count: -3 }\n"
                     "  CountBadge { objectName: \"seven\"; count: 7 }\n"
                     "  CountBadge { objectName: \"many\"; count: 2500; tint: \"red\" }\n"
                     "}\n");
    ASSERT_TRUE(root);
    // A count of nothing must also take no width, not merely be hidden, so that it leaves no gap
    // beside its neighbours.
    for (const char* n : {"zero", "negative"}) {
        EXPECT_FALSE(child(root.get(), n)->isVisible()) << n;
        EXPECT_EQ(child(root.get(), n)->width(), 0) << n;
    }
    auto* seven = child(root.get(), "seven");
    EXPECT_EQ(seven->property("label").toString(), QStringLiteral("7"));
    EXPECT_GE(seven->width(), 18); // never narrower; one digit fits about the minimum
    EXPECT_LT(seven->width(), 19);
    EXPECT_GE(seven->height(), 17);
    auto* many = child(root.get(), "many");
    EXPECT_EQ(many->property("label").toString(), QStringLiteral("99+"));
    EXPECT_EQ(many->property("color").value<QColor>(), QColor(Qt::red));
}

TEST_F(DesignComponentsQml, SidebarRowAndStatusAvatar) {
    auto root = make("Item {\n"
                     "  width: 240\n"
                     "  property int clicks: 0\n"
                     "  SidebarRow { objectName: \"row\"; width: 240; title: \"Inbox\"; symbol: \"tray\";\n"
                     "    dimmed: true; onClicked: parent.clicks++ }\n"
                     "  StatusAvatar { objectName: \"a20\"; name: \"A B\"; size: 20 }\n"
                     "  StatusAvatar { objectName: \"a40\"; name: \"A B\"; size: 40 }\n"
                     "  StatusDot { objectName: \"working\"; status: \"working\" }\n"
                     "  StatusDot { objectName: \"idle\"; status: \"idle\" }\n"
                     "}\n");
    ASSERT_TRUE(root);
    auto* row = child(root.get(), "row");
    EXPECT_EQ(row->height(), 30);
    // There is no window to click in, so the signal is raised by name.
    QMetaObject::invokeMethod(row, "clicked");
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    // The dot and ring do not grow in proportion: the dot is 0.3 of the size at 20 but 0.24 at 40,
    // and the ring 0.06 and then 0.05. Checking one size alone would not show this.
    EXPECT_DOUBLE_EQ(child(root.get(), "a20")->property("dotSize").toDouble(), 6);
    EXPECT_DOUBLE_EQ(child(root.get(), "a20")->property("ringWidth").toDouble(), 1.2);
    EXPECT_DOUBLE_EQ(child(root.get(), "a40")->property("dotSize").toDouble(), 9.6);
    EXPECT_DOUBLE_EQ(child(root.get(), "a40")->property("ringWidth").toDouble(), 2.0);
    EXPECT_TRUE(child(root.get(), "working")->property("active").toBool());
    EXPECT_FALSE(child(root.get(), "idle")->property("active").toBool());
    EXPECT_EQ(child(root.get(), "working")->width(), 7);
}

// The filled button's label reads as cut out of its fill: the window background colour of
// the palette in force, light or dark.
TEST_F(DesignComponentsQml, FilledButtonLabelTakesTheWindowBackground) {
    // The module's types are registered as an engine first imports it: run before any other
    // test that does, the palette's type was not known yet.
    ASSERT_TRUE(make("Item {}\n"));
    auto& palette = *PaletteSingleton::of(engine);
    bool wasDark = palette.systemDark();
    for (bool dark : {false, true}) {
        palette.setSystemDark(dark);
        auto root = make("Item {\n"
                         "  ProfileFilledButton { objectName: \"button\"; text: \"Remember\" }\n"
                         "}\n");
        ASSERT_TRUE(root);
        QQuickItem* label = nullptr;
        // The label has no object name to look up, so it is found by its text. The search covers
        // descendants only, so the button, which has the same text, is not mistaken for it.
        for (auto* item : child(root.get(), "button")->findChildren<QQuickItem*>())
            if (item->property("text").toString() == QStringLiteral("Remember")) label = item;
        ASSERT_TRUE(label);
        EXPECT_EQ(label->property("color").value<QColor>().rgba(), palette.current().windowBackground().rgba()) << dark;
    }
    // The appearance is shared by every engine's palette, so a later test would otherwise start
    // dark.
    palette.setSystemDark(wasDark);
}

} // namespace
} // namespace didid

namespace didid {
namespace {

// The engine must outlive the returned window, so callers declare it first.
std::unique_ptr<QObject> makeChromeWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 300; height: 200; visible: true\n"
                      "  WindowConfigurator {}\n}\n",
                      QUrl(QStringLiteral("qrc:/DesignChromeTest.qml")));
    std::unique_ptr<QObject> root(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    return root;
}

// The close button drawn where the desktop's layout puts it closes the window.
TEST(DesignWindowChrome, CloseButtonClosesTheWindow) {
    test::qtApp();
    struct Case {
        const char* layout;
        QPoint close; // the close button's centre in the 300-point window
    };
    const int size = WindowButtonLayout::buttonSize(), inset = WindowButtonLayout::inset(),
              middle = WindowButtonLayout::top() + size / 2;
    // The colon parts the left side from the right. Close is outermost in each case, so its centre
    // is the inset plus half a button from one edge, and the last two cases share a point.
    const Case cases[] = {
        {"close,minimize,maximize:", {inset + size / 2, middle}},
        {":minimize,maximize,close", {300 - inset - size / 2, middle}},
        {"appmenu:close", {300 - inset - size / 2, middle}},
    };
    for (const auto& c : cases) {
        // Set before the window is made, so that its buttons are drawn from this layout from the
        // start.
        WindowButtonLayout::instance().setLayout(QString::fromLatin1(c.layout));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto root = makeChromeWindow(engine);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window) << c.layout;
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
        didid::test::click(window, QPointF(c.close));
        EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2))) << c.layout;
    }
    WindowButtonLayout::instance().setLayout(QString::fromLatin1(kDefaultButtonLayout));
}

// The maximise button and a double click on the background both maximise and restore.
TEST(DesignWindowChrome, MaximiseButtonAndDoubleClickToggleMaximised) {
    test::qtApp();
    WindowButtonLayout::instance().setLayout(QString::fromLatin1(kDefaultButtonLayout));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto root = makeChromeWindow(engine);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
    // Repeated buttons are items of the scene, not children of the window object.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QStringLiteral("windowButton_maximize")) return item;
        for (auto* child : item->childItems())
            if (auto* hit = find(child)) return hit;
        return nullptr;
    };
    auto* maximise = find(window->contentItem());
    ASSERT_TRUE(maximise);
    // Worked out afresh at each call, since the button's place can shift when the window changes
    // width.
    auto centre = [&] { return maximise->mapToScene(QPointF(maximise->width() / 2, maximise->height() / 2)).toPoint(); };
    didid::test::click(window, QPointF(centre()));
    // Waiting for the new state before the next click matters because centre() reads the current
    // geometry.
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Maximized; }));
    didid::test::click(window, QPointF(centre()));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Windowed; }));
    // This point is in the middle of the width and well below the buttons, so it meets only the
    // background.
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(150, 120));
    ASSERT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Maximized; }));
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_TRUE(test::waitUntil([&] { return window->visibility() == QWindow::Windowed; }));
}

} // namespace
} // namespace didid
