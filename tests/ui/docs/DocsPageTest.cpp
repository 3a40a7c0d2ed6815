// The docs page's model over the fake office and a real docs folder: what the page shows
// (folders first, search hits with their folder, counts, breadcrumb, empty texts) and what
// its actions do on disk: create, rename (an edit ended by Escape is never committed by the
// focus loss after it), trash through the desktop's trash, import (never the docs folder or
// one holding it), and the inspector following or closing.

#include "ui/FakeDesktop.h"
#include "ui/FakeOffice.h"
#include "ui/GuiFileCalls.h"
#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "support/TempDir.h"
#include "ui/services/DocsLibrary.h"
#include "ui/docs/DocsPage.h"
#include "ui/shell/SidebarModel.h"

#include <gtest/gtest.h>

#include <future>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Runs the page model over a fake office but a real folder on disk. `root_` is the project's docs
// folder as SetUp found it; it doesn't follow when a test switches to the workspace tab. Scans and
// file operations finish later, so the tests wait on the library's list, on working() or on a
// report before they look at the disk.
class DocsPage : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The docs folder is dereferenced right below, so a current project has to be there first.
        ASSERT_TRUE(waitUntil([&] { return app_->currentProject() != nullptr; }));
        root_ = fs::path(*app_->docsDir());
        // Four files in three nested folders. The counts in the subtitle and the sidebar, the
        // search hits and the breadcrumb tests rest on exactly this tree.
        writeFile(root_ / "Plan.md", "# Plan\n");
        writeFile(root_ / "notes.txt", "n");
        writeFile(root_ / "Planning" / "q3.md", "q");
        writeFile(root_ / "Planning" / "deep" / "deeper" / "x.md", "x");
        page_ = std::make_unique<DocsPageModel>(app_.get());
        page_->appear();
        // loaded() alone is not enough, as it holds for an empty folder too. Waiting for items
        // makes sure the files written above have been scanned.
        ASSERT_TRUE(waitUntil([&] { return app_->pages().docs().loaded() && !app_->pages().docs().items().empty(); }));
    }
    // The page was built on the app's pointer, so it has to go first.
    void TearDown() override {
        page_.reset();
        app_.reset();
    }

    // The names in the order the page shows them.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : page_->rows())
            out.push_back(r.name.toStdString());
        return out;
    }
    // Matches the bare name, not the path, and gives null when no row has it. Look the row up
    // again after each change of query or folder instead of keeping the pointer.
    const DocRowItem* row(const std::string& name) const {
        for (const auto& r : page_->rows())
            if (r.name.toStdString() == name) return &r;
        return nullptr;
    }
    QString pathOf(const std::string& relative) const { return QString::fromStdString((root_ / relative).string()); }
    // Asks the library's last scan, not the disk. A change shows up here only after a rescan, and
    // that may come before or after the operation itself reports its end; where the end matters,
    // tests also wait for working() to be 0.
    bool listed(const std::string& relative) const {
        for (const auto& i : app_->pages().docs().items())
            if (i.relativePath == relative) return true;
        return false;
    }
    // What the office was last told failed (the CEO's toast in the application).
    std::string lastReport() const { return office_->reports.empty() ? std::string() : office_->reports.back(); }
    // The path the inspector shows, or no value when it is closed.
    std::optional<std::string> inspected() const {
        const auto& i = app_->navigation().inspector();
        if (!i) return std::nullopt;
        return i->value;
    }

    // Declared first and so destroyed last: the folder and the settings file in it outlast
    // everything that uses them.
    TempDir dir_;
    // Not handed to the app or the page here. Tests make it refuse a path through `trashFails` and
    // read what it was given from `trashed`.
    FakeDesktop desktop_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<DocsPageModel> page_;
    fs::path root_;
};

