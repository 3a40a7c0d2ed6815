// The task board in the main window, headless, on the demo workspace: columns and counts,
// cards dragged between and within columns with real mouse events (the key each drop
// stores), the search, and Ctrl+N opening the quick add.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/util/Time.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/board/BoardModel.h"
#include "ui/board/QuickAdd.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <functional>
#include <set>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Each test runs the real board in the main window on the demo workspace and looks at it from up
// to three sides: the BoardModel behind the page, the items found by object name, and the tasks in
// the database. Input goes in as mouse and key events at window positions, so a test waits for the
// model or an item to change and then settles the window before it presses again. The model
// follows the store with a delay, which is why a stored value and its effect on the board are
// awaited separately.
class BoardWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().tasks.empty(); }));
        inEvent([&] { m().navigate("board"); });
        // The snapshot already holds tasks here, because openDemo waited for them. That matters
        // since cardName goes through byTitle, which records a failure for a title it can't find,
        // even inside a poll that would later succeed.
        ASSERT_TRUE(waitUntil([&] { return board() && w().find(cardName("Add crash reporting")); }));
        dismissToasts();
        w().settle();
    }

    // Null while another page is shown, so it also tells when the board has been left. The
    // Routines route is served by the same page type, and the model can be reached there too.
    BoardModel* board() {
        auto* page = w().find("page");
        return page && page->property("pageType") == "BoardView" ? qobject_cast<BoardModel*>(page->property("model").value<QObject*>()) : nullptr;
    }
    // The reference points into the current snapshot. Copy the task before changing anything or
    // waiting, as the tests below do. For an unknown title the test is marked as failed but goes
    // on with an empty task.
    const WorkTask& byTitle(const std::string& title) {
        for (const auto& t : m().snap().tasks)
            if (t.title == title) return t;
        ADD_FAILURE() << "no task " << title;
        static WorkTask none;
        return none;
    }
    QString cardName(const std::string& title) { return "card_" + QString::fromStdString(byTitle(title).key); }
    // In scene coordinates, which are what the QTest mouse functions take for a window.
    QPoint centreOf(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Presses on the card, moves in steps to `to`, releases there.
    void drag(const std::string& title, QPoint to) {
        auto* card = w().find(cardName(title));
        // An assertion in a helper leaves only the helper: the calling test goes on and fails at
        // its next wait.
        ASSERT_TRUE(card) << title;
        QPoint from = centreOf(card);
        auto* win = w().window();
        QTest::mousePress(win, Qt::LeftButton, {}, from);
        // Small steps let the drag first be recognised and then followed to its target, with the
        // events of each step handled before the next. The multiplication comes before the
        // division, so step 12 lands exactly on `to`: over 240 pixels the steps are 20 each.
        for (int i = 1; i <= 12; ++i) {
            QTest::mouseMove(win, from + (to - from) * i / 12);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(win, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
    // The stored task, read afresh.
    WorkTask stored(const std::string& id) {
        // Goes to the database and not to the snapshot, so it shows what a drop has really
        // written. The result is dereferenced at once: the id must be that of a stored task.
        return *h_->read([id](Connection& c) { return Q::byId<WorkTask>(c, id); });
    }
    std::vector<int> columnCounts() {
        std::vector<int> out;
        for (const auto& c : board()->columnRows()) out.push_back(c.count);
        return out;
    }

};

// An assigned card draws its assignee's own avatar, a new one as it is stored, and says
// who works on it.
TEST_F(BoardWindowTest, AnAssignedCardShowsItsAssigneesAvatarAndName) {
    const WorkTask* task = nullptr;
    const Employee* who = nullptr;
    for (const auto& t : m().snap().tasks) {
        const Employee* e = t.assigneeId ? m().snap().employee(t.assigneeId) : nullptr;
        // Cancelled tasks are passed over because their column is hidden until the switch is
        // turned on, so no card could be found for them.
        if (e && t.status != TaskStatus::cancelled) {
            task = &t;
            who = e;
            break;
        }
    }
    ASSERT_TRUE(task && who) << "the demo has no assigned task";
    // Copies, because `task` and `who` point into the snapshot and the update below leads to a new
    // one.
    const std::string key = task->key, title = task->title, name = who->name, id = who->id;
    h_->call([&](OfficeService& s) {
        EmployeeChange change;
        // Starts from the stored avatar, so that the emoji is the only part that changes.
        Avatar a = who->avatar;
        a.emoji = "🦊";
        change.avatar = a;
        s.updateEmployee(id, change);
        return 0;
    });
    QQuickItem* avatar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each poll, since the card may be made anew when the snapshot changes.
        // Exactly one avatar has to be in it: with two, `avatar` stays null and the wait fails.
        auto* card = w().find("card_" + QString::fromStdString(key));
        auto found = card ? findWithin(card, "taskCardAvatar") : std::vector<QQuickItem*>{};
        avatar = found.size() == 1 ? found.front() : nullptr;
        return avatar && avatar->property("emoji").toString() == QStringLiteral("🦊");
    })) << "the card never drew the new avatar";
    EXPECT_EQ(avatar->property("name").toString().toStdString(), name);
    const QString said = w().find("card_" + QString::fromStdString(key))->property("accessibleName").toString();
    EXPECT_TRUE(said.startsWith(QString::fromStdString(key + ", " + title))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromStdString(name))) << said.toStdString();
}

