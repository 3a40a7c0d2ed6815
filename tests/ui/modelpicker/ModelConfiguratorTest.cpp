// The inline configurator's model over values its owner holds: which tiles show, what the
// effort section and the fast row say, and which edits it asks its owner for. Then the
// employee's configurator and the compact chip on a window, clicked.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/modelpicker/ModelPickerModels.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Tests the model picker first as a bare model and then on a window. The model keeps the values
// its owner sets and derives the tiles, effort texts and fast row from them. A click changes none
// of those values; it emits a signal asking the owner for the edit, and the display follows once
// the owner sets the new value. The bare tests play the owner by calling the setters, the
// employee's configurator stores its edits in the database row, and the chip's edits go to
// properties of the test window.
std::vector<std::string> tileIds(const ModelConfiguratorModel& m) {
    std::vector<std::string> out;
    for (const auto& t : m.tiles()) out.push_back(t.toMap()["id"].toString().toStdString());
    return out;
}

TEST(ModelConfiguratorTest, TilesShowTheCurrentModelsAndTheChosenOlderOne) {
    // In the order the tiles are shown, since the lists are compared item by item.
    const std::vector<std::string> current{"divozo-fable-5-1", "divozo-opus-5-5", "divozo-sonnet-5-5", "divozo-haiku-4-5"};
    struct Case {
        const char* model;
        bool older;
        std::vector<std::string> tiles;
        const char* selected; // "" none
    };
    // Older tiles come after the current ones, in the order given.
    auto with = [&](std::vector<std::string> extra) {
        auto out = current;
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    };
    // The short name "opus" selects the Opus 5.5 tile. An older model that is chosen gets a tile
    // of its own even while the older ones are folded. An id that no tile has selects nothing and
    // adds no tile, and unfolding then shows all five older models.
    for (const auto& c : std::vector<Case>{
             {"divozo-opus-5-5", false, current, "divozo-opus-5-5"},
             {"opus", false, current, "divozo-opus-5-5"},
             {"divozo-sonnet-4-6", false, with({"divozo-sonnet-4-6"}), "divozo-sonnet-4-6"},
             {"house-model-7", false, current, ""},
             {"house-model-7", true,
              with({"divozo-fable-5", "divozo-opus-5", "divozo-opus-4-8", "divozo-sonnet-5", "divozo-sonnet-4-6"}), ""},
         }) {
        // A new model for each case, so the older models start folded again.
        ModelConfiguratorModel m;
        m.setModel(c.model);
        if (c.older) m.toggleOlder();
        EXPECT_EQ(tileIds(m), c.tiles) << c.model;
        // Stays empty when no tile is selected, which is what the unknown model expects.
        std::string selected;
        for (const auto& t : m.tiles())
            if (t.toMap()["selected"].toBool()) selected = t.toMap()["id"].toString().toStdString();
        EXPECT_EQ(selected, c.selected) << c.model;
    }
}