TEST_F(DocsPage, ShowsTheOpenFolderSearchHitsCountsAndBreadcrumb) {
    // One page goes through all cases in turn. A search ignores case, covers the whole tree and
    // counts folders as hits: "PLAN" finds the folder Planning and Plan.md. It matches names only,
    // since q3.md inside Planning is not among the hits.
    struct Case {
        std::string folder;
        QString query;
        std::vector<std::string> rows; // sorted within groups below
        QString status;
        QString mode;
    } cases[] = {
        {"", "", {"Planning", "Plan.md", "notes.txt"}, "Recently modified", "root"},
        // Blank is no search.
        {"", "  ", {"Planning", "Plan.md", "notes.txt"}, "Recently modified", "root"},
        {"", "PLAN", {"Planning", "Plan.md"}, "2 matches in all docs", "search"},
        {"Planning", "Q3", {"q3.md"}, "1 match in all docs", "search"},
        {"", "zzz", {}, "No matches", "search"},
        {"Planning", "", {"deep", "q3.md"}, "", "folder"},
    };
    for (const auto& c : cases) {
        // The folder is opened before the query is set because opening one ends a running search,
        // as the step after "zzz" below shows.
        page_->openFolder(QString::fromStdString(c.folder));
        page_->setQuery(c.query);
        auto shown = names();
        // Folders first, then files, each in the library's order.
        bool seenFile = false;
        // Checked on the page's own order, before the sort below loses it: once a file was seen,
        // no folder may follow.
        for (const auto& r : page_->rows()) {
            if (!r.isFolder) seenFile = true;
            EXPECT_FALSE(r.isFolder && seenFile) << r.name.toStdString();
        }
        // Both sides are sorted, so a case fixes which rows are shown but not their order within a
        // group.
        std::sort(shown.begin(), shown.end());
        auto expected = c.rows;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.query.toStdString();
        EXPECT_EQ(page_->statusText(), c.status) << c.query.toStdString();
        EXPECT_EQ(page_->statusMode(), c.mode) << c.query.toStdString();
    }
    // Search rows carry their folder; a hit at the top says "Docs".
    page_->setQuery("PLAN");
    // The last case left Planning open, and Plan.md from the top is still found: the open folder
    // doesn't narrow a search.
    ASSERT_TRUE(row("Plan.md"));
    EXPECT_TRUE(row("Plan.md")->meta.startsWith(QStringLiteral("Docs \u00b7 Markdown \u00b7 ")));
    page_->setQuery("x.md");
    ASSERT_TRUE(row("x.md"));
    EXPECT_TRUE(row("x.md")->meta.startsWith(QStringLiteral("Planning/deep/deeper \u00b7 Markdown")));
    page_->setQuery("zzz ");
    EXPECT_EQ(page_->content(), "empty");
    // The title quotes the query without its trailing blank.
    EXPECT_EQ(page_->emptyTitle(), QStringLiteral("No docs match \u201czzz\u201d"));
    page_->openFolder("");
    ASSERT_TRUE(row("Plan.md"));
    // Two separators, so three parts in an ordinary row of the open folder.
    EXPECT_EQ(row("Plan.md")->meta.count(QStringLiteral(" \u00b7 ")), 2);

    // Four files anywhere, never folders.
    EXPECT_EQ(page_->subtitle(), QStringLiteral("4 documents \u00b7 shared with everyone on App"));
    EXPECT_EQ(page_->projectTab(), "App");

    page_->openFolder("Planning/deep/deeper");
    auto crumbs = page_->crumbs();
    // Only the folders above the open one are crumbs to click: Docs, Planning and deep. The open
    // folder, deeper, is given apart as the last crumb.
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[0].toMap()["title"], "Docs");
    EXPECT_EQ(crumbs[1].toMap()["target"], "Planning");
    EXPECT_EQ(crumbs[2].toMap()["target"], "Planning/deep");
    EXPECT_EQ(page_->lastCrumb(), "deeper");
    EXPECT_EQ(page_->dropLabel(), "Drop to add to deeper");
}

TEST_F(DocsPage, TheWorkspaceTabFollowsTheWorkspaceFolderAndKeepsTheSearch) {
    page_->openFolder("Planning");
    page_->setQuery("q");
    page_->setShared(true);
    EXPECT_EQ(app_->pages().docs().root(), fs::path(*app_->docsDir()));
    // `root_` still names the project's folder, so this proves that the app's docs folder really
    // moved.
    EXPECT_NE(fs::path(*app_->docsDir()), root_);
    // Planning belongs to the project's tree, so the switch goes back to the top, while the query
    // stays.
    EXPECT_EQ(page_->folder(), "");
    EXPECT_EQ(page_->query(), "q");
    ASSERT_TRUE(waitUntil([&] { return app_->pages().docs().loaded(); }));
    // Cleared before the empty texts are read, because a search without hits has a title of its
    // own.
    page_->setQuery("");
    EXPECT_EQ(page_->content(), "empty");
    EXPECT_EQ(page_->subtitle(), QStringLiteral("Shared with everyone in Kestrel"));
    EXPECT_EQ(page_->emptyTitle(), "No docs yet");
    EXPECT_TRUE(page_->emptyBody().contains(QStringLiteral("shared with everyone in Kestrel")));
}

