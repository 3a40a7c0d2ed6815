// Where the board's quick add opens, the keys go with it, in the main window over a real
// office: Ctrl+N on an empty board, a kept quick add on the way back to the board, and a
// column's "+" on a column scrolled down, whose list comes back to its start so the title
// typed is the one the CEO sees.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/Navigation.h"
#include "ui/board/BoardModel.h"
#include "ui/design/TokensQml.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace didid::test {
namespace {

// Drives the main window over a real office to check that opening quick add also gives its title
// field the keys. SetUp starts the office, enters the workspace and only then builds the window;
// each test opens the board page and sends real key presses or clicks. Changes made through the
// office come back through the model's snapshot, and page changes through the window, so the
// helpers wait on a condition instead of reading once. A task found in the snapshot by its title
// proves that the typed text reached the field and was submitted.
struct QuickAddKeysWindow : didid::test::WindowTest {
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::unique_ptr<MainWindow> win;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // Entering the workspace takes effect later; addTasks dereferences the current project, so
        // it must be there before a test body runs.
        ASSERT_TRUE(waitUntil([&] { return h->currentProject() != nullptr && h->snap().employees.size() == 2; }));
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
    }
    void TearDown() override { win.reset(); }

    // Null whenever another page is showing, so the tests use it both to wait for the board and to
    // wait until it has gone.
    BoardModel* board() {
        auto* page = win->find("page");
        return page && page->property("pageType") == "BoardView"
                   ? qobject_cast<BoardModel*>(page->property("model").value<QObject*>())
                   : nullptr;
    }
    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openBoard() {
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::board)); });
        ASSERT_TRUE(waitUntil([&] { return board() != nullptr; }));
        win->settle();
    }
    QQuickItem* title() { return win->find("quickAddTitle"); }
    bool titleHasKeys() { return title() && title()->hasActiveFocus(); }
    // The wait counts all tasks in the snapshot, not just the new ones, so it proves arrival only
    // when the board started empty.
    void addTasks(int count) {
        h.call([&](OfficeService& s) {
            for (int i = 0; i < count; ++i) {
                TaskDraft draft;
                draft.title = "Card " + std::to_string(i + 1);
                draft.projectId = h->currentProject()->id;
                draft.status = TaskStatus::todo;
                s.createTask(Caller::human(), company.id, draft);
            }
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return int(h->snap().tasks.size()) >= count; }));
    }
    bool madeTask(const std::string& name) {
        return waitUntil([&] {
            for (const auto& t : h->snap().tasks)
                if (t.title == name) return true;
            return false;
        });
    }
};

TEST_F(QuickAddKeysWindow, CtrlNOnAnEmptyBoardGivesTheTitleTheKeys) {
    ASSERT_TRUE(h->snap().tasks.empty());
    ASSERT_NO_FATAL_FAILURE(openBoard());
    ASSERT_TRUE(win->find("boardEmpty"));
    pressKey(win->window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return title() != nullptr; }));
    win->settle();
    EXPECT_TRUE(titleHasKeys());
    type(win->window(), "First task\n");
    EXPECT_TRUE(madeTask("First task")) << "the typed title made no task";
}

TEST_F(QuickAddKeysWindow, AKeptQuickAddHasTheKeysOnTheWayBack) {
    ASSERT_NO_FATAL_FAILURE(addTasks(1));
    ASSERT_NO_FATAL_FAILURE(openBoard());
    pressKey(win->window(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return titleHasKeys(); }));
    // No newline here: the title stays an unsent draft to be found again.
    type(win->window(), "Ship");
    inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::inbox)); });
    // Without this wait, openBoard could be satisfied by the old board page before it goes.
    ASSERT_TRUE(waitUntil([&] { return board() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(openBoard());
    ASSERT_TRUE(title());
    EXPECT_TRUE(titleHasKeys());
    type(win->window(), " it");
    // "Ship" plus " it" gives "Ship it" only if the draft was kept and typing goes on at its end,
    // not over it.
    EXPECT_EQ(title()->property("text").toString(), QStringLiteral("Ship it"));
    pressKey(win->window(), Qt::Key_Return);
    EXPECT_TRUE(madeTask("Ship it")) << "the title typed on the way back made no task";
}

// The column's "+" on a list scrolled to its end: the list comes back to its start, where
// the card opens, and the title has the keys.
TEST_F(QuickAddKeysWindow, AScrolledColumnsPlusBringsTheCardIntoViewWithTheKeys) {
    // The low window makes 24 cards overflow the column, so there is something to scroll.
    win->window()->resize(1320, 640);
    ASSERT_TRUE(waitUntil([&] { return win->window()->height() == 640; }));
    ASSERT_NO_FATAL_FAILURE(addTasks(24));
    ASSERT_NO_FATAL_FAILURE(openBoard());
    auto* column = win->find("column_todo");
    ASSERT_TRUE(column);
    auto lists = findWithin(column, "cardList");
    ASSERT_EQ(lists.size(), 1u);
    QQuickItem* list = lists.front();
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toReal() > list->height(); }));
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    win->settle();
    // Guards the later check: a list that never left its start would pass it for nothing.
    ASSERT_FALSE(list->property("atYBeginning").toBool());
    auto plus = findWithin(column, "columnAdd");
    ASSERT_EQ(plus.size(), 1u);
    win->click(plus.front());
    ASSERT_TRUE(waitUntil([&] { return title() != nullptr; }));
    win->settle();
    // Asks the list itself, not whether contentY is 0, because a ListView's originY can move away
    // from 0.
    EXPECT_TRUE(list->property("atYBeginning").toBool())
        << "the card opened out of view: contentY " << list->property("contentY").toReal() << " originY "
        << list->property("originY").toReal();
    // Both rectangles are in scene coordinates, and contains needs the whole title inside the
    // list, not just an overlap.
    const QRectF shown = sceneRect(list);
    EXPECT_TRUE(shown.contains(sceneRect(title()))) << "the title is not in the list's view";
    EXPECT_TRUE(titleHasKeys());
    type(win->window(), "Seen\n");
    EXPECT_TRUE(madeTask("Seen")) << "the typed title made no task";
}

} // namespace
} // namespace didid::test
