// Where the keys go in the main window over the demo workspace: Edit on a memory card puts
// the caret in its editor, and Tab in a one-line field moves on without writing a tab.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/board/BoardModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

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
    m().navigate("memory");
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
    // Escape is the editor's own: it closes without a click into it first.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return w().find("memoryEditWell") == nullptr; }));
}

TEST_F(KeysToFieldsWindowTest, TabInAOneLineFieldMovesOnAndWritesNoTab) {
    // The quick-add card's title, which Return creates: the title keeps its one line.
    m().navigate("board");
    ASSERT_TRUE(waitUntil([&] { return w().find("boardColumns") != nullptr; }));
    w().settle();
    QTest::keyClick(window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { auto* f = w().find("quickAddTitle"); return f && f->hasActiveFocus(); }));
    type("Plan");
    QTest::keyClick(window(), Qt::Key_Tab);
    EXPECT_EQ(w().find("quickAddTitle")->property("text").toString(), QStringLiteral("Plan"));
    QTest::keyClick(window(), Qt::Key_Escape);

    // The routine editor's name: Tab goes on to another field, the name stays as typed.
    m().navigate("routines");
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
