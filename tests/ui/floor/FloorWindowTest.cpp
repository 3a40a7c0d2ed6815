// The Floor in the main window, headless, on the demo workspace: the brief typed and sent
// by keys and by the button (kept when the office refuses it, emptied once stored, with
// the chief's page opening), a card opening its employee, and a figure opening its page.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/design/TokensQml.h"
#include "ui/floor/FloorModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Each test starts from what SetUp leaves: the Floor shown with a card for each employee in the
// snapshot, the chief's id in `chief_`, and no toasts. Checks then compare three places: the
// page's model, the items on screen and the rows in the database.
class FloorWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        // The predicate covers what the rest of SetUp dereferences: the company and its chief. The
        // macro is needed because a fatal assertion in a called function returns only from that
        // function.
        ASSERT_NO_FATAL_FAILURE(openDemo([&] {
            return !m().snap().employees.empty() && m().snap().company && m().snap().company->chiefOfStaffId;
        }));
        m().navigation().navigate(Route::page(Route::Kind::floor));
        // The route alone is not enough: tests look cards up by employee id, so the model must
        // hold as many cards as the snapshot has employees.
        ASSERT_TRUE(waitUntil([&] { return page() && page()->cardRows().size() == m().snap().employees.size(); }));
        chief_ = *m().snap().company->chiefOfStaffId;
        // The refusal test waits for the toast list to be non-empty, which a toast left from
        // opening would satisfy too early.
        dismissToasts();
        w().settle();
    }

    // Looked up anew on each call and null while another page is shown, so after navigating back a
    // test waits for it before using it.
    FloorModel* page() {
        for (auto* view : w().findAll("page"))
            if (view->property("pageType").toString() == "FloorView")
                return qobject_cast<FloorModel*>(view->property("model").value<QObject*>());
        return nullptr;
    }
    QString fieldText() {
        auto* field = w().find("floorBrief");
        return field ? field->property("text").toString() : QString();
    }
    // The CEO's messages to the chief of staff with that text (the office writes its own
    // to them as well).
    int64_t briefsStored(const std::string& body) {
        // Counted in the database, not in the model. The body must match exactly, so "Ship it"
        // does not count a row stored as "  Ship it ".
        return h_->read([&](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM message WHERE toId = ? AND fromKind = 'human' AND bodyMD = ?",
                                     dbArgs(chief_, body))
                .value_or(0);
        });
    }

    // A visible item of that name inside `root`.
    static QQuickItem* inside(QQuickItem* root, const QString& name) {
        for (auto* child : root->childItems()) {
            // A hidden child is skipped with its whole subtree, so an item under a hidden parent
            // is not found even if its own name matches.
            if (!child->isVisible()) continue;
            if (child->objectName() == name) return child;
            if (auto* found = inside(child, name)) return found;
        }
        return nullptr;
    }
    QPoint centreOf(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The pointer borrows from the page's rows, which may change with an update. The tests
    // therefore call this again for each check instead of keeping the result.
    const FloorCard* card(const std::string& id) {
        for (const auto& c : page()->cardRows())
            if (c.id == id) return &c;
        return nullptr;
    }
    EmployeeStatus stored(const std::string& id) {
        return h_->read([&](Connection& c) { return Q::byId<Employee>(c, id)->status; });
    }

    std::string chief_;
};

TEST_F(FloorWindowTest, TheBriefIsKeptWhenRefusedAndSentOnceStored) {
    ASSERT_TRUE(w().find("floorBriefBox"));
    w().click("floorBrief");
    // The spaces at both ends and the line break from Shift+Return show where trimming happens:
    // the page keeps "  Ship it \n", while the stored message is "Ship it".
    for (char c : std::string("  Ship it ")) QTest::keyClick(w().window(), c);
    QTest::keyClick(w().window(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return page()->brief() == "  Ship it \n"; })) << page()->brief().toStdString();

    // The office refuses the message: the text stays and the Floor stays.
    h_->write([](Connection& c) {
        // SQLite aborts each insert into `message` while this trigger exists, whoever writes it,
        // so it has to be dropped before the second send.
        c.exec("CREATE TRIGGER refuse_brief BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    QTest::keyClick(w().window(), Qt::Key_Return);
    // Waiting for the toast and for the end of sending means the checks below see the finished
    // refusal, not a state halfway through.
    ASSERT_TRUE(waitUntil([&] { return !m().notices().toasts().empty() && !page()->sending(); }));
    EXPECT_EQ(m().notices().toasts().back().title, "Couldn't do that");
    EXPECT_EQ(page()->brief().toStdString(), "  Ship it \n");
    EXPECT_EQ(fieldText().toStdString(), "  Ship it \n");
    EXPECT_EQ(m().navigation().route(), Route::page(Route::Kind::floor));
    EXPECT_EQ(briefsStored("Ship it"), 0);

    // Stored: the chief's page opens with the words alone.
    h_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_brief"); });
    dismissToasts();
    w().settle();
    // Nothing is typed again: the text kept after the refusal is what the button sends.
    w().click("floorSend");
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::employee(chief_); }));
    // Exactly one row shows both that the refused attempt left nothing behind and that the button
    // sent the brief once.
    EXPECT_EQ(briefsStored("Ship it"), 1);

    // The Floor shown next starts empty.
    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    EXPECT_EQ(page()->brief(), QString());
}

