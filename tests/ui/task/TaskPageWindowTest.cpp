// The task page in the main window, headless, on the demo workspace, driven by clicks and
// keys: a card opens it with the back label "Board"; the review box sends a task back with
// trimmed feedback and the timeline gains the row; the title is renamed in place (Return
// writes, Escape does not); a refused description save keeps the editor and the text, and
// Ctrl+S and Esc stay with the editor instead of the window.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/task/TaskOverviewModel.h"
#include "ui/task/TaskPageModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace didid::test {
namespace {

// Opens the demo's "Onboarding empty states" task by a click on its board card before the test
// body runs, so a test starts on a page that came from the board. The helpers look items up by
// object name at each call and keep no pointers, because items come and go with the page. What a
// test expects to be saved is read from the database through stored(); what the user sees is read
// from the window's items.
class TaskPageWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // A fatal failure inside openDemo ends just that function; the macro makes SetUp return as
        // well, so nothing below runs on a window that never opened.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().tasks.empty(); }));
        inEvent([&] { m().navigate("board"); });
        const WorkTask& t = byTitle("Onboarding empty states");
        // The id and key are copied out here, so the reference into the snapshot's task list isn't
        // needed once the waits begin.
        taskId_ = t.id;
        card_ = "card_" + QString::fromStdString(t.key);
        ASSERT_TRUE(waitUntil([&] { return w().find(card_) != nullptr; }));
        dismissToasts();
        w().settle();
        // Opened by a click on its card.
        w().click(card_);
        // The order matters: page() and overview() are null until their items are shown, so both
        // are tested before found() is called through the pointer.
        ASSERT_TRUE(waitUntil([&] { return page() && overview() && page()->found(); }));
        w().settle();
    }

    // A missing title is recorded as a failure without stopping the caller, which gets an empty
    // task. The static object keeps that returned reference valid after the call.
    const WorkTask& byTitle(const std::string& title) {
        for (const auto& t : m().snap().tasks)
            if (t.title == title) return t;
        ADD_FAILURE() << "no task " << title;
        static WorkTask none;
        return none;
    }
    // Null unless the item named "page" is of type TaskDetailView, so another page's model is
    // never taken for this one. Callers test the result while a page change is still under way.
    TaskPageModel* page() {
        auto* p = w().find("page");
        return p && p->property("pageType") == "TaskDetailView"
                   ? qobject_cast<TaskPageModel*>(p->property("model").value<QObject*>())
                   : nullptr;
    }
    TaskOverviewModel* overview() {
        auto* o = w().find("taskOverview");
        return o ? qobject_cast<TaskOverviewModel*>(o->property("overview").value<QObject*>()) : nullptr;
    }
    // The row as it is in the database now, not the interface's snapshot of it. The task must
    // exist, as the result is dereferenced unchecked.
    WorkTask stored() {
        return *h_->read([id = taskId_](Connection& c) { return Q::byId<WorkTask>(c, id); });
    }
    // A missing or hidden item gives an empty string, so a comparison with real text fails instead
    // of crashing; an expected empty text would not tell the two apart.
    QString text(const char* name) {
        auto* i = w().find(name);
        return i ? i->property("text").toString() : QString();
    }
    bool shown(const char* name) { return w().find(name) != nullptr; }
    // Hides the free type() that takes a window. Characters are sent as Latin-1, so text outside
    // that range can't be typed with it.
    void type(const QString& s) {
        for (QChar c : s) QTest::keyClick(w().window(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    // The bodies of the refusal toasts now showing, picked by their title, so other toasts don't
    // count.
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : m().notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }

    std::string taskId_;
    QString card_;
};

// An hour and minute typed into "Pick a date…" count without leaving their fields: "Set
// due date" pressed at once stores the time the fields show.
TEST_F(TaskPageWindowTest, ATypedDueTimeIsSetWithoutLeavingItsField) {
    struct Case {
        const char* field;
        const char* typed;
        QTime expected;
    };
    // The rows build on one another, so their order matters: 9 in the hour field gives 9:00, then
    // 5 in the minute field keeps that hour and gives 9:05, then 23 in the hour field keeps the
    // minute and gives 23:05.
    const Case cases[] = {
        {"dueHour", "9", QTime(9, 0)},
        {"dueMinute", "5", QTime(9, 5)},
        {"dueHour", "23", QTime(23, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        w().click("metaDue");
        QQuickItem* pick = nullptr;
        // The menu entry is found by class and text, in a walk through the whole item tree. It is
        // a std::function because the lambda has to call itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            for (QQuickItem* i : at->childItems()) {
                if (i->inherits("QQuickMenuItem") && i->isVisible() && i->property("text").toString() == QStringLiteral("Pick a date…"))
                    pick = i;
                walk(i);
            }
        };
        ASSERT_TRUE(waitUntil([&] {
            walk(w().window()->contentItem());
            return pick != nullptr;
        }));
        w().click(pick);
        QQuickItem* field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = w().find(c.field)) && w().find("setDueDate"); }));
        w().click(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        // Selects what the field holds, so the typed digits replace the old value instead of
        // joining it.
        pressKey(w().window(), Qt::Key_A, Qt::ControlModifier);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(c.typed));
        w().click("setDueDate");
        // Compares the time of day in local time; the date itself is not checked.
        ASSERT_TRUE(waitUntil([&] { return stored().dueAt.has_value() &&
                                           QDateTime::fromMSecsSinceEpoch(toMillis(*stored().dueAt)).time() == c.expected; }))
            << (stored().dueAt ? QDateTime::fromMSecsSinceEpoch(toMillis(*stored().dueAt)).toString().toStdString() : "no due date");
        // The next round looks for the same object names, so this round's picker has to be gone
        // first or its fields could be found again.
        ASSERT_TRUE(waitUntil([&] { return w().find("setDueDate") == nullptr; }));
    }
}

