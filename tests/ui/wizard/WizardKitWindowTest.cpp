// The setup flows' shared frame and step list on an offscreen window, driven by keys and
// clicks: the primary action runs from its button, Return and Ctrl+Return only while
// enabled; "Back" and Ctrl+[ only where the step has a way back; a new step key replaces the
// step area while a new title alone does not; the step list's rows click only where allowed.

#include "ui/UiTestSupport.h"

#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Each test hosts a QML snippet in a real window, finds items by objectName, drives them with keys
// and clicks, and reads the outcome from counters declared on the window's root.
struct WizardKitWindow : didid::test::WindowTest {
    // Declared before root so that the engine also outlives the scene if the members are destroyed
    // without TearDown.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // The same object as root, seen as a window. It owns nothing and dangles once root is reset.
    QQuickWindow* window = nullptr;

    // The application object has to exist before the engine. Motion is switched off so that sizes
    // can be read directly after a property changes.
    void SetUp() override {
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    // The scene is released inside endScene while the engine is still alive, and only then does
    // the engine go. The check covers a SetUp that ended before the engine was made.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Wraps the snippet in an 800 by 600 Window whose id is win, which is why the snippets can
    // write win.primaries. The ASSERTs here leave only this helper, not the calling test.
    void host(const QString& body) {
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport QtQuick.Controls\nimport Didid\n"
                           "Window { id: win; width: 800; height: 600; visible: true\n" +
                           body + "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/WizardKitTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key events reach a focused item only in an active window, so activation is asked for
        // before the wait.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Walks the visual tree depth first and returns the first visible item of that name, or null.
    // A hidden match is passed over, though its children are still searched. Going by childItems
    // also reaches items whose QObject parent lies elsewhere.
    QQuickItem* find(const QString& name) const {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* from) -> QQuickItem* {
            for (auto* child : from->childItems()) {
                if (child->objectName() == name && child->isVisible()) return child;
                if (auto* found = walk(child)) return found;
            }
            return nullptr;
        };
        return walk(window->contentItem());
    }
    // Searches by QObject ownership instead of the visual tree, so it also finds hidden items and
    // objects that are not items. It gives null when there is no match, and count() below
    // dereferences the result, so its name must exist.
    QObject* object(const char* name) const { return root->findChild<QObject*>(QLatin1String(name)); }
    int count(const char* name) const { return object(name)->property("count").toInt(); }
    // Looks the item up anew for each click, so an item replaced since the last one is not used by
    // mistake.
    void click(const QString& name) {
        auto* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        didid::test::click(window, item);
    }
};

// The two counters sit on the window because the stage only emits signals. hasBack is left unset,
// and the first test relies on it starting out false.
constexpr auto stageBody = R"(
    property int primaries: 0
    property int backs: 0
    WizardStage {
        id: stage
        objectName: "stage"
        anchors.fill: parent
        stepKey: 1
        title: "Name your workspace"
        subtitle: "You can change it later."
        primaryTitle: "Continue"
        content: Component {
            TextField { objectName: "field"; width: 300; focus: true }
        }
        onPrimary: win.primaries++
        onBack: win.backs++
    }
)";

TEST_F(WizardKitWindow, ThePrimaryRunsOnlyWhileEnabledAndBackOnlyWhereThereIsOne) {
    host(stageBody);
    auto* stage = object("stage");
    auto* field = find(QStringLiteral("field"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Typing first proves that the field really holds the focus, so that the Return pressed later
    // passes through a text field.
    for (char c : std::string("Acme")) QTest::keyClick(window, c);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Acme"));

    struct Press {
        const char* what;
        std::function<void()> act;
    };
    std::vector<Press> presses = {
        {"click", [&] { click(QStringLiteral("wizardPrimary")); }},
        {"Return in the field", [&] { QTest::keyClick(window, Qt::Key_Return); }},
        {"Enter", [&] { QTest::keyClick(window, Qt::Key_Enter); }},
        {"Ctrl+Return", [&] { QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier); }},
    };
    // The enabled round comes first, and leaves the stage disabled for the back checks after the
    // loop.
    for (bool enabled : {true, false}) {
        stage->setProperty("primaryEnabled", enabled);
        for (const auto& press : presses) {
            // Starting from zero before each press makes the expected count exactly 1, so a key
            // handled by both the field and a shortcut would show up as 2.
            root->setProperty("primaries", 0);
            press.act();
            // A frame is let through before counting, so that a late reaction would still be
            // caught in the round that expects 0.
            ASSERT_TRUE(waitForFrame(window));
            EXPECT_EQ(root->property("primaries").toInt(), enabled ? 1 : 0) << press.what << " enabled " << enabled;
        }
    }

    // No way back: no button, and Ctrl+[ does nothing.
    EXPECT_FALSE(find(QStringLiteral("wizardBack")));
    QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(root->property("backs").toInt(), 0);
    stage->setProperty("hasBack", true);
    QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
    click(QStringLiteral("wizardBack"));
    // One from the shortcut and one from the button. The primary action is still disabled here, so
    // going back does not depend on it.
    EXPECT_EQ(root->property("backs").toInt(), 2);
}

TEST_F(WizardKitWindow, ANewStepKeyReplacesTheStepAreaAndANewTitleDoesNot) {
    host(stageBody);
    auto* stage = object("stage");
    auto* first = find(QStringLiteral("wizardStep"));
    ASSERT_TRUE(first);
    stage->setProperty("title", QStringLiteral("Name it"));
    // Equal pointers show that the step item was kept and only its text was updated.
    EXPECT_EQ(find(QStringLiteral("wizardStep")), first);
    EXPECT_EQ(find(QStringLiteral("stepTitle"))->property("text").toString(), QStringLiteral("Name it"));

    // The direction is set before the key because the change of key is what replaces the step. The
    // title comes after it and still has to reach the new step.
    stage->setProperty("forward", false);
    stage->setProperty("stepKey", 2);
    stage->setProperty("title", QStringLiteral("Purpose"));
    ASSERT_TRUE(waitForFrame(window));
    auto* second = find(QStringLiteral("wizardStep"));
    ASSERT_TRUE(second);
    // The old pointer serves only as an address here; the item behind it may already be on its way
    // out and must not be dereferenced.
    EXPECT_NE(second, first);
    EXPECT_EQ(find(QStringLiteral("stepTitle"))->property("text").toString(), QStringLiteral("Purpose"));
    // Only the current step is left once the motion is over.
    std::function<int(QQuickItem*)> steps = [&](QQuickItem* from) {
        int n = 0;
        // Hidden items count too, unlike in find(), so an old step that was merely made invisible
        // would still be noticed.
        for (auto* child : from->childItems()) n += (child->objectName() == "wizardStep") + steps(child);
        return n;
    };
    // The old step goes by deleteLater, which only an event loop's turn delivers.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return steps(window->contentItem()) == 1;
    })) << steps(window->contentItem());
}

