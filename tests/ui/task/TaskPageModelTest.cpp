// The task page's models over the fake office (a real database file): where a task page
// was opened from and how its back button reads, the first tab, the more menu, the
// activity rows as the observation delivers them, dropped files, the delete; and the
// Overview tab's writes: the rename, the description editor (a refused save and a text
// changed meanwhile keep the draft), the review and the comment; the meta line's choices
// made while a write runs, written after it in order.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "ui/app/AppModel.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/task/TaskAttachmentsModel.h"
#include "ui/task/TaskDetailsModel.h"
#include "ui/task/TaskMetaModel.h"
#include "ui/task/TaskOverviewModel.h"
#include "ui/task/TaskPageModel.h"
#include "ui/model/TaskPageOrigin.h"
#include "ui/views/MarkdownModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace didid::test {
namespace {

// Each test gets its own database-backed office and an AppModel entered into the sample workspace.
// Tests change data through office_->call (the service), office_->write (straight into the
// database) or a model under test. The change reaches app_->snap() and the models later, through
// the event loop, so a test waits with waitUntil before it reads them. stored() skips the snapshot
// and reads the database itself.
class TaskPageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The origins live in static state that outlasts a fixture. An entry left by an earlier
        // test could give a page a back title this test never set up, so the map is cleared here
        // and again in TearDown.
        TaskPageOrigin::routes().clear();
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // Both conditions matter later: the loop below needs the two employees, and task()
        // dereferences currentProject() without checking it.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // Any name other than "Iris Chen" lands in nora_, which is right only while the sample
        // workspace has exactly two employees, as the wait above demands.
        for (const auto& e : app_->snap().employees) (e.name == "Iris Chen" ? iris_ : nora_) = e.id;
    }
    void TearDown() override { TaskPageOrigin::routes().clear(); }

    // Creates the task through the service as the human, in the current project, and returns only
    // after the snapshot holds it. Callers can therefore dereference app_->snap().task(id) at
    // once. The wait uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string task(const std::string& title, TaskStatus status = TaskStatus::todo,
                     std::optional<std::string> parent = std::nullopt, std::optional<std::string> assignee = std::nullopt) {
        TaskDraft d;
        d.title = title;
        d.status = status;
        d.parentRef = parent;
        d.assigneeId = assignee;
        d.projectId = app_->currentProject()->id;
        auto id = office_->call([&](OfficeService& s) { return s.createTask(Caller::human(), company_.id, d).id; });
        EXPECT_TRUE(waitUntil([&] { return app_->snap().task(id) != nullptr; }));
        return id;
    }
    // Reads the row from the database, so it shows what was really written even while the snapshot
    // lags. The optional is dereferenced unchecked: the task must exist.
    WorkTask stored(const std::string& id) {
        return *office_->read([&](Connection& c) { return Q::byId<WorkTask>(c, id); });
    }
    // Makes the database abort any UPDATE that sets this column of task, while updates of other
    // columns still pass. The trigger's name is fixed, so only one refusal can be in place at a
    // time: call allow() before the next refuse().
    void refuse(const std::string& column) {
        office_->write([&](Connection& c) {
            c.exec("CREATE TRIGGER refuse_write BEFORE UPDATE OF " + column +
                   " ON task BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        });
    }
    // Must follow a refuse(): dropping a trigger that does not exist is itself an SQL error.
    void allow() {
        office_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_write"); });
    }
    // Gathers failures from both places they are told: toasts first, then the office's reports.
    // Nothing is cleared between calls, so a test with several cases takes the size beforehand and
    // waits for it to grow by one.
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : app_->notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        // A page tells its office, which tells the CEO.
        out.insert(out.end(), office_->reports.begin(), office_->reports.end());
        return out;
    }
    // An entry without a "text" value comes out as an empty string, which is how the gap before
    // the delete entry appears in the expected lists.
    std::vector<std::string> menuTexts(const TaskPageModel& page) {
        std::vector<std::string> out;
        for (const QVariant& e : page.menu()) out.push_back(e.toMap().value("text").toString().toStdString());
        return out;
    }
    // Builds a fresh model on each call, so whatever two calls agree on, such as the back title,
    // is kept outside the page model. The model holds raw pointers to the app and the office and
    // must be destroyed before the fixture's members are.
    std::unique_ptr<TaskPageModel> page(const std::string& id) {
        auto p = std::make_unique<TaskPageModel>(app_.get(), office_.get());
        p->setTaskId(QString::fromStdString(id));
        return p;
    }
    std::unique_ptr<TaskOverviewModel> overview(const std::string& id) {
        auto o = std::make_unique<TaskOverviewModel>(app_.get(), office_.get());
        o->setTaskId(QString::fromStdString(id));
        return o;
    }

    // Members are destroyed in reverse order, and that order counts: app_ goes before the settings
    // it was given by reference and before the office, and the directory holding settings.ini goes
    // last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string iris_, nora_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

TEST_F(TaskPageModelTest, ShowTaskRemembersWhereTheTaskWasOpenedFrom) {
    auto parent = task("Launch");
    auto child = task("Write the notes", TaskStatus::todo, parent);
    const std::string parentKey = app_->snap().task(parent)->key;
    const std::string childKey = app_->snap().task(child)->key;

    // Never opened through showTask: "Board".
    EXPECT_EQ(page(child)->backTitle().toStdString(), "Board");

    // The origin is the route showing when showTask is called, so the test moves to the inbox
    // first.
    app_->navigate("inbox");
    app_->showTask(child);
    EXPECT_EQ(app_->navigation().route(), Route::task(child));
    EXPECT_EQ(page(child)->backTitle().toStdString(), "Inbox");
    // The page already shown: no step in the history, the origin stays.
    auto backBefore = app_->navigation().history().back().size();
    app_->showTask(child);
    EXPECT_EQ(app_->navigation().history().back().size(), backBefore);
    EXPECT_EQ(page(child)->backTitle().toStdString(), "Inbox");

    // The parent opened from the child's page names the child by its key.
    auto childPage = page(child);
    // Goes through the page's own menu action, with the child's page as the current route; that
    // route becomes the parent's origin.
    ASSERT_TRUE(childPage->pick("openParent"));
    EXPECT_EQ(app_->navigation().route(), Route::task(parent));
    EXPECT_EQ(page(parent)->backTitle().toStdString(), childKey);
    // Back on the child, its own origin is unchanged.
    app_->goBack();
    EXPECT_EQ(page(child)->backTitle().toStdString(), "Inbox");

    // Opened again from the floor: the later origin wins.
    app_->navigate("floor");
    // Opening from a different page replaces the stored origin, whereas going back above did not
    // touch it.
    app_->showTask(child);
    EXPECT_EQ(page(child)->backTitle().toStdString(), "Floor");
    (void)parentKey;
}

TEST_F(TaskPageModelTest, RouteTitlesNameThePageThePersonOrTheTask) {
    auto t = task("Launch");
    using K = Route::Kind;
    // An employee or task id that resolves to nothing gets the neutral title "Back", so a back
    // button still reads sensibly after its target was deleted.
    struct Case {
        Route route;
        std::string title;
    };
    const Case cases[] = {
        {Route::employee(iris_), "Iris Chen"},
        {Route::employee("nobody"), "Back"},
        {Route::task(t), app_->snap().task(t)->key},
        {Route::task("gone"), "Back"},
        {Route::page(K::floor), "Floor"},       {Route::page(K::inbox), "Inbox"},
        {Route::page(K::org), "Org chart"},     {Route::page(K::board), "Board"},
        {Route::page(K::git), "Git"},           {Route::page(K::memory), "Memory"},
        {Route::page(K::routines), "Routines"}, {Route::page(K::docs), "Docs"},
        {Route::page(K::apps), "Apps"},         {Route::page(K::vault), "Vault"},
        {Route::page(K::settings), "Settings"},
    };
    for (const auto& c : cases) EXPECT_EQ(app_->routeTitle(c.route), c.title) << c.route.text();
}

TEST_F(TaskPageModelTest, TheFirstTabIsChangesOnlyForExactlyChanges) {
    struct Case {
        std::optional<std::string> variable;
        const char* tab;
    };
    // The comparison is case-sensitive: "Changes" falls to the overview just as an empty or absent
    // value does.
    const Case cases[] = {{std::string("changes"), "changes"}, {std::string("Changes"), "overview"},
                          {std::string("overview"), "overview"}, {std::string(""), "overview"},
                          {std::nullopt, "overview"}};
    for (const auto& c : cases)
        EXPECT_EQ(TaskPageModel::initialTab(c.variable).toStdString(), c.tab) << c.variable.value_or("<absent>");

    // Without a repository the Overview shows whatever the tab holds.
    auto t = task("Launch");
    auto p = page(t);
    // setTab keeps the choice even though there is nothing to show for it; showsChanges needs both
    // this tab and a repository.
    p->setTab("changes");
    EXPECT_FALSE(p->hasRepo());
    EXPECT_FALSE(p->showsChanges());
}

TEST_F(TaskPageModelTest, TheChangesTabNeedsARepository) {
    auto t = task("Launch");
    auto p = page(t);
    p->setTab("changes");
    EXPECT_FALSE(p->showsChanges());
    // The task gains a repository: the Changes content shows by itself.
    auto repo = office_->call([&](OfficeService& s) {
        return s.ensureRepo(company_.id, std::nullopt, dir_.path().string(), std::nullopt, std::nullopt);
    });
    // Created after setTab, so it counts only signals caused by the repository's arrival. The
    // tab's name does not change then, yet tabChanged must fire, because what showsChanges returns
    // does.
    QSignalSpy tabs(p.get(), &TaskPageModel::tabChanged);
    // Written straight to the database, with no call on the page: the model has to learn of it
    // from its observation.
    office_->write([&](Connection& c) { c.exec("UPDATE task SET repoId = '" + repo.id + "' WHERE id = '" + t + "'"); });
    ASSERT_TRUE(waitUntil([&] { return p->hasRepo(); }));
    EXPECT_TRUE(p->showsChanges());
    EXPECT_GT(tabs.count(), 0);
    p->setTab("overview");
    EXPECT_FALSE(p->showsChanges());
    // A name that is not a known tab must not be stored; the tab still reads "overview"
    // afterwards.
    p->setTab("elsewhere");
    EXPECT_EQ(p->tab().toStdString(), "overview");
}

TEST_F(TaskPageModelTest, AWriteThatEndsAfterTheTabWentLandsNowhere) {
    auto t = task("Launch", TaskStatus::inReview);
    {
        // The model dies at the end of this block, right after three writes were started: a
        // comment, a review sent back and a description. No event loop turn is given to them in
        // between.
        auto o = overview(t);
        o->setComment("Still there?");
        o->sendComment();
        o->setFeedback("Again");
        o->submitReview(false);
        o->beginEditDescription();
        o->setDescriptionDraft("Gone with the tab");
        o->saveDescription();
    }
    // The writes finish after the model went; nothing of theirs reaches it.
    ASSERT_TRUE(waitUntil([&] { return stored(t).descriptionMD == "Gone with the tab"; }));
    // submitReview(false) moves the task from inReview to inProgress, so this status shows that
    // the review was stored without its model.
    ASSERT_TRUE(waitUntil([&] { return stored(t).status == TaskStatus::inProgress; }));
    // The comment was sent before both writes awaited above, so the rows are read without a
    // further wait.
    auto rows = office_->read([&](Connection& c) { return Q::taskActivityOldestFirst(c, t); });
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const TaskActivity& a) { return a.bodyMD == "Still there?"; }));
    // Delivers any completions still queued for the destroyed model. One that used the model
    // without checking that it is still alive would run here, inside the test.
    QCoreApplication::processEvents();
}