// Files dragged over the page show the shared drop overlay, inset 10 from the page's
// area, saying what a drop does; the drag leaving takes it away again.
TEST_F(TaskPageWindowTest, FilesDraggedOverThePageShowTheDropOverlay) {
    auto* area = w().find("taskDropArea");
    ASSERT_TRUE(area);
    // In scene coordinates, which serve both as the position of the drag events and as the frame
    // the panel is compared with below.
    const QRectF covered = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    const QPoint at = covered.center().toPoint();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.md"))});
    // The events go straight to the window, entering before moving as a real drag does. No drop is
    // sent, so the file named above need not exist.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w().window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w().window(), &move);
    QQuickItem* overlay = nullptr;
    // Waits for full opacity, not just for the item, so the label and panel are read once the
    // overlay has faded in.
    ASSERT_TRUE(waitUntil([&] { return (overlay = w().find("fileDropOverlay")) && overlay->opacity() == 1; }));
    EXPECT_EQ(text("fileDropLabel").toStdString(), "Drop to attach to " + m().snap().task(taskId_)->key);
    auto* panel = w().find("fileDropPanel");
    ASSERT_TRUE(panel);
    // Ten points in from each edge: an area of 800 by 600 at 0,0 would need a panel of 780 by 580
    // at 10,10.
    EXPECT_EQ(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())), covered.adjusted(10, 10, -10, -10));

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(w().window(), &leave);
    EXPECT_TRUE(waitUntil([&] { return !w().find("fileDropOverlay"); }));
}

TEST_F(TaskPageWindowTest, TheReviewBoxSendsTheTaskBackAndTheTimelineShowsIt) {
    EXPECT_EQ(m().navigation().route(), Route::task(taskId_));
    EXPECT_EQ(text("taskBackTitle").toStdString(), "Board");
    ASSERT_TRUE(shown("taskReviewBox"));
    // Nothing typed: only Approve can be pressed.
    EXPECT_FALSE(w().find("taskRequestChanges")->isEnabled());

    w().click("taskReviewFeedback");
    // The outer spaces are there to be trimmed: the timeline row below must read "more states".
    type(" more states ");
    ASSERT_TRUE(w().find("taskRequestChanges")->isEnabled());
    w().click("taskRequestChanges");
    ASSERT_TRUE(waitUntil([&] { return stored().status == TaskStatus::inProgress; }));
    // The box leaves with the review; the row arrives through the page's own observation.
    ASSERT_TRUE(waitUntil([&] { return !shown("taskReviewBox"); }));
    QQuickItem* row = nullptr;
    // The status can be stored before the timeline has its row, so each look lets the window
    // settle and then searches the rows afresh.
    ASSERT_TRUE(waitUntil([&] {
        w().settle();
        for (auto* r : w().findAll("activityRow"))
            if (r->property("whatHtml").toString().contains("requested changes")) row = r;
        return row != nullptr;
    }));
    EXPECT_EQ(row->property("nameHtml").toString().toStdString(), "You");
    EXPECT_EQ(row->property("body").toString().toStdString(), "more states");
    EXPECT_TRUE(row->property("showsBody").toBool());

    // Back goes where the page came from.
    w().click("taskBackButton");
    EXPECT_EQ(m().navigation().route(), Route::page(Route::Kind::board));
}

