// The Floor's model over the fake office (a real database file): cards that follow the
// snapshot and the live events row by row, the brief that is emptied only once stored,
// the hover actions by status, pinning, and the feed's authors.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/floor/FloorModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Drives a real FloorModel over an office with a real database and two employees, Iris and the
// chief. A test changes something through the database, the live state or a page method, waits
// with waitUntil until the page shows it, and then checks rows, texts and signal counts. Waiting
// is needed because changes reach the page later, not within the call that makes them. Signal
// spies are set up after the starting state has settled and before the change under test, so their
// counts belong to that change. SetUp builds office, settings, app and page in that order, since
// the later ones are given the earlier ones.
class FloorModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        auto people = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        // makeKestrel hands back the company and not its people, so Iris is found by name. Without
        // a match iris_ stays empty and card(iris_) returns null.
        for (const auto& e : people)
            if (e.name == "Iris Chen") iris_ = e.id;
        // The dereference relies on makeKestrel having named a chief of staff.
        chief_ = *company_.chiefOfStaffId;
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        // These timers move when a test calls advance, so a test about resting cards decides
        // itself when the rest is over.
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The page is built only after both employees and a current project are in the snapshot,
        // so the tests start from settled rows. If the wait fails, the assertion ends SetUp and
        // the test body does not run with a null page_.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        page_ = std::make_unique<FloorModel>(app_.get(), office_.get());
        // A fixed noon makes the greeting "Good afternoon" at whatever hour the tests run.
        page_->setClock([] { return QDateTime(QDate(2026, 3, 2), QTime(12, 0)); });
    }

    // The pointer leads into the page's own rows and may go stale when they change, so tests look
    // the card up again after each wait instead of keeping it. Null means there is no such card.
    const FloorCard* card(const std::string& id) const {
        for (const auto& c : page_->cardRows())
            if (c.id == id) return &c;
        return nullptr;
    }
    // Signals report row numbers while tests know ids; this turns one into the other without
    // assuming an order of the cards. A missing card gives -1.
    int row(const std::string& id) const {
        const auto& rows = page_->cardRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // Writes the column directly, past the office service and the page, so a card can learn of the
    // new status only by way of the database and the snapshot.
    void setStatus(const std::string& id, const std::string& status) {
        office_->write([&](Connection& c) {
            c.execute("UPDATE employee SET status = ? WHERE id = ?", dbArgs(status, id));
        });
    }
    // Counts messages to the chief that have no sending employee, which is how a brief sent from
    // the page is stored. Tests compare it with an earlier count, so messages the workspace began
    // with do no harm.
    int64_t messagesToChief() {
        return office_->read([&](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM message WHERE toId = ? AND fromId IS NULL", dbArgs(chief_))
                .value_or(0);
        });
    }
    // Ordering by rowid gives the latest insert even when two messages carry the same time. The
    // result is empty when there is no such message.
    std::optional<std::string> lastMessageToChief() {
        return office_->read([&](Connection& c) {
            return c.scalar<std::string>(
                "SELECT bodyMD FROM message WHERE toId = ? AND fromId IS NULL ORDER BY rowid DESC LIMIT 1", dbArgs(chief_));
        });
    }

    // Members are destroyed from last to first: the page goes before the app and office whose
    // pointers it was given, the app before its settings, and the temporary directory last, after
    // the settings kept in it.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string iris_, chief_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<FloorModel> page_;
};

TEST_F(FloorModelTest, HeaderAndCardsComeFromTheSnapshot) {
    EXPECT_EQ(page_->title().toStdString(), "App");
    EXPECT_EQ(page_->subtitle().toStdString(), "Kestrel \u00b7 Good afternoon \u00b7 0 of 2 working");
    EXPECT_TRUE(page_->hasChief());
    EXPECT_EQ(page_->briefPlaceholder().toStdString(), "Tell Nora what you want done\u2026");
    EXPECT_EQ(page_->sendHelp().toStdString(), "Send to Nora (\u21a9)");
    ASSERT_EQ(page_->cardRows().size(), 2u);
    ASSERT_TRUE(card(iris_));
    // Nothing is assigned to Iris in the starting workspace, so her card has an empty task key.
    EXPECT_EQ(card(iris_)->taskKey, QString());
    EXPECT_EQ(page_->feedRows().size(), 0u);

    setStatus(iris_, "working");
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->statusWord == "Working"; }));
    // With no live line and no status line, a working employee's card falls back to this
    // placeholder.
    EXPECT_EQ(card(iris_)->activityLead.toStdString(), "Working\u2026");
    EXPECT_EQ(page_->subtitle().toStdString(), "Kestrel \u00b7 Good afternoon \u00b7 1 of 2 working");
}