TEST_F(TaskPageModelTest, TheMoreMenuOffersTheParentAndAnAssigneeStillInTheWorkspace) {
    auto parent = task("Launch");
    // The child has both a parent and an assignee and the parent has neither, so the two menus
    // differ by exactly the two "Open" entries.
    auto child = task("Write the notes", TaskStatus::todo, parent, iris_);
    const std::string parentKey = app_->snap().task(parent)->key;
    EXPECT_EQ(menuTexts(*page(parent)),
              (std::vector<std::string>{"Copy key", "Copy title", "Attach files\u2026", "", "Delete task\u2026"}));
    EXPECT_EQ(menuTexts(*page(child)), (std::vector<std::string>{"Copy key", "Copy title", "Attach files\u2026",
                                                                 "Open " + parentKey, "Open Iris Chen", "",
                                                                 "Delete task\u2026"}));
    // A task not in the workspace: not found, no menu.
    auto missing = page("nothing-here");
    EXPECT_FALSE(missing->found());
    EXPECT_TRUE(missing->menu().isEmpty());
    // pick reports whether it did anything. With no task found even "delete" is turned down, and
    // nothing is handed to the office.
    EXPECT_FALSE(missing->pick("delete"));

    auto p = page(child);
    ASSERT_TRUE(p->pick("copyKey"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), app_->snap().task(child)->key);
    ASSERT_TRUE(p->pick("openAssignee"));
    EXPECT_EQ(app_->navigation().route(), Route::employee(iris_));
}

