/*
 * Checks how git worktrees are made and removed, how uncommitted work is saved as a patch, and how
 * ignored files such as .env are copied over, using temporary folders and mostly real git. Most
 * tests share a fixture: create() makes or finds a worktree of its repository, the test then
 * changes files on either side, and remove() takes the worktree down and returns a patch path when
 * there was work to save. The later tests call the patch writer and the copier directly. Those
 * that listen for errors on the shared runtime must unsubscribe before the local vectors their
 * handlers fill go away.
 */
#include "GitTestSupport.h"

#include "core/runtime/Runtime.h"
#include "git/CoWCopier.h"
#include "git/Worktrees.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include <sys/stat.h>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

// The key is lowercased and the title follows it as a slug. Runs of spaces, marks and emoji become
// one dash, none is kept at the start, and the title part stops at 36 characters in the ASCII
// cases. The cut comes before the last dash is dropped: 35 b's and " tail" cut to 35 b's and a
// dash, which leaves 35 b's.
TEST(WorktreeBranchName, Slugs) {
    struct Case {
        std::string key, title, branch;
    };
    // Accented letters are kept and lowercased, so the capital in the fourth title comes out as C3
    // BC. Its literal is split in two because a hex escape takes in every hex digit after it, and
    // the b and e of "ber" would count as such.
    for (const auto& c : std::vector<Case>{
             {"ENG-12", "Fix login!!  (part 2)", "didid/eng-12-fix-login-part-2"},
             {"ENG-1", "!!!", "didid/eng-1-"},
             {"ENG-1", "", "didid/eng-1-"},
             {"ENG-2", "Café Über 2", "didid/eng-2-caf\xC3\xA9-\xC3\xBC" "ber-2"},
             {"ENG-3", "Ship \xF0\x9F\x9A\x80 now", "didid/eng-3-ship-now"},
             {"ENG-4", std::string(50, 'a'), "didid/eng-4-" + std::string(36, 'a')},
             {"ENG-5", std::string(35, 'b') + " tail", "didid/eng-5-" + std::string(35, 'b')},
             {"Ops_7", "Version 2.0", "didid/ops_7-version-2-0"},
             // Long runs of marks before the letters, and letters far past the cut.
             {"ENG-6", std::string(500, '!') + "ab " + std::string(40, 'c'), "didid/eng-6-ab-" + std::string(33, 'c')},
             {"ENG-7", std::string(34, 'd') + std::string(300, '-') + "ef" + std::string(64 * 1024 * 1024, 'g'),
              "didid/eng-7-" + std::string(34, 'd') + "-e"},
             {"ENG-8", std::string(36, 'h') + std::string(64 * 1024 * 1024, '.'), "didid/eng-8-" + std::string(36, 'h')},
         })
        EXPECT_EQ(WorktreeManager::branchName(c.key, c.title), c.branch) << c.title;
}

namespace {

// Members are set up in the order they are declared, so tmp must stay above repo, root and
// patches, git above manager, and repo above r.
struct WorktreeFixture : ::testing::Test {
    TempDir tmp;
    Git git = testGit();
    WorktreeManager manager{git};
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    std::string root = (tmp / "worktrees").string();
    std::string patches = (tmp / "patches").string();
    // Both .env patterns are needed, since .env.* does not match plain .env. A match alone is not
    // enough for a copy: .envrc is listed so that a test can show that git must ignore the file as
    // well.
    std::vector<std::string> patterns = {".env", ".env.*", ".envrc"};

    // The remote registered with the repository, when it has one.
    std::optional<std::string> remote;

    // The remote is read at the time of the call, so a test sets it before calling. The same key
    // and title lead to the same branch and folder, which is why a second call can find the first
    // worktree again.
    WorktreeInfo create(const std::string& key = "ENG-12", const std::string& title = "Fix login") {
        return await(manager.create(r, root, key, title, "main", patterns, remote));
    }
    // The porcelain form prints each worktree's full path, so finding npos for a path means git no
    // longer has it registered.
    std::string worktreeList() { return gitIn(repo, "worktree", "list", "--porcelain"); }
};

} // namespace