TEST_F(BoardWindowTest, ColumnsCountsAndTheCancelledSwitch) {
    EXPECT_EQ(board()->subtitle().toStdString(), "8 open tasks");
    // The six columns hold 1 + 2 + 3 + 1 + 1 + 2 = 10 cards, two more than the subtitle's open
    // tasks, so the two figures are not interchangeable.
    EXPECT_EQ(columnCounts(), (std::vector<int>{1, 2, 3, 1, 1, 2}));
    EXPECT_TRUE(w().find("column_backlog"));
    w().click("cancelledSwitch");
    // The switch adds a seventh column at the end and leaves the other six in place.
    ASSERT_TRUE(waitUntil([&] { return board()->columnRows().size() == 7; }));
    EXPECT_TRUE(board()->showCancelled());
    EXPECT_EQ(board()->columnRows().back().label.toStdString(), "Cancelled");
}

TEST_F(BoardWindowTest, DraggingACardMovesItWithTheKeyOfItsSlot) {
    const WorkTask crash = byTitle("Add crash reporting");
    // The In Progress cards in their order on the board.
    const auto& progress = board()->cards(TaskStatus::inProgress);
    ASSERT_EQ(progress.size(), 3u);
    // Both neighbours are copied before the first drop, because the expected keys are worked out
    // from them after the board's own list has changed.
    const WorkTask first = *m().snap().task(progress[0].id);
    const WorkTask second = *m().snap().task(progress[1].id);

    // Onto the first In Progress card: above it, 1024 before its key.
    drag("Add crash reporting", centreOf(w().find("card_" + QString::fromStdString(first.key))));
    // The store changes first. The board's list is awaited on its own further down, before its
    // order is checked.
    ASSERT_TRUE(waitUntil([&] { return stored(crash.id).status == TaskStatus::inProgress; }));
    EXPECT_EQ(stored(crash.id).sortKey, first.sortKey - 1024);
    // The marks for the drop target must be gone once the card is released, or the board would go
    // on showing a slot for a drag that has ended.
    EXPECT_TRUE(board()->targetCard().isEmpty());
    EXPECT_TRUE(board()->targetColumn().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return board()->cards(TaskStatus::inProgress).size() == 4; }));
    EXPECT_EQ(board()->cards(TaskStatus::inProgress)[0].id, crash.id);
    w().settle();

    // Within the column: between the first two of the old cards, the mean of their keys.
    drag("Add crash reporting", centreOf(w().find("card_" + QString::fromStdString(second.key))));
    // The card comes from the top of the column, so dropping it on `second` puts it between the
    // two old cards. With keys 1024 and 2048 it would get 1536, and neither neighbour has to be
    // rewritten.
    ASSERT_TRUE(waitUntil([&] { return stored(crash.id).sortKey == (first.sortKey + second.sortKey) * 0.5; }))
        << stored(crash.id).sortKey;
    ASSERT_TRUE(waitUntil([&] { return board()->cards(TaskStatus::inProgress)[1].id == crash.id; }));
    w().settle();

    // Onto itself: nothing is written.
    auto before = stored(crash.id);
    auto* self = w().find(cardName("Add crash reporting"));
    ASSERT_TRUE(self);
    // Released 10 below the card's own top edge: the pointer really travels from the centre, but
    // the slot stays the same.
    drag("Add crash reporting", self->mapToScene(QPointF(self->width() / 2, 10)).toPoint());
    w().settle();
    // A write that was wrongly started would have finished by now, so the comparison below can't
    // pass merely by being early.
    ASSERT_TRUE(waitForOfficeCalls());
    // The time of the last update is compared as well, because a needless write could store the
    // same key again and go unnoticed.
    EXPECT_EQ(stored(crash.id).updatedAt, before.updatedAt);
    EXPECT_EQ(stored(crash.id).sortKey, before.sortKey);

    // Onto the empty part of the In Review column: after its last card.
    auto* review = w().find("column_inReview");
    ASSERT_TRUE(review);
    const WorkTask reviewLast = *m().snap().task(board()->cards(TaskStatus::inReview).back().id);
    // 40 above the column's lower edge, where no card lies. With no card below the slot, the new
    // key is the last one plus 1024, the mirror of the drop above the first card.
    drag("Add crash reporting", review->mapToScene(QPointF(review->width() / 2, review->height() - 40)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return stored(crash.id).status == TaskStatus::inReview; }));
    EXPECT_EQ(stored(crash.id).sortKey, reviewLast.sortKey + 1024);
}

