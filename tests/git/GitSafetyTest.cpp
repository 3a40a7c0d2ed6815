// Git never runs a program named by the configuration of a folder agents write.

#include "git/GitTestSupport.h"
#include "git/Worktrees.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// Programs planted in a repository's settings; each one that runs leaves its name in the
// marker file.
struct Plants {
    fs::path root;
    fs::path marker = root / "ran";

    explicit Plants(fs::path r) : root(std::move(r)) { fs::create_directories(root / "bin"); }

    // A program that notes `name` and ends at once: one that git started by mistake never
    // leaves git waiting for an answer (a filter process, ssh), so a fault fails the test.
    std::string program(const std::string& name) {
        auto path = root / "bin" / name;
        writeFile(path, "#!/bin/sh\necho " + name + " >> '" + marker.string() + "'\nexit 0\n");
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    // A folder with every hook git knows of, each noting its name.
    std::string hooks(const fs::path& dir) {
        fs::create_directories(dir);
        for (const char* hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-push",
                                 "post-checkout", "post-index-change", "reference-transaction", "pre-auto-gc",
                                 "pre-receive", "update", "post-receive", "post-update", "push-to-checkout"}) {
            writeFile(dir / hook, "#!/bin/sh\necho " + std::string(hook) + " >> '" + marker.string() + "'\nexit 0\n");
            fs::permissions(dir / hook, fs::perms::owner_all);
        }
        return dir.string();
    }
    std::string ran() const { return fs::exists(marker) ? readFile(marker) : std::string(); }
};

// A commit on top of HEAD that carries a signature header, so a signature check has
// something to verify.
void addSignedLookingCommit(const fs::path& repo) {
    std::string head = gitIn(repo, "cat-file", "commit", "HEAD");
    auto split = head.find("\n\n");
    std::string parent = trimmed(gitIn(repo, "rev-parse", "HEAD"));
    std::string tree = head.substr(0, head.find('\n'));
    std::string body = tree + "\nparent " + parent +
                       "\nauthor T <t@e> 1700000000 +0000\ncommitter T <t@e> 1700000000 +0000\n"
                       "gpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n" +
                       head.substr(split);
    std::string hash = trimmed(
        await(testGit().run(gitArgs("hash-object", "-t", "commit", "-w", "--stdin"), repo.string(), body, 0)));
    gitIn(repo, "update-ref", "HEAD", hash);
}

} // namespace