TEST_F(WorktreeFixture, CreatesABranchFromTheFetchedDefaultBranchWithPreservedFiles) {
    // The later rule takes .env.example back out of the ignored set, and .envrc is not mentioned
    // at all. The file is committed so that the new worktree has the same rules, without which the
    // copied files would show up in its status.
    writeFile(repo / ".gitignore", ".env\n.env.*\n!.env.example\nnode_modules/\n");
    writeFile(repo / ".env.example", "EXAMPLE=1\n");
    gitIn(repo, "add", "-A");
    gitIn(repo, "commit", "-q", "-m", "ignore rules");
    addOrigin(repo, tmp / "origin.git");
    remote = (tmp / "origin.git").string();
    // origin/main moves ahead of the local main: the task starts from origin's.
    auto clone = tmp / "clone";
    // The new commit is pushed from a separate clone, so neither main nor origin/main in the
    // fixture's repository knows of it. Only a fetch made during create() can bring upstream.txt
    // into the worktree.
    gitIn(tmp.path(), "clone", "-q", (tmp / "origin.git").string(), clone.string());
    gitIn(clone, "config", "user.name", "C");
    gitIn(clone, "config", "user.email", "c@example.com");
    writeFile(clone / "upstream.txt", "u\n");
    gitIn(clone, "add", "-A");
    gitIn(clone, "commit", "-q", "-m", "upstream");
    gitIn(clone, "push", "-q");

    writeFile(repo / ".env", "SECRET=1\n");
    writeFile(repo / "config/.env.local", "LOCAL=1\n");
    // Git quotes names with such bytes in its normal output, so this file is found only if paths
    // are passed to and from git unaltered.
    writeFile(repo / ".env.caf\xC3\xA9 b", "ACCENT=1\n");
    writeFile(repo / "a/b/.env", "THREE=1\n");
    // One folder deeper than a/b/.env, which is copied; this one is expected to stay behind, so
    // the pair marks the limit of the search.
    writeFile(repo / "a/b/c/.env", "FOUR=1\n");
    writeFile(repo / "node_modules/x/.env", "NM=1\n");
    writeFile(repo / ".envrc", "untracked but not ignored\n");
    ::chmod((repo / ".env").c_str(), 0600);

    auto info = create();
    auto path = tmp / "worktrees" / "shop" / "eng-12-fix-login";
    // The folder is the root, then the repository's folder name, then the branch name without its
    // "didid/" prefix.
    EXPECT_EQ(info, (WorktreeInfo{path.string(), "didid/eng-12-fix-login", "main"}));
    EXPECT_EQ(trimmed(gitIn(path, "rev-parse", "--abbrev-ref", "HEAD")), "didid/eng-12-fix-login");
    EXPECT_TRUE(fs::exists(path / "upstream.txt"));
    // (git's answer to "no upstream" is a fatal error, so asked directly.)
    EXPECT_THROW(gitIn(path, "rev-parse", "--abbrev-ref", "didid/eng-12-fix-login@{upstream}"), GitError)
        << "no upstream";

    EXPECT_EQ(readFile(path / ".env"), "SECRET=1\n");
    // The mode was narrowed to 0600 in the source, and the copy must not open it to other users.
    EXPECT_EQ(fs::status(path / ".env").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(path / "config/.env.local"), "LOCAL=1\n");
    EXPECT_EQ(readFile(path / ".env.caf\xC3\xA9 b"), "ACCENT=1\n");
    EXPECT_EQ(readFile(path / "a/b/.env"), "THREE=1\n");
    EXPECT_FALSE(fs::exists(path / "a/b/c/.env"));
    EXPECT_FALSE(fs::exists(path / "node_modules"));
    EXPECT_FALSE(fs::exists(path / ".envrc")); // git does not ignore it: never copied
    EXPECT_FALSE(fs::exists(path / ".env.didid-tmp"));
    // The worktree itself stays clean: preserved files are ignored there too.
    EXPECT_TRUE(await(git.status(path.string())).empty());
}

TEST_F(WorktreeFixture, SecondCreateReturnsTheSameWorktree) {
    auto first = create();
    writeFile(fs::path(first.path) / "work.txt", "w\n");
    auto second = create();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(fs::exists(fs::path(first.path) / "work.txt"));

    // The folder is still there but now has another branch checked out. Handing it back would put
    // the task's work on the wrong branch, so create() must fail instead.
    gitIn(first.path, "switch", "-q", "-c", "elsewhere");
    try {
        create();
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "worktree add");
        EXPECT_EQ(e.status(), 1);
        EXPECT_EQ(e.stderrText(), first.path + " already exists on a different branch.");
    }
}