TEST(ModelConfiguratorTest, EffortSectionTexts) {
    struct Case {
        const char* model;
        const char* effort;
        bool hasLevels;
        const char* line;
        bool useDefault;
        // One flag for each of the five levels, lowest first, filled up to the level in effect.
        // Sonnet 4.6 has no "xhigh", so a stored "xhigh" falls to High and fills three.
        std::vector<bool> filled;
    };
    // The first case shows High's line although "xhigh" is stored. Haiku 4.5 takes no effort, so
    // its stored "high" fills nothing and offers no "Use default", but five segments are still
    // returned.
    for (const auto& c : std::vector<Case>{
             {"divozo-sonnet-4-6", "xhigh", true, "Thinks things through before acting", true,
              {true, true, true, false, false}},
             {"divozo-opus-5-5", "", true, "Divozo Code picks the effort for Opus 5.5.", false,
              {false, false, false, false, false}},
             {"house-model-7", "", true, "Divozo Code picks the effort for this model.", false,
              {false, false, false, false, false}},
             // Text that names no level counts as none, but "Use default" can clear it.
             {"divozo-opus-5-5", "loud", true, "Divozo Code picks the effort for Opus 5.5.", true,
              {false, false, false, false, false}},
             {"divozo-haiku-4-5", "high", false, "Haiku 4.5 doesn't take an effort setting.", false,
              {false, false, false, false, false}},
         }) {
        ModelConfiguratorModel m;
        m.setModel(c.model);
        m.setEffort(c.effort);
        EXPECT_EQ(m.hasLevels(), c.hasLevels) << c.model;
        EXPECT_EQ(m.effortLine().toStdString(), c.line) << c.model << " " << c.effort;
        EXPECT_EQ(m.showUseDefault(), c.useDefault) << c.model << " " << c.effort;
        std::vector<bool> filled;
        for (const auto& s : m.segments()) filled.push_back(s.toMap()["filled"].toBool());
        EXPECT_EQ(filled, c.filled) << c.model << " " << c.effort;
    }
}

TEST(ModelConfiguratorTest, EditsAskedOfTheOwner) {
    ModelConfiguratorModel m;
    // The spies are connected before the first setter runs, so the zero counts below also show
    // that setting a value from outside asks for no edit.
    QSignalSpy models(&m, &ModelConfiguratorModel::modelEdited);
    QSignalSpy efforts(&m, &ModelConfiguratorModel::effortEdited);
    QSignalSpy fasts(&m, &ModelConfiguratorModel::fastEdited);
    m.setModel("divozo-sonnet-4-6");
    m.setEffort("xhigh");
    m.setFast(true);

    // The level Sonnet 4.6 lacks does nothing; High (in effect) is stored as "high", since
    // the comparison is with the stored text.
    m.clickLevel("xhigh");
    EXPECT_EQ(efforts.count(), 0);
    m.clickLevel("high");
    // takeFirst, used on the next line and below, removes the signal it reads, so each later count
    // starts from zero.
    ASSERT_EQ(efforts.count(), 1);
    EXPECT_EQ(efforts.takeFirst().at(0).toString(), "high");
    // Plays the owner granting the edit. Clicking the level that is already stored then asks to
    // clear it, which is sent as an empty text.
    m.setEffort("high");
    m.clickLevel("high");
    EXPECT_EQ(efforts.takeFirst().at(0).toString(), "");
    // The clearing just asked for was not granted, so "high" is still stored and there is
    // something to reset.
    m.useDefault();
    EXPECT_EQ(efforts.takeFirst().at(0).toString(), "");

    // Sonnet 4.6 has no fast mode: the switch asks nothing; a tile without fast mode turns
    // a stored fast off, one with fast mode leaves it.
    m.switchFast(false);
    EXPECT_EQ(fasts.count(), 0);
    // The stored model is still Sonnet 4.6 and the stored fast is still true; both choices below
    // are judged against those values.
    m.chooseModel("divozo-sonnet-5-5");
    EXPECT_EQ(models.takeFirst().at(0).toString(), "divozo-sonnet-5-5");
    ASSERT_EQ(fasts.count(), 1);
    EXPECT_EQ(fasts.takeFirst().at(0).toBool(), false);
    m.chooseModel("divozo-opus-4-8");
    EXPECT_EQ(models.takeFirst().at(0).toString(), "divozo-opus-4-8");
    EXPECT_EQ(fasts.count(), 0);
    // Choosing a model leaves the stored effort alone, even when the new model might treat it
    // differently.
    EXPECT_EQ(efforts.count(), 0);

    // The hover preview: an unavailable level previews nothing; leaving restores.
    m.setModel("divozo-sonnet-4-6");
    m.setEffort("low");
    m.hoverLevel("xhigh", true);
    EXPECT_EQ(m.hoverEffort(), "");
    // The line describes the hovered level while "low" stays stored.
    m.hoverLevel("max", true);
    EXPECT_EQ(m.effortLine(), "No ceiling on thinking; slowest and costliest");
    // Leaving a level that isn't the one previewed is ignored. When the pointer moves between
    // segments, the old one's leave may arrive after the new one's enter, and it must not wipe the
    // new preview.
    m.hoverLevel("high", false);
    EXPECT_EQ(m.hoverEffort(), "max");
    m.hoverLevel("max", false);
    EXPECT_EQ(m.effortLine(), "Quick replies and the fewest tokens");

    EXPECT_EQ(m.fastSubtitle(), "Available on Opus 5.5, Opus 5, or Opus 4.8");
    // Fast is still stored as true here, but the switch shows off because Sonnet 4.6 has no fast
    // mode.
    EXPECT_FALSE(m.fastShownOn());
}

