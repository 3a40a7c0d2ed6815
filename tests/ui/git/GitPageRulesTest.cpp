// The git page's rules over plain values: requests, the worktree rows, the subtitle, the
// Changes list's header and letters, the composer's caption and readiness, the sync slot,
// the history marks and divider, the review summary and the switcher's rows.

#include "ui/git/GitPageRules.h"

#include "support/TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>


namespace didid::test {
namespace {

using GK = StatusEntry::Kind;
using Clock = std::chrono::system_clock;

// Builds a task whose key and title derive from the id, so id "1" gives "KQ-1" and "Task 1". A
// null path makes a task without a worktree, and `updated`, in seconds, is the value the ordering
// check below rests on. The branch is not set here; a test that needs one sets it afterwards.
WorkTask worktreeTask(const std::string& id, std::optional<std::string> path, int64_t updated) {
    WorkTask t;
    t.id = id;
    t.key = "KQ-" + id;
    t.title = "Task " + id;
    t.worktreePath = std::move(path);
    t.updatedAt = Timestamp(std::chrono::seconds(updated));
    return t;
}

// Matching is exact and case-sensitive: "history" and "Worktree:KQ-7" come back as a default
// Request, the same as empty text. The worktree prefix alone is still a worktree request, with an
// empty key, so a caller has to cope with a key that matches no task. Worktree requests carry the
// Changes tab.
TEST(GitPageRulesTest, RequestsTakeExactTabWordsAndWorktreeKeys) {
    struct Case {
        const char* text;
        GitPageRules::Request want;
    };
    for (const auto& c : std::vector<Case>{
             {"History", {GitPageRules::Request::Kind::tab, GitPageRules::Tab::history, ""}},
             {"Review", {GitPageRules::Request::Kind::tab, GitPageRules::Tab::review, ""}},
             {"Changes", {GitPageRules::Request::Kind::tab, GitPageRules::Tab::changes, ""}},
             {"history", {}},
             {"", {}},
             {"worktree:KQ-7", {GitPageRules::Request::Kind::worktree, GitPageRules::Tab::changes, "KQ-7"}},
             {"worktree:", {GitPageRules::Request::Kind::worktree, GitPageRules::Tab::changes, ""}},
             {"Worktree:KQ-7", {}},
         })
        EXPECT_EQ(GitPageRules::parseRequest(c.text), c.want) << c.text;
}

// The base input is a clean, checked repository on main. Each case alters one or a few fields of
// it, so a failing case points at the field that decides the wording.
TEST(GitPageRulesTest, SubtitleNamesTheFolderBranchCountOrWorktreeOwner) {
    GitPageRules::SubtitleInput repo;
    repo.hasMain = true;
    repo.projectHasFolder = true;
    repo.checked = true;
    repo.root = "/home/ceo/app";
    repo.branch = "main";
    struct Case {
        const char* name;
        GitPageRules::SubtitleInput in;
        const char* want;
    };
    // Works on a copy and returns it, so one case's change can't leak into the next. The generic
    // lambda lets each case write just the fields it alters.
    auto with = [&](auto change) {
        auto in = repo;
        change(in);
        return in;
    };
    // The cases fix which fact wins. A missing root reads as "Looking at the folder…" until
    // `checked` is true, and only then as "Not a git repository yet". A task key replaces both
    // branch and count: the worktree case has 4 changed files and branch main, yet shows neither.
    // The folder name is the last part of the root, so /home/ceo/app gives "app".
    for (const auto& c : std::vector<Case>{
             {"no project folder", {}, "This project has no folder"},
             {"main not made yet", with([](auto& i) { i.hasMain = false; }), "Looking at the folder…"},
             {"still looking", with([](auto& i) { i.root.reset(); i.checked = false; }), "Looking at the folder…"},
             {"not a repository", with([](auto& i) { i.root.reset(); }), "Not a git repository yet"},
             {"clean", repo, "app · main"},
             {"one file", with([](auto& i) { i.changedFiles = 1; }), "app · main · 1 changed file"},
             {"three files", with([](auto& i) { i.changedFiles = 3; }), "app · main · 3 changed files"},
             {"detached", with([](auto& i) { i.branch.reset(); }), "app · Detached HEAD"},
             {"worktree", with([](auto& i) { i.taskKey = "KQ-2"; i.assigneeFirstName = "Ava"; i.changedFiles = 4; }),
              "app · Ava's worktree for KQ-2"},
             {"worktree unassigned", with([](auto& i) { i.taskKey = "KQ-2"; }), "app · Unassigned's worktree for KQ-2"},
         })
        EXPECT_EQ(subtitle(c.in), QString::fromUtf8(c.want)) << c.name;
}

// Uses real folders and a real symlink, because the rows are matched by where a path leads and not
// by how it is spelled.
TEST(GitPageRulesTest, WorktreeRowsListTasksWhoseFolderExistsAndUnownedWorktreesOnce) {
    TempDir dir;
    auto root = dir.path() / "app";
    auto wt1 = dir.path() / "wt1";
    auto wt2 = dir.path() / "wt2";
    auto link = dir.path() / "link-to-wt1";
    for (const auto& p : {root, wt1, wt2}) std::filesystem::create_directories(p);
    std::filesystem::create_directory_symlink(wt1, link);

    // The task records its worktree through the link while git's list below names wt1 itself, so
    // comparing plain strings would give that one folder two rows.
    auto older = worktreeTask("1", link.string(), 100);
    older.branch = "didid/kq-1";
    // This folder is not created on disk, though git's list below still names it.
    auto newer = worktreeTask("2", (dir.path() / "gone").string(), 200);
    auto noWorktree = worktreeTask("3", std::nullopt, 300);
    // The task without a worktree path is dropped, and the rest are ordered by latest update
    // first: task 2 (200) comes before task 1 (100), although it was passed second.
    auto tasks = GitPageRules::agentTasks({&older, &newer, &noWorktree});
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].id, "2");