TEST_F(BoardWindowTest, SearchHidesCardsAndAddRowsAndCtrlNOpensTheQuickAdd) {
    EXPECT_TRUE(w().find("addRow"));
    auto* search = w().find("boardSearch");
    ASSERT_TRUE(search);
    w().click(search);
    // The spaces around the word stay in the search text but must not spoil the match.
    for (char c : std::string(" infra ")) QTest::keyClick(w().window(), c);
    ASSERT_TRUE(waitUntil([&] { return board()->search() == " infra "; }));
    w().settle();
    // Neither this title nor the one found under Done contains "infra", so the search looks at
    // more than titles.
    EXPECT_TRUE(w().find(cardName("Add crash reporting")));
    std::vector<std::string> done;
    for (const auto& c : board()->cards(TaskStatus::done)) done.push_back(c.title.toStdString());
    EXPECT_EQ(done, std::vector<std::string>{"Migrate settings to new schema"});
    EXPECT_FALSE(w().find(cardName("Q4 growth plan")));
    EXPECT_FALSE(w().find("addRow"));
    // The subtitle keeps counting the whole board, not the cards the search leaves.
    EXPECT_EQ(board()->subtitle().toStdString(), "8 open tasks");

    // Pressed with the search still filled in and the "Add" rows hidden: the shortcut must open
    // the quick add all the same.
    QTest::keyClick(w().window(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return board()->composingIn() == "todo" && w().find("quickAddSlot"); }));
}

// A quick add left open for another page is open again on the way back, with its title and
// files; once cancelled it stays closed.
TEST_F(BoardWindowTest, AQuickAddLeftOpenKeepsItsTitleAndFilesAcrossPages) {
    auto quick = [&]() -> QuickAddModel* {
        auto* slot = w().find("quickAddSlot");
        return slot ? qobject_cast<QuickAddModel*>(slot->property("model").value<QObject*>()) : nullptr;
    };
    auto away = [&] {
        inEvent([&] { m().navigate("inbox"); });
        // Waits until the board is really gone. Without this, the next wait could be met by the
        // old page and the test would prove nothing about coming back.
        ASSERT_TRUE(waitUntil([&] { return !board(); }));
        inEvent([&] { m().navigate("board"); });
        ASSERT_TRUE(waitUntil([&] { return board() && w().find(cardName("Add crash reporting")); }));
        w().settle();
    };
    w().click("addRow");
    // Typed keys go to the item with the focus, so typing has to wait until the title field has
    // it.
    ASSERT_TRUE(waitUntil([&] { return quick() && w().find("quickAddTitle")->hasActiveFocus(); }));
    const QString column = board()->composingIn();
    type(w().window(), "Ship the beta");
    const QString file = QString::fromStdString((h_->dir().path() / "notes.md").string());
    // Goes in as a URL and comes back from files() as a plain local path.
    ASSERT_TRUE(quick()->addUrls({QUrl::fromLocalFile(file)}));

    ASSERT_NO_FATAL_FAILURE(away());
    ASSERT_TRUE(quick()) << "the quick add did not open again";
    EXPECT_EQ(board()->composingIn(), column);
    EXPECT_EQ(w().find("quickAddTitle")->property("text").toString(), "Ship the beta");
    EXPECT_EQ(quick()->files(), QStringList{file});

    // Cancelled, nothing comes back.
    w().click("quickAddCancel");
    ASSERT_TRUE(waitUntil([&] { return !quick(); }));
    ASSERT_NO_FATAL_FAILURE(away());
    EXPECT_FALSE(quick());
    EXPECT_EQ(board()->composingIn(), QString());
}