TEST_F(TaskPageModelTest, ActivityRowsComeOldestFirstAndFollowNewRows) {
    auto t = task("Launch", TaskStatus::todo, std::nullopt, iris_);
    auto p = page(t);
    // Waits for the first rows to arrive before adding more, so the later ones must come through a
    // running observation and not through the initial read.
    ASSERT_TRUE(waitUntil([&] { return p->activityCount() >= 1; }));
    office_->call([&](OfficeService& s) { s.comment(Caller::human(), t, "First **look**", company_.id); });
    office_->call([&](OfficeService& s) {
        TaskUpdate u;
        u.status = TaskStatus::inProgress;
        u.company = company_.id;
        s.updateTask(Caller::human(), t, u);
    });
    ASSERT_TRUE(waitUntil([&] { return p->activityLines().size() >= 3; }));
    const auto& lines = p->activityLines();
    // Less-or-equal, because rows written in quick succession may carry the same timestamp.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].ts, lines[i].ts);
    // Points into the model's own list, so it is valid only until the lines are rebuilt. No events
    // are processed between finding the line and checking it.
    const TaskActivityLine* comment = nullptr;
    for (const auto& l : lines)
        if (l.body.contains("First")) comment = &l;
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->name.toStdString(), "You");
    EXPECT_TRUE(comment->showsBody);
    EXPECT_EQ(comment->whatHtml.toStdString(), "commented");
    // Phrases of plain words read as the Markdown renderer writes them.
    for (const char* phrase : {"moved this to In Progress", "assigned to Iris Chen, Nora's #2", "created this task"})
        EXPECT_EQ(MarkdownModel::inlineHtml(QString::fromUtf8(phrase), InlineStyle{}).toStdString(), phrase);
    // An exact comparison with whatHtml works here because the loop above showed that the renderer
    // leaves such a phrase unchanged.
    bool moved = false;
    for (const auto& l : p->activityLines()) moved = moved || l.whatHtml == "moved this to In Progress";
    EXPECT_TRUE(moved);
}

