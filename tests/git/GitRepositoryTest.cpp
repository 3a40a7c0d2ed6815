/*
 * Runs the Git class against real repositories built in a temporary folder, and against small
 * scripts in place of git where a failure or a hang is wanted. A typical test prepares the
 * repository with gitIn and writeFile, calls the coroutine under test through await, and compares
 * the answer with known contents or with what plain git says afterwards. Diff text goes through
 * DiffParser first, so those tests cover the arguments given to git and the parsing together. The
 * time limit tests run the coroutine on a TestRuntime instead and move its clock by hand. gtest
 * builds a new RepoFixture for each test, so no repository is shared between them.
 */
#include "GitTestSupport.h"

#include "git/DiffParser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// Holds both things that make git alter a path in its output: bytes outside ASCII (é in UTF-8),
// which it escapes by default, and a space. The space after \xA9 also ends the hex escape; a hex
// digit there would be taken into it.
const std::string cafe = "caf\xC3\xA9 b.txt";

// Members are initialised in the order they are declared, and each later one uses an earlier one:
// repo needs tmp, r needs repo. Reordering them would read unbuilt members. tmp is also destroyed
// last, after everything that points into it. The repository starts with one commit, "first",
// holding README.md with "hello".
struct RepoFixture : ::testing::Test {
    TempDir tmp;
    Git git = testGit();
    fs::path repo = makeRepo(tmp / "repo");
    std::string r = repo.string();
};

// Keeps the order of the diff, so comparisons made with it check the order of the files as well as
// their names.
std::vector<std::string> paths(const std::vector<FileDiff>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.id());
    return out;
}

} // namespace

// MARK: basics

TEST_F(RepoFixture, RecognisesRepositoriesAndTheirRoot) {
    EXPECT_TRUE(await(git.isRepo(r)));
    // A relative path and a missing folder are plain "no" answers here, while topLevel throws for
    // the same missing folder.
    EXPECT_FALSE(await(git.isRepo("relative/path")));
    EXPECT_FALSE(await(git.isRepo((tmp / "missing").string())));
    fs::create_directories(repo / "sub");
    // git prints the folder with symbolic links resolved, so the expected path has to be made
    // canonical; a temporary folder reached through a link would otherwise differ.
    EXPECT_EQ(await(git.topLevel((repo / "sub").string())), fs::canonical(repo).string());
    EXPECT_THROW(await(git.topLevel((tmp / "missing").string())), std::exception);
    EXPECT_EQ(await(git.currentBranch(r)), "main");
}

// The script succeeds and prints nothing. The exit status 0 therefore cannot be the source of the
// error: topLevel has to notice the empty output and build a GitError itself, with status 1 and a
// text naming the folder.
TEST_F(RepoFixture, TopLevelRefusesOutputThatIsNotAFolder) {
    auto fake = tmp / "fake-git";
    writeFile(fake, "#!/bin/sh\nexit 0\n");
    fs::permissions(fake, fs::perms::owner_all);
    Git quiet = testGit();
    quiet.gitPath = fake.string();
    quiet.environment = std::nullopt;
    try {
        await(quiet.topLevel(r));
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "rev-parse --show-toplevel");
        EXPECT_EQ(e.status(), 1);
        EXPECT_EQ(e.stderrText(), "No repository folder for " + r);
    }
}

// Walks through the choices from weakest to strongest evidence. Each repository lacks what a
// stronger choice would need, so the answer shows which one was used.
TEST_F(RepoFixture, DefaultBranchChain) {
    EXPECT_EQ(await(git.defaultBranch(r)), "main");
    // No repository to ask is an error, not a guess.
    EXPECT_ANY_THROW(await(git.defaultBranch((tmp / "missing").string())));

    auto trunk = makeRepo(tmp / "trunk");
    // Renaming main leaves trunk as the only branch, so no "main" is there to be found.
    gitIn(trunk, "branch", "-m", "main", "trunk");
    EXPECT_EQ(await(git.defaultBranch(trunk.string())), "trunk");

    auto other = makeRepo(tmp / "other");
    gitIn(other, "branch", "-m", "main", "work");
    EXPECT_EQ(await(git.defaultBranch(other.string())), "work"); // the current branch
    // HEAD is still on work, so this shows that an existing master wins over the current branch.
    gitIn(other, "branch", "master");
    EXPECT_EQ(await(git.defaultBranch(other.string())), "master");

    // The local main still exists here, so the answer proves that origin/HEAD comes before it. The
    // slash in release/2.0 checks that only the refs/remotes/origin/ prefix is removed, not
    // everything up to the last slash.
    addOrigin(repo, tmp / "origin.git");
    gitIn(repo, "switch", "-q", "-c", "release/2.0");
    gitIn(repo, "push", "-q", "origin", "release/2.0");
    // A push does not create origin/HEAD, so it is set by hand.
    gitIn(repo, "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/release/2.0");
    EXPECT_EQ(await(git.defaultBranch(r)), "release/2.0");

    // Before the first commit, the branch HEAD names; on a detached HEAD, "main".
    fs::create_directories(tmp / "unborn");
    gitIn(tmp / "unborn", "init", "-q", "-b", "trunk-to-be");
    EXPECT_EQ(await(git.defaultBranch((tmp / "unborn").string())), "trunk-to-be");
    auto detached = makeRepo(tmp / "detached");
    // With main renamed there is no branch of that name, and a detached HEAD names none either:
    // "main" is the last resort and need not exist.
    gitIn(detached, "branch", "-m", "main", "work");
    gitIn(detached, "switch", "-q", "--detach");
    EXPECT_EQ(await(git.defaultBranch(detached.string())), "main");
}