// ---- On a window

struct ModelConfiguratorWindow : didid::test::WindowTest {
    // Declared first and so destroyed last, after the engine and the scene that use its model.
    ModelHarness h;
    Employee nora;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // Without animations the items are in place at once, so clicks land where the items are.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        Company company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot arrives some time after the workspace is entered, and the loop below needs
        // both employees in it.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees)
            if (e.name != "Iris Chen") nora = e;
    }
    // The scene goes before the engine that its objects belong to. The engine is null when a test
    // stopped before showing anything.
    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Wraps the given QML in a window whose id is win, so the text can refer to the window's own
    // properties. It has to run before item() or click(), which use the root and window it sets.
    void show(const QByteArray& body) {
        engine = std::make_unique<QQmlEngine>();
        // Installed before the component is created, so that bindings find the app's model when
        // they are first evaluated.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\nWindow { id: win; width: 700; height: 700; visible: true\n" +
                              body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/ModelConfiguratorTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // findChild follows QObject parents, but items made by a Repeater or a similar view may be
    // linked only as visual children, so the visual tree is searched next. Null means the item
    // isn't there yet, which lets a wait use the result as its condition.
    QQuickItem* item(const QString& name) {
        if (auto* found = root->findChild<QQuickItem*>(name)) return found;
        return visualChild(window->contentItem(), name);
    }
    // Depth first: a child is checked before its own children and the first match wins, so names
    // should be unique below the starting item.
    static QQuickItem* visualChild(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (auto* found = visualChild(child, name)) return found;
        }
        return nullptr;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    // Reads the row again on each call, so a wait sees what was stored and not what the interface
    // shows.
    Employee stored() {
        return h.read([&](Connection& c) { return *Q::byId<Employee>(c, nora.id); });
    }
};

