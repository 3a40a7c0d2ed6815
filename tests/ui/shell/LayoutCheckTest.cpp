// The layout check on planted pieces of QML: each fault it must find, and what it must
// leave alone (hidden, transparent, clipped-away and scrolled-away texts, texts under a
// panel drawn over them).

#include "ui/UiTestSupport.h"
#include "LayoutCheck.h"
#include "WindowTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace didid::test {
namespace {

using ProblemKind = LayoutProblem::Kind;

// The problems of a piece of QML shown in a 400 by 300 window.
std::vector<LayoutProblem> problemsOf(const QString& qml) {
    // Runs before the rest because a QQuickWindow needs the application object to exist.
    qtApp();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The import line is put in front here so that each case can start at its root item; line
    // numbers in a QML error are therefore one higher than in the case's own text.
    component.setData(("import QtQuick\n" + qml).toUtf8(), QUrl(QStringLiteral("qrc:/layoutcheck.qml")));
    QQuickWindow window;
    window.resize(400, 300);
    // Declared after the engine and the window, so it is destroyed before both: the item leaves
    // the window while that still exists, and the engine outlives the object it made.
    std::unique_ptr<QObject> object(component.create());
    // The cast gives null both when the QML did not compile and when its root is not an item, so
    // one check covers the two.
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        // ASSERT_ macros return nothing and cannot be used in a function with a result. The
        // failure has to be recorded here, since the empty list returned next would satisfy the
        // cases that expect no problems.
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    // This sets the visual parent only; the unique_ptr still owns the item.
    item->setParentItem(window.contentItem());
    // The cases' root items give no size of their own and would stay 0 by 0.
    item->setSize(QSizeF(400, 300));
    // Column and ListView place their children when the window polishes its items for a frame, so
    // the window is shown and left to come to rest before its layout is read.
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    (void)waitForRest(&window);
    return layoutProblems(item);
}

// A multiset ignores the order in which problems are found but keeps their number: two overlaps
// where one is expected still fail the comparison.
std::multiset<ProblemKind> kinds(const std::vector<LayoutProblem>& problems) {
    std::multiset<ProblemKind> out;
    for (const auto& p : problems) out.insert(p.kind);
    return out;
}

// Every case gets its own engine and window, and its problems must match exactly, so an extra
// finding fails it as much as a missed one. Some cases differ in one detail that flips the result:
// the cursor at the end or the start of a field, a white panel or a half-transparent one.
TEST(LayoutCheckTest, FindsPlantedFaultsAndLeavesHiddenTextAlone) {
    struct Case {
        const char* name;
        const char* qml;
        std::multiset<ProblemKind> expected;
    };
    // In the scrolled list, contentY 200 over rows 20 high puts row 10 at the top, and a height of
    // 60 shows rows 10 to 12; rows outside that span must not be reported.
    const std::vector<Case> cases = {
        {"a tidy column", R"(Item { Column { width: 200; spacing: 4
             Text { width: parent.width; text: "People"; font.pixelSize: 14 }
             Text { width: parent.width; wrapMode: Text.Wrap; font.pixelSize: 13
                    text: "Updates from your team will show up here as they work." } } })",
         {}},
        {"two texts on one spot", R"(Item {
             Text { x: 10; y: 10; text: "People"; font.pixelSize: 14 }
             Text { x: 20; y: 12; text: "Hire"; font.pixelSize: 14 } })",
         {ProblemKind::overlap}},
        {"a label over its field", R"(Item {
             Text { x: 10; y: 10; text: "Setup key"; font.pixelSize: 13 }
             TextInput { x: 12; y: 12; width: 200; text: "KRSXG5CTMVRXEZLU"; font.pixelSize: 13 } })",
         {ProblemKind::overlap}},
        {"a text cut by its clipping parent", R"(Item { Item { width: 60; height: 40; clip: true
             Text { text: "Departments and their heads"; font.pixelSize: 13 } } })",
         {ProblemKind::overflow}},
        {"a text leaving the page", R"(Item { Text { x: 300; text: "Connect an account"; font.pixelSize: 13 } })",
         {ProblemKind::overflow}},
        {"a field scrolled to the end of its text", R"(Item { TextInput { x: 10; y: 10; width: 40; font.pixelSize: 13
             text: "Engineering"; Component.onCompleted: cursorPosition = text.length } })",
         {ProblemKind::overflow}},
        {"a field showing the start of its text", R"(Item { TextInput { x: 10; y: 10; width: 40; font.pixelSize: 13
             text: "Engineering"; Component.onCompleted: cursorPosition = 0 } })",
         {}},
        {"a wrapping text that fits no word", R"(Item { Text { width: 22; wrapMode: Text.Wrap
             text: "People"; font.pixelSize: 14 } })",
         {ProblemKind::brokenWord}},
        {"wrapping anywhere", R"(Item { Text { width: 140; wrapMode: Text.WrapAnywhere; font.pixelSize: 14
             text: "Someone to write our weekly newsletter" } })",
         {ProblemKind::brokenWord}},
        {"a long path may break", R"(Item { Text { width: 120; wrapMode: Text.Wrap; font.pixelSize: 13
             text: "/home/ceo/projects/kestrel/README.md" } })",
         {}},
        {"hidden, transparent and clipped-away texts", R"(Item {
             Text { x: 10; y: 10; text: "People"; font.pixelSize: 14 }
             Text { x: 12; y: 10; text: "Hidden"; visible: false; font.pixelSize: 14 }
             Text { x: 12; y: 10; text: "Faded"; opacity: 0; font.pixelSize: 14 }
             Item { x: 0; y: 100; width: 100; height: 0; clip: true
                    Text { text: "Folded away"; font.pixelSize: 14 } } })",
         {}},
        {"rows scrolled out of a list", R"(Item { ListView { width: 200; height: 60; clip: true
             model: 20; contentY: 200
             delegate: Text { width: 200; height: 20; text: "Row " + index; font.pixelSize: 13 } } })",
         {}},
        {"a text cut by its list's width", R"(Item { ListView { width: 80; height: 60; clip: true; model: 1
             delegate: Text { text: "A row far wider than its list"; font.pixelSize: 13 } } })",
         {ProblemKind::overflow}},
        {"a panel drawn over the page", R"(Item {
             Text { x: 10; y: 10; text: "Vault logins below"; font.pixelSize: 14 }
             Rectangle { x: 0; y: 0; width: 300; height: 100; color: "white"
                 Text { x: 12; y: 12; text: "Add login"; font.pixelSize: 14 } } })",
         {}},
        {"a see-through panel hides nothing", R"(Item {
             Text { x: 10; y: 10; text: "Vault logins below"; font.pixelSize: 14 }
             Rectangle { x: 0; y: 0; width: 300; height: 100; color: "#80ffffff"
                 Text { x: 12; y: 12; text: "Add login"; font.pixelSize: 14 } } })",
         {ProblemKind::overlap}},
    };
    for (const auto& c : cases) {
        auto problems = problemsOf(QString::fromUtf8(c.qml));
        EXPECT_EQ(kinds(problems), c.expected) << c.name << "\n" << describe(problems);
    }
}

// The position counts the characters before the break: 3 in "People" means "Peo|ple", and 0 or 6
// leaves nothing on one side. Letters on both sides are not enough: 8 in "github.com/ceo" falls
// between "c" and "o", yet the answer is false because the whole run is a path.
TEST(LayoutCheckTest, ABreakInsideAWordIsOneBetweenLettersOfAWord) {
    struct Case {
        const char* text;
        int at;
        bool inside;
    };
    for (const auto& c : std::vector<Case>{
             {"People", 3, true},
             {"Hire someone", 5, false},           // at the word's start
             {"(Departments)", 4, true},           // punctuation around a word
             {"don't", 2, true},
             {"github.com/ceo", 8, false},         // a path
             {"KRSXG5CTMVRXEZLU", 3, false},       // a key
             {"ops@moonshot.dev", 6, false},       // an address
             {"People", 0, false},
             {"People", 6, false},
         })
        EXPECT_EQ(breaksInsideWord(QString::fromUtf8(c.text), c.at), c.inside) << c.text << " at " << c.at;
}

} // namespace
} // namespace didid::test