// Renaming the project names its tab anew though its folder and files stay as they were.
TEST_F(DocsPage, ARenamedProjectIsNamedAnewWithoutAFileChanging) {
    int changes = 0;
    // Counts the page's change signals. The test asks only for at least one, as one update may
    // cause several.
    QObject::connect(page_.get(), &DocsPageModel::changed, [&] { ++changes; });
    office_->call([&](OfficeService& s) {
        ProjectChange change;
        change.name = "Renamed";
        s.updateProject(app_->currentProject()->id, change);
        return 0;
    });
    // The rename happens in the office; the page can name it only once the app's copy of the
    // project has it.
    ASSERT_TRUE(waitUntil([&] { return app_->currentProject()->name == "Renamed"; }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(page_->projectTab(), "Renamed");
}

// Another project selected names its tab at once, whichever tab is open: the workspace
// tab's folder stays the same, so nothing else tells the page.
TEST_F(DocsPage, ASwitchedProjectNamesTheProjectTabAtOnce) {
    // A second project, to have one to switch to.
    auto site = office_->call(
        [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return app_->snap().project(site.id) != nullptr; }));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "workspace tab" : "project tab");
        page_->setShared(shared);
        // The project that is not selected now: the first pass goes to Site, the second, with the
        // workspace tab open, goes back to the first project.
        auto back = app_->currentProject()->id == site.id ? app_->snap().projects.front().id : site.id;
        auto name = QString::fromStdString(app_->snap().project(back)->name);
        QString told;
        // Reads the tab's name inside the signal, so the name must already be right when the page
        // tells of the change.
        auto watch = QObject::connect(page_.get(), &DocsPageModel::changed, [&] { told = page_->projectTab(); });
        app_->selectProject(back);
        // Disconnected right after the call with no event loop in between. `told` is therefore
        // filled only if the signal came during selectProject itself.
        QObject::disconnect(watch);
        EXPECT_EQ(told, name);
        EXPECT_EQ(page_->shared(), shared);
    }
}

TEST_F(DocsPage, CreatesNotesThatOpenAndFoldersThatDoNot) {
    page_->setQuery("plan");
    page_->beginCreate("note");
    // Starting a note ends the search, so the name row appears in the open folder and not among
    // hits.
    EXPECT_EQ(page_->query(), "");
    EXPECT_EQ(page_->creating(), "note");
    page_->setNewName("Plan");
    page_->commitCreate();
    // The name row closes on commit, before the file exists; the file is waited for below.
    EXPECT_EQ(page_->creating(), "");
    ASSERT_TRUE(waitUntil([&] { return listed("Plan 2.md"); }));
    // Plan.md is taken, so the note becomes "Plan 2", and the heading inside uses that final name,
    // not the typed one.
    EXPECT_EQ(readFile(root_ / "Plan 2.md"), "# Plan 2\n\n");
    // The folder's watcher may list the note before the create's answer opens it.
    EXPECT_TRUE(waitUntil([&] { return inspected() == (root_ / "Plan 2.md").string(); })) << inspected().value_or("(none)");

    page_->openFolder("Planning");
    page_->beginCreate("folder");
    page_->setNewName(" a/b:c ");
    page_->commitCreate();
    // The outer blanks are cut and both "/" and ":" become "-", so " a/b:c " makes one folder and
    // not a nested path.
    ASSERT_TRUE(waitUntil([&] { return listed("Planning/a-b-c"); }));
    EXPECT_EQ(page_->folder(), "Planning");
    // A new folder is neither opened nor inspected; the inspector stays on the note made before.
    EXPECT_EQ(inspected(), (root_ / "Plan 2.md").string());
}