TEST_F(ModelConfiguratorWindow, TheEmployeesConfiguratorSavesEachClick) {
    show("EmployeeModelConfigurator { width: 380; employeeId: \"" + QByteArray::fromStdString(nora.id) + "\" }");
    ASSERT_TRUE(waitUntil([&] { return item("configuratorTile:divozo-opus-5-5"); }));
    // Turns fast on in the database, so that choosing Sonnet 5.5 has something to turn off. The
    // switch changing afterwards shows that the configurator follows writes it didn't make.
    h.write([&](Connection& c) {
        auto e = *Q::byId<Employee>(c, nora.id);
        e.fastMode = true;
        c.update(e);
    });
    ASSERT_TRUE(waitUntil([&] { return item("configuratorFastSwitch")->property("checked").toBool(); }));

    click(item("configuratorTile:divozo-sonnet-5-5"));
    ASSERT_TRUE(waitUntil([&] { return stored().model == "divozo-sonnet-5-5"; }));
    EXPECT_FALSE(stored().fastMode);
    // The switch follows the stored row: off and disabled on Sonnet 5.5.
    ASSERT_TRUE(waitUntil([&] { return !item("configuratorFastSwitch")->isEnabled(); }));
    EXPECT_FALSE(item("configuratorFastSwitch")->property("checked").toBool());

    click(item("configuratorEffort:medium"));
    ASSERT_TRUE(waitUntil([&] { return stored().effort == std::optional<std::string>("medium"); }));
    // The button is visible only while an effort is stored, and it must be visible before it can
    // be clicked.
    ASSERT_TRUE(waitUntil([&] { return item("configuratorUseDefault")->isVisible(); }));
    click(item("configuratorUseDefault"));
    // Clearing leaves the column without a value and not with an empty text.
    ASSERT_TRUE(waitUntil([&] { return !stored().effort; }));

    // Older models unfold; an older tile is then chosen.
    EXPECT_FALSE(item("configuratorTile:divozo-opus-4-8"));
    click(item("configuratorOlder"));
    ASSERT_TRUE(waitUntil([&] { return item("configuratorTile:divozo-opus-4-8"); }));
    // The tile unfolds where "Older models" was clicked: the next click is no double click.
    click(item("configuratorTile:divozo-opus-4-8"));
    ASSERT_TRUE(waitUntil([&] { return stored().model == "divozo-opus-4-8"; }));
    // Opus 4.8 has fast mode, so the switch becomes enabled once the interface has seen the new
    // row; a click before that would do nothing.
    ASSERT_TRUE(waitUntil([&] { return item("configuratorFastSwitch")->isEnabled(); }));
    click(item("configuratorFastSwitch"));
    ASSERT_TRUE(waitUntil([&] { return stored().fastMode; }));
}

TEST_F(ModelConfiguratorWindow, TheChipShowsTheChoiceAndOpensOnlyWhenEditable) {
    // The window's properties act as the owner: the first chip is bound to them and its handlers
    // write the edits back. The second chip can't be edited and sits lower, so that the two don't
    // overlap when clicked.
    show("property string model: \"divozo-sonnet-4-6\"\n"
         "property string effort: \"xhigh\"\n"
         "property bool fast: true\n"
         "ModelChip { objectName: \"chip\"; model: win.model; effort: win.effort; fast: win.fast;"
         " onModelEdited: m => win.model = m; onFastEdited: f => win.fast = f }\n"
         "ModelChip { objectName: \"fixed\"; y: 200; editable: false; model: \"opus\"; fast: true }");
    auto label = [&](QQuickItem* chip) {
        return visualChild(chip, "modelChipLabel")->property("text").toString().toStdString();
    };
    auto bolt = [&](QQuickItem* chip) { return visualChild(chip, "modelChipBolt")->isVisible(); };
    QQuickItem* chip = item("chip");
    QQuickItem* fixed = item("fixed");
    ASSERT_TRUE(chip && fixed);
    // The label names the level in effect: Sonnet 4.6 lacks the stored "xhigh", so it reads High,
    // and the bolt stays hidden although fast is true.
    EXPECT_EQ(label(chip), "Sonnet 4.6 \u00b7 High");
    EXPECT_FALSE(bolt(chip));
    // The short name resolves to Opus 5.5, and with no effort set the label has no second part.
    EXPECT_EQ(label(fixed), "Opus 5.5");
    EXPECT_TRUE(bolt(fixed));

    click(fixed);
    EXPECT_FALSE(fixed->property("showing").toBool());
    click(chip);
    ASSERT_TRUE(waitUntil([&] { return chip->property("showing").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return item("configuratorTile:divozo-opus-5-5"); }));
    click(item("configuratorTile:divozo-opus-5-5"));
    // The stored "xhigh" was never changed; Opus 5.5 has that level, so the label now shows it as
    // it is. Fast was kept in the same way, which brings the bolt back.
    ASSERT_TRUE(waitUntil([&] { return label(chip) == "Opus 5.5 \u00b7 Extra high"; }));
    EXPECT_TRUE(bolt(chip));
    EXPECT_EQ(root->property("model").toString(), "divozo-opus-5-5");
    EXPECT_TRUE(root->property("fast").toBool());
}

} // namespace
} // namespace didid::test