    std::vector<WorktreeEntry> git = {{root.string(), {}, "main", true},
                                      {wt1.string(), {}, "didid/kq-1", false},
                                      {wt2.string(), {}, "spare", false},
                                      {(dir.path() / "gone").string(), {}, "old", false}};
    // The existence check is passed in as a function, so the rule itself need not touch the disk;
    // here it asks the real file system.
    auto exists = [](const std::string& p) { return std::filesystem::exists(p); };
    folders::Resolved resolved;
    // Maps each path as written to its resolved form. The link and wt1 end up with the same value,
    // which is what lets the rows below treat them as one folder.
    for (const auto& p : {root, wt1, wt2, link, dir.path() / "gone"})
        resolved[p.string()] = folders::resolved(p.string());
    // Four rows come out: the main folder, task 1 by its link, then wt2 and "gone" from git's
    // list. Task 2 adds no row of its own because its folder does not exist, and wt1 is not
    // repeated because task 1's row already covers it.
    auto items = GitPageRules::worktreeItems(root.string(), "main", tasks, git, exists, resolved);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].isMain);
    EXPECT_EQ(items[0].branch, "main");
    EXPECT_EQ(items[1].path, link.string()) << "the task's row, reached through a link, stands for wt1";
    ASSERT_TRUE(items[1].task);
    EXPECT_EQ(items[2].path, wt2.string());
    EXPECT_FALSE(items[2].task);
    EXPECT_EQ(items[3].path, (dir.path() / "gone").string()) << "a listed worktree keeps a row without its task";
    // Without a root there are no rows at all, even though tasks and git's list are still given.
    EXPECT_TRUE(GitPageRules::worktreeItems(std::nullopt, "main", tasks, git, exists, resolved).empty());

    // The two-argument form follows the link by itself and ignores a trailing slash.
    EXPECT_TRUE(GitPageRules::sameFolder(link.string(), wt1.string() + "/"));
    EXPECT_FALSE(GitPageRules::sameFolder(wt1.string(), wt2.string()));
    // On the GUI thread by the forms found off it; a path not resolved yet counts as written.
    EXPECT_TRUE(GitPageRules::sameFolder(link.string(), wt1.string(), resolved));
    EXPECT_FALSE(GitPageRules::sameFolder(link.string(), wt1.string(), {}));
    // A trailing slash is ignored even with no resolved forms to look up, so "as written" still
    // allows for that difference.
    EXPECT_TRUE(GitPageRules::sameFolder(wt1.string() + "/", wt1.string(), {}));
}