TEST_F(WorktreeFixture, RootInsideTheRepositoryIsRefused) {
    try {
        await(manager.create(r, (repo / "trees").string(), "ENG-1", "x", "main", {}));
        FAIL();
    } catch (const GitError& e) {
        EXPECT_EQ(e.errorDescription(), "git worktree add failed (1): Worktree root is inside the repository.");
    }
    // Through a symbolic link to the repository: the repository side is resolved.
    fs::create_directory_symlink(repo, tmp / "link");
    // The repository is named through the link and the root by its real path. Compared as plain
    // text, "link" and "shop/trees" look unrelated, so the check holds only once the link is
    // resolved.
    EXPECT_THROW(await(manager.create((tmp / "link").string(), (repo / "trees").string(), "ENG-1", "x", "main", {})),
                 GitError);
}

TEST_F(WorktreeFixture, WithoutAnyBaseTheWorktreeAddErrorIsThrown) {
    // No origin: the fetch fails quietly and the local default branch is the base.
    auto info = create();
    EXPECT_TRUE(fs::exists(info.path));
    try {
        await(manager.create(r, root, "ENG-2", "y", "no-such-branch", {}));
        FAIL();
    } catch (const GitError& e) {
        // rfind with position 0 gives 0 only when the text starts with the prefix. The rest of the
        // command holds a temporary path and is not compared.
        EXPECT_EQ(e.command().rfind("worktree add --no-track -b didid/eng-2-y ", 0), 0u) << e.command();
        EXPECT_NE(e.status(), 0);
    }
}

TEST_F(WorktreeFixture, DefaultBranchBeginningWithADashIsNeverReadAsAnOption) {
    addOrigin(repo, tmp / "origin.git");
    // Read as an option, this would have git fetch run a program of the caller's choice.
    auto ran = tmp / "ran";
    // Taken as an option, this would have the shell create the marker file and then start the
    // usual git-upload-pack, so the fetch might even succeed. The missing marker is therefore the
    // proof, not the thrown error alone.
    const std::string branch = "--upload-pack=touch " + ran.string() + "; git-upload-pack";
    EXPECT_THROW(await(manager.create(r, root, "ENG-4", "dash", branch, {}, (tmp / "origin.git").string())), GitError);
    EXPECT_FALSE(fs::exists(ran));
}

// Time in the test runtime moves only by hand, so the order matters: start the creation, see the
// fetch connect, see its timer set, and only then move time on.
TEST_F(WorktreeFixture, StalledFetchDoesNotHoldCreation) {
    SilentServer server;
    gitIn(repo, "remote", "add", "origin", server.url());
    TestRuntime rt;
    // A copy, so the fixture's own manager keeps its runtime and time limit. It holds a plain
    // pointer to the test runtime, which must outlive the creation.
    WorktreeManager timed = manager;
    timed.git.runtime = &*rt;
    timed.git.networkTimeout = std::chrono::milliseconds(500);
    // The work runs on a strand and hands back a future, which leaves this thread free to move the
    // clock. Waiting for the result here would block for good.
    auto creating = asio::co_spawn(rt->makeStrand(), timed.create(r, root, "ENG-3", "Stall", "main", {}, server.url()),
                                   asio::use_future);
    // The settings lookups before the fetch have limits of their own.
    ASSERT_TRUE(server.awaitConnection()); // the fetch
    // If time moved before the timer was set, the 500 ms would count from the later moment, never
    // run out, and leave get() waiting.
    ASSERT_TRUE(rt.waitForTimers()); // the fetch's time limit
    rt.advance(timed.git.networkTimeout);
    auto info = creating.get();
    EXPECT_TRUE(fs::exists(info.path));
    // With the fetch given up, the local main is the base, so both commits are the same.
    EXPECT_EQ(trimmed(gitIn(info.path, "rev-parse", "HEAD")), trimmed(gitIn(repo, "rev-parse", "main")));
}