TEST_F(DocsPage, ARenameEndedByEscapeIsNotCommittedByTheFocusLossAfterIt) {
    auto plan = pathOf("Plan.md");
    page_->beginRename(plan);
    EXPECT_TRUE(row("Plan.md")->renaming);
    // Ends the edit, so the commit that follows has no open rename to act on.
    page_->cancelRename();
    // The field's focus goes as it closes.
    page_->commitRename(plan, "Changed");
    // Gives anything the commit might have queued a chance to run, so the checks below don't pass
    // merely by being early.
    qtApp().processEvents();
    EXPECT_EQ(page_->working(), 0);
    EXPECT_TRUE(fs::exists(root_ / "Plan.md"));
    EXPECT_FALSE(fs::exists(root_ / "Changed.md"));

    // Return commits once; the focus loss that follows finds nothing to commit.
    app_->navigation().openFile(plan.toStdString());
    page_->beginRename(plan);
    // Typed without an extension; the file keeps its ".md".
    page_->commitRename(plan, "Roadmap");
    // The first commit has already closed the edit, so this one must do nothing, even though the
    // first may still be at work.
    page_->commitRename(plan, "Roadmap again");
    // The folder's watcher may list the new name before the rename's completion lands.
    ASSERT_TRUE(waitUntil([&] { return listed("Roadmap.md") && page_->working() == 0; }));
    EXPECT_FALSE(fs::exists(root_ / "Roadmap again.md"));
    EXPECT_FALSE(fs::exists(root_ / "Plan.md"));
    // The inspector follows the renamed file.
    EXPECT_EQ(inspected(), (root_ / "Roadmap.md").string());
}

TEST_F(DocsPage, ARenameOntoATakenNameIsAToastAndTheEntryKeepsItsName) {
    writeFile(root_ / "notes.md", "other");
    page_->beginRename(pathOf("Plan.md"));
    // Plan.md keeps its extension, so "notes" means notes.md, the file just written, and not the
    // notes.txt from SetUp.
    page_->commitRename(pathOf("Plan.md"), "notes");
    ASSERT_TRUE(waitUntil([&] { return page_->working() == 0 && !office_->reports.empty(); }));
    EXPECT_EQ(lastReport(), "\u201cnotes.md\u201d already exists in this folder.");
    // The content is read as well, since a rename that overwrote the other file would leave
    // notes.md in place too.
    EXPECT_EQ(readFile(root_ / "notes.md"), "other");
    EXPECT_TRUE(fs::exists(root_ / "Plan.md"));
}

// A write that fails is told once, leaves the entry where it was, and leaves it free for
// the CEO's next try.
TEST_F(DocsPage, AFailedWriteIsToldAndTheEntryMayBeTriedAgain) {
    writeFile(root_ / "notes.md", "other");
    // `fail` causes the failure, `told` is the report it must give and `kept` the entry that must
    // still be there. `again` repeats the action on the same entry without the obstacle, and
    // `gone` is the path that must then have disappeared.
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string told;
        fs::path kept;
        std::function<void()> again;
        fs::path gone;
    };
    std::vector<Case> cases = {
        {"rename onto a taken name",
         [&] {
             page_->beginRename(pathOf("Plan.md"));
             page_->commitRename(pathOf("Plan.md"), "notes");
         },
         "\u201cnotes.md\u201d already exists in this folder.", root_ / "Plan.md",
         [&] {
             page_->beginRename(pathOf("Plan.md"));
             page_->commitRename(pathOf("Plan.md"), "Roadmap");
         },
         root_ / "Plan.md"},
        {"trash refused",
         [&] {
             desktop_.trashFails.insert(pathOf("notes.txt"));
             page_->askTrash(pathOf("notes.txt"));
             page_->confirmTrash();
         },
         "The trash refused it.", root_ / "notes.txt",
         [&] {
             desktop_.trashFails.clear();
             page_->askTrash(pathOf("notes.txt"));
             page_->confirmTrash();
         },
         root_ / "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports pile up over the cases, so each case counts from where it starts.
        auto told = office_->reports.size();
        c.fail();
        ASSERT_TRUE(waitUntil([&] { return page_->working() == 0 && office_->reports.size() > told; }));
        // The wait above ends at one report or more; this makes it exactly one.
        EXPECT_EQ(office_->reports.size(), told + 1);
        EXPECT_EQ(lastReport(), c.told);
        EXPECT_TRUE(fs::exists(c.kept));
        c.again();
        ASSERT_TRUE(waitUntil([&] { return page_->working() == 0 && !fs::exists(c.gone); }));
        // The second try succeeds silently. Had the failure left the entry marked as busy, the
        // wait before this would run out.
        EXPECT_EQ(office_->reports.size(), told + 1);
    }
    EXPECT_EQ(readFile(root_ / "notes.md"), "other");
    EXPECT_TRUE(fs::exists(root_ / "Roadmap.md"));
}