TEST(GitPageRulesTest, ChangesHeaderTicksLettersAndDiscardTitles) {
    // The arguments are the total and then the ticked count: 2 of 2 is on, 1 of 2 is mixed, 0 of 2
    // is off.
    EXPECT_EQ(GitPageRules::headerTick(2, 2), GitPageRules::Tick::on);
    EXPECT_EQ(GitPageRules::headerTick(2, 1), GitPageRules::Tick::mixed);
    EXPECT_EQ(GitPageRules::headerTick(2, 0), GitPageRules::Tick::off);
    EXPECT_EQ(GitPageRules::changeCount(1), "1 change");
    EXPECT_EQ(GitPageRules::changeCount(2), "2 changes");
    struct Letter {
        GK kind;
        const char* letter;
        const char* help;
    };
    // Letters are not unique. Added and untracked share "A", and modified and typeChanged share
    // "M", so the help text is what tells them apart.
    for (const auto& c : std::vector<Letter>{{GK::modified, "M", "Modified"},
                                              {GK::added, "A", "Added"},
                                              {GK::untracked, "A", "New"},
                                              {GK::deleted, "D", "Deleted"},
                                              {GK::renamed, "R", "Renamed"},
                                              {GK::conflicted, "!", "Conflicted"},
                                              {GK::typeChanged, "M", "Typechanged"}}) {
        EXPECT_EQ(GitPageRules::statusLetter(c.kind), c.letter) << c.help;
        EXPECT_EQ(GitPageRules::statusHelp(c.kind), c.help);
    }
    // An empty title stands for no question being asked; the window tests read it that way after a
    // discard is cancelled. One file is named without its folders, and several are only counted.
    EXPECT_EQ(GitPageRules::discardTitle({}), "");
    EXPECT_EQ(GitPageRules::discardTitle({{"docs/notes.md", {}, GK::modified, false}}), "Discard changes to notes.md?");
    EXPECT_EQ(GitPageRules::discardTitle({{"a", {}, GK::modified, false}, {"b", {}, GK::added, false}, {"c", {}, GK::deleted, false}}),
              "Discard changes to 3 files?");
    EXPECT_EQ(GitPageRules::nothingToCommit(std::nullopt), "Nothing to commit.");
    EXPECT_EQ(GitPageRules::nothingToCommit("Ship it"), "Nothing to commit. Last commit: Ship it");
}

// The second argument of commitPaths holds the paths left unticked, so an empty set commits
// everything. The result keeps the order of the entries, and src/old.cpp is not in it even when
// the rename is ticked.
TEST(GitPageRulesTest, ATickedRenameIsNamedByItsNewPathOnly) {
    std::vector<StatusEntry> entries = {{"src/new.cpp", "src/old.cpp", GK::renamed, true},
                                        {"README.md", {}, GK::modified, false},
                                        {"notes.txt", {}, GK::untracked, false}};
    EXPECT_EQ(GitPageRules::commitPaths(entries, {"README.md"}), (std::vector<std::string>{"src/new.cpp", "notes.txt"}));
    EXPECT_EQ(GitPageRules::commitPaths(entries, {}), (std::vector<std::string>{"src/new.cpp", "README.md", "notes.txt"}));
    EXPECT_EQ(GitPageRules::commitPaths(entries, {"src/new.cpp"}), (std::vector<std::string>{"README.md", "notes.txt"}));
}