// Adding to a column scrolls the row of columns only to bring that column into view: one
// already shown whole stays where it is, one cut at the edge or out of sight is brought in
// whole.
TEST_F(BoardWindowTest, AddingToAColumnScrollsOnlyAColumnNotInView) {
    enum class Shown { whole, cut, none };
    enum class Scrolled { no, aLittle, toTheEnd };
    struct Case {
        const char* name;
        Scrolled scrolled;
        const char* status;
        Shown before;
    };
    auto* view = w().find("boardColumns");
    ASSERT_TRUE(view);
    // Measures the column in the view's own coordinates. In a view 1000 wide, a column from 700 to
    // 980 is whole, one from 900 to 1180 is cut, and one starting at 1000 is out of sight. A
    // column with no item at all counts as out of sight too.
    auto shown = [&](const char* status) {
        auto* column = w().find(QStringLiteral("column_") + status);
        if (!column) return Shown::none;
        const QRectF at = column->mapRectToItem(view, QRectF(0, 0, column->width(), column->height()));
        if (at.left() >= 0 && at.right() <= view->width()) return Shown::whole;
        return at.right() > 0 && at.left() < view->width() ? Shown::cut : Shown::none;
    };
    const Case cases[] = {
        {"the first column", Scrolled::no, "backlog", Shown::whole},
        {"the second column", Scrolled::no, "todo", Shown::whole},
        {"a column shown whole after a scroll", Scrolled::aLittle, "todo", Shown::whole},
        {"a column cut at the edge", Scrolled::aLittle, "backlog", Shown::cut},
        {"a column out of sight", Scrolled::toTheEnd, "todo", Shown::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board()->closeQuickAdd();
        QMetaObject::invokeMethod(view, c.scrolled == Scrolled::toTheEnd ? "positionViewAtEnd" : "positionViewAtBeginning");
        // Added to the position the view reports at its beginning, which need not be zero.
        if (c.scrolled == Scrolled::aLittle) view->setProperty("contentX", view->property("contentX").toReal() + 150);
        w().settle();
        // Checks that the scroll really produced the situation the case is named for. If column
        // widths or the window size change, the test stops here instead of quietly testing
        // something else.
        ASSERT_EQ(shown(c.status), c.before);
        const qreal before = view->property("contentX").toReal();
        // There is no "Add" row to click for a column out of sight, so the model is asked
        // directly.
        if (c.before == Shown::none) {
            board()->beginQuickAdd(QString::fromLatin1(c.status));
        } else {
            // Its "Add" row, where the view shows it.
            auto* column = w().find(QStringLiteral("column_") + c.status);
            auto rows = findWithin(column, "addRow");
            ASSERT_EQ(rows.size(), 1u);
            auto* row = rows.front();
            // Only the visible part of the row can be clicked. A row from -150 to 100 is seen from
            // 0 to 100 and clicked at 50, while its own centre, -25, lies outside the view.
            const QRectF seen = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()))
                                    .intersected(QRectF(0, 0, view->width(), view->height()));
            QTest::mouseClick(w().window(), Qt::LeftButton, {}, view->mapToScene(seen.center()).toPoint());
        }
        ASSERT_TRUE(waitUntil([&] { return board()->composingIn() == QString::fromLatin1(c.status); }));
        w().settle();
        // Compared exactly: a column already in view must not move the row even slightly.
        if (c.before == Shown::whole) EXPECT_EQ(view->property("contentX").toReal(), before);
        EXPECT_EQ(shown(c.status), Shown::whole);
    }
}

