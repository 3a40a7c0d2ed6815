// The add rows of the first-hires outline on an offscreen window over the step's model,
// driven by clicks and keys: opening one closes the other, the search's keys, and what a
// pick adds to the draft.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/TokensQml.h"
#include "ui/wizard/firsthires/AddRowSearch.h"
#include "ui/wizard/firsthires/FirstHiresModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace didid::test {
namespace {

// The fixture owns the draft, and the model reads and writes it through two callbacks, so a test
// can act on the window and then look at the draft directly. The callbacks hold the fixture's
// address, and the scene holds a plain pointer to the model, so both must outlive the scene.
struct AddRowWindow : didid::test::WindowTest {
    CompanyDraft draft;
    std::unique_ptr<FirstHiresModel> step;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Points into the object held by root and is not owned here.
    QQuickWindow* window = nullptr;
    QString emId;

    void SetUp() override {
        qtApp();
        MotionSingleton::instance().setEnabled(false);
        draft.cosName = "Maya Chen";
        firstHires::use(draft, TeamPreset::productEngineering());
        // The lead is found by its seat's key and given a fixed name, which the label checks rely
        // on. The id is kept because it forms the second row's key and is what a new hire reports
        // to.
        for (auto& h : draft.hires)
            if (h.seat.key == "em") {
                h.name = "David Kowalski";
                emId = QString::fromStdString(h.id);
            }
        // Reading returns a copy of the draft and writing replaces the whole of it, so references
        // into draft.hires don't survive a change made through the model.
        step = std::make_unique<FirstHiresModel>(FirstHiresModel::Binding{
            [this] { return draft; }, [this](CompanyDraft d) { draft = std::move(d); }});
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // Two rows share one model. The top one has depth 1 and no department, the other sits
        // under the lead with both a leader and a department. Their different row keys let the
        // model tell which one is open.
        component.setData(
            "import QtQuick\nimport Didid\n"
            "Window { id: win; width: 700; height: 700; visible: true\n"
            "  required property FirstHiresModel step\n"
            "  required property string emId\n"
            "  Column { width: parent.width\n"
            "    AddRow { objectName: \"top\"; width: parent.width; step: win.step; rowKey: \"add-chief\"\n"
            "             depth: 1; leaderName: win.step.leaderName(\"\") }\n"
            "    AddRow { objectName: \"team\"; width: parent.width; step: win.step; rowKey: \"add-\" + "
            "win.emId\n"
            "             depth: 2; leaderId: win.emId; leaderName: win.step.leaderName(win.emId)\n"
            "             department: win.step.department(win.emId) }\n"
            "  }\n}\n",
            QUrl(QStringLiteral("qrc:/AddRowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Both properties are declared as required, so they have to be supplied while the window
        // is being created; setting them afterwards would be too late.
        root.reset(component.createWithInitialProperties(
            {{"step", QVariant::fromValue(step.get())}, {"emId", emId}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key presses reach a field only if it has active focus, which needs an active window.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override {
        // The engine is missing if the setup stopped early. Otherwise the scene has to go first,
        // as its objects depend on the engine.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Searches the visual children depth first and returns the first match, or null. The starting
    // item itself is not considered.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (auto* found = find(child, name)) return found;
        }
        return nullptr;
    }
    // Both rows contain parts with the same names, so the search starts inside the named row.
    QQuickItem* part(const char* row, const char* name) {
        auto* r = find(window->contentItem(), row);
        return r ? find(r, name) : nullptr;
    }
    // A part that was not created and one that is hidden both count as not shown.
    bool shown(const char* row, const char* name) {
        auto* item = part(row, name);
        return item && item->isVisible();
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void type(const std::string& s) {
        for (char c : s) QTest::keyClick(window, c);
    }
    void press(Qt::Key key) { QTest::keyClick(window, key); }
    QString fieldText(const char* row) { return part(row, "addRowField")->property("text").toString(); }
    int results(const char* row) {
        // Counts from 0 up to the first number that isn't visible, so it relies on the results
        // being numbered without gaps.
        int n = 0;
        while (shown(row, QString("addRowResult-%1").arg(n).toUtf8().constData())) ++n;
        return n;
    }
};

TEST_F(AddRowWindow, OneRowOpensAtATimeAndAPickAddsUnderItsLeader) {
    // The label uses the leader's first name: "David Kowalski" becomes "David".
    EXPECT_EQ(part("top", "addRowLabel")->property("text").toString(), "Add someone");
    EXPECT_EQ(part("team", "addRowLabel")->property("text").toString(), QString("Add to David\u2019s team"));

    click(part("top", "addRowButton"));
    EXPECT_EQ(step->adding(), "add-chief");
    EXPECT_TRUE(shown("top", "addRowField"));
    // An empty query lists roles at once, up to the limit of six.
    EXPECT_EQ(results("top"), 6);
    type("design");

    // Opening the other row closes this one.
    click(part("team", "addRowButton"));
    EXPECT_EQ(step->adding(), "add-" + emId);
    EXPECT_FALSE(shown("top", "addRowField"));
    // Letters typed before the field has focus would not reach it.
    ASSERT_TRUE(waitUntil([&] { return part("team", "addRowField")->hasActiveFocus(); }));
    // The rows shift as the other one closes: keep the pointer off the results, whose
    // hover would move the highlight.
    QTest::mouseMove(window, QPoint(690, 690));

    type("ENGINEER");
    // The expected list uses lower case and the department the row should have passed on, so this
    // also checks that the typed capitals and the lead's department reach the search.
    auto expected = addRowMatches("engineer", "Engineering");
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(results("team"), int(expected.size()));
    // Down moves the highlight to the second result; Return picks it.
    press(Qt::Key_Down);
    auto before = draft.hires.size();
    press(Qt::Key_Return);
    ASSERT_EQ(draft.hires.size(), before + 1);
    // Taken after the pick, since the pick replaces the draft and its list of hires. The new hire
    // is at the end.
    const auto& added = draft.hires.back();
    // The highlight starts at result 0, so one Down makes it expected[1].
    EXPECT_EQ(added.seat, TeamPreset::roles()[size_t(expected[1])].seat);
    EXPECT_EQ(added.reportsTo, emId.toStdString());
    EXPECT_EQ(step->adding(), "");
    EXPECT_FALSE(shown("team", "addRowField"));

    // Opening again starts afresh.
    click(part("team", "addRowButton"));
    EXPECT_EQ(fieldText("team"), "");
    EXPECT_EQ(results("team"), 6);
}

TEST_F(AddRowWindow, EscapeCancelAndAnUnknownRoleAddNobody) {
    // A full copy, so that a changed hire would be noticed as well as an added one.
    auto before = draft.hires;
    click(part("top", "addRowButton"));
    ASSERT_TRUE(waitUntil([&] { return part("top", "addRowField")->hasActiveFocus(); }));
    type("no such role");
    EXPECT_TRUE(shown("top", "addRowEmpty"));
    EXPECT_EQ(results("top"), 0);
    // With no result to highlight, Return has nothing to pick and must not close the row either.
    press(Qt::Key_Return);
    EXPECT_EQ(step->adding(), "add-chief"); // still open, text kept
    EXPECT_EQ(fieldText("top"), "no such role");
    press(Qt::Key_Escape);
    EXPECT_EQ(step->adding(), "");

    click(part("top", "addRowButton"));
    EXPECT_EQ(fieldText("top"), "");
    // This query has matches, so a result is highlighted when Cancel is clicked, and it must not
    // be picked.
    type("engineer");
    click(part("top", "addRowCancel"));
    EXPECT_EQ(step->adding(), "");
    EXPECT_TRUE(draft.hires == before);
}

} // namespace
} // namespace didid::test