TEST_F(TaskPageModelTest, AgentMarkdownInThePhraseIsEscapedAndKeepsOnlyWebLinks) {
    auto t = task("Launch");
    // Inserted directly, so the hostile text reaches the model exactly as an agent could have left
    // it in the store.
    office_->write([&](Connection& c) {
        auto row = TaskActivity::make(t, ActorKind::employee, iris_, TaskActivityKind::commit,
                                      "Committed: <img src=x onerror=alert(1)> [run](javascript:alert(1)) "
                                      "[site](https://example.com)");
        c.insert(row);
    });
    auto p = page(t);
    const TaskActivityLine* commit = nullptr;
    // The stored text starts with "Committed:", but the search is for lower-case "committed",
    // since the row's phrase continues a sentence that begins with the name. The predicate keeps
    // the pointer it found for the checks below.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& l : p->activityLines())
            if (l.whatHtml.contains("committed")) commit = &l;
        return commit != nullptr;
    }));
    // What must be missing is the tag itself; the escaped characters may still appear as text.
    EXPECT_FALSE(commit->whatHtml.contains("<img")) << commit->whatHtml.toStdString();
    EXPECT_FALSE(commit->whatHtml.contains("javascript:")) << commit->whatHtml.toStdString();
    EXPECT_TRUE(commit->whatHtml.contains("https://example.com")) << commit->whatHtml.toStdString();
    EXPECT_EQ(commit->name.toStdString(), "Iris Chen");
    // A second barrier behind the rendering: openLink itself refuses schemes other than web ones,
    // here a script and a local file, and says so by returning false.
    EXPECT_FALSE(p->openLink("javascript:alert(1)"));
    EXPECT_FALSE(p->openLink("file:///etc/passwd"));
}

TEST_F(TaskPageModelTest, OnlyDroppedFilesAreHandedOnToBeAttached) {
    auto t = task("Launch");
    auto p = page(t);
    QSignalSpy attach(p.get(), &TaskPageModel::attachRequested);
    // With no local file among the URLs the drop is not accepted and no signal goes out, so
    // nothing is asked to attach an empty list.
    EXPECT_FALSE(p->dropUrls({QUrl("https://example.com/a"), QUrl("mailto:x@y.z")}));
    EXPECT_EQ(attach.count(), 0);
    // A mixed drop is accepted for its files alone: of three URLs the web one is left out, and the
    // two files keep their order in a single signal.
    EXPECT_TRUE(p->dropUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl("https://example.com"), QUrl::fromLocalFile("/tmp/b")}));
    ASSERT_EQ(attach.count(), 1);
    auto urls = attach.at(0).at(0).value<QList<QUrl>>();
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b")}));
    // The signal carries the task's id as well, so the receiver knows where the files belong.
    EXPECT_EQ(attach.at(0).at(1).toString().toStdString(), t);
    EXPECT_EQ(p->dropLabel().toStdString(), "Drop to attach to " + app_->snap().task(t)->key);
}

