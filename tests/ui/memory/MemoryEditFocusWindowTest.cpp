// Where the keys go in the main window over the demo workspace: Edit on a memory card puts
// the caret in its editor, Escape in a card's memory editor leaves what was typed, and Tab in a
// one-line field moves on without writing a tab.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/board/BoardModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace didid::test {
namespace {

class KeysToFieldsWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().tasks.empty() && m().currentProject(); }));
        dismissToasts();
    }
    QQuickWindow* window() { return w().window(); }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window(), c.toLatin1());
    }
};

TEST_F(KeysToFieldsWindowTest, EditOnAMemoryCardTakesTypingAndEscapeAtOnce) {
    inEvent([&] { m().navigate("memory"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("memoryEdit") != nullptr; }));
    w().settle();
    w().click("memoryEdit");
    ASSERT_TRUE(waitUntil([&] { return w().find("memoryEditWell") != nullptr; }));
    auto areas = findWithin(w().find("memoryEditWell"), "memoryTextArea");
    ASSERT_EQ(areas.size(), 1u);
    QQuickItem* area = areas.front();
    const QString stored = area->property("text").toString();
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return area->hasActiveFocus(); }));
    type(" today");
    EXPECT_EQ(area->property("text").toString(), stored + " today");
    // Escape is the editor's own without a click into it first: it gives the keys back to
    // the page and keeps the typed text in the open editor.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !area->hasActiveFocus(); }));
    ASSERT_EQ(findWithin(w().find("memoryEditWell"), "memoryTextArea").size(), 1u);
    EXPECT_EQ(area->property("text").toString(), stored + " today");
}

// Escape closes a card's memory editor only when nothing typed would go with it; otherwise
// the editor stays with the text and the keys go back to the page, so a second Escape is
// the window's. Cancel still throws the text away. (The new memory's composer warns over a
// typed draft as the other sheets do.)
TEST_F(KeysToFieldsWindowTest, EscapeInAMemoryEditorKeepsWhatWasTyped) {
    inEvent([&] { m().navigate("memory"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("memoryEdit") != nullptr && w().find("memoryAdd") != nullptr; }));
    w().settle();
    struct Case {
        const char* what;
        const char* open;    // the button that opens the editor
        const char* editor;  // the editor's well
        const char* cancel;  // the button that drops the text
    };
    for (const auto& c : {Case{"card", "memoryEdit", "memoryEditWell", "memoryCancelEdit"}}) {
        for (bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (typed ? " typed" : " untouched"));
            w().click(c.open);
            ASSERT_TRUE(waitUntil([&] { return w().find(c.editor) != nullptr; }));
            auto areas = findWithin(w().find(c.editor), "memoryTextArea");
            ASSERT_EQ(areas.size(), 1u);
            QQuickItem* area = areas.front();
            // The new memory's editor slides in: the caret is put there, not clicked in.
            if (!area->hasActiveFocus()) area->forceActiveFocus();
            ASSERT_TRUE(waitUntil([&] { return area->hasActiveFocus(); }));
            const QString before = area->property("text").toString();
            if (typed) type("zq");
            QTest::keyClick(window(), Qt::Key_Escape);
            if (!typed) {
                EXPECT_TRUE(waitUntil([&] { return w().find(c.editor) == nullptr; }));
                continue;
            }
            EXPECT_TRUE(waitUntil([&] { return !area->hasActiveFocus(); }));
            ASSERT_NE(w().find(c.editor), nullptr);
            const QString kept = area->property("text").toString();
            EXPECT_TRUE(kept.contains("zq") && kept.size() == before.size() + 2) << kept.toStdString();
            // Clicked once it has come to rest.
            QQuickItem* cancel = w().find(c.cancel);
            ASSERT_TRUE(cancel);
            QRectF last;
            ASSERT_TRUE(waitUntil([&] {
                waitForFrame(window());
                const QRectF now = sceneRect(cancel);
                return std::exchange(last, now) == now;
            }));
            w().click(cancel);
            ASSERT_TRUE(waitUntil([&] { return w().find(c.editor) == nullptr; }));
        }
    }
}

TEST_F(KeysToFieldsWindowTest, TabInAOneLineFieldMovesOnAndWritesNoTab) {
    // The quick-add card's title, which Return creates: the title keeps its one line.
    inEvent([&] { m().navigate("board"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("boardColumns") != nullptr; }));
    w().settle();
    QTest::keyClick(window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { auto* f = w().find("quickAddTitle"); return f && f->hasActiveFocus(); }));
    type("Plan");
    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_EQ(w().find("quickAddTitle")->property("text").toString(), QStringLiteral("Plan"));
    QTest::keyClick(window(), Qt::Key_Escape);

    // The routine editor's name: Tab goes on to another field, the name stays as typed.
    inEvent([&] { m().navigate("routines"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("newRoutineButton") != nullptr; }));
    w().click("newRoutineButton");
    ASSERT_TRUE(waitUntil([&] { return w().find("templateCustom") != nullptr; }));
    w().click("templateCustom");
    ASSERT_TRUE(waitUntil([&] { return w().find("routineNameField") != nullptr; }));
    QQuickItem* name = w().find("routineNameField");
    w().click(name);
    ASSERT_TRUE(waitUntil([&] { return name->hasActiveFocus(); }));
    type("Sweep");
    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Sweep"));
    EXPECT_FALSE(name->hasActiveFocus());
    QQuickItem* now = window()->activeFocusItem();
    ASSERT_TRUE(now);
    EXPECT_FALSE(now->property("text").toString().contains(QLatin1Char('\t')));
}

} // namespace
} // namespace didid::test