// A status alone changes its own card (and the chief's status, the working count), never a
// rebuild of the page or a row inserted.
TEST_F(FloorModelTest, AStatusChangesOnlyItsOwnCard) {
    auto* rows = page_->cards();
    // The subtitle column is the end of the expected text. The cases build on each other: Iris
    // working gives 1 of 2, the chief being queued does not count as working and leaves it at 1,
    // and Iris going idle brings it to 0.
    struct Case {
        const char* name;
        std::string who;
        const char* status;
        const char* subtitle;
    } cases[] = {
        {"Iris starts", iris_, "working", "1 of 2 working"},
        {"the chief is queued", chief_, "queued", "1 of 2 working"},
        {"Iris stops", iris_, "idle", "0 of 2 working"},
    };
    // Carried across the cases: it changes when the chief is the one written to, so the last case
    // also proves that Iris's change leaves the chief's status at "queued".
    QString chiefStatus = page_->chiefStatus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.who == chief_) chiefStatus = QString::fromUtf8(c.status);
        // New spies for each case start at zero, and they must exist before setStatus or the
        // change could slip past them.
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        QSignalSpy chief(page_.get(), &FloorModel::chiefChanged);
        int rebuilds = page_->rebuilds();
        setStatus(c.who, c.status);
        ASSERT_TRUE(waitUntil([&] { return card(c.who)->status == c.status; }));
        EXPECT_EQ(page_->rebuilds(), rebuilds);
        // One signal whose top-left and bottom-right indexes are the same row means that a single
        // card was touched, once.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), row(c.who));
        EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), row(c.who));
        EXPECT_EQ(reset.count() + inserted.count() + removed.count(), 0);
        EXPECT_TRUE(page_->subtitle().endsWith(QString::fromUtf8(c.subtitle))) << page_->subtitle().toStdString();
        EXPECT_EQ(chief.count(), c.who == chief_ ? 1 : 0);
        EXPECT_EQ(page_->chiefStatus(), chiefStatus);
    }
}

TEST_F(FloorModelTest, LiveEventsChangeOnlyTheirOwnCard) {
    // The status change sends a dataChanged of its own, so it has to be over before the spies
    // below start counting.
    setStatus(iris_, "working");
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->status == "working"; }));
    auto* rows = page_->cards();
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    auto& live = app_->liveState();

    // The cards follow live lines once a frame.
    live.handleLive(LiveEvent{LiveEvent::PartialText{iris_, "s1", "Looking at\nthe tests"}});
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->activityLead.toStdString() == "Looking at the tests"; }));
    // The first piece cost one model change, and its line break was shown as a space.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), row(iris_));

    // A tool call replaces the streamed text on the card. The wait asks only for a different line,
    // so the exact wording of the tool phrase is not fixed here.
    live.handleLive(LiveEvent{LiveEvent::ToolActivity{iris_, "s1", "Read", R"({"file_path":"/p/App.swift"})"}});
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->activityLead.toStdString() != "Looking at the tests"; }));
    EXPECT_EQ(card(iris_)->activityTone, 0);

    SubagentEvent sub;
    sub.taskId = "t1";
    sub.description = "Search";
    live.handleLive(LiveEvent{LiveEvent::Subagent{iris_, "s1", sub}});
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->subagents == 1; }));
    EXPECT_EQ(card(iris_)->subagentHelp.toStdString(), "1 sub-agent running");
    // The chief's card never changed.
    for (const auto& args : changed) EXPECT_EQ(args.at(0).value<QModelIndex>().row(), row(iris_));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 0);
}

// A streaming agent sends pieces far faster than frames: the card shows the newest once
// per frame, not a model change (and a text layout in the view) per piece.
TEST_F(FloorModelTest, AStreamOfPiecesChangesTheCardOncePerFrame) {
    setStatus(iris_, "working");
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->status == "working"; }));
    QSignalSpy changed(page_->cards(), &QAbstractItemModel::dataChanged);
    auto& live = app_->liveState();
    // The loop hands over all 50 pieces without going back to the event loop, so they fall within
    // one frame. Together they run to 391 characters, more than the 140 that streamLine keeps,
    // which is why the wait looks at the end of the line. Finding both 49 and 50 there shows that
    // pieces are joined, not replaced.
    for (int i = 1; i <= 50; ++i)
        live.handleLive(LiveEvent{LiveEvent::PartialText{iris_, "s1", " Step " + std::to_string(i)}});
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->activityLead.endsWith(QStringLiteral("Step 49 Step 50")); }));
    EXPECT_EQ(changed.count(), 1);
}

