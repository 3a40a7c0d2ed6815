// The hello scene, the chief namer and the stage overlay on an offscreen window, driven by
// keys and clicks at fixed moments: Return advances only with a name, a field that is
// merely focused and left writes nothing, a chip fills the chief's field, the captions
// name the chief, and each scene's control acts where the scene allows it.

#include "ui/UiTestSupport.h"

#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// Hosts a QML body in a window of its own, with the test playing the owner: the body's handlers
// write to properties on the window, and the test reads and sets them through `root`. `window` is
// a plain pointer to the same object as `root`, so it is valid just until `root` is reset or
// `host` runs again.
struct TourWordsWindow : didid::test::WindowTest {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        qtApp();
        // The motion setting is shared by the whole process, so `TearDown` has to switch it back
        // on or later tests in the same run would inherit it.
        MotionSingleton::instance().setEnabled(false);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override {
        // The scene must go before the engine, because QML objects rely on the engine that created
        // them. The check covers a `SetUp` that stopped before the engine existed.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
        MotionSingleton::instance().setEnabled(true);
    }

    // Wraps `body` in a `Window` with the id `win`, which is how the bodies below can refer to
    // names such as `win.ceo`. It returns void because the `ASSERT_` macros leave by a plain
    // return.
    void host(const QString& body, int width = 1000, int height = 600) {
        QQmlComponent component(engine.get());
        component.setData(("import QtQuick\nimport Didid\n"
                           "Window { id: win; width: " +
                           QString::number(width) + "; height: " + QString::number(height) +
                           "; visible: true; color: \"black\"\n" + body + "\n}\n")
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/TourWordsTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // `create` hands the new object to its caller, and `root` takes it over. An earlier scene
        // still held there would be destroyed only after the new one exists, which is why tests
        // that host in a loop reset `root` themselves.
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key events go to the item with active focus, so the window is activated and exposed
        // before a test starts typing.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Visible items by name, in the scene's order.
    std::vector<QQuickItem*> findAll(const QString& name) const {
        std::vector<QQuickItem*> out;
        // Walks the visual tree depth first, parents before children. A hidden item ends its
        // branch, so nothing below it is found. Opacity plays no part: an item at opacity 0 that
        // is still visible is listed.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
            for (auto* child : from->childItems()) {
                if (!child->isVisible()) continue;
                if (child->objectName() == name) out.push_back(child);
                walk(child);
            }
        };
        walk(window->contentItem());
        return out;
    }
    // Returns null when no visible item has the name, and the tests use that as their check that
    // something is not on stage.
    QQuickItem* find(const QString& name) const {
        auto all = findAll(name);
        return all.empty() ? nullptr : all.front();
    }
    // Searches the object tree instead of the visual one, so it also finds hidden items and
    // objects that are not items at all, such as one that just keeps time.
    QObject* object(const char* name) const { return root->findChild<QObject*>(QLatin1String(name)); }
    // A property that does not exist also reads as 0, so a misspelt name looks like a handler that
    // did not run.
    int counter(const char* name) const { return root->property(name).toInt(); }
    void click(const QString& name) {
        auto* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        // The qualified name is needed because this member hides the free function of the same
        // name.
        didid::test::click(window, item);
    }
    // Sends one key per character, so the field sees a separate edit for each and the owner's
    // property follows letter by letter.
    void type(const std::string& text) {
        for (char c : text) QTest::keyClick(window, c);
    }
    // Lists the titles on stage in scene order; while one caption fades and the next has begun,
    // there are two.
    QStringList captionTitles() const {
        QStringList out;
        for (auto* item : findAll(QStringLiteral("captionTitle"))) out << item->property("text").toString();
        return out;
    }
};

// The name makes a round trip: the scene reports an edit, the handler stores it in `win.ceo`, and
// the binding brings it back. Time stands at 4, past the end of the scene's ramps. Keep the text
// `t: 4` as it is, since one test replaces it to start earlier. The second input gives focus
// somewhere else to go.
constexpr auto helloBody = R"(
    property string ceo
    property int nexts: 0
    property int skips: 0
    property int edits: 0
    HelloScene {
        objectName: "hello"
        anchors.fill: parent
        t: 4
        name: win.ceo
        onNameEdited: (name) => { win.edits++; win.ceo = name }
        onNext: win.nexts++
        onSkip: win.skips++
    }
    TextInput { objectName: "other"; width: 100; height: 20 }
)";