// The page stays until the task is gone from the store, then goes back (to the board with
// no history); a refused delete is told and leaves the page and the task where they were.
TEST_F(TaskPageModelTest, DeleteGoesBackOnlyOnceTheTaskIsStoredAsGone) {
    struct Case {
        const char* name;
        bool history;
        bool refused;
        // Not read for the refused case, which leaves the loop early after comparing the route
        // with the task's own.
        Route::Kind after;
    };
    const Case cases[] = {
        {"stored, back to where it was opened from", true, false, Route::Kind::inbox},
        {"stored, no history: the board", false, false, Route::Kind::board},
        {"refused: the page stays", true, true, Route::Kind::task},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = task("Launch");
        if (c.history) {
            app_->navigate("inbox");
            app_->showTask(t);
        } else {
            // Restarting makes this route the whole history, so there is nothing to go back to and
            // the board has to serve as the fallback.
            app_->navigation().restart(Route::task(t));
        }
        if (c.refused)
            office_->write([](Connection& db) {
                db.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON task BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
            });
        auto p = page(t);
        EXPECT_EQ(p->deleteTitle().toStdString(), "Delete " + app_->snap().task(t)->key + "?");
        // Refusals pile up over the cases, so each one is measured against the count at its own
        // start.
        size_t told = refusals().size();
        p->deleteTask();
        // Nothing is stored yet: the page shows the task still.
        EXPECT_EQ(app_->navigation().route(), Route::task(t));
        if (c.refused) {
            ASSERT_TRUE(waitUntil([&] { return refusals().size() == told + 1; }));
            EXPECT_NE(refusals().back().find("the disk is full"), std::string::npos);
            // Gives a navigation that was wrongly queued the chance to run before the route is
            // checked; without it the check could pass too early.
            QCoreApplication::processEvents();
            EXPECT_EQ(app_->navigation().route(), Route::task(t));
            EXPECT_TRUE(p->found());
            EXPECT_TRUE(office_->read([&](Connection& db) { return Q::byId<WorkTask>(db, t); }).has_value());
            office_->write([](Connection& db) { db.exec("DROP TRIGGER refuse_delete"); });
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return app_->navigation().route().kind == c.after; }));
        // Leaving the page is promised only after the delete is stored, so once the route has
        // changed the row must already be gone, with no further wait.
        EXPECT_FALSE(office_->read([&](Connection& db) { return Q::byId<WorkTask>(db, t); }).has_value());
        EXPECT_EQ(refusals().size(), told);
    }
}

// ---- The Overview tab

TEST_F(TaskPageModelTest, TheRenameWritesOnlyANewTrimmedTitle) {
    // The cases share one task and build on each other. The blank title and the one that trims to
    // "Launch" leave the stored title alone, and the third trims to "Launch the beta", which the
    // part after the loop relies on.
    struct Case {
        const char* typed;
        const char* stored;
    };
    auto t = task("Launch");
    const Case cases[] = {
        {"  \n ", "Launch"},
        {"  Launch ", "Launch"},
        {"  Launch the beta \n", "Launch the beta"},
    };
    for (const auto& c : cases) {
        auto o = overview(t);
        o->beginTitle();
        ASSERT_TRUE(o->editingTitle());
        o->setTitleDraft(QString::fromUtf8(c.typed));
        o->saveTitle();
        EXPECT_FALSE(o->editingTitle());
        // A second save (the focus leaving after Return) writes nothing more.
        o->saveTitle();
        ASSERT_TRUE(waitUntil([&] { return stored(t).title == c.stored; })) << c.typed;
        EXPECT_TRUE(waitUntil([&] { return app_->snap().task(t)->title == c.stored; }));
    }
    // Escape abandons the draft; the next edit starts from the stored title.
    auto o = overview(t);
    o->beginTitle();
    o->setTitleDraft("Something else");
    o->cancelTitle();
    // Stands for the focus leaving the field after Escape: with the edit already cancelled, this
    // save must not write the abandoned draft.
    o->saveTitle();
    o->beginTitle();
    EXPECT_EQ(o->titleDraft().toStdString(), "Launch the beta");
    EXPECT_EQ(stored(t).title, "Launch the beta");
}

TEST_F(TaskPageModelTest, ARefusedDescriptionSaveKeepsTheEditorAndTheText) {
    auto t = task("Launch");
    auto o = overview(t);
    EXPECT_FALSE(o->hasDescription());
    o->beginEditDescription();
    o->setDescriptionDraft("The plan, in three steps");
    // Only updates of the description are refused, and the trigger goes in after the editor was
    // opened, so the save itself is what fails.
    refuse("descriptionMD");
    o->saveDescription();
    // The flag rises within the call and comes down when the result is delivered through the event
    // loop, so it can be checked here without a race.
    EXPECT_TRUE(o->savingDescription());
    ASSERT_TRUE(waitUntil([&] { return !o->savingDescription(); }));
    EXPECT_TRUE(o->editingDescription());
    EXPECT_EQ(o->descriptionDraft().toStdString(), "The plan, in three steps");
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_NE(refusals()[0].find("the disk is full"), std::string::npos);

    allow();
    // Saves again without retyping: the draft that survived the refusal is what must end up in the
    // store.
    o->saveDescription();
    ASSERT_TRUE(waitUntil([&] { return !o->editingDescription(); }));
    EXPECT_EQ(stored(t).descriptionMD, "The plan, in three steps");
}

