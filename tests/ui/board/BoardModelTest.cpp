// The board's model over the fake office (a real database file): columns and cards follow
// the snapshot by id without a reset, filters and the search change what is listed and
// not the counts, and a drop moves the card through the office in one call at the key of
// its slot, with hidden cards counted as neighbours; drops while a move is stored follow it,
// a failed one too (and the CEO is told). Only the parts of the snapshot the board shows
// work its cards out again: an employee's live status does not; deliveries that wait
// together work it out once.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/app/AppModel.h"
#include "ui/board/BoardModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace didid::test {
namespace {

// Fixture with a real office and database below an AppModel and a BoardModel. Writes go in through
// the office, the board learns of them later through the snapshot; tests therefore wait before
// they read titles(), while stored() and storedTitles() ask the database directly.
class BoardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        // The settings live in the test's own temporary folder, so runs neither read nor change
        // those of the user.
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // task() reads the current project without a check, and the loop below needs both
        // employees, so setup waits for the snapshot to hold them.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // The conditional picks the variable to assign to: the employee named Iris Chen goes to
        // iris_, the other one to nora_.
        for (const auto& e : app_->snap().employees) (e.name == "Iris Chen" ? iris_ : nora_) = e.id;
        board_ = std::make_unique<BoardModel>(app_.get());
    }

    // Creates the task as a human caller in the current project and returns its id. The row is
    // stored by then, but the board may not show it yet.
    std::string task(const std::string& title, TaskStatus status, std::vector<std::string> labels = {},
                     std::optional<std::string> assignee = std::nullopt) {
        TaskDraft d;
        d.title = title;
        d.status = status;
        d.assigneeId = assignee;
        d.labels = std::move(labels);
        d.projectId = app_->currentProject()->id;
        return office_->call([&](OfficeService& s) { return s.createTask(Caller::human(), company_.id, d).id; });
    }
    // What the board lists, in its order and after its filters; hidden cards are missing here and
    // present in storedTitles().
    std::vector<std::string> titles(TaskStatus status) const {
        std::vector<std::string> out;
        for (const auto& c : board_->cards(status)) out.push_back(c.title.toStdString());
        return out;
    }
    // Dereferences the result directly, so the id must belong to an existing task.
    WorkTask stored(const std::string& id) {
        return *office_->read([&](Connection& c) { return Q::byId<WorkTask>(c, id); });
    }
    std::vector<std::string> storedTitles(TaskStatus status) {
        std::vector<std::string> out;
        for (auto& t : office_->read([&](Connection& c) { return Q::statusColumn(c, company_.id, status); }))
            out.push_back(t.title);
        return out;
    }

    // Members are destroyed from the bottom up, and the order relies on it: the board goes before
    // the app it points to, the app before its settings, and the folder with the files last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string iris_, nora_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<BoardModel> board_;
};