TEST_F(DocsPage, TrashGoesThroughTheDesktopAndClosesOnlyTheFileShown) {
    auto q3 = pathOf("Planning/q3.md");
    app_->navigation().openFile(q3.toStdString());
    // A folder holding the shown file: the file stays shown.
    page_->askTrash(pathOf("Planning"));
    // Asking only puts the question; nothing moves before confirmTrash.
    EXPECT_EQ(page_->trashTitle(), QStringLiteral("Move \u201cPlanning\u201d to the Trash?"));
    EXPECT_TRUE(page_->trashMessage().startsWith(QStringLiteral("Everything inside goes too.")));
    page_->confirmTrash();
    // The question closes on confirm, while the move may still be running.
    EXPECT_FALSE(page_->trashPending());
    // The move runs on the pool.
    ASSERT_TRUE(waitUntil([&] { return page_->working() == 0 && !listed("Planning"); }));
    EXPECT_EQ(desktop_.trashed, std::vector<QString>{pathOf("Planning")});
    // The inspector compares the trashed path with the file shown and not with what lies inside a
    // folder, so q3.md stays shown although it went along with Planning.
    EXPECT_EQ(inspected(), q3.toStdString());

    auto plan = pathOf("Plan.md");
    app_->navigation().openFile(plan.toStdString());
    page_->askTrash(plan);
    EXPECT_EQ(page_->trashMessage(), "You can restore it from the Trash in the file manager.");
    page_->confirmTrash();
    // Checked without a wait: the inspector closes on confirm, not when the move has ended.
    EXPECT_FALSE(inspected());

    // A refusal is a toast; the entry stays.
    desktop_.trashFails.insert(pathOf("notes.txt"));
    page_->askTrash(pathOf("notes.txt"));
    // Taken just before the confirm, so only a report from this move can end the wait.
    auto told = office_->reports.size();
    page_->confirmTrash();
    ASSERT_TRUE(waitUntil([&] { return page_->working() == 0 && office_->reports.size() > told; }));
    EXPECT_EQ(lastReport(), "The trash refused it.");
    EXPECT_TRUE(fs::exists(root_ / "notes.txt"));
}

// Confirmed from the window (an event of the GUI thread), the move to the trash touches the
// disk on the pool only.
TEST_F(DocsPage, TheMoveToTheTrashRunsOffTheGuiThread) {
    GuiBlockingLog blocking;
    WatchGuiFileCalls watch;
    page_->askTrash(pathOf("notes.txt"));
    bool confirmed = false;
    // Queued instead of called directly, so that the confirm runs from the event loop as it would
    // after a click.
    QMetaObject::invokeMethod(
        page_.get(),
        [&] {
            page_->confirmTrash();
            confirmed = true;
        },
        Qt::QueuedConnection);
    // `confirmed` is needed because working() is 0 before the queued call has run as well.
    ASSERT_TRUE(waitUntil([&] { return confirmed && page_->working() == 0 && !listed("notes.txt"); }));
    EXPECT_FALSE(fs::exists(root_ / "notes.txt"));
    // Compared with an empty list rather than tested for emptiness, so a failure prints the
    // entries that were seen.
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
}