// Covers the three kinds of change a patch can lose: an edit to a tracked file, a new untracked
// file with a space in its name, and binary content.
TEST_F(WorktreeFixture, RemovalSavesUncommittedWorkAsAPatch) {
    auto info = create();
    fs::path wt = info.path;
    writeFile(wt / "README.md", "changed\n");
    writeFile(wt / "new file.txt", "brand new\n");
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    writeFile(wt / "blob.bin", std::string("\x00\x01\x02\xff", 4));

    auto patch = await(manager.remove(r, info, patches));
    ASSERT_TRUE(patch);
    EXPECT_EQ(fs::path(*patch).parent_path(), fs::path(patches));
    auto name = fs::path(*patch).filename().string();
    // The slash of the branch name becomes an underscore, as it would otherwise name a subfolder.
    // What follows the last dash varies, so only the start is compared.
    EXPECT_EQ(name.rfind("didid_eng-12-fix-login-", 0), 0u) << name;
    EXPECT_EQ(fs::path(name).extension(), ".patch");
    EXPECT_FALSE(fs::exists(wt));
    EXPECT_EQ(worktreeList().find(info.path), std::string::npos);
    // Nothing was committed on the branch, so it counts as merged and goes.
    EXPECT_FALSE(await(git.refExists(r, "refs/heads/didid/eng-12-fix-login")));

    // The patch brings all three back.
    gitIn(repo, "apply", *patch);
    EXPECT_EQ(readFile(repo / "README.md"), "changed\n");
    EXPECT_EQ(readFile(repo / "new file.txt"), "brand new\n");
    EXPECT_EQ(readFile(repo / "blob.bin"), std::string("\x00\x01\x02\xff", 4));
}

// Colour codes in a diff make it unreadable to git apply, and without the a/ and b/ prefixes apply
// would strip a real folder or file name. Linked worktrees share the repository's settings, so
// both reach the diff that remove() makes.
TEST_F(WorktreeFixture, PatchAppliesWhateverTheUserDiffSettings) {
    auto info = create();
    gitIn(repo, "config", "color.ui", "always");
    gitIn(repo, "config", "diff.noprefix", "true");
    writeFile(fs::path(info.path) / "README.md", "changed\n");
    auto patch = await(manager.remove(r, info, patches));
    ASSERT_TRUE(patch);
    gitIn(repo, "apply", *patch);
    EXPECT_EQ(readFile(repo / "README.md"), "changed\n");
}

TEST_F(WorktreeFixture, CleanRemovalKeepsAnUnmergedBranchForTheNextCreate) {
    auto info = create();
    writeFile(fs::path(info.path) / "done.txt", "d\n");
    gitIn(info.path, "add", "-A");
    gitIn(info.path, "commit", "-q", "-m", "task work");
    // All work is committed, so there is nothing to save and no patch path comes back.
    EXPECT_EQ(await(manager.remove(r, info, patches)), std::nullopt);
    EXPECT_FALSE(fs::exists(info.path));
    // The branch has a commit that main lacks; deleting it would lose the task's work.
    EXPECT_TRUE(await(git.refExists(r, "refs/heads/didid/eng-12-fix-login")));

    auto again = create();
    EXPECT_EQ(again, info);
    EXPECT_EQ(readFile(fs::path(again.path) / "done.txt"), "d\n"); // checked out, not reset
}

TEST_F(WorktreeFixture, FolderAlreadyGoneIsPrunedWithoutError) {
    auto info = create();
    // Deleted without telling git, which still lists the worktree. There is no work left to save,
    // so remove() returns nothing and only the registration has to go.
    fs::remove_all(info.path);
    EXPECT_EQ(await(manager.remove(r, info, patches)), std::nullopt);
    EXPECT_EQ(worktreeList().find(info.path), std::string::npos);
    await(manager.prune(r));
    // A folder git cannot work in is told, not taken for pruned.
    fs::create_directories(tmp / "not-a-repo");
    EXPECT_THROW(await(manager.prune((tmp / "not-a-repo").string())), GitError);
}

TEST_F(WorktreeFixture, UnsavableWorkKeepsTheWorktree) {
    auto info = create();
    writeFile(fs::path(info.path) / "precious.txt", "p\n");
    // The patch folder cannot exist: a file is in its way.
    writeFile(tmp / "blocked", "");
    // A folder cannot be made below a regular file. The error must come before anything is
    // deleted, which the next two checks confirm by the file and the registration.
    EXPECT_THROW(await(manager.remove(r, info, (tmp / "blocked" / "patches").string())), std::system_error);
    EXPECT_EQ(readFile(fs::path(info.path) / "precious.txt"), "p\n");
    EXPECT_NE(worktreeList().find(info.path), std::string::npos);

    // A status that fails stops the removal as well.
    auto gitFile = fs::path(info.path) / ".git";
    // In a linked worktree .git is a small file that points to the repository's data. Pointing it
    // nowhere makes git status fail, and a failed status must not be read as "no changes".
    auto saved = readFile(gitFile);
    writeFile(gitFile, "gitdir: /nowhere\n");
    EXPECT_THROW(await(manager.remove(r, info, patches)), GitError);
    EXPECT_TRUE(fs::exists(fs::path(info.path) / "precious.txt"));
    // With the pointer restored the same call goes through, and the result is a patch because
    // precious.txt was still uncommitted.
    writeFile(gitFile, saved);
    EXPECT_TRUE(await(manager.remove(r, info, patches)));
    EXPECT_FALSE(fs::exists(info.path));
}