TEST_F(BoardModelTest, ColumnsAndCardsFollowTheSnapshotByIdWithoutAReset) {
    EXPECT_FALSE(board_->hasTasks());
    EXPECT_EQ(board_->subtitle().toStdString(), "0 open tasks");
    ASSERT_EQ(board_->columnRows().size(), 6u);
    auto a = task("Fix login race", TaskStatus::todo);
    auto b = task("Write tests", TaskStatus::todo);
    task("Old idea", TaskStatus::backlog);
    task("Shipped", TaskStatus::done);
    // Four tasks were made, but the one that is done does not count as open.
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 3; }));
    EXPECT_TRUE(board_->hasTasks());
    EXPECT_EQ(board_->subtitle().toStdString(), "3 open tasks");
    EXPECT_EQ(titles(TaskStatus::todo), (std::vector<std::string>{"Fix login race", "Write tests"}));
    EXPECT_EQ(board_->columnRows()[1].count, 2);

    auto* todo = board_->cardsOf("todo");
    // The spies are attached after the first fill, so they count only what the later changes
    // cause. They also rely on cardsOf() giving a model that stays in place while its cards
    // change.
    QSignalSpy resets(todo, &QAbstractItemModel::modelReset);
    QSignalSpy columnResets(board_->columnsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(todo, &QAbstractItemModel::dataChanged);
    office_->call([&](OfficeService& s) {
        TaskUpdate u;
        u.title = "Write more tests";
        u.company = company_.id;
        return s.updateTask(Caller::human(), b, u);
    });
    ASSERT_TRUE(waitUntil([&] { return titles(TaskStatus::todo).back() == "Write more tests"; }));
    // One changed title must give one signal for one card, not a refresh of the whole column.
    EXPECT_EQ(changed.count(), 1);

    // A move to In Progress: one card leaves Todo, one arrives there.
    QSignalSpy removed(todo, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(board_->cardsOf("inProgress"), &QAbstractItemModel::rowsInserted);
    // An empty third argument names no card to land in front of, so the card goes to the end of
    // the column.
    board_->move(QString::fromStdString(a), "inProgress", "");
    ASSERT_TRUE(waitUntil([&] { return titles(TaskStatus::inProgress).size() == 1; }));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(columnResets.count(), 0);
    // The first card in an empty column has no neighbours to place it between and gets the key
    // 1024.
    EXPECT_EQ(stored(a).sortKey, 1024);

    board_->setShowCancelled(true);
    ASSERT_EQ(board_->columnRows().size(), 7u);
    EXPECT_EQ(board_->columnRows().back().label.toStdString(), "Cancelled");
    EXPECT_FALSE(board_->columnRows().back().canAdd);
    // The seventh column was added by inserting a row, so a view keeps its place in the other six.
    EXPECT_EQ(columnResets.count(), 0);
}

// Compares changes the cards do not show with changes they do, using the board's own count of
// rebuilds.
TEST_F(BoardModelTest, OnlyThePartsTheBoardShowsWorkItOutAgain) {
    task("Fix login race", TaskStatus::todo, {}, iris_);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 1; }));
    // Looks the employee up anew at each call, because a delivery can replace the snapshot the
    // last pointer came from.
    auto iris = [&] { return app_->snap().employee(iris_); };
    struct Case {
        const char* name;
        std::function<void(OfficeService&)> write;
        // Looks at the app's snapshot and not at the board: in the cases that should leave the
        // board alone, the board gives no sign to wait for.
        std::function<bool()> landed;
        bool rebuilds;
    } cases[] = {
        {"a status line", [&](OfficeService& s) { s.setStatusLine(iris_, "Reading the brief"); },
         [&] { return iris()->statusLine == "Reading the brief"; }, false},
        {"a status", [&](OfficeService& s) { s.setEmployeeStatus(iris_, EmployeeStatus::working, std::nullopt, fromMillis(7)); },
         [&] { return iris()->status == EmployeeStatus::working; }, false},
        {"a rename",
         [&](OfficeService& s) {
             EmployeeChange change;
             change.name = "Iris Park";
             s.updateEmployee(iris_, change);
         },
         [&] { return iris()->name == "Iris Park"; }, true},
        {"a task's title",
         [&](OfficeService& s) {
             TaskUpdate u;
             u.title = "Fix the login race";
             u.company = company_.id;
             s.updateTask(Caller::human(), app_->snap().tasks.at(0).id, u);
         },
         [&] { return app_->snap().tasks.at(0).title == "Fix the login race"; }, true},
    };
    for (const auto& c : cases) {
        int before = board_->rebuilds();
        office_->call([&](OfficeService& s) {
            c.write(s);
            return 0;
        });
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        // The board follows a delivery once those waiting with it are in.
        QCoreApplication::sendPostedEvents(board_.get(), QEvent::MetaCall);
        // Asks only whether the count rose, since one write may arrive in more than one delivery.
        EXPECT_EQ(board_->rebuilds() > before, c.rebuilds) << c.name;
    }
    ASSERT_EQ(board_->cards(TaskStatus::todo).size(), 1u);
    EXPECT_EQ(board_->cards(TaskStatus::todo)[0].assigneeName.toStdString(), "Iris Park");
    EXPECT_EQ(board_->cards(TaskStatus::todo)[0].title.toStdString(), "Fix the login race");
}