TEST(GitPageRulesTest, ComposerCaptionAndReadiness) {
    // A ready composer: it has a summary, all of its files ticked and a branch. Each case breaks
    // or alters one part of that.
    GitPageRules::ComposerInput base;
    base.summary = "Fix it";
    base.ticked = 2;
    base.total = 2;
    base.branch = "main";
    struct Case {
        const char* name;
        std::function<void(GitPageRules::ComposerInput&)> change;
        const char* caption;
        bool ready;
    };
    // Caption and readiness are separate rules. Being busy or having a blank summary blocks the
    // commit but leaves the caption alone, while conflicts and an empty selection change both. "N
    // of M" appears only when some files are unticked, so 1 of 1 reads "1 file". The push suffix
    // needs both the choice and a remote. Spaces and tabs count as blank; a lone newline does not.
    for (const auto& c : std::vector<Case>{
             {"all ticked", [](auto&) {}, "2 files → main", true},
             {"one of two", [](auto& i) { i.ticked = 1; }, "1 of 2 files → main", true},
             {"one of three", [](auto& i) { i.ticked = 1; i.total = 3; }, "1 of 3 files → main", true},
             {"one alone", [](auto& i) { i.ticked = 1; i.total = 1; }, "1 file → main", true},
             {"none ticked", [](auto& i) { i.ticked = 0; }, "Tick the files to include", false},
             {"nothing changed", [](auto& i) { i.ticked = 0; i.total = 0; }, "Nothing to commit", false},
             {"detached", [](auto& i) { i.branch.reset(); }, "2 files → Detached HEAD", true},
             {"push with a remote", [](auto& i) { i.pushAfter = true; i.hasRemote = true; }, "2 files → main, then push", true},
             {"push choice without remote", [](auto& i) { i.pushAfter = true; }, "2 files → main", true},
             {"conflicts", [](auto& i) { i.conflicted = true; }, "Resolve the conflicts (files marked !) first", false},
             {"busy", [](auto& i) { i.busy = true; }, "2 files → main", false},
             {"blank summary", [](auto& i) { i.summary = " \t "; }, "2 files → main", false},
             {"newline is not a blank", [](auto& i) { i.summary = "\n"; }, "2 files → main", true},
         }) {
        auto in = base;
        c.change(in);
        EXPECT_EQ(caption(in), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(ready(in), c.ready) << c.name;
    }
}

TEST(GitPageRulesTest, TextTypedDuringACommitIsKept) {
    // Takes the field's present text and then the committed text. The field is cleared when the
    // two match apart from surrounding whitespace. Text that merely starts with the committed
    // summary is kept whole, so typing on after it loses nothing.
    EXPECT_EQ(GitPageRules::afterCommit("Fix login", "Fix login"), "");
    EXPECT_EQ(GitPageRules::afterCommit("  Fix login \n", "Fix login"), "");
    EXPECT_EQ(GitPageRules::afterCommit("Next change", "Fix login"), "Next change");
    EXPECT_EQ(GitPageRules::afterCommit("Fix login and more", "Fix login"), "Fix login and more");
}

TEST(GitPageRulesTest, SyncSlotShowsOneOfFiveStates) {
    // One `now` serves both the fetch times and the call, so the relative wording can't drift
    // while the test runs.
    auto now = Clock::now();
    // The base status tracks an upstream and is neither ahead nor behind, which by itself gives
    // Fetch.
    RepoStatus tracking;
    tracking.branch = "main";
    tracking.upstream = "origin/main";
    struct Case {
        const char* name;
        std::optional<QString> busy;
        std::function<void(RepoStatus&)> change;
        std::optional<Clock::time_point> fetched;
        GitPageRules::SyncSlot want;
    };
    using SK = GitPageRules::SyncSlot::Kind;
    // The cases show the precedence. Running work hides the rest; a branch without an upstream
    // offers Publish even when 3 ahead; being behind wins over being ahead, so 2 behind and 1
    // ahead gives Pull with count 2. A detached head has no branch to publish and falls through to
    // Fetch. Only Pull and Push carry a count.
    for (const auto& c : std::vector<Case>{
             {"busy", QStringLiteral("Pushing…"), [](auto&) {}, {}, {SK::progress, "Pushing…", {}, {}}},
             {"no upstream", {}, [](auto& s) { s.upstream.reset(); s.ahead = 3; }, {},
              {SK::publish, "Publish branch", {}, "Push main to the remote for the first time"}},
             {"detached skips publish", {}, [](auto& s) { s.upstream.reset(); s.branch.reset(); }, {},
              {SK::fetch, "Fetch", {}, "Check the remote for new commits"}},
             {"behind and ahead", {}, [](auto& s) { s.behind = 2; s.ahead = 1; }, {},
              {SK::pull, "Pull", 2, "The remote has 2 commits you don't"}},
             {"behind one", {}, [](auto& s) { s.behind = 1; }, {}, {SK::pull, "Pull", 1, "The remote has 1 commit you don't"}},
             {"ahead one", {}, [](auto& s) { s.ahead = 1; }, {}, {SK::push, "Push", 1, "1 commit the remote doesn't have yet"}},
             {"ahead three", {}, [](auto& s) { s.ahead = 3; }, {}, {SK::push, "Push", 3, "3 commits the remote doesn't have yet"}},
             {"fetched", {}, [](auto&) {}, now - std::chrono::minutes(5), {SK::fetch, "Fetch", {}, "Last fetched 5 minutes ago"}},
             {"fetched yesterday", {}, [](auto&) {}, now - std::chrono::hours(30), {SK::fetch, "Fetch", {}, "Last fetched yesterday"}},
         }) {
        auto status = tracking;
        c.change(status);
        EXPECT_EQ(GitPageRules::syncSlot(c.busy, status, c.fetched, now), c.want) << c.name;
    }
    // Drafting is the one busy text tested here that leaves the toolbar usable; a running fetch
    // turns it off.
    EXPECT_TRUE(GitPageRules::toolbarEnabled(std::nullopt));
    EXPECT_TRUE(GitPageRules::toolbarEnabled(QString::fromUtf8(GitPageRules::kDraftingBusy)));
    EXPECT_FALSE(GitPageRules::toolbarEnabled(QStringLiteral("Fetching…")));
}

TEST(GitPageRulesTest, OnlyWebAddressesOpen) {
    for (const auto& [url, web] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"https://github.com/o/r/pull/1", true},
             {"HTTP://example.com", true},
             {"file:///etc/passwd", false},
             {"javascript:alert(1)", false},
             {"/home/ceo/run.desktop", false},
             {"https://", false},
             {std::nullopt, false}})
        EXPECT_EQ(GitPageRules::isWebAddress(url), web) << url.value_or("none");
}