TEST_F(TourWordsWindow, ReturnInTheHelloFieldAdvancesOnlyWithANameThatIsNotBlank) {
    host(helloBody, 520, 600);
    auto* field = find(QStringLiteral("helloNameField"));
    ASSERT_TRUE(field);
    // Shown after its moment: the field has focus at once.
    EXPECT_TRUE(field->hasActiveFocus());

    struct Case {
        const char* typed;
        int nexts;
    };
    // Return and the keypad's Enter both count, so an accepted name expects two advances and a
    // blank one none. Clearing `ceo` first empties the field through its binding, so each case
    // types into an empty field.
    for (auto c : std::initializer_list<Case>{{"", 0}, {"   ", 0}, {"Ada", 1}, {"  Ada  ", 1}}) {
        root->setProperty("ceo", QString());
        root->setProperty("nexts", 0);
        type(c.typed);
        EXPECT_EQ(root->property("ceo").toString(), QString::fromLatin1(c.typed));
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter);
        EXPECT_EQ(counter("nexts"), 2 * c.nexts) << "'" << c.typed << "'";
        // Return leaves the name as typed, spaces included.
        EXPECT_EQ(root->property("ceo").toString(), QString::fromLatin1(c.typed));
    }
    // The hint shows only with a name.
    root->setProperty("ceo", QString());
    // The hint stays a visible item and just turns transparent, so `find` still returns it and its
    // opacity has to be read.
    EXPECT_EQ(find(QStringLiteral("helloHint"))->opacity(), 0);
    root->setProperty("ceo", QStringLiteral("Ada"));
    EXPECT_EQ(find(QStringLiteral("helloHint"))->opacity(), 1);

    click(QStringLiteral("helloSkip"));
    EXPECT_EQ(counter("skips"), 1);
}

TEST_F(TourWordsWindow, TheHelloFieldTakesFocusAtItsMomentOnce) {
    // Starts at 1, before the field's moment, so that the test can step over it by hand.
    host(QString(helloBody).replace(QStringLiteral("t: 4"), QStringLiteral("t: 1")), 520, 600);
    auto* scene = object("hello");
    auto* field = find(QStringLiteral("helloNameField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->hasActiveFocus());
    scene->setProperty("t", 2.34);
    EXPECT_FALSE(field->hasActiveFocus());
    // The moment itself counts: at 2.34 the field has no focus, at 2.35 it does.
    scene->setProperty("t", 2.35);
    EXPECT_TRUE(field->hasActiveFocus());
    // Focus moved elsewhere is not taken back by later frames.
    find(QStringLiteral("other"))->forceActiveFocus();
    scene->setProperty("t", 3.0);
    EXPECT_FALSE(field->hasActiveFocus());
}

// The same round trip as in the hello body, here through `win.chief`. At 6 the namer and its chips
// have finished fading in, so they can be clicked at once.
constexpr auto namerBody = R"(
    property string chief
    property int submits: 0
    property int edits: 0
    ChiefNamer {
        objectName: "namer"
        x: 340; y: 200
        t: 6
        name: win.chief
        onNameEdited: (name) => { win.edits++; win.chief = name }
        onSubmit: win.submits++
    }
    TextInput { objectName: "other"; width: 100; height: 20 }
)";

// A field that was only focused and left must not write: the name typed before (or set
// underneath while the field had focus) stays.
TEST_F(TourWordsWindow, AFieldFocusedAndLeftWritesNothing) {
    // One row for each field: the body to host, the field's object name, the window property that
    // stores the name, and the window's size.
    struct Field {
        const char* body;
        const char* field;
        const char* store;
        int width, height;
    };
    for (auto f : {Field{helloBody, "helloNameField", "ceo", 520, 600},
                   Field{namerBody, "chiefNameField", "chief", 1000, 600}}) {
        host(QString::fromLatin1(f.body), f.width, f.height);
        auto* field = find(QString::fromLatin1(f.field));
        auto* other = find(QStringLiteral("other"));
        ASSERT_TRUE(field && other) << f.field;
        field->forceActiveFocus();
        type("Grace");
        EXPECT_EQ(root->property(f.store).toString(), QStringLiteral("Grace")) << f.field;
        // Counted after the typing, so any rise from here on comes from focus moving and not from
        // a key that changed the text.
        auto edits = counter("edits");

        // Left by a key, focused again, left by a click elsewhere.
        QTest::keyClick(window, Qt::Key_Tab);
        // Where Tab leads depends on the scene's focus chain, so focus is also moved by hand to
        // make sure the field has lost it.
        other->forceActiveFocus();
        field->forceActiveFocus();
        // The owner changes the name while the field has focus; leaving must not restore
        // what the field showed before.
        root->setProperty(f.store, QStringLiteral("Grace Hopper"));
        QTest::keyClick(window, Qt::Key_Tab);
        didid::test::click(window, other);
        other->forceActiveFocus();
        // Three things have to hold after leaving: the owner's newer name is kept, no edit was
        // reported, and the field shows the new name. A field that reported its old text on losing
        // focus would put "Grace" back and raise the count.
        EXPECT_EQ(root->property(f.store).toString(), QStringLiteral("Grace Hopper")) << f.field;
        EXPECT_EQ(counter("edits"), edits) << f.field;
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("Grace Hopper")) << f.field;
        // The scene is dropped before the next round hosts its own, so two windows are not open
        // side by side competing for focus.
        root.reset();
    }
}