// A git that fails (a fatal error, not the probe's "no") is never read as an answer.
TEST_F(RepoFixture, ProbesPassOnFailuresTheyDoNotExpect) {
    auto fake = tmp / "broken-git";
    // (The settings read before every command finds none, so each probe's own run fails.)
    writeFile(fake, "#!/bin/sh\nif [ \"$1 $2\" = \"config --show-scope\" ]; then exit 1; fi\necho 'fatal: unable to read index' >&2\nexit 128\n");
    fs::permissions(fake, fs::perms::owner_all);
    Git broken = testGit();
    broken.gitPath = fake.string();
    // Holds a function and not a started coroutine, so that each probe begins only when the loop
    // below reaches it.
    struct Probe {
        const char* name;
        std::function<asio::awaitable<void>()> run;
    };
    // A coroutine lambda reaches its captures through the lambda object, which must outlive the
    // run. Here the vector keeps each one alive until the loop is done; a temporary lambda would
    // leave the coroutine with dangling references.
    std::vector<Probe> probes = {
        {"refExists", [&]() -> asio::awaitable<void> { co_await broken.refExists(r, "main"); }},
        {"defaultBranch", [&]() -> asio::awaitable<void> { co_await broken.defaultBranch(r); }},
        {"remoteURL", [&]() -> asio::awaitable<void> { co_await broken.remoteURL(r); }},
        {"hasUncommittedChanges", [&]() -> asio::awaitable<void> { co_await broken.hasUncommittedChanges(r); }},
    };
    for (auto& probe : probes) {
        try {
            await(probe.run());
            ADD_FAILURE() << probe.name << " answered";
        } catch (const GitError& e) {
            // Status 128 must arrive unchanged. For refExists a quiet "no such ref" is an ordinary
            // answer, and this is what tells a failure apart from it.
            EXPECT_EQ(e.status(), 128) << probe.name;
        }
    }
    // A git that cannot be started is not "no repository" either.
    Git missing = testGit();
    // The path does not exist, so no process starts and there is no exit status to read; the call
    // still has to throw instead of answering false.
    missing.gitPath = (tmp / "no-git").string();
    EXPECT_ANY_THROW(await(missing.isRepo(r)));
    EXPECT_ANY_THROW(await(missing.refExists(r, "main")));
}

// git exits 128 for every fatal error: only its own "not a git repository" is a "no", and
// a git that cannot answer makes isRepo and defaultBranch fail with its words.
TEST_F(RepoFixture, ABrokenGitIsNeverReadAsNoRepository) {
    fs::create_directories(tmp / "plain");
    // The folder exists but belongs to no repository: the one failure that isRepo turns into
    // false.
    EXPECT_FALSE(await(git.isRepo((tmp / "plain").string())));
    for (const auto& broken : brokenGits(tmp / "bin")) {
        SCOPED_TRACE(broken.name);
        Git g = testGit();
        g.gitPath = broken.gitPath;
        // With this breakage the repository itself can still be recognised, so isRepo rightly
        // answers true; only defaultBranch, which has to read refs, must fail.
        bool refBroken = std::string(broken.name) == "broken ref store";
        for (auto probe : {std::string("isRepo"), std::string("defaultBranch")}) {
            if (refBroken && probe == "isRepo") {
                EXPECT_TRUE(await(g.isRepo(r)));
                continue;
            }
            try {
                if (probe == "isRepo")
                    (void)await(g.isRepo(r));
                else
                    (void)await(g.defaultBranch(r));
                ADD_FAILURE() << probe << " answered";
            } catch (const std::exception& e) {
                // The type of the exception is left open, but its text must contain the words this
                // broken git gave, so that the cause reaches the reader.
                EXPECT_NE(std::string(e.what()).find(broken.says), std::string::npos) << probe << ": " << e.what();
            }
        }
    }
}

TEST_F(RepoFixture, RemoteRefsAndMergeBase) {
    // No origin is a normal state and gives an empty result, not an error.
    EXPECT_FALSE(await(git.remoteURL(r)));
    addOrigin(repo, tmp / "origin.git");
    EXPECT_EQ(await(git.remoteURL(r)), (tmp / "origin.git").string());
    // As the settings hold it: a rewrite the repository's own settings make is not applied.
    gitIn(repo, "config", "url.https://elsewhere.invalid/.insteadOf", tmp.path().string());
    // Shows that the rewrite is really in force for git itself; without this check the next line
    // would also pass if the setting had no effect.
    EXPECT_EQ(trimmed(gitIn(repo, "remote", "get-url", "origin")).rfind("https://elsewhere.invalid/", 0), 0u);
    EXPECT_EQ(await(git.remoteURL(r)), (tmp / "origin.git").string());
    gitIn(repo, "config", "--remove-section", "url.https://elsewhere.invalid/");
    EXPECT_TRUE(await(git.refExists(r, "origin/main")));
    EXPECT_FALSE(await(git.refExists(r, "nope")));
    auto head = trimmed(gitIn(repo, "rev-parse", "HEAD"));
    // Nothing was committed since addOrigin, so both sides are the same commit and it is its own
    // merge base.
    EXPECT_EQ(await(git.mergeBase(r, "HEAD", "origin/main")), head);
    EXPECT_THROW(await(git.mergeBase(r, "HEAD", "nope")), GitError);
    // origin/main exists, so it is preferred to the local main. There is no origin/other, so that
    // name comes back as it was given.
    EXPECT_EQ(await(git.compareBase(r, "main")), "origin/main");
    EXPECT_EQ(await(git.compareBase(r, "other")), "other");
}