TEST(GitPageRulesTest, HistoryMarksAndDivider) {
    std::vector<CommitInfo> commits(5);
    // Hashes run from h0 to h4 in list order, so the sets below can name commits by position.
    for (int i = 0; i < 5; ++i) commits[size_t(i)].hash = "h" + std::to_string(i);
    // With the flag true, the count decides: the first 2 commits are unpushed and `own` is not
    // needed. With it false, as below, commits found in `own` are marked onBranch instead.
    EXPECT_EQ(GitPageRules::marks(commits, true, 2, {}),
              (std::vector<GitPageRules::Mark>{GitPageRules::Mark::unpushed, GitPageRules::Mark::unpushed, GitPageRules::Mark::none, GitPageRules::Mark::none, GitPageRules::Mark::none}));
    EXPECT_EQ(GitPageRules::dividerPosition(commits, true, {}), std::nullopt);
    std::unordered_set<std::string> own = {"h0", "h1"};
    EXPECT_EQ(GitPageRules::marks(commits, false, 2, own), (std::vector<GitPageRules::Mark>{GitPageRules::Mark::onBranch, GitPageRules::Mark::onBranch, GitPageRules::Mark::none, GitPageRules::Mark::none, GitPageRules::Mark::none}));
    // The divider sits at the index of the first commit outside `own`. With h0 and h1 owned that
    // is 2, with none owned it is 0, above the whole list, and with all five owned there is
    // nothing to divide, so no position is returned.
    EXPECT_EQ(GitPageRules::dividerPosition(commits, false, own), 2u);
    EXPECT_EQ(GitPageRules::dividerPosition(commits, false, {}), 0u);
    EXPECT_EQ(GitPageRules::dividerPosition(commits, false, {"h0", "h1", "h2", "h3", "h4"}), std::nullopt);
    EXPECT_EQ(GitPageRules::dividerText("main"), "Already in main");
    EXPECT_EQ(GitPageRules::dividerText(std::nullopt), "Already in the base branch");
}