TEST_F(BoardModelTest, DeliveriesWaitingTogetherWorkTheBoardOutOnce) {
    task("Fix login race", TaskStatus::todo);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 1; }));
    // Clears what creating the task left in the queue, so the count taken next starts from rest.
    QCoreApplication::sendPostedEvents(board_.get(), QEvent::MetaCall);
    int before = board_->rebuilds();
    // Three deliveries behind one long frame, as 32 agents moving their tasks make them.
    for (int i = 0; i < 3; ++i) Q_EMIT app_->snapPartsChanged(snap_part::tasks);
    // Nothing is worked out during the signal itself; the board only queues the work.
    EXPECT_EQ(board_->rebuilds(), before);
    QCoreApplication::sendPostedEvents(board_.get(), QEvent::MetaCall);
    // The three signals share one queued rebuild, so the count rises by one and not by three.
    EXPECT_EQ(board_->rebuilds(), before + 1);
    // A filter the CEO changes shows at once.
    board_->setSearch("login");
    // No events are processed before this check, so the filter must have rebuilt the board within
    // the call.
    EXPECT_EQ(board_->rebuilds(), before + 2);
    EXPECT_EQ(titles(TaskStatus::todo), std::vector<std::string>{"Fix login race"});
}

TEST_F(BoardModelTest, FiltersChangeTheCardsNotTheCounts) {
    // "Ops" here and "ops" on the next task differ only in case, which the label list and the
    // label filter below both depend on.
    task("Infra: move the database", TaskStatus::todo, {"infra", "Ops"}, iris_);
    task("Set up infra alerts", TaskStatus::inProgress, {"ops"});
    task("Landing copy", TaskStatus::todo, {"design"}, nora_);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 3; }));
    // The order ignores case, or "Ops" would come before "design"; the two spellings still stay
    // separate entries.
    EXPECT_EQ(board_->allLabels(), (QStringList{"design", "infra", "Ops", "ops"}));

    // Blanks around the search text and its case do not matter: it finds "Infra: move the
    // database" and "Set up infra alerts" but not "Landing copy".
    board_->setSearch(" INFRA ");
    EXPECT_TRUE(board_->isFiltering());
    EXPECT_EQ(titles(TaskStatus::todo), std::vector<std::string>{"Infra: move the database"});
    EXPECT_EQ(titles(TaskStatus::inProgress), std::vector<std::string>{"Set up infra alerts"});
    EXPECT_EQ(board_->columnRows()[1].count, 1);
    EXPECT_EQ(board_->openCount(), 3);

    // Labels match with their case, so the task labelled "ops" disappears from In Progress.
    board_->setLabel("Ops");
    // An employee is given as "employee:" and the id, which keeps ids apart from the plain word
    // "unassigned" used further down.
    board_->setAssignee(QString::fromStdString("employee:" + iris_));
    // Label and assignee make two; the search is active too but is not part of this number.
    EXPECT_EQ(board_->filterCount(), 2);
    EXPECT_EQ(board_->compactTitle().toStdString(), "Filters · 2");
    EXPECT_EQ(board_->assigneeTitle().toStdString(), "Iris Chen");
    EXPECT_EQ(board_->labelTitle().toStdString(), "Ops");
    EXPECT_TRUE(titles(TaskStatus::inProgress).empty());
    EXPECT_EQ(titles(TaskStatus::todo).size(), 1u);

    board_->setShowCancelled(true);
    // Resets label and assignee. The search text, blanks included, and the choice to show
    // cancelled tasks are left as they were.
    board_->clearFilters();
    EXPECT_EQ(board_->filterCount(), 0);
    EXPECT_EQ(board_->compactTitle().toStdString(), "Filter");
    EXPECT_EQ(board_->search().toStdString(), " INFRA ");
    EXPECT_TRUE(board_->showCancelled());
    EXPECT_EQ(board_->assigneeTitle().toStdString(), "Assignee");
    EXPECT_EQ(titles(TaskStatus::inProgress).size(), 1u);

    board_->setAssignee("unassigned");
    EXPECT_EQ(board_->assigneeTitle().toStdString(), "Unassigned");
    // The search still applies, so both conditions must hold: the other infra task is Iris's, and
    // "Landing copy" has an assignee and does not match.
    EXPECT_EQ(titles(TaskStatus::inProgress), std::vector<std::string>{"Set up infra alerts"});
    EXPECT_TRUE(titles(TaskStatus::todo).empty());
}