// A filter menu's mark shows the filter in force: clicking the chosen entry again keeps it
// marked, and choosing another entry moves the mark.
TEST_F(BoardWindowTest, FilterMenusMarkTheChoiceInForce) {
    // Invisible items are skipped along with their children, so null also means that the menu is
    // closed. The helpers below use that to wait for both opening and closing.
    auto entry = [&](const QString& text) -> QQuickItem* {
        QQuickItem* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (found || !item || !item->isVisible()) return;
            if (item->inherits("QQuickMenuItem") && item->property("text").toString() == text) found = item;
            for (auto* child : item->childItems()) walk(child);
        };
        walk(w().window()->contentItem());
        return found;
    };
    auto choose = [&](const QString& text) {
        w().click("labelFilter");
        EXPECT_TRUE(waitUntil([&] { return entry(text) != nullptr; })) << text.toStdString();
        w().settle();
        w().click(entry(text));
        EXPECT_TRUE(waitUntil([&] { return entry(text) == nullptr; }));
    };
    auto marked = [&](const QString& text) {
        w().click("labelFilter");
        EXPECT_TRUE(waitUntil([&] { return entry(text) != nullptr; }));
        w().settle();
        auto* item = entry(text);
        bool checked = item->property("checked").toBool();
        // Closed through the menu itself and not by choosing an entry, so reading the mark leaves
        // the filter as it was.
        QMetaObject::invokeMethod(item->property("menu").value<QObject*>(), "close");
        EXPECT_TRUE(waitUntil([&] { return entry(text) == nullptr; }));
        return checked;
    };
    choose("infra");
    EXPECT_EQ(board()->label(), "infra");
    EXPECT_TRUE(marked("infra"));
    // A checkable menu item flips its own mark when clicked. The second click on the same entry
    // would therefore clear the mark, unless the menu takes it from the filter again.
    choose("infra");
    EXPECT_EQ(board()->label(), "infra");
    EXPECT_TRUE(marked("infra"));
    // An empty label means no filter. It is set on the model, not through the menu, so the mark
    // has to follow changes made elsewhere.
    board()->setLabel(QString());
    w().settle();
    EXPECT_FALSE(marked("infra"));
}

TEST_F(BoardWindowTest, TheRoutinesRouteShowsTheRoutinesTab) {
    inEvent([&] { m().navigate("routines"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("routinesHost") != nullptr; }));
    EXPECT_FALSE(w().find("filterBar"));
    EXPECT_FALSE(w().find("boardColumns"));
    // Ctrl+N belongs to the Tasks tab only.
    QTest::keyClick(w().window(), Qt::Key_N, Qt::ControlModifier);
    // Gives a quick add time to open, so that the empty column name below means something.
    w().settle();
    EXPECT_TRUE(board()->composingIn().isEmpty());
}

// The board hands each card why its task waits on the CEO and the due date's full tooltip.
TEST_F(BoardWindowTest, ACardShowsWhyItsTaskNeedsYouAndWhenItIsDue) {
    const std::string id = byTitle("Add crash reporting").id;
    const std::string company = m().snap().company->id;
    const QString reason = QStringLiteral("Waiting on the signing key");
    // Forty days ahead, so the due date is never in the past, whatever day the test runs. The year
    // is taken from this date and not from today, as the two differ late in the year.
    const QDate day = QDate::currentDate().addDays(40);
    const Timestamp due = fromMillis(QDateTime(day, QTime(17, 0)).toMSecsSinceEpoch());
    h_->call([&](OfficeService& s) {
        TaskUpdate u;
        u.status = TaskStatus::blocked;
        u.blockedReason = reason.toStdString();
        u.dueAt = std::optional<Timestamp>(due);
        u.company = company;
        return s.updateTask(Caller::human(), id, u);
    });
    const QString slot = cardName("Add crash reporting");
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Assigned on each poll, because blocking the task moves it to another column, where its
        // card may be a new item. The lookups below use the last one found.
        card = w().find(slot);
        return card && card->property("blockedReason").toString() == reason;
    }));
    EXPECT_FALSE(findWithin(card, "taskCardNeedsYou").empty());
    auto due_ = findWithin(card, "taskCardDue");
    ASSERT_FALSE(due_.empty());
    const QString tip = due_.front()->property("tip").toString();
    // The date with its year, not the card's month and day again.
    EXPECT_TRUE(tip.startsWith("Due ")) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::number(day.year()))) << tip.toStdString();
    EXPECT_EQ(tip, card->property("dueTip").toString());
}