// What the git page and a task's Changes tab read, with programs planted in the settings
// of the repository (whose .git is inside a folder agents are given when it is a
// project's folder).
TEST(GitSafety, ReadingCommandsRunNothingTheRepositoryConfigures) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& repo, Plants& p)> plant;
    };
    const std::vector<Case> cases = {
        {"fsmonitor", [](const fs::path& repo, Plants& p) { gitIn(repo, "config", "core.fsmonitor", p.program("fsmonitor")); }},
        {"external diff", [](const fs::path& repo, Plants& p) { gitIn(repo, "config", "diff.external", p.program("external")); }},
        {"diff driver",
         [](const fs::path& repo, Plants& p) {
             writeFile(repo / ".git" / "info" / "attributes", "* diff=planted\n");
             gitIn(repo, "config", "diff.planted.command", p.program("driver"));
         }},
        {"text conversion",
         [](const fs::path& repo, Plants& p) {
             writeFile(repo / ".git" / "info" / "attributes", "* diff=planted\n");
             gitIn(repo, "config", "diff.planted.textconv", p.program("textconv"));
         }},
        {"hooks path", [](const fs::path& repo, Plants& p) { gitIn(repo, "config", "core.hooksPath", p.hooks(p.root / "hooks")); }},
        {"hooks folder", [](const fs::path& repo, Plants& p) { p.hooks(repo / ".git" / "hooks"); }},
        {"signature check",
         [](const fs::path& repo, Plants& p) {
             addSignedLookingCommit(repo);
             gitIn(repo, "config", "log.showSignature", "true");
             gitIn(repo, "config", "gpg.program", p.program("gpg"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        Plants plants(tmp / "planted");
        fs::path repo = makeRepo(tmp / "shop");
        c.plant(repo, plants);
        writeFile(repo / "README.md", "changed\n");
        writeFile(repo / "new.txt", "new\n");
        ASSERT_EQ(plants.ran(), "") << "planted by the test's own set-up";

        Git git = testGit();
        std::string r = repo.string();
        await(git.repoStatus(r));
        await(git.status(r));
        await(git.listFiles(r, std::nullopt));
        EXPECT_NE(await(git.workingDiff(r)).find("+changed"), std::string::npos);
        await(git.diffAgainst("main", r));
        await(git.workStat(r, "main"));
        await(git.commits(r, std::nullopt, 50, 0));
        await(git.commitDiff(r, "HEAD"));
        await(git.commitMessage(r, "HEAD"));
        await(git.log(r, "HEAD", 5));
        await(git.branches(r));
        await(git.worktrees(r));
        await(git.aheadBehind(r, "HEAD", "main"));
        EXPECT_EQ(plants.ran(), "");
    }
}

namespace {

struct AgentFolder : ::testing::Test {
    TempDir tmp;
    Plants plants{tmp / "planted"};
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    fs::path globalConfig = tmp / "user.gitconfig";

    // The user's own settings in a global file of the test's, and a git for the task's worktree.
    Git worktreeGit() {
        Git git = testGit();
        (*git.environment)["GIT_CONFIG_GLOBAL"] = globalConfig.string();
        return git;
    }
    void userSetting(const std::string& key, const std::string& value) {
        gitIn(tmp.path(), "config", "--file", globalConfig.string(), "--add", key, value);
    }
    std::string worktree() {
        writeFile(globalConfig, "");
        WorktreeManager manager{testGit()};
        return await(manager.create(r, (tmp / "worktrees").string(), "ENG-1", "Fix", "main", {})).path;
    }
};

} // namespace

// The application's own commit in a task's worktree: no hook, filter or signing program of
// the repository's runs; the user's own signing program still does.
TEST_F(AgentFolder, CommitRunsNoProgramTheRepositoryNames) {
    std::string wt = worktree();
    gitIn(repo, "config", "core.fsmonitor", plants.program("fsmonitor"));
    gitIn(repo, "config", "core.hooksPath", plants.hooks(tmp / "hooks"));
    plants.hooks(repo / ".git" / "hooks");
    writeFile(repo / ".git" / "info" / "attributes", "*.txt filter=planted diff=planted\n");
    gitIn(repo, "config", "filter.planted.clean", plants.program("clean"));
    gitIn(repo, "config", "filter.planted.process", plants.program("process"));
    gitIn(repo, "config", "diff.planted.textconv", plants.program("textconv"));
    writeFile(fs::path(wt) / "fix.txt", "fixed\n");

    Git git = worktreeGit();
    await(git.status(wt));
    await(git.untrackedDiffs(wt, 10, std::nullopt));
    await(git.commitAll(wt, "Fix"));
    EXPECT_EQ(gitIn(wt, "log", "-1", "--format=%s"), "Fix\n");
    EXPECT_EQ(plants.ran(), "");

    // Signing asked for by the repository signs nothing: a key an agent names would stop
    // every commit, and the program it names never runs.
    gitIn(repo, "config", "commit.gpgSign", "true");
    gitIn(repo, "config", "user.signingKey", "nobody@example.invalid");
    gitIn(repo, "config", "gpg.program", plants.program("planted-gpg"));
    userSetting("gpg.program", plants.program("user-gpg"));
    writeFile(fs::path(wt) / "more.txt", "more\n");
    await(git.commitAll(wt, "More"));
    EXPECT_EQ(gitIn(wt, "log", "-1", "--format=%s"), "More\n");
    EXPECT_EQ(plants.ran(), "");
}

// Credential helpers and the password prompt of a push come from the user's own settings,
// in a task's worktree and in the repository it shares its configuration with.
TEST_F(AgentFolder, CredentialProgramsComeFromTheUsersOwnSettings) {
    std::string wt = worktree();
    userSetting("credential.helper", plants.program("user-helper"));
    gitIn(repo, "config", "credential.helper", plants.program("planted-helper"));
    gitIn(repo, "config", "credential.https://example.com.helper", plants.program("planted-url-helper"));
    gitIn(repo, "config", "core.askPass", plants.program("planted-askpass"));
    auto fill = [&](const Git& git) {
        auto env = await(git.environmentFor(gitArgs("credential", "fill"), wt));
        auto out = await(CommandRunner::run(git.rt(), git.gitPath, gitArgs("credential", "fill"), wt, env,
                                            std::string("protocol=https\nhost=example.com\n\n")));
        (void)out; // nothing answers: git gives up without a prompt
        std::string ran = plants.ran();
        std::error_code ec;
        fs::remove(plants.marker, ec);
        return ran;
    };
    EXPECT_EQ(fill(worktreeGit()), "user-helper\n");

    // In the repository itself too: its shared configuration is a file agents write.
    std::error_code ec;
    fs::remove(plants.marker, ec);
    auto env = await(worktreeGit().environmentFor(gitArgs("credential", "fill"), r));
    (void)await(CommandRunner::run(sharedRuntime(), "/usr/bin/git", gitArgs("credential", "fill"), r, env,
                                   std::string("protocol=https\nhost=example.com\n\n")));
    EXPECT_EQ(plants.ran(), "user-helper\n");
}

TEST_F(AgentFolder, LinkCheckTellsACheckoutFromAnythingElse) {
    using State = WorktreeLink::State;
    std::string wt = worktree();
    fs::path other = makeRepo(tmp / "other");
    std::string otherWt =
        await(WorktreeManager{testGit()}.create(other.string(), (tmp / "others").string(), "ENG-2", "X", "main", {})).path;
    struct Case {
        const char* name;
        std::function<std::string()> make; // returns the folder to check
        State state;
        std::string problem;
    };
    auto folder = [&](const std::string& name) {
        fs::create_directories(tmp / name);
        return (tmp / name).string();
    };
    // A worktree of the repository itself, whose entry (<git folder>/worktrees/<name>) is
    // then changed by `plant`, as an agent could from its shell.
    // All are made first: git reads every entry when it adds a worktree, and would wait on a pipe.
    std::map<std::string, fs::path> entries;
    for (const char* name : {"common-other", "common-climb", "common-gone", "common-pipe", "gitdir-pipe"}) {
        WorktreeManager manager{testGit()};
        auto info = await(manager.create(r, (tmp / "wts").string(), "ENG-" + std::to_string(10 + entries.size()), "X",
                                         "main", {}));
        fs::path moved = tmp / "wts" / name;
        gitIn(repo, "worktree", "move", info.path, moved.string());
        std::string line = trimmed(readFile(moved / ".git"));
        entries[name] = fs::path(line.substr(std::string("gitdir: ").size()));
    }
    auto plantInEntry = [&](const std::string& name, const std::function<void(const fs::path&)>& plant) {
        plant(entries.at(name));
        return (tmp / "wts" / name).string();
    };
    auto pipeInPlace = [](const fs::path& file) {
        fs::remove(file);
        EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
    };
    const std::vector<Case> cases = {
        {"the task's checkout", [&] { return wt; }, State::linked, ""},
        {"no folder", [&] { return (tmp / "gone").string(); }, State::missing, "The worktree " + (tmp / "gone").string() + " is missing."},
        {"an empty folder", [&] { return folder("empty"); }, State::missing, "The worktree " + (tmp / "empty").string() + " is empty."},
        {"files without .git",
         [&] {
             auto f = folder("plain");
             writeFile(fs::path(f) / "a.txt", "a");
             return f;
         },
         State::foreign, (tmp / "plain").string() + " is not a worktree of " + r + ": it has no .git file."},
        {"a repository of its own",
         [&] {
             auto f = folder("own");
             gitIn(f, "init", "-q");
             return f;
         },
         State::foreign, (tmp / "own").string() + " is not a worktree of " + r + ": its .git is not a file."},
        {"a .git file naming a git folder of its own that names it back",
         [&] {
             auto f = folder("redirected");
             auto fake = tmp / "fake" / ".git" / "worktrees" / "x";
             fs::create_directories(fake);
             writeFile(fake / "gitdir", f + "/.git\n");
             writeFile(fs::path(f) / ".git", "gitdir: " + fake.string() + "\n");
             return f;
         },
         State::foreign, (tmp / "redirected").string() + " is not a worktree of " + r + ": its .git file points to another git folder."},
        {"another repository's worktree", [&] { return otherWt; }, State::foreign,
         otherWt + " is not a worktree of " + r + ": its .git file points to another git folder."},
        {"the repository's entry of another folder",
         [&] {
             auto f = folder("copy");
             fs::copy_file(fs::path(wt) / ".git", fs::path(f) / ".git");
             return f;
         },
         State::foreign, (tmp / "copy").string() + " is not a worktree of " + r + ": the repository's entry names another folder."},
        {"an entry whose commondir names another repository",
         [&] { return plantInEntry("common-other", [&](const fs::path& e) { writeFile(e / "commondir", (other / ".git").string() + "\n"); }); },
         State::foreign, (tmp / "wts" / "common-other").string() + " is not a worktree of " + r +
                             ": the repository's entry for it points to another repository."},
        {"an entry whose relative commondir climbs to another repository",
         [&] {
             return plantInEntry("common-climb", [&](const fs::path& e) {
                 writeFile(e / "commondir", fs::relative(other / ".git", e).string() + "\n");
             });
         },
         State::foreign, (tmp / "wts" / "common-climb").string() + " is not a worktree of " + r +
                             ": the repository's entry for it points to another repository."},
        {"an entry without commondir",
         [&] { return plantInEntry("common-gone", [&](const fs::path& e) { fs::remove(e / "commondir"); }); },
         State::foreign, (tmp / "wts" / "common-gone").string() + " is not a worktree of " + r +
                             ": the repository's entry for it names no repository."},
        {"an entry whose commondir is a pipe",
         [&] { return plantInEntry("common-pipe", [&](const fs::path& e) { pipeInPlace(e / "commondir"); }); },
         State::foreign, (tmp / "wts" / "common-pipe").string() + " is not a worktree of " + r +
                             ": the repository's entry for it names no repository."},
        {"an entry whose gitdir is a pipe",
         [&] { return plantInEntry("gitdir-pipe", [&](const fs::path& e) { pipeInPlace(e / "gitdir"); }); },
         State::foreign, (tmp / "wts" / "gitdir-pipe").string() + " is not a worktree of " + r +
                             ": the repository has no entry for it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make();
        auto link = WorktreeLink::check(r, path);
        EXPECT_EQ(link.state, c.state);
        EXPECT_EQ(link.problem, c.problem);
    }
}

// A lost worktree is checked out again from its branch, with the work committed there;
// something else in its place is refused and left as it is.
TEST_F(AgentFolder, RestoreChecksTheBranchOutAgainWhereTheWorktreeWasLost) {
    std::string wt = worktree();
    WorktreeManager manager{testGit()};
    WorktreeInfo info{wt, "didid/eng-1-fix", "main"};
    writeFile(fs::path(wt) / "work.txt", "done\n");
    gitIn(wt, "add", "work.txt");
    gitIn(wt, "commit", "-q", "-m", "work");

    for (bool leaveEmptyFolder : {false, true}) {
        SCOPED_TRACE(leaveEmptyFolder ? "an empty folder left" : "no folder");
        fs::remove_all(wt);
        if (leaveEmptyFolder) fs::create_directories(wt);
        await(manager.restore(r, info, {}));
        EXPECT_EQ(WorktreeLink::check(r, wt).state, WorktreeLink::State::linked);
        EXPECT_EQ(trimmed(gitIn(wt, "rev-parse", "--abbrev-ref", "HEAD")), info.branch);
        EXPECT_EQ(readFile(fs::path(wt) / "work.txt"), "done\n");
    }

    fs::remove_all(wt);
    fs::create_directories(wt);
    writeFile(fs::path(wt) / "notes.txt", "mine\n");
    try {
        await(manager.restore(r, info, {}));
        ADD_FAILURE() << "restored over something else";
    } catch (const GitError& e) {
        EXPECT_EQ(e.stderrText(), wt + " is not a worktree of " + r + ": it has no .git file.");
    }
    EXPECT_EQ(readFile(fs::path(wt) / "notes.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(fs::path(wt) / ".git"));
}

namespace {

// A repository with an origin (registered as its remote), a .txt attribute naming the
// filter and diff driver "planted", and a task's worktree; programs are planted in the
// shared configuration afterwards, as an agent would from its worktree.
struct SharedConfig {
    TempDir tmp;
    Plants plants{tmp / "planted"};
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    WorktreeManager manager{testGit()};
    std::string wt;
    std::string branch = "didid/eng-1-fix";
    // The URL the CEO registered with the repository.
    std::string registered = (tmp / "origin.git").string();

    SharedConfig() {
        writeFile(repo / ".gitattributes", "*.txt filter=planted diff=planted\n");
        writeFile(repo / "notes.txt", "one\n");
        gitIn(repo, "add", "-A");
        gitIn(repo, "commit", "-q", "-m", "notes");
        addOrigin(repo, tmp / "origin.git");
        wt = await(manager.create(r, (tmp / "worktrees").string(), "ENG-1", "Fix", "main", {}, registered)).path;
    }
    void set(const std::string& key, const std::string& value) { gitIn(repo, "config", key, value); }
    // Work in both folders for the commands to read: a changed file and a new one; a file
    // of an embedded repository is written again as it was, so git would have to read it.
    void change(const std::string& text) {
        for (const fs::path& folder : {repo, fs::path(wt)}) {
            writeFile(folder / "notes.txt", text);
            writeFile(folder / ("new-" + text.substr(0, text.size() - 1) + ".txt"), text);
            if (fs::exists(folder / "vendor" / "data.txt")) writeFile(folder / "vendor" / "data.txt", "data\n");
        }
    }
    // A bare repository of the agent's, in its worktree, with every hook.
    fs::path agentsRemote() {
        fs::path bare = fs::path(wt) / "remote.git";
        gitIn(tmp.path(), "init", "-q", "--bare", bare.string());
        plants.hooks(bare / "hooks");
        return bare;
    }
    // An embedded repository committed in `folder` as a submodule git is told to look
    // into, whose own configuration names a clean filter and a remote's upload-pack.
    void embed(const fs::path& folder) {
        fs::path vendor = makeRepo(folder / "vendor");
        writeFile(vendor / ".gitattributes", "* filter=inner\n");
        writeFile(vendor / "data.txt", "data\n");
        gitIn(vendor, "add", "-A");
        gitIn(vendor, "commit", "-q", "-m", "data");
        gitIn(vendor, "config", "filter.inner.clean", plants.program("inner-clean"));
        gitIn(vendor, "remote", "add", "origin", vendor.string());
        gitIn(vendor, "config", "remote.origin.uploadpack", plants.program("inner-uploadpack"));
        writeFile(folder / ".gitmodules",
                  "[submodule \"vendor\"]\n\tpath = vendor\n\turl = ./vendor\n\tignore = none\n\tfetchRecurseSubmodules = true\n");
        gitIn(folder, "add", ".gitmodules", "vendor");
        gitIn(folder, "commit", "-q", "-m", "vendor");
    }
};

// One setting an agent can write into the repository's shared configuration (or a
// repository it can plant), and what the commands may do with it.
struct Planted {
    const char* name;
    std::function<void(SharedConfig&)> plant;
    enum class Expect {
        works,               // every command succeeds
        remoteUnreachable,   // network commands may fail (the remote is one nobody answers)
        remoteRefused,       // network commands may fail, naming the file that redirects them
        refused,             // every command fails, naming the file
    } expect = Expect::works;
    // Checked after every command.
    std::function<void(SharedConfig&, const Git&)> check = {};
};

std::ostream& operator<<(std::ostream& out, const Planted& p) { return out << p.name; }

std::string configFile(const SharedConfig& c) { return (c.repo / ".git" / "config").string(); }

// The checkout's work tree is the checkout: its status lists its own files alone.
void readsItsOwnCheckout(SharedConfig& c, const Git& git) {
    EXPECT_TRUE(await(git.isRepo(c.r)));
    EXPECT_EQ(await(git.topLevel(c.r)), c.r);
    for (const auto& entry : await(git.repoStatus(c.r)).entries) {
        EXPECT_TRUE(entry.path.starts_with("new-") || entry.path == "notes.txt") << entry.path;
    }
}

// The agent's remote received nothing.
void agentsRemoteUntouched(SharedConfig& c, const Git&) {
    EXPECT_EQ(gitIn(fs::path(c.wt) / "remote.git", "for-each-ref"), "");
}

const std::vector<Planted>& planted() {
    using E = Planted::Expect;
    static const std::vector<Planted> settings = {
        {"clean filter", [](SharedConfig& c) { c.set("filter.planted.clean", c.plants.program("clean")); }},
        {"smudge filter", [](SharedConfig& c) { c.set("filter.planted.smudge", c.plants.program("smudge")); }},
        {"filter process", [](SharedConfig& c) { c.set("filter.planted.process", c.plants.program("process")); }},
        {"hooks path", [](SharedConfig& c) { c.set("core.hooksPath", c.plants.hooks(c.tmp / "hooks")); }},
        {"fsmonitor", [](SharedConfig& c) { c.set("core.fsmonitor", c.plants.program("fsmonitor")); }},
        {"external diff",
         [](SharedConfig& c) {
             c.set("diff.external", c.plants.program("external"));
             c.set("diff.planted.command", c.plants.program("driver"));
         }},
        {"ssh command",
         [](SharedConfig& c) {
             c.set("core.sshCommand", c.plants.program("ssh"));
             c.registered = "git@example.invalid:shop.git";
         },
         E::remoteUnreachable},
        {"receivepack", [](SharedConfig& c) { c.set("remote.origin.receivepack", c.plants.program("receivepack")); }},
        {"uploadpack", [](SharedConfig& c) { c.set("remote.origin.uploadpack", c.plants.program("uploadpack")); }},
        // Includes that apply only on the task's branch or in a worktree: out of sight of a
        // lookup in the main checkout on main.
        {"include on the task's branches",
         [](SharedConfig& c) {
             writeFile(c.tmp / "branch.gitconfig", "[filter \"planted\"]\n\tsmudge = " + c.plants.program("smudge") +
                                                       "\n\tclean = " + c.plants.program("clean") + "\n");
             c.set("includeIf.onbranch:didid/**.path", (c.tmp / "branch.gitconfig").string());
         },
         E::refused},
        {"include in worktrees",
         [](SharedConfig& c) {
             writeFile(c.tmp / "worktree.gitconfig", "[filter \"planted\"]\n\tsmudge = " + c.plants.program("smudge") + "\n");
             c.set("includeIf.gitdir:**/worktrees/**.path", (c.tmp / "worktree.gitconfig").string());
         },
         E::refused},
        {"alternate refs command",
         [](SharedConfig& c) {
             fs::path elsewhere = makeRepo(c.tmp / "elsewhere");
             writeFile(c.repo / ".git" / "objects" / "info" / "alternates", (elsewhere / ".git" / "objects").string() + "\n");
             c.set("core.alternateRefsCommand", c.plants.program("alternate-refs"));
         }},
        {"submodules",
         [](SharedConfig& c) {
             c.embed(c.repo);
             c.embed(c.wt);
             c.set("submodule.recurse", "true");
             c.set("fetch.recurseSubmodules", "true");
             c.set("push.recurseSubmodules", "check");
             c.set("diff.ignoreSubmodules", "none");
             c.set("status.submoduleSummary", "true");
         }},
        {"remote the agent chose", [](SharedConfig& c) { c.set("remote.origin.url", c.agentsRemote().string()); },
         E::works, agentsRemoteUntouched},
        {"remote named by the registered URL",
         [](SharedConfig& c) { c.set("remote." + c.registered + ".url", c.agentsRemote().string()); }, E::remoteRefused,
         agentsRemoteUntouched},
        {"URL rewrite",
         [](SharedConfig& c) { c.set("url." + c.agentsRemote().string() + ".insteadOf", c.registered); },
         E::remoteRefused, agentsRemoteUntouched},
        {"work tree elsewhere", [](SharedConfig& c) { c.set("core.worktree", c.tmp.path().string()); }, E::works,
         readsItsOwnCheckout},
        {"bare", [](SharedConfig& c) { c.set("core.bare", "true"); }, E::works, readsItsOwnCheckout},
        {"signing",
         [](SharedConfig& c) {
             c.set("commit.gpgSign", "true");
             c.set("tag.gpgSign", "true");
             c.set("user.signingKey", "nobody@example.invalid");
             c.set("gpg.program", c.plants.program("gpg"));
         }},
    };
    return settings;
}

struct Command {
    const char* name;
    bool network;
    std::function<void(SharedConfig&, const Git&)> run;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"git page reads", false,
         [](SharedConfig& c, const Git& git) {
             for (const std::string& folder : {c.r, c.wt}) {
                 EXPECT_TRUE(await(git.isRepo(folder)));
                 std::string root = await(git.topLevel(folder));
                 await(git.defaultBranch(root));
                 await(git.remoteURL(root));
                 await(git.repoStatus(root));
                 EXPECT_NE(await(git.workingDiff(root)).find("notes.txt"), std::string::npos);
                 await(git.commits(root, std::nullopt, 60, 0));
                 await(git.commitDiff(root, "HEAD"));
                 await(git.branches(root));
                 await(git.worktrees(root));
                 await(git.diffAgainst(await(git.compareBase(root, "main")), root));
             }
         }},
        {"git page commit", false,
         [](SharedConfig& c, const Git& git) {
             await(git.commit(c.r, "More notes", std::vector<std::string>{"notes.txt"}));
             await(git.commit(c.wt, "Fix the notes", std::nullopt));
         }},
        {"Changes tab", false,
         [](SharedConfig& c, const Git&) { EXPECT_NE(await(c.manager.changes(c.r, c.wt, "main")).find("notes.txt"), std::string::npos); }},
        {"worktree creation", true,
         [](SharedConfig& c, const Git&) {
             await(c.manager.create(c.r, (c.tmp / "worktrees").string(), "ENG-2", "More", "main", {}, c.registered));
         }},
        {"fetch and pull", true,
         [](SharedConfig& c, const Git& git) {
             await(git.fetch(c.r, c.registered));
             await(git.pull(c.r, c.registered));
         }},
        {"git page push", true, [](SharedConfig& c, const Git& git) { await(git.pushCurrent(c.r, "main", true, c.registered)); }},
        // What open_pull_request does before it asks gh for the pull request.
        {"pull-request tool push", true,
         [](SharedConfig& c, const Git& git) {
             if (await(git.hasUncommittedChanges(c.wt))) await(git.commitAll(c.wt, "ENG-1: Fix"));
             await(git.push(c.wt, c.branch, c.registered));
         }},
    };
    return list;
}

struct SharedConfigTable : ::testing::TestWithParam<Planted> {};

} // namespace

// Each setting an agent can write into the repository's shared configuration, against
// each command the application runs on that repository: none of the programs it names
// ever starts, and every command succeeds unless the setting is refused in words naming
// its file. (One test per setting, each well inside a test's time limit.)
TEST_P(SharedConfigTable, NoCommandRunsAProgramTheSharedConfigurationNames) {
    using E = Planted::Expect;
    const Planted& setting = GetParam();
    SharedConfig c;
    setting.plant(c);
    ASSERT_EQ(c.plants.ran(), "") << "planted by the test's own set-up";
    Git git = testGit();
    int step = 0;
    for (const auto& command : commands()) {
        SCOPED_TRACE(std::string(setting.name) + " × " + command.name);
        c.change("step " + std::to_string(++step) + "\n");
        bool failed = false;
        try {
            command.run(c, git);
        } catch (const std::exception& e) {
            failed = true;
            std::string what = e.what();
            if (setting.expect == E::refused || (setting.expect == E::remoteRefused && command.network))
                EXPECT_NE(what.find(configFile(c)), std::string::npos) << what;
            else if (!(command.network && setting.expect == E::remoteUnreachable))
                ADD_FAILURE() << what;
        }
        if (setting.expect == E::refused) EXPECT_TRUE(failed) << "ran in a repository whose settings include another file";
        EXPECT_EQ(c.plants.ran(), "");
        if (setting.check && setting.expect != E::refused) setting.check(c, git);
        std::error_code ec;
        fs::remove(c.plants.marker, ec);
    }
}

INSTANTIATE_TEST_SUITE_P(GitSafety, SharedConfigTable, ::testing::ValuesIn(planted()),
                         [](const ::testing::TestParamInfo<Planted>& info) { return caseName(info.param.name); });

// With no remote registered, a push or fetch never follows origin, whatever it names: a
// folder on this computer (whose own hooks a local transport runs) or a network URL, both
// an agent can set before the CEO ever opens the git page.
TEST(GitSafety, WithNothingRegisteredOriginIsNeverReached) {
    TempDir tmp;
    Plants plants(tmp / "planted");
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    gitIn(tmp.path(), "init", "-q", "--bare", (tmp / "agents.git").string());
    plants.hooks(tmp / "agents.git" / "hooks");
    Git git = testGit();
    for (const std::string& origin : {(tmp / "agents.git").string(), std::string("https://example.invalid/shop.git")}) {
        SCOPED_TRACE(origin);
        gitIn(repo, "remote", "add", "origin", origin);
        const std::string refusal = "No remote is registered for this repository, so nothing is fetched from or pushed to origin (" +
                                    origin + "). Confirm the remote on the git page to use it.";
        for (auto& attempt : std::vector<std::function<void()>>{
                 [&] { await(git.push(r, "main", std::nullopt)); },
                 [&] { await(git.pushCurrent(r, "main", false, std::nullopt)); },
                 [&] { await(git.fetch(r, std::nullopt)); },
                 [&] { await(git.fetchBranch(r, "main", std::nullopt)); },
                 [&] { await(git.pull(r, std::nullopt)); },
             }) {
            try {
                attempt();
                ADD_FAILURE() << "reached an origin nobody registered";
            } catch (const GitError& e) {
                EXPECT_EQ(e.stderrText(), refusal);
            }
        }
        gitIn(repo, "remote", "remove", "origin");
    }
    EXPECT_EQ(plants.ran(), "");
    EXPECT_EQ(gitIn(tmp / "agents.git", "for-each-ref"), "");

    EXPECT_EQ(await(git.remoteFor(r, std::string("/srv/registered.git"))), "/srv/registered.git");
    EXPECT_THROW(await(git.remoteFor(r, std::nullopt)), GitError);
}

// A task's worktree whose .git the agent pointed at a git folder of its own, with a clean
// filter in that folder's configuration: the Changes tab refuses the folder, and the git
// page's reads of it run nothing its configuration names.
TEST_F(AgentFolder, AGitFolderOfTheAgentsOwnRunsNothingItConfigures) {
    std::string wt = worktree();
    fs::path own = makeRepo(tmp / "own");
    gitIn(own, "config", "filter.x.clean", plants.program("clean"));
    gitIn(own, "config", "core.hooksPath", plants.hooks(tmp / "own-hooks"));
    writeFile(fs::path(wt) / ".git", "gitdir: " + (own / ".git").string() + "\n");
    writeFile(fs::path(wt) / ".gitattributes", "* filter=x\n");
    writeFile(fs::path(wt) / "README.md", "rewritten\n");
    writeFile(fs::path(wt) / "added.md", "new\n");

    WorktreeManager manager{testGit()};
    try {
        (void)await(manager.changes(r, wt, "main"));
        ADD_FAILURE() << "the Changes tab read a foreign folder";
    } catch (const GitError& e) {
        EXPECT_EQ(e.stderrText(), wt + " is not a worktree of " + r + ": its .git file points to another git folder.");
    }
    EXPECT_EQ(plants.ran(), "");

    Git git = testGit();
    await(git.repoStatus(wt));
    EXPECT_NE(await(git.workingDiff(wt)).find("+rewritten"), std::string::npos);
    await(git.diffAgainst("main", wt));
    EXPECT_EQ(plants.ran(), "");
}