TEST_F(TourWordsWindow, AChipFillsTheChiefFieldAndReturnSubmitsWhateverItHolds) {
    host(QString::fromLatin1(namerBody));
    auto* namer = object("namer");
    ASSERT_TRUE(namer);
    // The chief-of-staff template's three names.
    EXPECT_TRUE(find(QStringLiteral("chiefChip2")));
    // Chips are numbered from 0, so finding 2 but not 3 means exactly three of them.
    EXPECT_FALSE(find(QStringLiteral("chiefChip3")));

    // A two-word suggestion: the chip shows its first word, the field gets both.
    namer->setProperty("suggestions", QStringList{QStringLiteral("Iris"), QStringLiteral("Mara Vance")});
    root->setProperty("chief", QStringLiteral("Someone"));
    auto* field = find(QStringLiteral("chiefNameField"));
    ASSERT_TRUE(field);
    // The new list has two names, so the third chip has to disappear without the scene being built
    // again.
    EXPECT_FALSE(find(QStringLiteral("chiefChip2")));
    auto* chip = find(QStringLiteral("chiefChip1"));
    ASSERT_TRUE(chip);
    // Relies on the label being the chip's first child item; putting another item before it breaks
    // this line.
    EXPECT_EQ(chip->childItems().front()->property("text").toString(), QStringLiteral("Mara"));
    click(QStringLiteral("chiefChip1"));
    ASSERT_TRUE(waitUntil([&] { return root->property("chief").toString() == QStringLiteral("Mara Vance"); }));
    EXPECT_EQ(root->property("chief").toString(), QStringLiteral("Mara Vance"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Mara Vance"));
    // The click on the chip gives focus back to the field, and the space typed below depends on
    // that.
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_TRUE(chip->property("selected").toBool());
    // A trailing space is no longer the picked name.
    type(" ");
    // The highlight compares the whole text, so "Mara Vance " with its trailing space no longer
    // matches "Mara Vance".
    EXPECT_FALSE(chip->property("selected").toBool());

    // Return reports whatever the field holds, blank included; the owner decides.
    QTest::keyClick(window, Qt::Key_Return);
    root->setProperty("chief", QString());
    QTest::keyClick(window, Qt::Key_Return);
    // One submit with the name and its trailing space, one with an empty field.
    EXPECT_EQ(counter("submits"), 2);
}

// The overlay reads its moment from `clock`, which the tests set with `setMoment`, and the rest
// from the window's properties. Each of its signals has its own counter, so a test can tell which
// control acted and also that the others did not.
constexpr auto overlayBody = R"(
    property string chief
    property bool ready: false
    property bool none: true
    property bool checking: false
    property int nexts: 0
    property int rechecks: 0
    property int laters: 0
    TourClock { id: clock; objectName: "clock" }
    StageOverlay {
        objectName: "overlay"
        anchors.fill: parent
        clock: clock
        chiefName: win.chief
        toolsReady: win.ready
        empty: win.none
        checking: win.checking
        onChiefNameEdited: (name) => win.chief = name
        onNext: win.nexts++
        onRecheck: win.rechecks++
        onLater: win.laters++
    }
)";

TEST_F(TourWordsWindow, TheTeamCaptionNamesTheChiefByFirstWord) {
    host(QString::fromLatin1(overlayBody));
    auto* clock = object("clock");
    QMetaObject::invokeMethod(clock, "setNames", Q_ARG(QString, QStringLiteral("Ada")),
                              Q_ARG(QString, QStringLiteral("Grace  Hopper")));
    // At 0.2 the carried caption, which ends at 0, is still inside its 0.5 s exit, and the team's
    // own, which starts at 0.4, is drawn from 0.35. By 2.0 just the second is left.
    QMetaObject::invokeMethod(clock, "setMoment", Q_ARG(QString, QStringLiteral("team")), Q_ARG(double, 0.2));
    // The chief scene's last caption, still fading; the team's own not yet drawn.
    EXPECT_EQ(captionTitles(), QStringList{QStringLiteral("Every team needs someone to run it.")});
    QMetaObject::invokeMethod(clock, "setMoment", Q_ARG(QString, QStringLiteral("team")), Q_ARG(double, 2.0));
    EXPECT_EQ(captionTitles(), QStringList{QStringLiteral("You lead. Grace runs the office.")});
    QMetaObject::invokeMethod(clock, "setNames", Q_ARG(QString, QStringLiteral("Ada")), Q_ARG(QString, QString()));
    // The moment has not changed since the last check, so the caption has to follow the new names
    // by itself.
    EXPECT_EQ(captionTitles(), QStringList{QStringLiteral("You lead. Chief of Staff runs the office.")});
}

TEST_F(TourWordsWindow, ReturnPressesTheSceneButtonOnlyWhileItShowsAndOnlyWhereItIsTheDefault) {
    host(QString::fromLatin1(overlayBody));
    auto* clock = object("clock");
    struct Case {
        const char* scene;
        double t;
        bool ready;
        int nexts;
    };
    // An advance needs both conditions at once. The engine scene at 3 shows its controls, but
    // Return does nothing until the tools are ready; with them ready, 2.2 is still too early
    // because the delay has to be exceeded. The hire scene has no button here at any time.
    for (auto c : std::initializer_list<Case>{
             {"team", 1.8, false, 0},
             {"team", 2.0, false, 1},
             {"hire", 9, false, 0},
             {"engine", 3, false, 0}, // only "Check again" and "Set up later"
             {"engine", 3, true, 1},
             {"engine", 2.2, true, 0},
             {"projects", 2.6, false, 0},
             {"projects", 2.7, false, 1},
             {"welcome", 1.7, false, 1},
         }) {
        root->setProperty("ready", c.ready);
        root->setProperty("nexts", 0);
        QMetaObject::invokeMethod(clock, "setMoment", Q_ARG(QString, QString::fromLatin1(c.scene)), Q_ARG(double, c.t));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_EQ(counter("nexts"), c.nexts) << c.scene << " " << c.t << " ready " << c.ready;
    }
}

TEST_F(TourWordsWindow, MissingToolsOfferCheckAgainAndSetUpLater) {
    host(QString::fromLatin1(overlayBody));
    auto* clock = object("clock");
    QMetaObject::invokeMethod(clock, "setMoment", Q_ARG(QString, QStringLiteral("engine")), Q_ARG(double, 3.0));
    // While tools are missing, the usual button is absent, not merely disabled, so `find` returns
    // null.
    EXPECT_FALSE(find(QStringLiteral("sceneButton")));
    EXPECT_FALSE(find(QStringLiteral("checkingSpinner")));
    root->setProperty("checking", true);
    EXPECT_TRUE(find(QStringLiteral("checkingSpinner")));
    // Still clickable while a check runs: each click asks again.
    click(QStringLiteral("checkAgain"));
    click(QStringLiteral("checkAgain"));
    click(QStringLiteral("setUpLater"));
    // Both clicks on "Check again" count although `checking` stays true throughout, and "Set up
    // later" has its own signal and does not raise `nexts`.
    EXPECT_EQ(counter("rechecks"), 2);
    EXPECT_EQ(counter("laters"), 1);
    EXPECT_EQ(counter("nexts"), 0);

    // The tools turn up: the pair gives way to "Continue".
    root->setProperty("ready", true);
    // `ready` alone swaps the controls: `checking` is still true and the clock has not moved.
    EXPECT_FALSE(find(QStringLiteral("checkAgain")));
    click(QStringLiteral("sceneButton"));
    EXPECT_EQ(counter("nexts"), 1);
}

TEST_F(TourWordsWindow, TheChiefSceneButtonFollowsTheNameAndReturnBelongsToTheNamer) {
    host(QString::fromLatin1(overlayBody));
    auto* clock = object("clock");
    // 5.7 is just past the button's delay of 5.6, so from here on the name alone decides whether
    // the button shows.
    QMetaObject::invokeMethod(clock, "setMoment", Q_ARG(QString, QStringLiteral("chief")), Q_ARG(double, 5.7));
    auto* field = find(QStringLiteral("chiefNameField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(find(QStringLiteral("sceneAction")));
    type("Ada");
    EXPECT_EQ(root->property("chief").toString(), QStringLiteral("Ada"));
    ASSERT_TRUE(find(QStringLiteral("sceneButton")));
    EXPECT_EQ(find(QStringLiteral("sceneButton"))->property("title").toString(), QStringLiteral("Continue"));
    // Return in the field goes through the namer: once, not also through the button.
    QTest::keyClick(window, Qt::Key_Return);
    // The button is not the default in this scene, so Return reaches `next` through the field's
    // submit alone. A second count here would mean that both had handled the key.
    EXPECT_EQ(counter("nexts"), 1);
    click(QStringLiteral("sceneButton"));
    EXPECT_EQ(counter("nexts"), 2);
    root->setProperty("chief", QStringLiteral("   "));
    // Spaces count as no name, so the button disappears again although the property is not empty.
    EXPECT_FALSE(find(QStringLiteral("sceneAction")));
}

TEST_F(TourWordsWindow, TheWelcomeButtonSaysWhatComesNext) {
    host(QString::fromLatin1(overlayBody));
    QMetaObject::invokeMethod(object("clock"), "setMoment", Q_ARG(QString, QStringLiteral("welcome")), Q_ARG(double, 2));
    EXPECT_EQ(find(QStringLiteral("sceneButton"))->property("title").toString(),
              QStringLiteral("Create your first workspace"));
    // The title follows `empty` while the scene is showing; the clock is not touched again.
    root->setProperty("none", false);
    EXPECT_EQ(find(QStringLiteral("sceneButton"))->property("title").toString(), QStringLiteral("Open Didid"));
}

TEST_F(TourWordsWindow, TheCanvasScalesToFitAndStaysCentred) {
    struct Case {
        int w, h;
        double scale;
        QPointF centre;
    };
    // The centre is half the window's size. At 2000 by 600 the canvas keeps its full 1000 width
    // and leaves 500 free on each side; at 500 by 300 it is halved and fills the window.
    for (auto c : std::initializer_list<Case>{{500, 300, 0.5, {250, 150}}, {2000, 600, 1, {1000, 300}},
                                              {1000, 1200, 1, {500, 600}}}) {
        host(QString::fromLatin1(overlayBody), c.w, c.h);
        auto* canvas = find(QStringLiteral("overlayCanvas"));
        ASSERT_TRUE(canvas);
        EXPECT_DOUBLE_EQ(canvas->scale(), c.scale) << c.w << "x" << c.h;
        // Mapping the canvas's own 1000 by 600 rectangle to the scene includes its scale and
        // position, so the box is what appears on screen, for instance 500 wide at scale 0.5. Half
        // a pixel is allowed for rounding.
        auto box = canvas->mapRectToScene(QRectF(0, 0, 1000, 600));
        EXPECT_NEAR(box.center().x(), c.centre.x(), 0.5);
        EXPECT_NEAR(box.center().y(), c.centre.y(), 0.5);
        EXPECT_NEAR(box.width(), 1000 * c.scale, 0.5);
        root.reset();
    }
}

} // namespace
} // namespace didid::test