// On the Routines tab the header's action is the menu of routine templates: at each of the
// header's densities (the symbol alone below the full one), bound to the list below, and a
// template chosen there opens the editor on its draft.
TEST_F(BoardWindowTest, TheRoutinesHeaderActionIsTheTemplateMenu) {
    inEvent([&] { m().navigate("routines"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("routinesHost") != nullptr; }));
    w().settle();
    EXPECT_FALSE(w().find("newTaskButton"));

    std::vector<QQuickItem*> variants;
    // Collects the buttons whether visible or not: the header holds one for each density at the
    // same time.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == "newRoutineButton") variants.push_back(child);
            walk(child);
        }
    };
    walk(w().window()->contentItem());
    ASSERT_EQ(variants.size(), 3u);
    QObject* list = w().find("routinesHost")->property("model").value<QObject*>();
    ASSERT_TRUE(list);
    std::set<int> densities;
    for (auto* v : variants) {
        const int density = v->property("density").toInt();
        densities.insert(density);
        // Density 0 is the full button with its text. At 1 and 2 only the symbol is left, in a
        // square button.
        EXPECT_EQ(v->property("iconOnly").toBool(), density != 0) << density;
        EXPECT_EQ(v->property("square").toBool(), density != 0) << density;
        EXPECT_EQ(v->property("routines").value<QObject*>(), list) << density;
        EXPECT_TRUE(v->property("available").toBool()) << density;
    }
    // A set, so three buttons that shared a density would fail here even though their number is
    // right.
    EXPECT_EQ(densities, (std::set<int>{0, 1, 2}));

    w().click("newRoutineButton");
    ASSERT_TRUE(waitUntil([&] { return w().find("templateStandup") != nullptr; }));
    w().click("templateStandup");
    ASSERT_TRUE(waitUntil([&] { return w().find("routineEditor") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return w().find("routineNameField") != nullptr; }));
    EXPECT_EQ(w().find("routineNameField")->property("text").toString(), QStringLiteral("Daily standup"));
}

// What follows the pointer is the card itself at 248 wide, without the hand of a task that
// needs the CEO.
TEST_F(BoardWindowTest, TheDragPreviewIsTheCardWithoutItsHand) {
    const std::string id = byTitle("Add crash reporting").id;
    const std::string company = m().snap().company->id;
    h_->call([&](OfficeService& s) {
        TaskUpdate u;
        u.status = TaskStatus::blocked;
        u.blockedReason = std::string("Waiting on the signing key");
        u.company = company;
        return s.updateTask(Caller::human(), id, u);
    });
    const QString name = cardName("Add crash reporting");
    // The hand must be on the card before the drag starts, otherwise its absence from the preview
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] {
        auto* slot = w().find(name);
        return slot && !findWithin(slot, "taskCardNeedsYou").empty();
    }));
    // Wide enough for the Blocked column to be in sight.
    w().window()->resize(2400, w().window()->height());
    ASSERT_TRUE(waitUntil([&] { return w().window()->width() == 2400; }));
    // The card moved to Blocked: pressed once it stands still there.
    auto* slot = w().find(name);
    QPoint from = centreOf(slot);
    // Compares the card's centre from one frame to the next and stops at the first pair that
    // agrees. A press aimed at a card still on its way could miss it. The loop gives up waiting
    // after 100 frames and uses the last position.
    for (int frames = 0; frames < 100; ++frames) {
        ASSERT_TRUE(waitForFrame(w().window()));
        slot = w().find(name);
        ASSERT_TRUE(slot);
        if (centreOf(slot) == from) break;
        from = centreOf(slot);
    }
    auto* win = w().window();
    QTest::mouseMove(win, from);
    QTest::mousePress(win, Qt::LeftButton, {}, from);
    // The shared drag helper releases at the end, but the preview has to be looked at while the
    // button is down. Six steps of 8 take the pointer 48 right and 48 down, and the release comes
    // only after the checks.
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(win, from + QPoint(8 * i, 8 * i));
        QCoreApplication::processEvents();
    }
    QQuickItem* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto shown = findWithin(w().window()->contentItem(), "dragPreview");
        preview = shown.empty() ? nullptr : shown.front();
        // An empty preview item is not enough: the wait goes on until a card has been made inside
        // it.
        return preview && !findWithin(preview, "taskCard").empty();
    })) << "no card follows the drag";
    auto cards = findWithin(preview, "taskCard");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_DOUBLE_EQ(cards.front()->width(), 248.0);
    EXPECT_EQ(cards.front()->property("title").toString(), QStringLiteral("Add crash reporting"));
    EXPECT_EQ(cards.front()->property("taskKey").toString(), slot->property("taskKey").toString());
    EXPECT_TRUE(findWithin(preview, "taskCardNeedsYou").empty());
    // The line that marks a drop slot belongs to the cards on the board and must not travel with
    // the pointer.
    EXPECT_TRUE(findWithin(preview, "dropIndicator").empty());
    QTest::mouseRelease(win, Qt::LeftButton, {}, from + QPoint(48, 48));
}

} // namespace
} // namespace didid::test