TEST_F(TaskPageModelTest, ADescriptionChangedMeanwhileIsOverwrittenOnlyWhenAsked) {
    auto t = task("Launch");
    auto o = overview(t);
    o->beginEditDescription();
    o->setDescriptionDraft("Mine");
    // An agent rewrites the description while the editor is open.
    office_->call([&](OfficeService& s) {
        // Changes the description through the service, behind the open editor's back.
        TaskUpdate u;
        u.description = "The agent's";
        u.company = company_.id;
        s.updateTask(Caller::human(), t, u);
    });
    // The conflict is reported within the save call, from what the model already knows. The save
    // must therefore wait until the other text has reached the model.
    ASSERT_TRUE(waitUntil([&] { return o->description() == "The agent's"; }));
    o->saveDescription();
    EXPECT_TRUE(o->descriptionConflict());
    EXPECT_TRUE(o->editingDescription());
    EXPECT_EQ(stored(t).descriptionMD, "The agent's");
    // Dismissing answers only the question: the draft "Mine" stays and nothing is written.
    o->dismissConflict();
    EXPECT_FALSE(o->descriptionConflict());
    EXPECT_EQ(o->descriptionDraft().toStdString(), "Mine");
    // The argument true means overwrite. Without it the same save would stop at the conflict
    // again, since the description still differs from the one the edit began with.
    o->saveDescription(true);
    ASSERT_TRUE(waitUntil([&] { return !o->editingDescription(); }));
    EXPECT_EQ(stored(t).descriptionMD, "Mine");
}

TEST_F(TaskPageModelTest, TheReviewSendsTrimmedFeedbackOrLooksGood) {
    // Feedback is trimmed before it is stored. An approval with blank feedback gets "Looks good."
    // in its place, while a request for changes needs a real note, which canRequestChanges checks.
    struct Case {
        bool approve;
        const char* feedback;
        TaskStatus status;
        const char* body;
    };
    const Case cases[] = {
        {false, " more states \n", TaskStatus::inProgress, "Changes requested: more states"},
        {true, "  \n", TaskStatus::done, "Approved: Looks good."},
        {true, " Ship it ", TaskStatus::done, "Approved: Ship it"},
    };
    for (const auto& c : cases) {
        auto t = task("Review me", TaskStatus::inReview, std::nullopt, iris_);
        auto o = overview(t);
        ASSERT_TRUE(o->inReview());
        EXPECT_EQ(o->reviewSentence().toStdString(), "Iris Chen marked this ready. Approve it, or send it back with a note.");
        o->setFeedback(QString::fromUtf8(c.feedback));
        EXPECT_EQ(o->canRequestChanges(), !QString::fromUtf8(c.feedback).trimmed().isEmpty());
        o->submitReview(c.approve);
        // Waits for the flag as well as the stored status: the row can be in the database before
        // the completion has reached the model and cleared the feedback.
        ASSERT_TRUE(waitUntil([&] { return stored(t).status == c.status && !o->reviewing(); })) << c.feedback;
        EXPECT_TRUE(o->feedback().isEmpty());
        auto rows = office_->read([&](Connection& c) { return Q::taskActivityOldestFirst(c, t); });
        ASSERT_FALSE(rows.empty());
        // The rows come oldest first, so the last one is what this review has just written.
        EXPECT_EQ(rows.back().kind, TaskActivityKind::review);
        EXPECT_EQ(rows.back().bodyMD, c.body);
    }
    // Unassigned: "The assignee".
    auto t = task("Nobody's", TaskStatus::inReview);
    EXPECT_EQ(overview(t)->reviewSentence().toStdString(),
              "The assignee marked this ready. Approve it, or send it back with a note.");
}

