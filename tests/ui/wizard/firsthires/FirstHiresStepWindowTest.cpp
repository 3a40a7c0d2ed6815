// The team step on an offscreen window over the step's model, driven by clicks, keys and
// real mouse drags: seeding and the preset menu, renaming (a field only focused writes
// nothing), moving someone by drag (a loop refused), adding by role search, removing, and
// the model pills.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"
#include "ui/wizard/firsthires/FirstHiresModel.h"

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace didid::test {
namespace {

// Owns the draft, the model over it, the QML engine and the window. A test shapes the draft, calls
// show(), sends input to the window, then checks both the draft and the items on screen. The order
// of the members matters: they are destroyed from the last to the first, so the scene goes before
// the engine, the engine before the model it shows, and the model before the draft its binding
// reads.
struct FirstHiresStepWindow : didid::test::WindowTest {
    CompanyDraft draft;
    int writes = 0;
    std::unique_ptr<FirstHiresModel> team;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // Comes first, because windows and QML items need a running application object.
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        draft.cosName = "Maya Chen";
        // Decides which team gets seeded in a test that picks none. Tests that choose a preset
        // before show() keep theirs.
        draft.mission = "Market research for a new espresso machine";
    }

    // Kept apart from SetUp so that a test can still change the draft first: showing the step
    // seeds a draft that has no team.
    void show() {
        team = std::make_unique<FirstHiresModel>(FirstHiresModel::Binding{[this] { return draft; },
                                                                          [this](CompanyDraft d) {
                                                                              draft = std::move(d);
                                                                              ++writes;
                                                                          }});
        engine = std::make_unique<QQmlEngine>();
        // Lets the engine find the Didid module among the compiled-in resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The step is 920 wide and starts at 20, which leaves a margin of 20 on both sides of the
        // 960 window.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 960; height: 900; visible: true\n"
                          "  required property FirstHiresModel team\n"
                          "  FirstHiresStep { x: 20; y: 20; width: 920; team: win.team }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/FirstHiresStepTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The team is a required property, so it must be given at creation; set afterwards, it
        // would come too late and creation would fail. The created object belongs to the caller
        // and is kept in root.
        root.reset(component.createWithInitialProperties({{"team", QVariant::fromValue(team.get())}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key events go to the item with active focus, which needs an active window.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override {
        // The scene has to be gone before its engine. There is no engine if show() was not called
        // or stopped early.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Searches depth first through the visual children and passes over hidden items. An item
    // counts as hidden if any of its parents is, so a null result also means that the thing is not
    // on screen, and the tests use it that way.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (auto* found = find(child, name)) return found;
        }
        return nullptr;
    }
    // Popups live on the window's overlay, beside the content.
    QQuickItem* top() {
        // Starts from the content item itself when it has no parent.
        auto* content = window->contentItem();
        return content->parentItem() ? content->parentItem() : content;
    }
    QQuickItem* item(const QString& name) { return find(top(), name); }
    // Names such as "hireName" repeat on the rows, so the search is limited to the one row with
    // this key.
    QQuickItem* inRow(const QString& key, const char* name) {
        auto* row = item("teamRow-" + key);
        return row ? find(row, name) : nullptr;
    }
    // A missing item reads as empty text, so a comparison fails instead of crashing.
    QString text(QQuickItem* i) { return i ? i->property("text").toString() : QString(); }
    // Scene coordinates are the window's own, which is what mouse events expect.
    QPoint centre(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    // Waits for a drawn frame, because the layout is brought up to date before drawing and
    // positions read earlier may be stale. The spy is set up before the update is asked for, so
    // the frame cannot be missed.
    void settle() {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        waitUntil([&] { return drawn.count() > 0; });
    }
    // The full name is needed, as the plain one would find this method again.
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void type(const std::string& s) {
        for (char c : s) QTest::keyClick(window, c);
    }
    // Presses on `from`, moves in steps to `to`, lets go there.
    void drag(QQuickItem* from, QQuickItem* to) {
        ASSERT_TRUE(from);
        ASSERT_TRUE(to);
        // An earlier move may have shifted the lines, so both points are taken only after a new
        // frame.
        settle();
        QPoint a = centre(from), b = centre(to);
        QTest::mousePress(window, Qt::LeftButton, {}, a);
        // Small steps carry the pointer past the distance at which a press turns into a drag, and
        // over the lines in between. Across 120 pixels that is 10 a step. Multiplying before
        // dividing makes the twelfth step land exactly on the target.
        for (int i = 1; i <= 12; ++i) {
            QTest::mouseMove(window, a + (b - a) * i / 12);
            // Lets the scene react to each step, so enter and leave reach the lines as they would
            // with a real hand.
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, b);
        QCoreApplication::processEvents();
    }
    // Reads the draft as it is now, so a test must have its team in place before asking.
    QString id(const char* seat) {
        for (const auto& h : draft.hires)
            if (h.seat.key == seat) return QString::fromStdString(h.id);
        return {};
    }
    // Counts the model's rows that have a visible line. Tests compare it with the row count to
    // show that none is missing.
    int shownRows() {
        int n = 0;
        for (int i = 0; i < team->rows()->rowCount(); ++i)
            if (item("teamRow-" + team->rows()->get(i).value("key").toString())) ++n;
        return n;
    }
};

// Nothing here calls seed(): the step does it on being shown. The menu then replaces the suggested
// team with one that has no seats, which empties the hires and drops the preset's name from the
// title.
TEST_F(FirstHiresStepWindow, ShowingSeedsTheSuggestionAndTheMenuSwapsThePreset) {
    show();
    ASSERT_EQ(draft.teamSource, TeamPreset::researchDesk().id);
    const auto people = int(TeamPreset::researchDesk().seats.size()) + 1;
    EXPECT_EQ(text(item("teamTitleLead")), "Suggested");
    EXPECT_EQ(text(item("teamPresetName")), QString("\u00B7 Research desk"));
    EXPECT_EQ(text(item("teamCount")), QString("\u00B7 %1 people").arg(people));
    EXPECT_EQ(text(item("teamSubtitle")), QString::fromStdString(firstHires::suggestion(draft).reason));
    EXPECT_EQ(shownRows(), team->rows()->rowCount());

    const auto& solo = TeamPreset::solo();
    const auto soloRow = QString::fromStdString("teamMenuRow-" + solo.id);
    click(item("changeTeam"));
    EXPECT_TRUE(team->teamsOpen());
    // The menu's rows are looked for until they appear, since the popup may open after the click
    // has returned.
    ASSERT_TRUE(waitUntil([&] { return item(soloRow) != nullptr; }));
    click(item(soloRow));
    // The model's flag is down at once, while the popup's items may linger; that is why their
    // absence is waited for at the end.
    EXPECT_FALSE(team->teamsOpen());
    EXPECT_EQ(draft.teamSource, solo.id);
    EXPECT_TRUE(draft.hires.empty());
    EXPECT_EQ(text(item("teamTitleLead")), "Your team");
    EXPECT_EQ(item("teamPresetName"), nullptr); // a preset without seats is not named
    EXPECT_EQ(text(item("teamCount")), QString("\u00B7 1 person"));
    EXPECT_EQ(text(item("teamSubtitle")), QString::fromStdString(solo.summary));
    ASSERT_TRUE(waitUntil([&] { return shownRows() == 2; })); // the chief and "Add someone"
    EXPECT_TRUE(waitUntil([&] { return item(soloRow) == nullptr; }));
}

// Guards against a field that writes its own text back when it gains or loses focus, which would
// count as an edit nobody made.
TEST_F(FirstHiresStepWindow, RenameWritesWhatIsTypedAndNothingOnFocusAlone) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    const auto pm = id("pm");
    // Focus a name, then the chief's, then leave: nothing is written.
    int before = writes;
    click(inRow(pm, "hireName"));
    // Makes sure the click really reached the field; otherwise the unchanged count below would
    // prove nothing.
    ASSERT_TRUE(inRow(pm, "hireName")->hasActiveFocus());
    click(inRow("chief", "chiefName"));
    click(item("teamSubtitle"));
    EXPECT_EQ(writes, before);

    click(inRow(pm, "hireName"));
    // The click left the cursor somewhere inside the name, so it is sent to the end first.
    // Backspace then makes "Hannah Brooks" into "Hannah Brook", and the z gives "Hannah Brookz".
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, Qt::Key_Backspace);
    type("z");
    EXPECT_EQ(firstHires::find(draft, pm.toStdString())->name, "Hannah Brookz");
    EXPECT_EQ(text(inRow(pm, "hireName")), "Hannah Brookz");
    click(inRow("chief", "chiefName"));
    // Selects the whole name, so the first letter typed replaces it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type("Ada");
    // The field still has focus, so the name was written while typing and not on leaving it.
    EXPECT_EQ(draft.cosName, "Ada");
}

TEST_F(FirstHiresStepWindow, DraggingALineMovesThePersonAndALoopIsRefused) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    const auto pm = id("pm"), em = id("em"), engineer = id("engineer"), senior = id("senior");

    drag(inRow(engineer, "hireTitle"), inRow(pm, "hireTitle"));
    EXPECT_EQ(firstHires::find(draft, engineer.toStdString())->reportsTo, pm.toStdString());
    // A finished drag must clear the highlight, whether or not somebody moved.
    EXPECT_EQ(team->dropTarget(), "");
    // Its line now sits under the product manager's.
    ASSERT_TRUE(waitUntil([&] { return inRow(engineer, "hireTitle") != nullptr; }));

    // The manager onto its own report: nothing moves.
    auto before = draft.hires;
    // The senior engineer reports to this manager, so the move would close a circle.
    drag(inRow(em, "hireTitle"), inRow(senior, "hireTitle"));
    EXPECT_TRUE(draft.hires == before);
    EXPECT_EQ(team->dropTarget(), "");

    // Onto the chief's line: the top level.
    drag(inRow(engineer, "hireTitle"), inRow("chief", "chiefName"));
    // No value means that the hire reports straight to the chief.
    EXPECT_EQ(firstHires::find(draft, engineer.toStdString())->reportsTo, std::nullopt);
}

// Text dragged in from another program onto a line; whether the drop was taken.
// `hovering` sees the line while the drag is over it.
bool dropText(QQuickWindow* window, QQuickItem* target, const QString& text,
              const std::function<void()>& hovering = {}) {
    // Sends the three drag events by hand, so no other program is needed to play the source.
    QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // The events hold just a pointer to this, so it has to live until the drop has been handled.
    QMimeData data;
    data.setText(text);
    // The enter comes first, as it is what picks the item that receives the moves and the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // Runs between move and drop, the one moment when the highlight can be seen.
    if (hovering) hovering();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Sending is synchronous, so the line has already accepted or refused the drop here.
    return drop.isAccepted();
}

// A line takes dropped text as a person's id wherever it comes from, so outside text follows the
// same rules as a dragged line.
TEST_F(FirstHiresStepWindow, TextFromElsewhereIsTakenAsAnId) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    settle();
    const auto pm = id("pm"), qa = id("qa");
    // An id moves that person; the line is highlighted while the drag is over it.
    EXPECT_TRUE(dropText(window, inRow(pm, "hireTitle"), qa, [&] { EXPECT_EQ(team->dropTarget(), pm); }));
    EXPECT_EQ(firstHires::find(draft, qa.toStdString())->reportsTo, pm.toStdString());
    EXPECT_EQ(team->dropTarget(), "");
    // Any other text is taken and changes nothing; the line's own id is refused.
    auto before = draft.hires;
    EXPECT_TRUE(dropText(window, inRow(pm, "hireTitle"), "hello"));
    EXPECT_FALSE(dropText(window, inRow(pm, "hireTitle"), pm));
    EXPECT_TRUE(draft.hires == before);
}

TEST_F(FirstHiresStepWindow, LinesIndentOneGuidePerLevel) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    settle();
    // A std::function because the lambda calls itself, which one declared with auto could not do
    // by name.
    std::function<int(QQuickItem*)> guides = [&](QQuickItem* from) {
        int n = 0;
        // The comparison adds 1 for a guide and 0 for anything else, and the children's own guides
        // come on top.
        for (auto* child : from->childItems()) n += (child->objectName() == "guideColumn") + guides(child);
        return n;
    };
    for (int i = 0; i < team->rows()->rowCount(); ++i) {
        auto row = team->rows()->get(i);
        SCOPED_TRACE(row.value("key").toString().toStdString());
        auto* line = item("teamRow-" + row.value("key").toString());
        ASSERT_TRUE(line);
        // An engineer at depth 2 has two guides. The chief's line has none, whatever depth its row
        // gives.
        EXPECT_EQ(guides(line), row.value("kind").toString() == "chief" ? 0 : row.value("depth").toInt());
    }
}