// Once a card showed a streamed piece, its next pieces wait a rest (thirty cards redrawn
// every frame cost a text layout and a repaint each); a tool or a new turn does not wait.
TEST_F(FloorModelTest, StreamedLinesRestBetweenUpdatesButToolsAndTurnsDoNot) {
    setStatus(iris_, "working");
    setStatus(chief_, "working");
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->status == "working" && card(chief_)->status == "working"; }));
    // Gets back the manual timers that SetUp passed in as a service. The assertion below stops the
    // test before a null pointer could be used.
    auto timers = std::dynamic_pointer_cast<ManualUiTimers>(app_->timersShared());
    ASSERT_TRUE(timers);
    auto& live = app_->liveState();
    auto lead = [&](const std::string& id) { return card(id)->activityLead.toStdString(); };

    // The first piece is shown without advancing the timers; showing it is what starts the rest.
    live.handleLive(LiveEvent{LiveEvent::PartialText{iris_, "s1", "Reading the tests"}});
    ASSERT_TRUE(waitUntil([&] { return lead(iris_) == "Reading the tests"; }));

    // Resting: a piece of either card waits, the chief's tool is shown at the next frame.
    live.handleLive(LiveEvent{LiveEvent::PartialText{iris_, "s1", " and the docs"}});
    live.handleLive(LiveEvent{LiveEvent::PartialText{chief_, "s2", "Planning"}});
    live.handleLive(LiveEvent{LiveEvent::ToolActivity{chief_, "s2", "Read", R"({"file_path":"/p/App.swift"})"}});
    ASSERT_TRUE(waitUntil([&] { return card(chief_)->activityTone == 0; }));
    // The frame that brought the chief's tool must not carry Iris's waiting piece along with it.
    EXPECT_EQ(lead(iris_), "Reading the tests");

    // The rest over, the newest piece is shown.
    timers->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return lead(iris_) == "Reading the tests and the docs"; }));

    // Resting again: a new turn empties the line at once.
    live.handleLive(LiveEvent{LiveEvent::PartialText{iris_, "s1", " again"}});
    // The timers are not advanced here, so the wait below can end only if a new turn skips the
    // rest. The waiting " again" belongs to the old turn and is not shown.
    live.handleLive(LiveEvent{LiveEvent::TurnStarted{iris_, "s3"}});
    ASSERT_TRUE(waitUntil([&] { return lead(iris_) == "Working\u2026"; }));
}