TEST(PatchFile, NeverReplacesAnEarlierPatch) {
    TempDir dir;
    auto first = writeNewPatchFile(dir.path().string(), "didid_a_b-100", "one");
    auto second = writeNewPatchFile(dir.path().string(), "didid_a_b-100", "two");
    EXPECT_EQ(fs::path(first).filename(), "didid_a_b-100.patch");
    // A taken name gets "-2" before the extension, so two removals with the same stamp both keep
    // their work.
    EXPECT_EQ(fs::path(second).filename(), "didid_a_b-100-2.patch");
    EXPECT_EQ(readFile(first), "one");
    EXPECT_EQ(readFile(second), "two");
    size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u); // no temporary left behind
}

TEST(CoWCopier, RunsGitOnlyWhenSomethingMatches) {
    TempDir tmp;
    auto from = tmp / "from";
    auto to = tmp / "to";
    writeFile(from / "README.md", "r\n");
    fs::create_directories(to);
    auto fakeGit = tmp / "git";
    writeFile(fakeGit, "#!/bin/sh\necho ran >> \"" + (tmp / "ran").string() + "\"\nexit 1\n");
    ::chmod(fakeGit.c_str(), 0755);
    Git git{fakeGit.string(), std::nullopt};
    git.runtime = &sharedRuntime();
    // Neither call has anything to ask git: the first has no patterns, and in the second no file
    // is named .env yet.
    await(CoWCopier::copyPreserved(git, from.string(), to.string(), {}));
    await(CoWCopier::copyPreserved(git, from.string(), to.string(), {".env"}));
    EXPECT_FALSE(fs::exists(tmp / "ran"));
    writeFile(from / ".env", "x\n");
    await(CoWCopier::copyPreserved(git, from.string(), to.string(), {".env"}));
    EXPECT_TRUE(fs::exists(tmp / "ran"));
    EXPECT_FALSE(fs::exists(to / ".env")); // git said nothing is ignored
}

TEST(CoWCopier, ExistingFileInTheWorktreeIsKept) {
    TempDir tmp;
    auto from = makeRepo(tmp / "from");
    writeFile(from / ".gitignore", "*.local\n");
    writeFile(from / "db.local", "source\n");
    // Put there before the copy, so the two files show both outcomes of one run: the worktree's
    // own version stays, and the missing one is filled in.
    writeFile(tmp / "to" / "db.local", "mine\n");
    writeFile(from / "other.local", "copied\n");
    await(CoWCopier::copyPreserved(testGit(), from.string(), (tmp / "to").string(), {"*.local"}));
    EXPECT_EQ(readFile(tmp / "to" / "db.local"), "mine\n");
    EXPECT_EQ(readFile(tmp / "to" / "other.local"), "copied\n");
}

TEST(CoWCopier, NamedPipeIsSkippedWithoutWaitingForAWriter) {
    TempDir tmp;
    auto from = makeRepo(tmp / "from");
    writeFile(from / ".gitignore", ".env\n.env.*\n");
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // copier that simply opened .env would hang the test.
    ASSERT_EQ(::mkfifo((from / ".env").c_str(), 0600), 0);
    writeFile(from / ".env.local", "copied\n");
    fs::create_directories(tmp / "to");
    EXPECT_FALSE(CoWCopier::cloneFile((from / ".env").string(), (tmp / "pipe-copy").string()));
    await(CoWCopier::copyPreserved(testGit(), from.string(), (tmp / "to").string(), {".env", ".env.*"}));
    EXPECT_EQ(readFile(tmp / "to" / ".env.local"), "copied\n");
    EXPECT_FALSE(fs::exists(tmp / "to" / ".env"));
}