TEST_F(RepoFixture, StatusLinesAndUntrackedFiles) {
    EXPECT_FALSE(await(git.hasUncommittedChanges(r)));
    EXPECT_ANY_THROW(await(git.hasUncommittedChanges((tmp / "missing").string())));
    writeFile(repo / "README.md", "changed\n");
    writeFile(repo / cafe, "new\n");
    auto lines = await(git.status(r));
    ASSERT_FALSE(lines.empty());
    // The first column is the index and the second the working folder, so the leading space means
    // "changed but not staged". Trimming the lines would lose that.
    EXPECT_EQ(lines[0], " M README.md");
    EXPECT_TRUE(await(git.hasUncommittedChanges(r)));
    // The name comes back as raw bytes, without the quotes and octal escapes git uses for such a
    // path by default.
    EXPECT_EQ(await(git.untrackedFiles(r)), std::vector<std::string>{cafe});
}

// The same name goes through two routes, first as an untracked file with a diff of its own and
// then as a tracked one in git's ordinary diff. Each has its own way of writing paths.
TEST_F(RepoFixture, AccentedNameWithSpaceKeepsItsPathEverywhere) {
    writeFile(repo / cafe, "one\n");
    auto status = await(git.repoStatus(r));
    ASSERT_EQ(status.entries.size(), 1u);
    EXPECT_EQ(status.entries[0].path, cafe);
    EXPECT_EQ(status.entries[0].kind, StatusEntry::Kind::untracked);

    // Untracked: through the per-file diffs.
    auto untrackedDiff = DiffParser::parse(await(git.workingDiff(r)));
    ASSERT_EQ(untrackedDiff.size(), 1u);
    EXPECT_EQ(untrackedDiff[0].id(), cafe);
    EXPECT_EQ(untrackedDiff[0].change, FileDiff::Change::added);
    EXPECT_EQ(untrackedDiff[0].additions(), 1);

    // Tracked and changed: through git's own header lines.
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "cafe");
    writeFile(repo / cafe, "two\n");
    status = await(git.repoStatus(r));
    ASSERT_EQ(status.entries.size(), 1u);
    EXPECT_EQ(status.entries[0].path, cafe);
    auto tracked = DiffParser::parse(await(git.workingDiff(r)));
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].oldPath, cafe);
    EXPECT_EQ(tracked[0].newPath, cafe);
    // HEAD is on main, so the branch point is HEAD itself and only the uncommitted edit is left to
    // show.
    EXPECT_EQ(paths(DiffParser::parse(await(git.diffAgainst("main", r)))), std::vector<std::string>{cafe});
}

TEST_F(RepoFixture, DiffAgainstTheBranchPoint) {
    gitIn(repo, "switch", "-q", "-c", "feature");
    writeFile(repo / "committed.txt", "c\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "work");
    gitIn(repo, "switch", "-q", "main");
    writeFile(repo / "main-only.txt", "m\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "main moves on");
    gitIn(repo, "switch", "-q", "feature");
    writeFile(repo / "README.md", "edited\n");
    writeFile(repo / "fresh.txt", "f\n");

    auto files = paths(DiffParser::parse(await(git.diffAgainst("main", r))));
    // main's own later commit is not part of the task's work.
    EXPECT_EQ(files, (std::vector<std::string>{"README.md", "committed.txt", "fresh.txt"}));
    EXPECT_THROW(await(git.diffAgainst("no-such-ref", r)), GitError);
}

// Nothing else is changed, so the count is that of the untracked files alone: 205 are written, 200
// are shown and 5 are left out without an error.
TEST_F(RepoFixture, UntrackedDiffsAreCapped) {
    for (int i = 0; i < 205; ++i) writeFile(repo / ("f" + std::to_string(1000 + i)), "x\n");
    EXPECT_EQ(DiffParser::parse(await(git.diffAgainst("main", r))).size(), 200u);
}

TEST_F(RepoFixture, CommitAllPushMergedAndLog) {
    addOrigin(repo, tmp / "origin.git");
    gitIn(repo, "switch", "-q", "-c", "feature");
    writeFile(repo / "a.txt", "a\n");
    await(git.commitAll(r, "Add a\n\nBody"));
    EXPECT_EQ(await(git.commitMessage(r, "HEAD")), "Add a\n\nBody");
    // The first commitAll left the folder clean. A second one must fail with a readable text
    // instead of making an empty commit or passing in silence.
    try {
        await(git.commitAll(r, "nothing"));
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "commit");
        EXPECT_EQ(e.stderrText(), "nothing to commit, working tree clean");
    }
    await(git.push(r, "feature", (tmp / "origin.git").string()));
    EXPECT_FALSE(trimmed(gitIn(tmp / "origin.git", "rev-parse", "refs/heads/feature")).empty());

    // feature has one commit that main lacks, so it is not merged. feature-2 starts at main's tip
    // and adds nothing, so it counts as merged. An unknown target gives false, not an error.
    EXPECT_FALSE(await(git.isMerged(r, "feature", "main")));
    gitIn(repo, "branch", "feature-2", "main");
    EXPECT_TRUE(await(git.isMerged(r, "feature-2", "main")));
    EXPECT_FALSE(await(git.isMerged(r, "feature", "no-such-branch")));

    auto log = await(git.log(r, "main..feature", 10));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Add a"), std::string::npos);
    // A limit of 0 means no entries, not "no limit".
    EXPECT_TRUE(await(git.log(r, "HEAD", 0)).empty());
}

// MARK: inspection

TEST(GitInspection, FreshRepositoryWithoutCommits) {
    // Does not use RepoFixture, because that repository already has a commit. Here HEAD names a
    // branch that does not exist yet, and commands that compare with HEAD would fail.
    TempDir tmp;
    Git git = testGit();
    auto repo = tmp / "fresh";
    fs::create_directories(repo);
    await(git.initialize(repo.string()));
    gitIn(repo, "config", "user.name", "T");
    gitIn(repo, "config", "user.email", "t@example.com");
    auto status = await(git.repoStatus(repo.string()));
    // The word git's porcelain v2 status prints in place of a commit hash before the first commit.
    EXPECT_EQ(status.head, "(initial)");
    EXPECT_EQ(status.branch, "main");
    EXPECT_FALSE(status.hasCommits());
    EXPECT_TRUE(await(git.commits(repo.string(), std::nullopt, 50, 0)).empty());

    writeFile(repo / "staged.txt", "s\n");
    gitIn(repo, "add", "staged.txt");
    writeFile(repo / "loose.txt", "l\n");
    // There is no HEAD to compare with, yet the staged file must still show as added. The
    // untracked one comes after it, although loose.txt sorts before staged.txt.
    auto files = DiffParser::parse(await(git.workingDiff(repo.string())));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id(), "staged.txt");
    EXPECT_EQ(files[0].change, FileDiff::Change::added);
    EXPECT_EQ(files[1].id(), "loose.txt");

    EXPECT_THROW(await(git.initialize((tmp / "missing").string())), std::exception);
}