TEST_F(FloorModelTest, TheBriefIsEmptiedOnlyOnceStored) {
    auto before = messagesToChief();
    QSignalSpy route(&app_->navigation(), &Navigation::routeChanged);

    // A refused write keeps the brief and the page.
    office_->write([](Connection& c) {
        // Aborting the insert makes the write fail inside the database itself, so the page meets a
        // genuine storage error.
        c.exec("CREATE TRIGGER refuse_message BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    // The spaces and the line break around the text matter: a failed send must give the brief back
    // exactly as typed, while the stored message is trimmed.
    page_->setBrief("  Ship it \n");
    EXPECT_TRUE(page_->canSend());
    page_->send();
    // Sending is flagged before send returns, and that closes the gap in which a second press
    // could store the brief twice.
    EXPECT_TRUE(page_->sending());
    EXPECT_FALSE(page_->canSend());
    page_->send(); // a second press while the first runs does nothing
    ASSERT_TRUE(waitUntil([&] { return !page_->sending(); }));
    EXPECT_EQ(page_->brief().toStdString(), "  Ship it \n");
    EXPECT_EQ(route.count(), 0);
    EXPECT_EQ(messagesToChief(), before);
    // Told through the office context, as every page's write.
    EXPECT_FALSE(office_->reports.empty());

    // Stored once: emptied, and the chief's page opens.
    office_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_message"); });
    page_->send();
    // Pressed twice on purpose: the count below may rise by one, not two.
    page_->send();
    ASSERT_TRUE(waitUntil([&] { return !page_->sending(); }));
    EXPECT_EQ(page_->brief(), QString());
    EXPECT_EQ(app_->navigation().route(), Route::employee(chief_));
    EXPECT_EQ(messagesToChief(), before + 1);
    EXPECT_EQ(lastMessageToChief(), "Ship it");
}

TEST_F(FloorModelTest, BlankBriefsStoreNothingAndOpenTheChief) {
    auto before = messagesToChief();
    struct Case {
        const char* brief;
        bool canSend;
    } cases[] = {{"   ", false}, {" \n ", true}};
    for (const auto& c : cases) {
        // Going back to the floor first keeps the second case from passing on the route left by
        // the first.
        app_->navigation().navigate(Route::page(Route::Kind::floor));
        page_->setBrief(c.brief);
        EXPECT_EQ(page_->canSend(), c.canSend) << '"' << c.brief << '"';
        EXPECT_TRUE(page_->briefTyped());
        page_->send();
        // There is no wait here, because with nothing to store the field is emptied within send
        // itself.
        EXPECT_EQ(page_->brief(), QString());
        EXPECT_EQ(app_->navigation().route(), Route::employee(chief_));
    }
    EXPECT_EQ(messagesToChief(), before);
}

TEST_F(FloorModelTest, HoverActionsFollowTheStatus) {
    struct Case {
        const char* status;
        const char* action;
    } cases[] = {{"paused", "resume"}, {"error", "resume"}, {"offline", "pause"}, {"blocked", "pause"}};
    // Paused and error employees are resumed and the others here are paused, including those
    // offline or blocked, who are not working either.
    for (const auto& c : cases) {
        setStatus(iris_, c.status);
        ASSERT_TRUE(waitUntil([&] { return card(iris_)->status == c.status; }));
        // The office's list of actions grows over the cases, so the wait is for one more than
        // before.
        auto done = office_->actions().size();
        page_->pauseOrResume(QString::fromStdString(iris_));
        ASSERT_TRUE(waitUntil([&] { return office_->actions().size() == done + 1; })) << c.status;
        EXPECT_EQ(office_->actions().back(), std::string(c.action) + " " + iris_);
    }

    page_->togglePin(QString::fromStdString(iris_));
    ASSERT_TRUE(waitUntil([&] { return card(iris_)->pinned; }));
    page_->togglePin(QString::fromStdString(iris_));
    ASSERT_TRUE(waitUntil([&] { return !card(iris_)->pinned; }));
}

TEST_F(FloorModelTest, SplitViewOpensTheFirstOtherEmployee) {
    const auto& employees = app_->snap().employees;
    ASSERT_EQ(employees.size(), 2u);
    auto& nav = app_->navigation();
    nav.navigate(Route::page(Route::Kind::floor));
    // From the floor, the chosen employee goes to the split and the main page needs someone else:
    // the first employee who is not the chosen one, here employees[0].
    page_->openSplit(QString::fromStdString(employees[1].id));
    EXPECT_EQ(nav.splitEmployeeId(), employees[1].id);
    EXPECT_EQ(nav.route(), Route::employee(employees[0].id));
    // With an employee page shown only the split changes.
    page_->openSplit(QString::fromStdString(employees[0].id));
    // The main page already shows this employee and is left alone, so both sides now show the same
    // one.
    EXPECT_EQ(nav.splitEmployeeId(), employees[0].id);
    EXPECT_EQ(nav.route(), Route::employee(employees[0].id));
}

TEST_F(FloorModelTest, FeedNamesItsAuthors) {
    office_->write([&](Connection& c) {
        c.insert(UpdatePost::make(company_.id, std::nullopt, ActorKind::human, std::nullopt, "From me"));
        c.insert(UpdatePost::make(company_.id, std::nullopt, ActorKind::employee, iris_, "From Iris"));
    });
    ASSERT_TRUE(waitUntil([&] { return page_->feedRows().size() == 2; }));
    // Keyed by text because the two posts are written together and their order in the feed is not
    // what is tested.
    std::map<QString, QString> byText;
    for (const auto& r : page_->feedRows()) byText[r.text] = r.authorName;
    EXPECT_EQ(byText["From me"].toStdString(), "You");
    EXPECT_EQ(byText["From Iris"].toStdString(), "Iris Chen");

    // Fired: the stored name, with the CEO's picture.
    office_->call([&](OfficeService& s) { s.fire(iris_, Caller::human()); });
    // Name and picture are checked on the same row, and the wait goes on until both hold, since
    // the feed may still show the row from before the firing.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : page_->feedRows())
            if (r.text == "From Iris") return r.authorName == "Iris Chen" && r.avatarName == "You";
        return false;
    }));
}