TEST_F(FirstHiresStepWindow, AddByRoleSearchAndRemove) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    auto count = draft.hires.size();
    click(inRow("add-chief", "addRowButton"));
    // The search field appears after the click and takes focus by itself. Typing sooner would send
    // the letters elsewhere.
    ASSERT_TRUE(waitUntil([&] {
        auto* f = inRow("add-chief", "addRowField");
        return f && f->hasActiveFocus();
    }));
    type("designer");
    QTest::keyClick(window, Qt::Key_Return);
    // Stops the test if nobody was added, as the last hire is read next. New hires go to the end
    // of the list.
    ASSERT_EQ(draft.hires.size(), count + 1);
    const auto added = QString::fromStdString(draft.hires.back().id);
    // The person was added on the chief's own add row, so they have no manager.
    EXPECT_EQ(draft.hires.back().reportsTo, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return inRow(added, "hireName") != nullptr; }));

    // The remove button of a manager: its reports move up to the chief.
    const auto em = id("em");
    settle();
    // The remove button is fully shown while the pointer is over the line, so the test hovers
    // first and waits for it.
    QTest::mouseMove(window, centre(inRow(em, "hireTitle")));
    ASSERT_TRUE(waitUntil([&] { return inRow(em, "removeHire")->opacity() == 1.0; }));
    click(inRow(em, "removeHire"));
    EXPECT_EQ(firstHires::find(draft, em.toStdString()), nullptr);
    // The senior engineer reported to the removed manager and must not be left pointing at an id
    // that is gone.
    EXPECT_EQ(firstHires::find(draft, id("senior").toStdString())->reportsTo, std::nullopt);
    // The line may outlive the model's row for a moment, which would upset the count below.
    ASSERT_TRUE(waitUntil([&] { return item("teamRow-" + em) == nullptr; }));
    EXPECT_EQ(shownRows(), team->rows()->rowCount());
}