TEST_F(RepoFixture, HistoryPagesMessagesAndPatches) {
    // Together with "first" this makes five commits. Skipping 0 gives commits 5 and 4, skipping 2
    // gives 3 and 2, and skipping 4 leaves only "first", even with a limit of 10.
    for (int i = 2; i <= 5; ++i) {
        writeFile(repo / "n.txt", std::to_string(i) + "\n");
        gitIn(repo, "add", "-A");
        gitIn(repo, "commit", "-q", "-m", "commit " + std::to_string(i) + "\n\n\n");
    }
    auto page1 = await(git.commits(r, std::nullopt, 2, 0));
    auto page2 = await(git.commits(r, std::string("main"), 2, 2));
    ASSERT_EQ(page1.size(), 2u);
    ASSERT_EQ(page2.size(), 2u);
    EXPECT_EQ(page1[0].subject, "commit 5");
    EXPECT_EQ(page2[0].subject, "commit 3");
    EXPECT_EQ(page2[1].subject, "commit 2");
    auto last = await(git.commits(r, std::nullopt, 10, 4));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].subject, "first");
    // The root commit has no parent, and the empty field must give an empty list, not a list with
    // one empty hash.
    EXPECT_TRUE(last[0].parents.empty());
    EXPECT_EQ(page1[0].parents, std::vector<std::string>{page1[1].hash});
    EXPECT_EQ(page1[0].author, "Test Person");
    EXPECT_GT(toMillis(page1[0].date), 0);
    // An unknown ref lists as no commits, whereas commitDiff below throws for a hash that names
    // nothing.
    EXPECT_TRUE(await(git.commits(r, std::string("no-such-ref"), 2, 0)).empty());
    EXPECT_EQ(await(git.commitMessage(r, page1[0].hash)), "commit 5");

    // The root commit has nothing before it to compare with, so its whole content must appear as
    // added.
    auto root = DiffParser::parse(await(git.commitDiff(r, last[0].hash)));
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].change, FileDiff::Change::added);
    EXPECT_THROW(await(git.commitDiff(r, "0123456789")), GitError);
}