// The chief's chat opened by a brief shows its end, the brief in sight, however long the
// conversation above it.
TEST_F(FloorWindowTest, ABriefOpensTheChiefsChatAtItsEnd) {
    const std::string company = m().snap().company->id;
    const std::string project = m().currentProject()->id;
    h_->write([&](Connection& c) {
        // The history goes into the chief's active main session in this project if there is one; a
        // new session is made only when there is none.
        auto session = Q::latestActiveSessionInProject(c, chief_, SessionScope::main, project);
        std::string id = session ? session->id : "";
        if (!session) {
            auto r = SessionRecord::make({.employeeId = chief_, .scope = SessionScope::main, .cwd = "/tmp",
                                          .model = "divozo-opus-5-5", .promptHash = "", .projectId = project});
            c.insert(r);
            id = r.id;
        }
        // An hour back, so the seeded events are older than the brief sent below.
        auto at = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) -
                  std::chrono::hours(1);
        for (int i = 0; i < 40; ++i) {
            auto run = Run::make(company, chief_, id, RunTrigger::human, "");
            run.startedAt = at;
            c.insert(run);
            // Numbering restarts in each run: question 1, answer 2, result 3. The three share one
            // timestamp, so only `seq` tells their order.
            int64_t seq = 1;
            for (auto [kind, text] : {std::pair{RunEventKind::humanMessage, "Question " + std::to_string(i)},
                                      std::pair{RunEventKind::assistantText,
                                                "An answer of a few lines.\n\nWith a second paragraph " + std::to_string(i)},
                                      std::pair{RunEventKind::result, std::string("success · 1 turns · $0.01 · 1.0s")}}) {
                auto e = RunEvent::make({.runId = run.id, .employeeId = chief_, .seq = seq++, .kind = kind, .text = text,
                                         .sessionId = id});
                e.ts = at;
                c.insert(e);
            }
        }
    });
    // As the application runs: the chat's transcript and composer load in the background,
    // either of them first.
    MotionSingleton::instance().setEnabled(true);
    w().click("floorBrief");
    for (char c : std::string("Plan the launch")) QTest::keyClick(w().window(), c);
    QTest::keyClick(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::employee(chief_); }));

    // The brief's bubble, drawn inside the chat's view.
    QQuickItem* list = nullptr;
    // The list is looked up on each call and left in `list` for the last check of the test, so
    // this has to run before that check.
    auto briefInSight = [&] {
        list = w().find("transcriptList");
        if (!list) return false;
        // Both rectangles are mapped to the scene to be comparable. `contains` asks for the whole
        // bubble, so one cut off at the edge does not count.
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        for (auto* bubble : w().findAll("ceoBubble")) {
            if (bubble->parentItem()->property("text").toString() != "Plan the launch") continue;
            const QRectF at = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
            if (bubble->isVisible() && view.contains(at)) return true;
        }
        return false;
    };
    // The seeding adds 40 runs of 3 events, 120 in all, so more than 60 rows means that much of
    // the history is loaded and not just the new brief. A count of -1 in the failure message means
    // there was no list.
    ASSERT_TRUE(waitUntil([&] {
        auto* shown = w().find("transcriptList");
        return shown && shown->property("count").toInt() > 60;
    })) << (w().find("transcriptList") ? w().find("transcriptList")->property("count").toInt() : -1);
    // The position is checked once, not polled, so the view has to come to rest first.
    w().settle();
    EXPECT_TRUE(briefInSight());
    EXPECT_TRUE(list && list->property("atYEnd").toBool());
}

TEST_F(FloorWindowTest, ACardOpensItsEmployeeAndAFigureItsPage) {
    std::string other;
    // Someone other than the chief, since the brief tests already cover the chief's page.
    for (const auto& e : m().snap().employees)
        if (e.id != chief_) {
            other = e.id;
            break;
        }
    ASSERT_FALSE(other.empty());
    auto* card = w().find("floorCard_" + QString::fromStdString(other));
    ASSERT_TRUE(card);
    w().click(card);
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::employee(other); }));

    inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::floor)); });
    // The card click left the Floor, so both its model and the figure have to be there again
    // before the click.
    ASSERT_TRUE(waitUntil([&] { return page() && w().find("floorStat_board"); }));
    w().settle();
    w().click("floorStat_board");
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::page(Route::Kind::board); }));
}