// The fill follows the progress along a track of 120: 0.5 gives 60 and 1 gives 120. At 0 it is 8
// wide instead of vanishing.
TEST_F(WizardKitWindow, ProgressShowsAStubAtZeroAndFillsTheTrackAtOne) {
    host(stageBody);
    auto* stage = object("stage");
    auto* fill = find(QStringLiteral("progressFill"));
    ASSERT_TRUE(fill);
    for (auto [progress, width] : {std::pair{0.0, 8.0}, std::pair{0.5, 60.0}, std::pair{1.0, 120.0}}) {
        stage->setProperty("progress", progress);
        // Read without waiting for a frame: the binding is evaluated as the property is set, and
        // with motion off no animation lies in between.
        EXPECT_DOUBLE_EQ(fill->width(), width) << progress;
    }
}

TEST_F(WizardKitWindow, StepRowsShowTheirStateAndClickOnlyWhereAllowed) {
    host(R"(
        property var jumps: []
        property int cancels: 0
        FlowSidebar {
            objectName: "sidebar"
            width: 240
            height: 500
            title: "New workspace"
            steps: ["Name", "Purpose", "Look"]
            current: 1
            jumpable: [true, true, false]
            onJump: (index) => win.jumps = win.jumps.concat([index])
            onCancel: win.cancels++
        }
    )");
    // The locked row is clicked first, so a jump wrongly reported for it would take the first
    // place in the list.
    click(QStringLiteral("flowStep2"));
    click(QStringLiteral("flowStep1"));
    click(QStringLiteral("flowStep0"));
    auto jumps = root->property("jumps").toList();
    // Stops the test before the two reads by index below. The current row is allowed as well, so
    // the list is 1, then 0.
    ASSERT_EQ(jumps.size(), 2);
    EXPECT_EQ(jumps[0].toInt(), 1);
    EXPECT_EQ(jumps[1].toInt(), 0);
    // The state comes from the row's index against current, which is still 1: the handler only
    // records the jumps and moves nothing.
    EXPECT_EQ(find(QStringLiteral("flowStep0"))->property("state").toString(), QStringLiteral("done"));
    EXPECT_EQ(find(QStringLiteral("flowStep1"))->property("state").toString(), QStringLiteral("current"));
    EXPECT_EQ(find(QStringLiteral("flowStep2"))->property("state").toString(), QStringLiteral("upcoming"));
    click(QStringLiteral("flowCancel"));
    EXPECT_EQ(root->property("cancels").toInt(), 1);
}

TEST_F(WizardKitWindow, ASwatchHasTwoColoursEvenForOneOrNoPoint) {
    host(R"(
        ThemeSwatch { objectName: "none"; theme: ({colors: []}) }
        ThemeSwatch { objectName: "one"; theme: ({colors: [{x: 0.6, y: 0.3}]}) }
        ThemeSwatch { objectName: "three"; theme: ({colors: [{x: 0.1, y: 0.3}, {x: 0.5, y: 0.5}, {x: 0.9, y: 0.1}]}) }
    )");
    auto colours = [&](const char* name) { return object(name)->property("colors").toList(); };
    EXPECT_EQ(colours("none").size(), 2);
    ASSERT_EQ(colours("one").size(), 2);
    auto one = colours("one");
    // rgb() leaves the alpha out, so this compares the colour alone; the two entries may differ in
    // opacity, which the next line checks.
    EXPECT_EQ(one[0].value<QColor>().rgb(), one[1].value<QColor>().rgb());
    EXPECT_NEAR(one[1].value<QColor>().alphaF(), 0.8, 0.01);
    // With three points nothing is padded: one colour for each.
    EXPECT_EQ(colours("three").size(), 3);
}

} // namespace
} // namespace didid::test