// A post changes the feed alone: its row is inserted on top and, once the feed is full,
// the oldest row goes; the rows shown stay as they are (no reset, no row worked out again,
// no card touched), however the clock moved.
TEST_F(FloorModelTest, APostInsertsItsRowAndDropsTheOldestBeyondTheFeed) {
    const QDateTime base(QDate(2026, 3, 2), QTime(12, 0));
    // The page's clock reads this variable by reference, so assigning to it moves the page's time.
    QDateTime now = base.addSecs(60);
    page_->setClock([&now] { return now; });
    // Runs on across both cases, so post n is named "Step n" and dated n seconds after the base,
    // with no name or time used twice.
    int posted = 0;
    auto post = [&](int count) {
        office_->write([&](Connection& c) {
            for (int i = 0; i < count; ++i, ++posted) {
                // Each post gets its own clock and so its own second, which leaves no ties and
                // makes the newest and the oldest certain.
                ManualClock at(fromMillis(base.addSecs(posted).toMSecsSinceEpoch()));
                c.insert(UpdatePost::make(company_.id, std::nullopt, ActorKind::employee, iris_,
                                          "Step " + std::to_string(posted), at));
            }
        });
    };
    struct Case {
        const char* name;
        int before; // posts shown before the new one
        bool dropsOldest;
    } cases[] = {{"below the cap", 5, false}, {"at the cap", int(floor_page::feedLimit), true}};
    auto* feed = page_->feed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tops the feed up to the wanted size. The first case adds 5 and then 1 more; at a limit
        // of 30 the second adds 30 - 6 = 24.
        post(c.before - posted);
        ASSERT_TRUE(waitUntil([&] { return page_->feedRows().size() == size_t(c.before); }));
        // Moves on twenty minutes before the spies start, so an older row worked out again with
        // the new time would show up as a change.
        now = now.addSecs(20 * 60);
        QSignalSpy reset(feed, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(feed, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(feed, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(feed, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(feed, &QAbstractItemModel::dataChanged);
        QSignalSpy cardsChanged(page_->cards(), &QAbstractItemModel::dataChanged);
        const int rebuilds = page_->rebuilds();
        // Taken before post raises the counter, so it names the post about to be written, "Step 5"
        // in the first case.
        const std::string newest = "Step " + std::to_string(posted);
        post(1);
        ASSERT_TRUE(waitUntil([&] { return page_->feedRows().front().text.toStdString() == newest; }));
        ASSERT_EQ(inserted.count(), 1);
        // The arguments after the parent are the first and last new row; both being 0 means one
        // row on top.
        EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), 0);
        if (c.dropsOldest) {
            ASSERT_EQ(removed.count(), 1);
            // The oldest row goes before the new one comes.
            EXPECT_EQ(removed.at(0).at(1).toInt(), c.before - 1);
            EXPECT_EQ(removed.at(0).at(2).toInt(), c.before - 1);
            // In this case 31 posts exist by now and 31 - 30 = 1, so "Step 0" is gone and "Step 1"
            // is the oldest left.
            EXPECT_EQ(page_->feedRows().back().text.toStdString(), "Step " + std::to_string(posted - c.before));
        } else {
            EXPECT_EQ(removed.count(), 0);
        }
        EXPECT_EQ(page_->feedRows().size(), size_t(std::min(c.before + 1, int(floor_page::feedLimit))));
        EXPECT_EQ(reset.count() + moved.count() + changed.count() + cardsChanged.count(), 0);
        EXPECT_EQ(page_->rebuilds(), rebuilds);
    }
}

TEST_F(FloorModelTest, HireAndEditOpenTheirFlows) {
    struct Case {
        const char* name;
        std::function<void()> act;
        // The manager the new hire should report to: the chief for a plain hire, otherwise the
        // employee whose card was used.
        std::optional<std::string> manager;
    } cases[] = {
        {"Hire", [&] { page_->hire(); }, chief_},
        {"Hire a report", [&] { page_->hireReport(QString::fromStdString(iris_)); }, iris_},
    };
    for (const auto& c : cases) {
        // Clears the flow so that the state checked below comes from this case's action and not
        // from the one before.
        app_->hireFlow().set(std::nullopt);
        c.act();
        ASSERT_TRUE(app_->hireFlow().state()) << c.name;
        EXPECT_EQ(app_->hireFlow().state()->reportsToId, c.manager) << c.name;
    }
    app_->hireFlow().set(std::nullopt);
    page_->editWorkspace();
    ASSERT_TRUE(app_->companyFlow().draft());
    // The draft carries the id of the existing company, which marks it as an edit of that
    // workspace, and it comes filled with the current name.
    EXPECT_EQ(app_->companyFlow().draft()->editingId, company_.id);
    EXPECT_EQ(app_->companyFlow().draft()->name, "Kestrel");
}

} // namespace
} // namespace didid::test