TEST_F(DocsPage, ImportsCopyIntoTheOpenFolderButNeverTheDocsFolderIntoItself) {
    auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
    // The folder above the docs folder; importing it would copy the docs folder into itself just
    // the same.
    auto workspace = root_.parent_path();
    EXPECT_FALSE(page_->add({url(root_)}));
    EXPECT_FALSE(page_->add({url(workspace)}));
    // The file already lies in the open folder, the top. The web address after it is refused as
    // well, as it names no local file.
    EXPECT_FALSE(page_->add({url(root_ / "Plan.md")}));
    EXPECT_FALSE(page_->add({QUrl(QStringLiteral("https://example.com/x.md"))}));
    // A refused import starts no work at all.
    EXPECT_EQ(page_->working(), 0);

    TempDir outside;
    writeFile(outside / "Plan.md", "from outside");
    writeFile(outside / "brief.pdf", "%PDF");
    page_->openFolder("Planning");
    page_->setQuery("plan");
    // One bad entry doesn't spoil the drop: the two outside files are copied, the docs folder is
    // left out and the answer is still true. The running search doesn't matter either, the target
    // is the open folder.
    EXPECT_TRUE(page_->add({url(outside / "Plan.md"), url(outside / "brief.pdf"), url(root_)}));
    ASSERT_TRUE(waitUntil([&] { return listed("Planning/brief.pdf") && listed("Planning/Plan.md"); }));
    EXPECT_EQ(readFile(root_ / "Planning" / "Plan.md"), "from outside");
    // The Plan.md at the top is another file than the one now in Planning and must be untouched.
    EXPECT_EQ(readFile(root_ / "Plan.md"), "# Plan\n");
    // An import copies, it doesn't move.
    EXPECT_TRUE(fs::exists(outside / "Plan.md"));
    // Nothing of the docs folder was copied into itself.
    EXPECT_FALSE(fs::exists(root_ / "Planning" / "docs"));
}

TEST_F(DocsPage, TheOpenFolderGoingAwayReturnsToTheTop) {
    page_->openFolder("Planning");
    EXPECT_EQ(page_->statusMode(), "folder");
    // Removed behind the page's back. The refresh then rescans at once, and the page must notice
    // that its open folder is no longer listed.
    fs::remove_all(root_ / "Planning");
    app_->pages().docs().refresh();
    ASSERT_TRUE(waitUntil([&] { return page_->folder().isEmpty(); }));
    EXPECT_EQ(page_->statusText(), "Recently modified");
}

TEST_F(DocsPage, AFolderNotScannedYetIsBlankNotEmpty) {
    std::promise<void> go;
    // Shared, because the scanner's function object has to be copyable and may be called for more
    // than one scan; a plain future allows neither.
    auto released = go.get_future().share();
    app_->pages().docs().setScanner([released](const fs::path& folder) {
        // Holds the scan back until the test lets it go. This relies on the scan running off the
        // test's thread, or setShared below would never return.
        released.wait();
        return DocsLibrary::scan(folder);
    });
    page_->setShared(true);
    EXPECT_FALSE(app_->pages().docs().loaded());
    // Until the first scan ends the page can't know whether the folder is empty, so it must not
    // claim that it is.
    EXPECT_EQ(page_->content(), "blank");
    go.set_value();
    ASSERT_TRUE(waitUntil([&] { return app_->pages().docs().loaded(); }));
    EXPECT_EQ(page_->content(), "empty");
    // An open name row shows the list even over an empty folder.
    page_->beginCreate("folder");
    EXPECT_EQ(page_->content(), "list");
}

TEST_F(DocsPage, TheSidebarCountsTheFilesOfTheFolderFollowed) {
    SidebarModel sidebar(app_.get(), office_.get());
    // Reads the count from the row titled "Docs". The -1 tells a missing row apart from a count of
    // 0, which the last step expects.
    auto docsCount = [&] {
        for (const auto& r : sidebar.navRows())
            if (r.value("title").toString() == "Docs") return r.value("count").toInt();
        return -1;
    };
    // Four files in two folders.
    EXPECT_EQ(docsCount(), 4);
    writeFile(root_ / "Planning" / "more.md", "m");
    // Asks for the rescan itself, so the test doesn't depend on when the folder's watcher notices
    // the new file.
    app_->pages().docs().refresh();
    EXPECT_TRUE(waitUntil([&] { return docsCount() == 5; }));
    // The workspace's folder is empty.
    app_->setDocsShared(true);
    // loaded() is part of the condition so that the 0 comes from a finished scan of the
    // workspace's folder and not from one still under way.
    EXPECT_TRUE(waitUntil([&] { return app_->pages().docs().loaded() && docsCount() == 0; }));
}

} // namespace
} // namespace didid::test