TEST_F(TaskPageWindowTest, TheTitleIsRenamedInPlaceWithReturnAndLeftAloneWithEscape) {
    const bool sidebar = m().sidebarVisible();
    w().click("taskTitle");
    ASSERT_TRUE(waitUntil([&] { return overview()->editingTitle(); }));
    QTest::keyClick(w().window(), Qt::Key_A, Qt::ControlModifier);
    type("Never mind");
    QTest::keyClick(w().window(), Qt::Key_Escape);
    EXPECT_FALSE(overview()->editingTitle());
    // Escape stayed with the field: the page is still shown.
    EXPECT_EQ(m().navigation().route(), Route::task(taskId_));
    w().settle();
    // A rename sent by mistake might be written late. Waiting for the office's calls first keeps
    // the check below from passing just because it looked too early.
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(stored().title, "Onboarding empty states");

    w().click("taskTitle");
    ASSERT_TRUE(waitUntil([&] { return overview()->editingTitle(); }));
    QTest::keyClick(w().window(), Qt::Key_A, Qt::ControlModifier);
    type("  Empty states, round two  ");
    QTest::keyClick(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stored().title == "Empty states, round two"; }));
    ASSERT_TRUE(waitUntil([&] { return text("taskTitle") == "Empty states, round two"; }));
    EXPECT_FALSE(overview()->editingTitle());
    EXPECT_EQ(m().sidebarVisible(), sidebar);
}

TEST_F(TaskPageWindowTest, ARefusedDescriptionSaveKeepsTheEditorAndWhatWasTyped) {
    const bool sidebar = m().sidebarVisible();
    // Makes the database refuse updates that set descriptionMD, while writes to a task's other
    // columns still work. The trigger's message is what the toast must carry.
    h_->write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_description BEFORE UPDATE OF descriptionMD ON task "
               "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    w().click("taskDescriptionPlaceholder");
    ASSERT_TRUE(waitUntil([&] { return shown("taskDescriptionEditor"); }));
    w().click("taskDescriptionField");
    type("Six states, one per screen.");
    QTest::keyClick(w().window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !refusals().empty(); }));
    EXPECT_NE(refusals()[0].find("the disk is full"), std::string::npos);
    // The toast can show before the save has wound up, so the editor is examined once the saving
    // flag is down.
    ASSERT_TRUE(waitUntil([&] { return !overview()->savingDescription(); }));
    // Ctrl+S saved the description, it did not fold the sidebar; the editor keeps the text.
    EXPECT_EQ(m().sidebarVisible(), sidebar);
    EXPECT_TRUE(shown("taskDescriptionEditor"));
    EXPECT_EQ(text("taskDescriptionField").toStdString(), "Six states, one per screen.");

    // With the refusal lifted, the text kept in the editor is saved by the button without being
    // typed again.
    h_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_description"); });
    w().click("taskDescriptionSave");
    ASSERT_TRUE(waitUntil([&] { return stored().descriptionMD == "Six states, one per screen."; }));
    ASSERT_TRUE(waitUntil([&] { return !shown("taskDescriptionEditor") && shown("taskDescription"); }));
}

TEST_F(TaskPageWindowTest, ReturnBreaksTheCommentLineAndCtrlReturnSendsIt) {
    // Bodies of the task's comments as stored, oldest first, so back() is the newest.
    auto comments = [&] {
        auto rows = h_->read([id = taskId_](Connection& c) { return Q::taskActivityOldestFirst(c, id); });
        std::vector<std::string> out;
        for (const auto& r : rows)
            if (r.kind == TaskActivityKind::comment) out.push_back(r.bodyMD);
        return out;
    };
    const auto before = comments();
    EXPECT_FALSE(w().find("taskCommentSend")->isEnabled());
    // The composer closes the timeline: below the sections, out of view until scrolled to.
    QMetaObject::invokeMethod(w().find("taskOverview"), "positionViewAtEnd");
    w().settle();
    w().click("taskCommentField");
    type("  Looks");
    QTest::keyClick(w().window(), Qt::Key_Return);
    type("fine ");
    QTest::keyClick(w().window(), Qt::Key_Return);
    // Settling and waiting for the office's calls gives a comment sent by a plain Return time to
    // arrive, so the unchanged list really shows that none was sent.
    w().settle();
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(comments(), before);
    // The draft keeps what was typed, outer spaces and final line break included. Sending trims
    // the ends but not the break in the middle, so "  Looks\nfine \n" is stored as "Looks\nfine".
    EXPECT_EQ(overview()->comment().toStdString(), "  Looks\nfine \n");
    QTest::keyClick(w().window(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return comments().size() == before.size() + 1; }));
    EXPECT_EQ(comments().back(), "Looks\nfine");
    ASSERT_TRUE(waitUntil([&] { return overview()->comment().isEmpty(); }));
}

} // namespace
} // namespace didid::test