TEST_F(FloorWindowTest, AFeedEntryAboutATaskOpensItAndAPostDoesNothing) {
    const FloorFeedRow* post = nullptr;
    const FloorFeedRow* aboutTask = nullptr;
    // Takes the first entry of each kind; an empty `taskId` marks one that is not about a task.
    for (const auto& r : page()->feedRows()) {
        if (r.taskId.isEmpty() && !post) post = &r;
        if (!r.taskId.isEmpty() && !aboutTask) aboutTask = &r;
    }
    ASSERT_TRUE(post && aboutTask);
    // Copied because the click leaves the Floor, and the wait below still needs the id when the
    // page's rows may be gone.
    const QString taskId = aboutTask->taskId;
    w().click("floorFeed_" + QString::fromStdString(post->id));
    // Gives a navigation the time to show itself; checked right after the click, an unchanged
    // route would prove little.
    w().settle();
    EXPECT_EQ(m().navigation().route(), Route::page(Route::Kind::floor));
    w().click("floorFeed_" + QString::fromStdString(aboutTask->id));
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route() == Route::task(taskId.toStdString()); }));
}

TEST_F(FloorWindowTest, TheHoverButtonsPauseAndResumeWithoutOpeningThePage) {
    std::string id;
    // An idle employee, so that the first hover offers "Pause" and not "Resume".
    for (const auto& e : m().snap().employees)
        if (e.id != chief_ && e.status == EmployeeStatus::idle) {
            id = e.id;
            break;
        }
    ASSERT_FALSE(id.empty());
    auto* view = w().find("floorCard_" + QString::fromStdString(id));
    ASSERT_TRUE(view);
    auto hoverAndClick = [&](const char* help) {
        // The pointer has to be over the card first: `inside` finds only visible items, so the
        // wait ends when hovering has brought the button up. Searching from this card keeps
        // another card's button from matching.
        QTest::mouseMove(w().window(), centreOf(view));
        QQuickItem* button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = inside(view, "floorPause")) != nullptr; }));
        w().settle();
        w().save(w().grab(), std::string("floor-hover-") + help + ".png");
        // Both actions use the item named "floorPause"; its help text tells which one a click will
        // perform.
        EXPECT_EQ(button->property("help").toString().toStdString(), help);
        w().click(button);
    };

    ASSERT_NO_FATAL_FAILURE(hoverAndClick("Pause"));
    ASSERT_TRUE(waitUntil([&] { return card(id)->statusWord == "Paused"; }));
    EXPECT_EQ(stored(id), EmployeeStatus::paused);
    EXPECT_EQ(card(id)->activityLead.toStdString(), "Paused by the CEO");
    // The button lies inside the card, whose own click opens the employee, so an unchanged route
    // shows that the click went no further.
    EXPECT_EQ(m().navigation().route(), Route::page(Route::Kind::floor));

    ASSERT_NO_FATAL_FAILURE(hoverAndClick("Resume"));
    // Only "no longer paused" is asked for, since a resumed employee need not be idle.
    ASSERT_TRUE(waitUntil([&] { return stored(id) != EmployeeStatus::paused; }));
    EXPECT_EQ(m().navigation().route(), Route::page(Route::Kind::floor));
}

TEST_F(FloorWindowTest, TheCardsMenuPinsAndHiresAReport) {
    std::string id;
    // Not yet pinned, so the menu first reads "Pin to sidebar" and, once the card is pinned,
    // "Unpin".
    for (const auto& e : m().snap().employees)
        if (e.id != chief_ && !e.pinned) {
            id = e.id;
            break;
        }
    ASSERT_FALSE(id.empty());
    auto openMenu = [&] {
        auto* view = w().find("floorCard_" + QString::fromStdString(id));
        ASSERT_TRUE(view);
        didid::test::click(w().window(), view, Qt::RightButton);
        ASSERT_TRUE(waitUntil([&] { return w().find("floorMenuPin") != nullptr; }));
        w().settle();
    };

    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_EQ(w().find("floorMenuPin")->property("text").toString().toStdString(), "Pin to sidebar");
    w().click("floorMenuPin");
    ASSERT_TRUE(waitUntil([&] { return card(id)->pinned; }));
    // The old menu must be gone before the next one opens; otherwise the wait in `openMenu` would
    // be met by the closing menu's item.
    ASSERT_TRUE(waitUntil([&] { return w().find("floorMenuPin") == nullptr; }));

    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_EQ(w().find("floorMenuPin")->property("text").toString().toStdString(), "Unpin");
    w().click("floorMenuHireReport");
    ASSERT_TRUE(waitUntil([&] { return m().hireFlow().state().has_value(); }));
    // The hire flow starts with this card's employee already set as the manager.
    EXPECT_EQ(m().hireFlow().state()->reportsToId, id);
}

} // namespace
} // namespace didid::test