TEST(GitPageRulesTest, ReviewSummaryAndCommitBody) {
    // Makes a one-hunk diff with the given numbers of added and removed lines. The size before
    // each push numbers the lines from 0 without a gap across both loops.
    auto file = [](int adds, int dels) {
        FileDiff f;
        f.newPath = "a";
        DiffHunk h;
        for (int i = 0; i < adds; ++i) h.lines.push_back({int64_t(h.lines.size()), DiffLine::Kind::added, "x", {}, 1});
        for (int i = 0; i < dels; ++i) h.lines.push_back({int64_t(h.lines.size()), DiffLine::Kind::removed, "y", 1, {}});
        f.hunks.push_back(h);
        return f;
    };
    auto one = GitPageRules::reviewSummary({file(3, 1)}, 1, "main");
    EXPECT_EQ(one.files, "1 file");
    EXPECT_EQ(one.sentence, "Everything since main: 1 commit plus anything uncommitted.");
    // Totals are summed over the files: 3 + 0 additions and 1 + 2 deletions, so both come to 3.
    auto two = GitPageRules::reviewSummary({file(3, 1), file(0, 2)}, 3, "main");
    EXPECT_EQ(two.files, "2 files");
    EXPECT_EQ(two.additions, 3);
    EXPECT_EQ(two.deletions, 3);
    EXPECT_EQ(two.sentence, "Everything since main: 3 commits plus anything uncommitted.");
    EXPECT_EQ(GitPageRules::reviewSummary({}, 0, "dev").files, "0 files");

    // The subject line is dropped and blank space around the rest is trimmed, so a body of only
    // blank lines counts as none. Blank lines between paragraphs stay.
    EXPECT_EQ(GitPageRules::commitBody("Subject only"), "");
    EXPECT_EQ(GitPageRules::commitBody("Subject\n\n  \n"), "");
    EXPECT_EQ(GitPageRules::commitBody("Subject\n\nFirst\n\nSecond\n"), "First\n\nSecond");
}

TEST(GitPageRulesTest, SwitcherRowsAndSize) {
    // Three kinds of row: the project folder, a worktree without a task, and one with a task. The
    // first two have no branch, yet their second lines differ: the project folder says "detached",
    // while the spare one shows its path with the home folder shortened to "~".
    GitPageRules::WorktreeItem project{"/home/ceo/app", std::nullopt, std::nullopt, true};
    GitPageRules::WorktreeItem spare{"/home/ceo/wt/spare", std::nullopt, std::nullopt, false};
    GitPageRules::WorktreeItem owned{"/tmp/wt", "didid/kq-1", worktreeTask("1", "/tmp/wt", 1), false};
    EXPECT_EQ(rowTitle(project), "Project folder");
    EXPECT_EQ(rowSecondLine(project, "/home/ceo"), "detached");
    EXPECT_EQ(rowTitle(spare), "spare");
    EXPECT_EQ(rowSecondLine(spare, "/home/ceo"), "~/wt/spare");
    EXPECT_EQ(rowTitle(owned), "Task 1");
    EXPECT_EQ(rowSecondLine(owned, "/home/ceo"), "didid/kq-1");
    EXPECT_EQ(GitPageRules::uncommittedHelp(1), "1 uncommitted file");
    EXPECT_EQ(GitPageRules::uncommittedHelp(2), "2 uncommitted files");
    // The heights fit 39 per row plus 2, capped at 160: 4 rows give 4 × 39 + 2 = 158 and fit,
    // while 5 would need 197, so the list stays at 160 and scrolls. An empty list keeps the 2.
    for (const auto& [n, height, scrolls] : std::vector<std::tuple<size_t, int, bool>>{
             {0, 2, false}, {1, 41, false}, {4, 158, false}, {5, 160, true}, {10, 160, true}}) {
        EXPECT_EQ(GitPageRules::switcherHeight(n), height) << n;
        EXPECT_EQ(GitPageRules::switcherScrolls(n), scrolls) << n;
    }
}

} // namespace
} // namespace didid::test