// By default git show prints no file changes for a merge without conflicts. The diff has to be
// taken against the first parent, main, which leaves what the merge brought in: side.txt, but not
// main.txt.
TEST_F(RepoFixture, MergeCommitShowsItsFirstParentChange) {
    gitIn(repo, "switch", "-q", "-c", "side");
    writeFile(repo / "side.txt", "s\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "side");
    gitIn(repo, "switch", "-q", "main");
    writeFile(repo / "main.txt", "m\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "main");
    gitIn(repo, "merge", "-q", "--no-ff", "-m", "merge side", "side");
    auto commits = await(git.commits(r, std::nullopt, 1, 0));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(commits[0].isMerge());
    EXPECT_EQ(paths(DiffParser::parse(await(git.commitDiff(r, commits[0].hash)))),
              std::vector<std::string>{"side.txt"});
}

TEST_F(RepoFixture, BranchesAndWorktrees) {
    addOrigin(repo, tmp / "origin.git");
    // Committed after addOrigin has pushed main, which puts main exactly one commit ahead of its
    // upstream.
    writeFile(repo / "ahead.txt", "a\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "ahead by one");
    gitIn(repo, "branch", "didid/eng-3-x");
    auto branches = await(git.branches(r));
    // The two local branches only; origin/main exists as well but is not listed.
    ASSERT_EQ(branches.size(), 2u);
    auto main = std::find_if(branches.begin(), branches.end(), [](auto& b) { return b.name == "main"; });
    ASSERT_NE(main, branches.end());
    EXPECT_EQ(main->upstream, "origin/main");
    EXPECT_EQ(main->ahead, 1);
    EXPECT_TRUE(main->isCurrent);
    EXPECT_EQ(main->subject, "ahead by one");

    auto wt = tmp / "wt";
    gitIn(repo, "worktree", "add", "-q", wt.string(), "didid/eng-3-x");
    auto worktrees = await(git.worktrees(r));
    ASSERT_EQ(worktrees.size(), 2u);
    EXPECT_TRUE(worktrees[0].isMain);
    EXPECT_EQ(worktrees[0].branch, "main");
    // The main worktree comes first and the added one second. git reports its resolved path, hence
    // the canonical form.
    EXPECT_EQ(worktrees[1].path, fs::canonical(wt).string());
    EXPECT_EQ(worktrees[1].branch, "didid/eng-3-x");
}

// Six files: c1.txt and c2.txt committed, b.txt edited, and u1 to u3 untracked. Four additions:
// two lines in c1.txt, one in c2.txt and one in b.txt. One deletion: the old line of b.txt.
// Untracked files count as files, but their lines are not added.
TEST_F(RepoFixture, WorkStatCountsCommittedUncommittedAndUntracked) {
    writeFile(repo / "b.txt", "b\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "b");
    gitIn(repo, "switch", "-q", "-c", "task");
    writeFile(repo / "c1.txt", "1\n2\n");
    writeFile(repo / "c2.txt", "1\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "two files");
    writeFile(repo / "b.txt", "changed\n");
    for (auto n : {"u1", "u2", "u3"}) writeFile(repo / n, "u\n");
    EXPECT_EQ(await(git.workStat(r, "main")), (DiffStat{6, 4, 1}));
    // Without a usable base only the three untracked files remain; even the uncommitted edit of
    // b.txt is not counted.
    EXPECT_EQ(await(git.workStat(r, "no-such-base")), (DiffStat{3, 0, 0}));
}

// MARK: changes

TEST_F(RepoFixture, AheadBehind) {
    gitIn(repo, "switch", "-q", "-c", "task");
    for (int i = 0; i < 2; ++i) {
        writeFile(repo / "t.txt", std::to_string(i));
        gitIn(repo, "add", "-A");
        gitIn(repo, "commit", "-q", "-m", "t");
    }
    // The first number counts the commits the second ref has and the first lacks, so swapping the
    // refs swaps the numbers. An unknown ref gives 0 and 0 instead of an error.
    EXPECT_EQ(await(git.aheadBehind(r, "main", "task")), (std::pair<int64_t, int64_t>{2, 0}));
    EXPECT_EQ(await(git.aheadBehind(r, "task", "main")), (std::pair<int64_t, int64_t>{0, 2}));
    EXPECT_EQ(await(git.aheadBehind(r, "main", "nope")), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(RepoFixture, CommitChosenPathsOnly) {
    writeFile(repo / "one.txt", "1\n");
    writeFile(repo / "two.txt", "2\n");
    gitIn(repo, "add", "two.txt");
    // An empty list means "nothing chosen" and must make no commit, even with two.txt staged. It
    // differs from nullopt, which means everything.
    await(git.commit(r, "empty list", std::vector<std::string>{}));
    EXPECT_EQ(await(git.commits(r, std::nullopt, 10, 0)).size(), 1u);
    await(git.commit(r, "only one", std::vector<std::string>{"one.txt"}));
    EXPECT_EQ(trimmed(gitIn(repo, "show", "--name-only", "--format=", "HEAD")), "one.txt");
    // Staged content outside the chosen paths must neither slip into the commit nor lose its place
    // in the index.
    EXPECT_EQ(gitIn(repo, "diff", "--cached", "--name-only"), "two.txt\n"); // still staged
    await(git.commit(r, "all", std::nullopt));
    EXPECT_TRUE(await(git.status(r)).empty());
}

// The message reaches git as written, whatever its length: one longer than the whole
// argument list may be (a task's long title) commits like any other.
TEST_F(RepoFixture, CommitMessagesOfAnyLengthCommitAsWritten) {
    struct Commit {
        const char* name;
        std::function<void(const std::string& message)> run;
    };
    const std::vector<Commit> commits = {
        {"chosen paths", [&](const std::string& m) { await(git.commit(r, m, std::vector<std::string>{"work.txt"})); }},
        {"everything", [&](const std::string& m) { await(git.commit(r, m, std::nullopt)); }},
        {"a task's worktree", [&](const std::string& m) { await(git.commitAll(r, m)); }},
    };
    // The first message is 8 bytes plus 3 << 20, or 3145728, bytes long. The second begins with a
    // real option of git commit and has a line starting with #, which git may drop as a comment:
    // it shows that the text is neither read as arguments nor cleaned of that line.
    const std::vector<std::string> messages = {
        "ACME-1: " + std::string(3 << 20, 'x'),
        "--amend\n\n# kept, as git keeps it for a message it is given\n-m second",
    };
    // Gives the file new content each time, so there is always something to commit, and predicts
    // the number of commits: three ways times two messages end at n = 6, with 7 commits counting
    // "first". An --amend taken as an option would leave the count one short.
    int n = 0;
    for (const auto& commit : commits) {
        for (const auto& message : messages) {
            // Cut to 20 bytes, or a failure would print megabytes.
            SCOPED_TRACE(std::string(commit.name) + " × " + message.substr(0, 20));
            writeFile(repo / "work.txt", std::to_string(++n) + "\n");
            commit.run(message);
            EXPECT_EQ(trimmed(gitIn(repo, "log", "-1", "--format=%B")), message);
            EXPECT_EQ(await(git.commits(r, std::nullopt, 100, 0)).size(), size_t(n) + 1);
        }
    }
}

TEST_F(RepoFixture, CommittingARenamedFileByItsNewPathRecordsTheMove) {
    writeFile(repo / "other.txt", "left alone\n");
    gitIn(repo, "mv", "README.md", "GUIDE.md");
    // Only the new path is named. The removal of README.md has to be committed with it, or the
    // commit would hold both files and leave a staged deletion behind.
    await(git.commit(r, "rename", std::vector<std::string>{"GUIDE.md"}));
    EXPECT_EQ(gitIn(repo, "show", "--name-status", "-M", "--format=", "HEAD"), "R100\tREADME.md\tGUIDE.md\n");
    // Nothing of the rename is left behind; the unticked file stays uncommitted.
    EXPECT_EQ(await(git.status(r)), std::vector<std::string>{"?? other.txt"});
}

TEST_F(RepoFixture, UntrackedFilesAboveTheLimitShowAsBinary) {
    // 99 letters and a newline make 100 bytes. The loop below stops at the first size above the
    // limit, so the file exceeds it by at most 100 bytes.
    std::string line(99, 'a');
    line += '\n';
    std::string big;
    while (big.size() <= Git::untrackedDiffBytes) big += line;
    writeFile(repo / "big.log", big);
    writeFile(repo / "small.txt", "one\ntwo\n");
    auto text = await(git.workingDiff(r));
    // Shows that the large content never entered the diff text, and was not just hidden by the
    // parser.
    EXPECT_LT(text.size(), 4096u);
    auto files = DiffParser::parse(text);
    ASSERT_EQ(paths(files), (std::vector<std::string>{"big.log", "small.txt"}));
    EXPECT_TRUE(files[0].isBinary);
    EXPECT_TRUE(files[0].hunks.empty());
    EXPECT_FALSE(files[1].isBinary);
    EXPECT_EQ(files[1].additions(), 2);
}

TEST_F(RepoFixture, ReadingTheStatusNeverWritesTheIndex) {
    // A file touched without a change: a status that may take the lock writes the
    // refreshed index back.
    auto index = repo / ".git" / "index";
    // Moves the index 10 seconds into the past, so that any rewrite gives it a visibly different
    // time even where file times are coarse.
    auto written = fs::last_write_time(index) - std::chrono::seconds(10);
    fs::last_write_time(index, written);
    // The content stays the same but the time no longer matches the one in the index, which is
    // what makes git want to refresh its entry.
    fs::last_write_time(repo / "README.md", fs::last_write_time(repo / "README.md") + std::chrono::seconds(5));
    EXPECT_TRUE(await(git.repoStatus(r)).entries.empty());
    EXPECT_EQ(fs::last_write_time(index), written);
    // A plain git status on the same files does rewrite the index, so the unchanged time above was
    // not due to a setup that never needed a refresh.
    gitIn(repo, "status", "--porcelain");
    EXPECT_NE(fs::last_write_time(index), written); // what it would have done
}

TEST_F(RepoFixture, DiscardEveryKind) {
    writeFile(repo / "keep.txt", "k\n");
    writeFile(repo / "old.txt", "o\n");
    writeFile(repo / "del.txt", "d\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "base");

    writeFile(repo / "README.md", "modified\n");
    fs::remove(repo / "del.txt");
    gitIn(repo, "mv", "old.txt", "moved.txt");
    writeFile(repo / "staged-new.txt", "n\n");
    gitIn(repo, "add", "staged-new.txt");
    writeFile(repo / cafe, "u\n");

    auto status = await(git.repoStatus(r));
    // One entry for each kind: README.md modified, del.txt removed, old.txt renamed to moved.txt,
    // staged-new.txt added, and one untracked file. The rename is a single entry, so discarding it
    // has to restore the old name as well as remove the new one.
    EXPECT_EQ(status.entries.size(), 5u);
    await(git.discard(r, status.entries));
    EXPECT_TRUE(await(git.status(r)).empty());
    EXPECT_EQ(readFile(repo / "README.md"), "hello\n");
    EXPECT_TRUE(fs::exists(repo / "del.txt"));
    EXPECT_TRUE(fs::exists(repo / "old.txt"));
    EXPECT_FALSE(fs::exists(repo / "moved.txt"));
    EXPECT_FALSE(fs::exists(repo / "staged-new.txt"));
    EXPECT_FALSE(fs::exists(repo / cafe));
    await(git.discard(r, {}));
}

// Everything status shows is committed, each path named: staged removals and renames,
// files removed from the folder, changed and new ones.
TEST_F(RepoFixture, CommitAllTakesEveryKindOfChange) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(repo / name, std::string(name) + "\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "three");
    gitIn(repo, "rm", "-q", "a.txt");
    gitIn(repo, "mv", "b.txt", "b2.txt");
    fs::remove(repo / "c.txt");
    writeFile(repo / "README.md", "changed\n");
    writeFile(repo / "new dir" / "n.txt", "n\n");
    await(git.commitAll(r, "All"));
    EXPECT_EQ(gitIn(repo, "status", "--porcelain"), "");
    // The tree shows the result of each change: a.txt and c.txt are gone, b.txt has become b2.txt,
    // and the file in a new folder with a space in its name is included.
    EXPECT_EQ(gitIn(repo, "ls-tree", "-r", "--name-only", "HEAD"), "README.md\nb2.txt\nnew dir/n.txt\n");
}

TEST_F(RepoFixture, SwitchFetchPullAndPush) {
    auto origin = tmp / "origin.git";
    addOrigin(repo, origin);
    EXPECT_THROW(await(git.switchBranch(r, "nope")), GitError);
    gitIn(repo, "branch", "other");
    await(git.switchBranch(r, "other"));
    EXPECT_EQ(await(git.currentBranch(r)), "other");

    // A second clone moves origin's main ahead.
    auto clone = tmp / "clone";
    gitIn(tmp.path(), "clone", "-q", origin.string(), clone.string());
    gitIn(clone, "config", "user.name", "C");
    gitIn(clone, "config", "user.email", "c@example.com");
    writeFile(clone / "remote.txt", "r\n");
    gitIn(clone, "add", "-A");
    gitIn(clone, "commit", "-q", "-m", "remote work");
    gitIn(clone, "push", "-q");

    const std::string url = origin.string();
    // HEAD is on other, and the fetch moves only origin/main. The local main stays behind by one
    // commit until the pull further down.
    await(git.fetch(r, url));
    EXPECT_EQ(await(git.aheadBehind(r, "main", "origin/main")), (std::pair<int64_t, int64_t>{1, 0}));
    await(git.switchBranch(r, "main"));
    await(git.pull(r, url));
    EXPECT_TRUE(fs::exists(repo / "remote.txt"));

    writeFile(repo / "local.txt", "l\n");
    await(git.commitAll(r, "local"));
    await(git.pushCurrent(r, "main", true, url));
    EXPECT_EQ(trimmed(gitIn(origin, "rev-parse", "main")), trimmed(gitIn(repo, "rev-parse", "HEAD")));
    // The push is given a URL and not the name of the remote, yet origin/main must follow it, or
    // the ahead and behind counts would go stale.
    EXPECT_EQ(trimmed(gitIn(repo, "rev-parse", "origin/main")), trimmed(gitIn(repo, "rev-parse", "HEAD")));

    gitIn(repo, "switch", "-q", "-c", "topic");
    // topic is new and has no upstream. Passing false makes the push set one, which the next line
    // reads back.
    await(git.pushCurrent(r, "topic", false, url));
    EXPECT_EQ(trimmed(gitIn(repo, "rev-parse", "--abbrev-ref", "topic@{upstream}")), "origin/topic");

    // Diverged: pull refuses to merge.
    gitIn(repo, "switch", "-q", "main");
    writeFile(repo / "mine.txt", "m\n");
    await(git.commitAll(r, "mine"));
    writeFile(clone / "theirs.txt", "t\n");
    // Brings the clone up to "local", so its own push is accepted. Afterwards origin has "theirs"
    // and the repository has "mine", each without the other, and no fast-forward is possible.
    gitIn(clone, "pull", "-q", "--ff-only");
    gitIn(clone, "add", "-A");
    gitIn(clone, "commit", "-q", "-m", "theirs");
    gitIn(clone, "push", "-q");
    try {
        await(git.pull(r, url));
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "pull --ff-only --end-of-options " + url + " +refs/heads/main:refs/remotes/origin/main");
    }
}

TEST_F(RepoFixture, FetchFromARemoteThatNeverAnswersEndsAtTheTimeLimit) {
    SilentServer server;
    gitIn(repo, "remote", "add", "origin", server.url());
    TestRuntime rt;
    Git timed = git;
    // A copy, so the runtime and the short limit do not touch the fixture's own git. The limit
    // runs on the test runtime's clock and passes only when the test advances it.
    timed.runtime = &*rt;
    timed.networkTimeout = std::chrono::milliseconds(800);
    for (bool push : {false, true}) {
        auto run = asio::co_spawn(rt->makeStrand(), push ? timed.push(r, "main", server.url()) : timed.fetch(r, server.url()),
                                   asio::use_future);
        // The commands before it (the settings lookups) have limits of their own.
        ASSERT_TRUE(server.awaitConnection());
        // Only after the connection is the network command known to be running. The next timer due
        // must then be exactly networkTimeout away, which shows that this limit is in force and
        // not the one for local commands.
        ASSERT_TRUE(rt.waitForTimers());
        EXPECT_EQ(*rt.clock()->nextDue() - rt.clock()->now(), timed.networkTimeout);
        rt.advance(timed.networkTimeout);
        try {
            run.get(); // SIGTERM ends the group, and with it the output
            FAIL() << "a remote that never answers cannot be reached";
        } catch (const GitError& e) {
            // The push names the commit by its hash on the source side, not by the branch.
            EXPECT_EQ(e.command(), push ? "push --end-of-options " + server.url() + " " +
                                              trimmed(gitIn(repo, "rev-parse", "main")) + ":refs/heads/main"
                                        : "fetch --prune --end-of-options " + server.url() +
                                              " +refs/heads/*:refs/remotes/origin/*");
            // 15 is the number of SIGTERM: the command was ended by the signal and did not exit by
            // itself.
            EXPECT_EQ(e.status(), 15);
        }
    }
}

// A pipe in place of a file git reads (the settings, a worktree's entry), as an agent can
// leave one: the command ends at the time limit, and the error says the repository could
// not be read.
TEST_F(RepoFixture, ACommandGitCannotAnswerEndsAtTheTimeLimitNamingTheRepository) {
    gitIn(repo, "worktree", "add", "-q", "-b", "side", (tmp / "side").string());
    // Each case replaces one file with a pipe. An empty stuck means that the settings lookup
    // itself hangs, so the command asked for never starts and the error names the lookup.
    struct Case {
        const char* name;
        fs::path pipe;
        std::vector<std::string> arguments;
        std::string stuck;              // the command that waits on the pipe, as git's trace names it
        std::string command;            // as the error names it
        std::string said;               // how the CEO is told which command
    };
    const std::string settingsLookup = "config --show-scope --show-origin -z --get-regexp";
    const std::vector<Case> cases = {
        {"the worktree entry's gitdir", repo / ".git" / "worktrees" / "side" / "gitdir", gitArgs("worktree", "prune"),
         "worktree prune", "worktree prune", "git worktree prune"},
        {"the repository's settings", repo / ".git" / "config", gitArgs("status", "--porcelain"), {}, settingsLookup,
         "git config"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(c.pipe);
        // Opening a pipe for reading waits until somebody opens it for writing. Nobody does here,
        // so git hangs without using the processor or failing.
        ASSERT_EQ(::mkfifo(c.pipe.c_str(), 0644), 0);
        TestRuntime rt;
        Git timed = git;
        timed.runtime = &*rt;
        // 5000 milliseconds, which the error text below gives as "5 s".
        timed.localTimeout = std::chrono::milliseconds(5000);
        // Each git tells its start in the trace, before it reads anything.
        const fs::path traces = tmp / ("trace-" + std::string(c.name));
        fs::create_directories(traces);
        (*timed.environment)["GIT_TRACE"] = (traces / "git.log").string();
        auto run = asio::co_spawn(rt->makeStrand(), timed.run(c.arguments, r), asio::use_future);
        // The settings lookup before a command reads the pipe-free settings first.
        if (!c.stuck.empty())
            ASSERT_TRUE(untilFolderShows(traces, [&] {
                // The lookup that runs before the command has a timer of its own. Waiting for the
                // command's own start in the trace avoids advancing the clock while that earlier
                // timer is the one pending.
                return fs::exists(traces / "git.log") &&
                       readFile(traces / "git.log").find("built-in: git " + c.stuck) != std::string::npos;
            }));
        ASSERT_TRUE(rt.waitForTimers());
        EXPECT_EQ(*rt.clock()->nextDue() - rt.clock()->now(), timed.localTimeout);
        rt.advance(timed.localTimeout);
        try {
            run.get();
            ADD_FAILURE() << "git answered through a pipe nobody writes";
        } catch (const GitError& e) {
            // Compared by its beginning, because the settings lookup goes on with the pattern it
            // searches for.
            EXPECT_TRUE(e.command().starts_with(c.command)) << e.command();
            EXPECT_EQ(e.stderrText(), c.said + " did not answer within 5 s, so " + r + " could not be read.");
        }
    }
}

// A case may throw or return something empty; both are accepted. What counts is the side effect:
// no file written, and HEAD still on its branch.
TEST_F(RepoFixture, RefsBeginningWithADashAreNeverReadAsOptions) {
    gitIn(repo, "switch", "-q", "-c", "feature");
    gitIn(repo, "switch", "-q", "main");
    // "--output=<file>" makes log, show, diff and rev-list write their output to a file.
    auto written = tmp / "written";
    const std::string option = "--output=" + written.string();
    struct Case {
        std::string name;
        std::function<asio::awaitable<void>()> op;
    };
    std::vector<Case> cases = {
        {"log", [&]() -> asio::awaitable<void> { co_await git.log(r, option, 5); }},
        {"commits", [&]() -> asio::awaitable<void> { co_await git.commits(r, option, 5, 0); }},
        {"commitMessage", [&]() -> asio::awaitable<void> { co_await git.commitMessage(r, option); }},
        {"commitDiff", [&]() -> asio::awaitable<void> { co_await git.commitDiff(r, option); }},
        {"diffAgainst", [&]() -> asio::awaitable<void> { co_await git.diffAgainst(option, r); }},
        {"workStat", [&]() -> asio::awaitable<void> { co_await git.workStat(r, option); }},
        {"aheadBehind", [&]() -> asio::awaitable<void> { co_await git.aheadBehind(r, option, "main"); }},
        {"mergeBase", [&]() -> asio::awaitable<void> { co_await git.mergeBase(r, "main", option); }},
        {"refExists", [&]() -> asio::awaitable<void> { co_await git.refExists(r, option); }},
        {"switchBranch", [&]() -> asio::awaitable<void> { co_await git.switchBranch(r, "--detach"); }},
    };
    for (const auto& c : cases) {
        try {
            await(c.op());
        } catch (const std::exception&) {
        }
        EXPECT_FALSE(fs::exists(written)) << c.name;
        // Removed after each case, so that one failure is not reported again for the cases after
        // it.
        fs::remove(written);
    }
    EXPECT_EQ(trimmed(gitIn(repo, "rev-parse", "--abbrev-ref", "HEAD")), "main"); // not detached
    // A real option of git rev-parse, which must be looked up as a name and not found. The two
    // lines after it check that ordinary names still work; feature and main are the same commit,
    // hence 0 and 0.
    EXPECT_FALSE(await(git.refExists(r, "-q")));
    EXPECT_TRUE(await(git.refExists(r, "feature")));
    EXPECT_EQ(await(git.aheadBehind(r, "main", "feature")), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(RepoFixture, UntrackedFilesAreDiffedWithoutTheUserExternalDiff) {
    auto tool = tmp / "external-diff";
    writeFile(tool, "#!/bin/sh\necho EXTERNAL\n");
    fs::permissions(tool, fs::perms::owner_all);
    // Set in the repository's own settings, where git diff would run the tool and show its output
    // in place of a patch. DiffParser could not read that.
    gitIn(repo, "config", "diff.external", tool.string());
    writeFile(repo / "new.txt", "fresh\n");
    for (const auto& text : {await(git.workingDiff(r)), await(git.diffAgainst("main", r))}) {
        EXPECT_EQ(text.find("EXTERNAL"), std::string::npos) << text;
        auto files = DiffParser::parse(text);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].id(), "new.txt");
        EXPECT_EQ(files[0].additions(), 1);
    }
}

TEST_F(RepoFixture, ListsTrackedAndUnignoredFilesWithTheirOwnNames) {
    writeFile(repo / ".gitignore", "*.log\nout/\n");
    writeFile(repo / ".env.example", "A=1\n");
    writeFile(repo / "src/main.cpp", "int main() {}\n");
    gitIn(repo, "add", ".gitignore", ".env.example", "src/main.cpp");
    gitIn(repo, "commit", "-q", "-m", "more");
    writeFile(repo / cafe, "new\n");           // untracked, kept
    writeFile(repo / "debug.log", "x\n");      // ignored
    writeFile(repo / "out/bin.o", "x\n");      // ignored folder
    writeFile(repo / "src/new.h", "x\n");      // untracked in a folder
    // Ignore rules apply only to untracked files. Once added by force, debug.log is tracked and
    // must be listed, while out/bin.o stays out.
    gitIn(repo, "add", "--force", "debug.log"); // tracked although ignored: listed

    auto files = await(git.listFiles(r, 20.0));
    // The test does not depend on how tracked and untracked names are mixed. The sort is by bytes,
    // so the dot files come first and README.md before the lower-case names.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".env.example", ".gitignore", "README.md", cafe, "debug.log",
                                               "src/main.cpp", "src/new.h"}));
}

TEST_F(RepoFixture, ListingFailsOnAHungGitAtItsTimeLimitAndOutsideARepository) {
    auto slow = tmp / "slow-git";
    // exec replaces the shell with sleep, so there is one process to end and no child left holding
    // the output open. It would run for 30 seconds against a limit of 0.3.
    writeFile(slow, "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(slow, fs::perms::owner_all);
    Git hung = testGit();
    hung.gitPath = slow.string();
    EXPECT_THROW(await(hung.listFiles(r, 0.3)), GitError);
    fs::create_directories(tmp / "plain");
    // Outside a repository the listing must fail; an empty list would look like a repository
    // without files.
    EXPECT_THROW(await(git.listFiles((tmp / "plain").string(), 20.0)), GitError);
}