// A worktree is the agent's to change: a folder there made a link to one outside (where the
// CEO keeps keys) takes no preserved file, at any depth, and is told once however many
// files would have gone through it; a plain folder beside it gets its copy.
TEST(CoWCopier, AFolderOfTheWorktreeThatIsALinkTakesNoCopy) {
    TempDir tmp;
    auto from = makeRepo(tmp / "from");
    writeFile(from / ".gitignore", ".env\n");
    writeFile(from / "config" / ".env", "TOKEN=1\n");
    // Both this file and config/.env would pass through the linked folder. One message for the two
    // shows that reports are made per link, not per file.
    writeFile(from / "config" / "deep" / ".env", "TOKEN=2\n");
    writeFile(from / "app" / ".env", "TOKEN=3\n");
    fs::create_directories(tmp / "keys");
    const auto to = tmp / "worktree";
    fs::create_directories(to / "app");
    fs::create_symlink(tmp / "keys", to / "config");

    std::mutex toldMutex;
    std::vector<std::string> told;
    auto subscription = sharedRuntime().errors().subscribe([&](const BackgroundError& e) {
        // The error channel belongs to the shared runtime, so reports from elsewhere are filtered
        // out. The lock is there because a report may come from another thread.
        if (e.where != "worktree.preserve") return;
        std::lock_guard lock(toldMutex);
        told.push_back(e.message);
    });
    await(CoWCopier::copyPreserved(testGit(), from.string(), to.string(), {".env"}));
    // The handler holds references to the local vector and mutex, so it must be gone before they
    // are.
    sharedRuntime().errors().unsubscribe(subscription);
    EXPECT_TRUE(fs::is_empty(tmp / "keys"));
    EXPECT_EQ(readFile(to / "app" / ".env"), "TOKEN=3\n");
    std::lock_guard lock(toldMutex);
    EXPECT_EQ(told, std::vector<std::string>{(to / "config").string() + " is a link; skipped"});
}

// A preserved file is copied only as a regular file of one name, with its mode: a link
// (to a key outside the checkout, or a second name of one) and a pipe are skipped, and
// each is told once however many worktrees are made.
TEST(CoWCopier, LinksAndPipesAreSkippedAndToldOnce) {
    TempDir tmp;
    auto from = makeRepo(tmp / "from");
    // Here .envrc is ignored too, unlike in the worktree test above, so it is the one plain file
    // that must be copied.
    writeFile(from / ".gitignore", ".env\n.env.*\n.envrc\n");
    writeFile(tmp / "outside" / "key", "secret\n");
    writeFile(tmp / "outside" / "other", "secret too\n");
    ::chmod((tmp / "outside" / "key").c_str(), 0600);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> told; // after the file's path; nothing: copied as it is
    };
    const std::vector<Case> cases{
        {".env", [&](const fs::path& p) { fs::create_symlink(tmp / "outside" / "key", p); }, "is a link; skipped"},
        {".env.local", [&](const fs::path& p) { fs::create_hard_link(tmp / "outside" / "other", p); },
         "is a link; skipped"},
        {".env.pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a pipe; skipped"},
        {".envrc",
         [](const fs::path& p) {
             writeFile(p, "export A=1\n");
             ::chmod(p.c_str(), 0600);
         },
         std::nullopt},
    };
    for (const auto& c : cases) c.make(from / c.name);

    std::mutex toldMutex;
    std::vector<std::string> told;
    auto subscription = sharedRuntime().errors().subscribe([&](const BackgroundError& e) {
        if (e.where != "worktree.preserve") return;
        std::lock_guard lock(toldMutex);
        told.push_back(e.message);
    });
    // Two worktrees are filled from the same source. The second pass must skip the same files
    // without reporting them again.
    for (const char* worktree : {"one", "two"}) {
        fs::create_directories(tmp / worktree);
        await(CoWCopier::copyPreserved(testGit(), from.string(), (tmp / worktree).string(), {".env", ".env.*", ".envrc"}));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + " in " + worktree);
            auto copy = tmp / worktree / c.name;
            std::error_code ec;
            if (c.told) {
                // Looks at the entry itself and not at what it points to, so even a copied link
                // with a missing target would be noticed.
                EXPECT_FALSE(fs::exists(fs::symlink_status(copy, ec)));
                continue;
            }
            struct stat st {};
            // lstat does not follow links, so a link in place of a copy fails the regular-file
            // check. A link count of 1 further shows that the copy is not a second name of the
            // source.
            ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(readFile(copy), "export A=1\n");
        }
    }
    sharedRuntime().errors().unsubscribe(subscription);
    // A multiset ignores the order of the reports but counts repeats, so a file told twice makes
    // the comparison fail. Three entries are expected, one for each case with a message.
    std::multiset<std::string> expected;
    for (const auto& c : cases)
        if (c.told) expected.insert((from / c.name).string() + " " + *c.told);
    std::lock_guard lock(toldMutex);
    EXPECT_EQ(std::multiset<std::string>(told.begin(), told.end()), expected);
    // Nothing outside was touched.
    EXPECT_EQ(readFile(tmp / "outside" / "key"), "secret\n");
}