// Choices made in the picker reach the draft at each click, with nothing to confirm, and the
// picker stays open through several of them.
TEST_F(FirstHiresStepWindow, ModelPillsWriteAtOnce) {
    firstHires::use(draft, TeamPreset::productEngineering());
    show();
    const auto pm = id("pm");
    // Kept for the whole test: a change of model updates the row's data and leaves its line
    // standing.
    auto* pill = inRow(pm, "hireBrain");
    ASSERT_TRUE(pill);
    click(find(pill, "brainPillButton"));
    // The picker is a popup on the overlay, so it is searched for in the whole window and not
    // inside the row.
    ASSERT_TRUE(waitUntil([&] { return item("brainModel-divozo-haiku-4-5") != nullptr; }));
    // Shows that the section is there for the first model, so that its absence after the switch to
    // Haiku means something.
    EXPECT_NE(item("brainThinking"), nullptr);
    click(item("brainModel-divozo-haiku-4-5"));
    const auto* hire = firstHires::find(draft, pm.toStdString());
    EXPECT_EQ(hire->model, "divozo-haiku-4-5");
    EXPECT_EQ(hire->effort, "");
    EXPECT_FALSE(hire->fast);
    // The picker stays open; the thinking section and the switch are gone.
    EXPECT_EQ(item("brainThinking"), nullptr);
    EXPECT_EQ(item("brainFast"), nullptr);
    EXPECT_EQ(text(find(pill, "brainPillLabel")), "Haiku 4.5");
    EXPECT_EQ(text(item("everyoneLabel")), "Mixed models");

    // Back to Opus: levels return, fast stays off until switched.
    click(item("brainModel-divozo-opus-5-5"));
    // The levels come back with Opus, and their buttons have to exist before they can be clicked.
    ASSERT_TRUE(waitUntil([&] { return item("brainLevel-max") != nullptr; }));
    click(item("brainLevel-max"));
    click(item("brainFastSwitch"));
    // The pointer from before went stale with the writes in between, so the hire is looked up
    // again.
    hire = firstHires::find(draft, pm.toStdString());
    EXPECT_EQ(hire->effort, "max");
    EXPECT_TRUE(hire->fast);
    EXPECT_EQ(text(find(pill, "brainPillLabel")), QString("Opus 5.5 \u00B7 Max"));
    EXPECT_EQ(find(pill, "brainPillSymbol")->property("symbol").toString(), "bolt.fill");
    // Through a model without fast mode and back: the switch shows the flag, now off.
    click(item("brainModel-divozo-haiku-4-5"));
    click(item("brainModel-divozo-opus-5-5"));
    ASSERT_TRUE(waitUntil([&] { return item("brainFastSwitch") != nullptr; }));
    EXPECT_FALSE(firstHires::find(draft, pm.toStdString())->fast);
    // The switch is a new item by now, so it must take its state from the hire and not remember
    // the earlier click.
    EXPECT_FALSE(item("brainFastSwitch")->property("checked").toBool());
    EXPECT_EQ(firstHires::find(draft, pm.toStdString())->effort, ""); // Haiku cleared it
    EXPECT_EQ(find(pill, "brainPillSymbol")->property("symbol").toString(), "cpu");
    QTest::keyClick(window, Qt::Key_Escape);
    // An open popup could take the next click, so the test waits until it has gone before using
    // the header.
    ASSERT_TRUE(waitUntil([&] { return item("brainModel-divozo-opus-5-5") == nullptr; }));

    // The header's menu puts everybody on one model.
    click(item("everyonePill"));
    ASSERT_TRUE(waitUntil([&] { return item("everyone-divozo-sonnet-5-5") != nullptr; }));
    click(item("everyone-divozo-sonnet-5-5"));
    EXPECT_EQ(draft.cosModel, "divozo-sonnet-5-5");
    // The choice must reach the hires as well as the chief, whose model is kept in a field of its
    // own.
    for (const auto& h : draft.hires) EXPECT_EQ(h.model, "divozo-sonnet-5-5");
    EXPECT_EQ(text(item("everyoneLabel")), "Everyone on Sonnet 5.5");
    // Sonnet 5.5 has levels, so the shared choice keeps the chief's effort and the pill still
    // shows High.
    EXPECT_EQ(text(find(inRow("chief", "chiefBrain"), "brainPillLabel")), QString("Sonnet 5.5 \u00B7 High"));
}

} // namespace
} // namespace didid::test