TEST_F(BoardModelTest, ADropWritesTheKeyOfItsSlotWithHiddenCardsCounted) {
    auto a = task("Alpha", TaskStatus::todo);
    auto b = task("Bravo hidden", TaskStatus::todo);
    auto c = task("Charlie", TaskStatus::todo);
    auto m = task("Mover", TaskStatus::backlog);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 4; }));
    // Read before the move, since the expected key is worked out from these two.
    double bKey = stored(b).sortKey, cKey = stored(c).sortKey;

    // Bravo is filtered out; a drop onto Charlie lands between Bravo and Charlie.
    ASSERT_EQ(titles(TaskStatus::todo), (std::vector<std::string>{"Alpha", "Bravo hidden", "Charlie"}));
    // Only "Charlie" contains "ar", so the card just before it in the stored order, Bravo, is off
    // the screen.
    board_->setSearch("ar");
    ASSERT_EQ(titles(TaskStatus::todo), (std::vector<std::string>{"Charlie"}));
    // Sets the marks a hovering drag would leave, so the checks after the move can show that it
    // clears them.
    board_->setTargetCard(QString::fromStdString(c));
    board_->setTargetColumn("todo");
    board_->move(QString::fromStdString(m), "todo", QString::fromStdString(c));
    EXPECT_TRUE(board_->targetCard().isEmpty());
    EXPECT_TRUE(board_->targetColumn().isEmpty());
    // True as soon as move() returns: the write is under way and its result comes later.
    EXPECT_TRUE(board_->moving());
    ASSERT_TRUE(waitUntil([&] { return !board_->moving(); }));
    EXPECT_EQ(stored(m).status, TaskStatus::todo);
    // The middle between the two neighbours. With keys 2048 and 3072 it would be 2560. If hidden
    // cards were ignored, Charlie would seem to be first and the card could land before Bravo.
    EXPECT_EQ(stored(m).sortKey, (bKey + cKey) * 0.5);
    EXPECT_EQ(storedTitles(TaskStatus::todo), (std::vector<std::string>{"Alpha", "Bravo hidden", "Mover", "Charlie"}));

    // A card dropped on itself writes nothing.
    auto before = stored(a);
    board_->move(QString::fromStdString(a), "todo", QString::fromStdString(a));
    // Checked straight after the call: no move was even begun, so there is nothing to wait for.
    EXPECT_FALSE(board_->moving());
    EXPECT_EQ(stored(a).sortKey, before.sortKey);
}

TEST_F(BoardModelTest, DropsWhileAMoveIsStoredFollowItInOrder) {
    task("Alpha", TaskStatus::todo);
    auto c = task("Charlie", TaskStatus::todo);
    auto one = task("Mover one", TaskStatus::backlog);
    auto two = task("Mover two", TaskStatus::backlog);
    auto three = task("Mover three", TaskStatus::backlog);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 5; }));

    // The database's writer is held until the test lets go.
    HeldWriter writer(office_->database());

    // With the writer held, this move cannot finish, so the two after it are certain to arrive
    // while it is pending.
    board_->move(QString::fromStdString(one), "todo", QString::fromStdString(c));
    EXPECT_TRUE(board_->moving());
    // Above a card that is itself still on its way, and into another column.
    board_->move(QString::fromStdString(two), "todo", QString::fromStdString(one));
    board_->move(QString::fromStdString(three), "inProgress", "");
    EXPECT_TRUE(board_->moving());
    // Must come before the wait, as none of the moves can be stored while the writer is held.
    writer.release();

    ASSERT_TRUE(waitUntil([&] { return !board_->moving(); }));
    // Taken in order, the first move gives Alpha, Mover one, Charlie, and the second then puts
    // Mover two in front of Mover one. Run the other way round, the second would aim at a card
    // still in Backlog.
    EXPECT_EQ(storedTitles(TaskStatus::todo),
              (std::vector<std::string>{"Alpha", "Mover two", "Mover one", "Charlie"}));
    EXPECT_EQ(stored(three).status, TaskStatus::inProgress);
    EXPECT_EQ(stored(two).status, TaskStatus::todo);
}