TEST_F(TaskPageModelTest, ARefusedReviewOrCommentKeepsTheText) {
    auto t = task("Review me", TaskStatus::inReview, std::nullopt, iris_);
    auto o = overview(t);
    EXPECT_EQ(o->commentPlaceholder().toStdString(), "Leave a comment for Iris Chen\u2026");
    // A review and a comment both insert an activity row, so this one trigger refuses both.
    office_->write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_activity BEFORE INSERT ON task_activity BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    o->setFeedback("more states");
    o->submitReview(false);
    o->setComment("  Where are we? \n");
    EXPECT_TRUE(o->canComment());
    o->sendComment();
    // False although the text is still there: while a comment is on its way it cannot be sent a
    // second time.
    EXPECT_FALSE(o->canComment());
    ASSERT_TRUE(waitUntil([&] { return !o->reviewing() && !o->sendingComment(); }));
    EXPECT_EQ(o->feedback().toStdString(), "more states");
    // The text stays exactly as typed, blanks and newline included. Trimming applies to what is
    // sent, as the stored "Where are we?" shows further down.
    EXPECT_EQ(o->comment().toStdString(), "  Where are we? \n");
    // The review's status change must not outlive its refused activity row: both are kept or
    // neither is.
    EXPECT_EQ(stored(t).status, TaskStatus::inReview);
    EXPECT_EQ(refusals().size(), 2u);

    office_->write([](Connection& c) { c.exec("DROP TRIGGER refuse_activity"); });
    // Only the comment is sent again, so the newest row afterwards has to be a comment.
    o->sendComment();
    ASSERT_TRUE(waitUntil([&] { return o->comment().isEmpty(); }));
    auto rows = office_->read([&](Connection& c) { return Q::taskActivityOldestFirst(c, t); });
    EXPECT_EQ(rows.back().kind, TaskActivityKind::comment);
    EXPECT_EQ(rows.back().bodyMD, "Where are we?");
    // Blanks only: nothing to send.
    o->setComment(" \n\t");
    EXPECT_FALSE(o->canComment());
}

TEST_F(TaskPageModelTest, TheBlockedLineShowsAnAgentsReasonEscapedWithSafeLinksOnly) {
    // The line needs both the blocked status and a reason that is more than blanks; a reason left
    // on a task in another status stays hidden.
    struct Case {
        TaskStatus status;
        std::optional<std::string> reason;
        bool shown;
    };
    const Case cases[] = {
        {TaskStatus::blocked, std::string("Waiting on **keys** <b>now</b> [run](javascript:alert(1)) [docs](https://example.com)"), true},
        {TaskStatus::blocked, std::string(" \n "), false},
        {TaskStatus::blocked, std::nullopt, false},
        {TaskStatus::todo, std::string("Still stored"), false},
    };
    for (const auto& c : cases) {
        auto t = task("Blocked one", TaskStatus::todo);
        office_->write([&](Connection& db) {
            auto row = *Q::byId<WorkTask>(db, t);
            row.status = c.status;
            row.blockedReason = c.reason;
            db.update(row);
        });
        auto o = overview(t);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().task(t)->status == c.status; }));
        QString html = o->blockedHtml();
        EXPECT_EQ(!html.isEmpty(), c.shown) << html.toStdString();
        if (!c.shown) continue;
        EXPECT_TRUE(html.startsWith(QStringLiteral("Blocked \u2014 "))) << html.toStdString();
        EXPECT_TRUE(html.contains("keys")) << html.toStdString();
        // The word may appear, but not behind a live tag taken from the agent's text.
        EXPECT_FALSE(html.contains("<b>now")) << html.toStdString();
        EXPECT_FALSE(html.contains("javascript:")) << html.toStdString();
        EXPECT_TRUE(html.contains("https://example.com")) << html.toStdString();
    }
}

TEST_F(TaskPageModelTest, SubtasksAreTheDirectChildrenByNumber) {
    auto parent = task("Launch");
    // One child is done, one cancelled and one open, giving "1 of 3 done": a cancelled child
    // counts towards the total but not as done. The grandchild below is left out of both numbers.
    auto a = task("First child", TaskStatus::done, parent);
    auto b = task("Second child", TaskStatus::cancelled, parent);
    auto c = task("Third child", TaskStatus::todo, parent);
    task("Grandchild", TaskStatus::todo, c);
    // Board order differs from number order.
    office_->call([&](OfficeService& s) { s.moveTask(c, TaskStatus::todo, -5000, std::nullopt); });
    auto o = overview(parent);
    ASSERT_TRUE(waitUntil([&] { return o->subtaskLines().size() == 3 && o->subtaskCount() == "1 of 3 done"; }))
        << o->subtaskCount().toStdString();
    std::vector<std::string> ids;
    for (const auto& l : o->subtaskLines()) ids.push_back(l.id.toStdString());
    EXPECT_EQ(ids, (std::vector<std::string>{a, b, c}));
    // Gives the task's index in the snapshot's list, or the list's size if it is absent.
    auto at = [&](const std::string& id) {
        const auto& all = app_->snap().tasks;
        return std::find_if(all.begin(), all.end(), [&](const WorkTask& w) { return w.id == id; }) - all.begin();
    };
    // Confirms that the snapshot really holds c before a; otherwise the order checked above could
    // not tell number order from board order.
    EXPECT_TRUE(waitUntil([&] { return at(c) < at(a); }));
    EXPECT_FALSE(overview(a)->hasSubtasks());
    o->openSubtask(QString::fromStdString(b));
    EXPECT_EQ(app_->navigation().route(), Route::task(b));
}