TEST_F(BoardModelTest, AFailedMoveIsToldAndTheDropAfterItStillFollows) {
    task("Alpha", TaskStatus::todo);
    auto one = task("Mover one", TaskStatus::backlog);
    auto two = task("Mover two", TaskStatus::backlog);
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 3; }));
    office_->write([&](Connection& c) {
        // The condition limits the refusal to the row of the first mover, so the second can still
        // be stored.
        c.exec("CREATE TRIGGER refuse_move BEFORE UPDATE ON task WHEN OLD.id = '" + one +
               "' BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });

    HeldWriter writer(office_->database());
    // Both drops are made before the writer is released, so the second is already waiting when the
    // first fails.
    board_->move(QString::fromStdString(one), "todo", "");
    board_->move(QString::fromStdString(two), "inProgress", "");
    writer.release();

    // Moving ends although one write failed; a failure must not leave the board waiting for good.
    ASSERT_TRUE(waitUntil([&] { return !board_->moving(); }));
    ASSERT_EQ(office_->reports.size(), 1u);
    EXPECT_NE(office_->reports[0].find("the disk is full"), std::string::npos) << office_->reports[0];
    EXPECT_EQ(stored(one).status, TaskStatus::backlog);
    EXPECT_EQ(stored(two).status, TaskStatus::inProgress);
}

TEST_F(BoardModelTest, AMoveMakesOnlyItsOwnCardAgainAndWhatItShowsStaysCurrent) {
    std::vector<std::string> ids;
    // Odd numbers go to Iris and even ones to Nora, ten tasks each, which is where the tens in the
    // table come from.
    for (int i = 0; i < 20; ++i) ids.push_back(task("Task " + std::to_string(i), TaskStatus::todo, {}, i % 2 ? iris_ : nora_));
    ASSERT_TRUE(waitUntil([&] { return board_->openCount() == 20; }));
    // Takes the update by value and fills in the company, so the cases set only the field they are
    // about.
    auto update = [&](const std::string& id, TaskUpdate u) {
        u.company = company_.id;
        office_->call([&](OfficeService& s) { return s.updateTask(Caller::human(), id, u); });
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<bool()> landed;
        // How many cards the change may make anew. The cases run in order on one board, so later
        // ones start from what earlier ones left.
        int made;
    } cases[] = {
        {"a move", [&] {
             TaskUpdate u;
             u.status = TaskStatus::inProgress;
             update(ids[3], u);
         },
         [&] { return titles(TaskStatus::inProgress) == std::vector<std::string>{"Task 3"}; }, 1},
        {"a retitle", [&] {
             TaskUpdate u;
             u.title = "Task five, renamed";
             update(ids[5], u);
         },
         [&] { return titles(TaskStatus::todo).size() == 19 && titles(TaskStatus::todo)[4] == "Task five, renamed"; }, 1},
        // Every card that shows Iris's name.
        {"an assignee's rename", [&] {
             office_->call([&](OfficeService& s) {
                 EmployeeChange change;
                 change.name = "Iris Park";
                 s.updateEmployee(iris_, change);
                 return 0;
             });
         },
         [&] {
             for (const auto& c : board_->cards(TaskStatus::todo))
                 if (c.assigneeId.toStdString() == iris_ && c.assigneeName != "Iris Park") return false;
             return board_->cards(TaskStatus::inProgress).at(0).assigneeName == "Iris Park";
         }, 10},
        // The card draws the assignee's avatar from the model, so a new one reaches it too.
        {"an assignee's new avatar", [&] {
             office_->call([&](OfficeService& s) {
                 EmployeeChange change;
                 Avatar a;
                 a.emoji = "🦊";
                 a.hue = 0.3;
                 change.avatar = a;
                 s.updateEmployee(iris_, change);
                 return 0;
             });
         },
         [&] {
             for (const auto& c : board_->cards(TaskStatus::todo))
                 if (c.assigneeId.toStdString() == iris_ && c.assigneeAvatar.value("emoji").toString() != "🦊") return false;
             return board_->cards(TaskStatus::inProgress).at(0).assigneeAvatar.value("emoji").toString() == "🦊";
         }, 10},
    };
    for (const auto& c : cases) {
        int before = board_->cardsMade();
        c.write();
        ASSERT_TRUE(waitUntil(c.landed)) << c.name;
        // Compares exactly, so a card made again without need fails the test as surely as one left
        // stale.
        EXPECT_EQ(board_->cardsMade() - before, c.made) << c.name;
    }
    // A filter keeps what was made; what it hides comes back as it was.
    int before = board_->cardsMade();
    board_->setSearch("Task 1");
    board_->setSearch("");
    EXPECT_EQ(titles(TaskStatus::todo).size(), 19u);
    // "Task 1" and "Task 10" to "Task 19" match, eleven of twenty cards, and they are kept through
    // both searches. The other nine are made again when the search is cleared, Task 3 in In
    // Progress among them.
    EXPECT_EQ(board_->cardsMade() - before, 20 - 11);
}

} // namespace
} // namespace didid::test