TEST_F(TaskPageModelTest, MetaChoicesMadeWhileAWriteRunsAreWrittenAfterItInOrder) {
    auto id = task("Ship the beta");
    TaskMetaModel meta(app_.get(), office_.get());
    meta.setTaskId(QString::fromStdString(id));
    ASSERT_TRUE(meta.found());
    // Counts one settled signal per write, so four choices must give four: none may be merged with
    // another or dropped.
    QSignalSpy settled(&meta, &TaskMetaModel::settled);

    // The database's writer is held until the test lets go.
    HeldWriter writer(office_->database());

    meta.setPriority(0);
    EXPECT_TRUE(meta.busy());
    meta.setStatus("inReview");
    meta.reassign(QString::fromStdString(iris_));
    // Back to the value the snapshot still shows: written all the same, after the first.
    meta.setPriority(2);
    // Has to come before the wait: while the writer is held, busy() cannot fall.
    writer.release();

    ASSERT_TRUE(waitUntil([&] { return !meta.busy(); }));
    EXPECT_EQ(settled.count(), 4);
    auto t = stored(id);
    EXPECT_EQ(t.priority, 2);
    EXPECT_EQ(t.status, TaskStatus::inReview);
    EXPECT_EQ(t.assigneeId, iris_);
    EXPECT_TRUE(refusals().empty());
    // The page may show a read taken between the writes first: it settles on the last.
    EXPECT_TRUE(waitUntil([&] {
        return meta.status() == "inReview" && meta.assigneeId() == QString::fromStdString(iris_) &&
               meta.priority() == 2;
    }));
}

// A refused write of the meta line, the labels or the attachments is told once, its busy
// flag comes down, the store keeps what it had and the typed labels stay.
TEST_F(TaskPageModelTest, ARefusedSectionWriteIsToldAndLowersItsBusyFlag) {
    auto id = task("Ship the beta");
    const auto typed = QStringLiteral("beta, launch");
    auto file = dir_.path() / "notes.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything tries to attach it.
    std::ofstream(file) << "notes";
    TaskMetaModel meta(app_.get(), office_.get());
    TaskDetailsModel details(app_.get(), office_.get());
    TaskAttachmentsModel attachments(app_.get(), office_.get());
    // The three models are handled through QObject alone, so the id is set by property name
    // instead of through each class's setter.
    for (QObject* m : std::initializer_list<QObject*>{&meta, &details, &attachments})
        m->setProperty("taskId", QString::fromStdString(id));
    struct Case {
        // The column whose updates are refused; it has to be the one that the case's write sets,
        // or the write would succeed and the wait for a refusal would fail.
        const char* column;
        std::function<void()> write;
        std::function<bool()> busy;
    };
    const Case cases[] = {
        {"priority", [&] { meta.setPriority(0); }, [&] { return meta.busy(); }},
        {"labels",
         [&] {
             // Labels are saved when the field loses focus, so the write is triggered by the
             // second setLabelsFocused call. This case has no busy flag to watch and waits on the
             // refusal alone.
             details.setLabelsFocused(true);
             details.setLabelsDraft(typed);
             details.setLabelsFocused(false);
         },
         [] { return false; }},
        {"attachments",
         [&] { EXPECT_TRUE(attachments.attach({QUrl::fromLocalFile(QString::fromStdString(file.string()))})); },
         [&] { return attachments.busy(); }},
    };
    const WorkTask before = stored(id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        refuse(c.column);
        size_t told = refusals().size();
        c.write();
        // Exactly one more refusal is expected: a write that was told twice could pass the count
        // and fail this wait.
        ASSERT_TRUE(waitUntil([&] { return refusals().size() == told + 1 && !c.busy(); }));
        EXPECT_NE(refusals().back().find("the disk is full"), std::string::npos);
        // Clears the way for the next case, whose refuse() creates a trigger of the same name.
        allow();
    }
    const WorkTask after = stored(id);
    EXPECT_EQ(after.priority, before.priority);
    EXPECT_EQ(after.labels, before.labels);
    EXPECT_EQ(after.attachments, before.attachments);
    // The draft deliberately differs from the stored labels now: a refusal must not reset the
    // field to what the store holds.
    EXPECT_EQ(details.labelsDraft(), typed);
}

} // namespace
} // namespace didid::test
