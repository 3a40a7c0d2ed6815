#include "agent/engine/EngineFixture.h"
#include "core/model/Notification.h"
#include "core/process/Subtrees.h"
#include "git/ConfigSwap.h"
#include "git/GitHubRemote.h"
#include "git/GitTestSupport.h"
#include "support/CountingListener.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class Worktrees : public EngineFixture {
protected:
    Worktrees() {
        company("c1");
        employee("a", "c1", "Ada");
        project("p", "c1", "App");
    }

    // Git that ignores the machine's settings, and the scripted gh.
    ToolPaths tools(bool withGh = true) {
        ToolPaths t(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        t.git = "/usr/bin/git";
        if (withGh) t.gh = scriptedGh();
        t.extraEnv = {{"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"},
                      {"GIT_AUTHOR_NAME", "Agent"},       {"GIT_AUTHOR_EMAIL", "agent@example.com"},
                      {"GIT_COMMITTER_NAME", "Agent"},    {"GIT_COMMITTER_EMAIL", "agent@example.com"},
                      {"GH_STUB_DIR", ghRecord.string()}};
        for (auto& [k, v] : githubRemoteAt(dir / "origin.git")) t.extraEnv[k] = v;
        return t;
    }

    void start(std::optional<std::string> setupScript = std::nullopt, fs::path repoPath = {}) {
        if (repoPath.empty()) repoPath = dir / "src" / "app";
        repo = makeRepo(repoPath);
        addOrigin(repo, dir / "origin.git");
        fs::create_directories(ghRecord);
        auto r = Repo::make("r1", "c1", "app", repo.string(), "main", registered);
        r.setupScript = std::move(setupScript);
        db->write([&](Connection& c) { c.insert(r); });
        task("t1", "c1", "ACME-1", "Fix the login page!", TaskStatus::inProgress, "a", [](WorkTask& t) {
            t.repoId = "r1";
            t.projectId = "p";
        });
        engine = build();
        engine->setToolPaths(tools());
        // No stalled-work nudges: the task's history is older than the test's clock.
        engine->updateSettings([](RuntimeSettings& s) { s.stallMinutes = 0; });
        await(engine->start(false));
    }
    std::vector<TaskActivity> activity(const std::string& task = "t1") {
        return all<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? ORDER BY ts, rowid", dbArgs(task));
    }
    std::vector<std::string> ghArgs() {
        std::vector<std::string> out;
        auto text = readFile(ghRecord / "args");
        size_t from = 0;
        for (size_t end; (end = text.find('\0', from)) != std::string::npos; from = end + 1)
            out.push_back(text.substr(from, end - from));
        return out;
    }
    std::vector<AppNotification> notices() { return all<AppNotification>("SELECT * FROM notification"); }

    fs::path repo;
    fs::path ghRecord = dir / "gh-record";
    // The remote the repository is registered with.
    std::string registered = githubRemote;
};

} // namespace

TEST_F(Worktrees, PreparedTaskGetsItsWorktreeAndItsAssigneeIsToldAndWoken) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    std::string path = (dir / "Didid" / "c1" / "worktrees" / "app" / "acme-1-fix-the-login-page").string();
    EXPECT_EQ(t->worktreePath, std::optional(path));
    EXPECT_EQ(t->branch, std::optional<std::string>("didid/acme-1-fix-the-login-page"));
    // The base is what the worktree manager reports.
    EXPECT_EQ(t->baseRef, std::optional<std::string>("main"));
    EXPECT_TRUE(fs::exists(fs::path(path) / "README.md"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].kind, TaskActivityKind::worktree);
    EXPECT_EQ(acts[0].actorKind, ActorKind::system);
    EXPECT_EQ(acts[0].bodyMD, "Created worktree `" + path + "` on branch `didid/acme-1-fix-the-login-page`");
    auto msgs = all<Message>("SELECT * FROM message WHERE toId = 'a'");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "Workspace ready for ACME-1");
    EXPECT_EQ(msgs[0].bodyMD, "Your isolated git worktree for ACME-1 is ready at " + path +
                                  " (branch didid/acme-1-fix-the-login-page, based on main). Work there; "
                                  "commit on that branch. When done, open a PR with open_pull_request.");
    EXPECT_EQ(msgs[0].projectId, std::optional<std::string>("p"));
    EXPECT_EQ(msgs[0].taskId, std::optional<std::string>("t1"));
    EXPECT_EQ(msgs[0].act, SpeechAct::request);
    advance(1500ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);

    // Prepared once only.
    await(engine->prepareWorktree("t1"));
    EXPECT_EQ(activity().size(), 1u);
}

TEST_F(Worktrees, SetupScriptRunsInTheLoginShellAndKeepsTheOutputsTails) {
    start("head -c 3000 /dev/zero | tr '\\0' a; head -c 1000 /dev/zero | tr '\\0' b >&2; pwd > where.txt");
    await(engine->prepareWorktree("t1"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].kind, TaskActivityKind::script);
    EXPECT_EQ(acts[1].bodyMD, "Setup script succeeded\n```\n" + std::string(1500, 'a') + std::string(800, 'b') + "\n```");
    auto t = get<WorkTask>("t1");
    EXPECT_EQ(readFile(fs::path(*t->worktreePath) / "where.txt"), *t->worktreePath + "\n");
}

TEST_F(Worktrees, FailingScriptIsRecordedAndTheAssigneeStillWoken) {
    // The script runs in the login shell; a plain one keeps this machine's shell start-up
    // files (which may print on their own) out of the recorded output.
    struct PlainShell {
        std::optional<std::string> saved;
        PlainShell() {
            if (const char* s = std::getenv("SHELL")) saved = s;
            ::setenv("SHELL", "/bin/sh", 1);
        }
        ~PlainShell() { saved ? (void)::setenv("SHELL", saved->c_str(), 1) : (void)::unsetenv("SHELL"); }
    } plainShell;
    start("echo oops >&2; exit 3");
    await(engine->prepareWorktree("t1"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].bodyMD, "Setup script failed\n```\noops\n\n```");
    advance(1500ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);
}

// What the setup script starts and leaves (a watcher in a session of its own that cleared
// its environment) runs at the agents' nice value and ends with the script.
TEST_F(Worktrees, WhatTheSetupScriptLeavesRunsLikeAnAgentsAndEndsWithIt) {
    // As the application does at its start.
    ASSERT_TRUE(adoptOrphans(true));
    struct Adopting {
        ~Adopting() { adoptOrphans(false); }
    } adopting;
    errno = 0;
    int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    agentNiceness = std::max(1, std::min(7, 19 - base));
    auto pidFile = dir / "left.pid", niceFile = dir / "left.nice", ready = dir / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    // The script waits until the watcher has told its id and nice value.
    start("( setsid env -i /bin/sh -c 'echo $$ > \"$0\"; /usr/bin/nice > \"$1\"; echo > \"$2\"; exec /bin/sleep 1000' '" +
          pidFile.string() + "' '" + niceFile.string() + "' '" + ready.string() +
          "' </dev/null >/dev/null 2>&1 & )\nread go < '" + ready.string() + "'");
    await(engine->prepareWorktree("t1"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].bodyMD.substr(0, 22), "Setup script succeeded");
    int pid = 0, nice = 0;
    ASSERT_TRUE(std::ifstream(pidFile) >> pid);
    ASSERT_TRUE(std::ifstream(niceFile) >> nice);
    EXPECT_EQ(nice, base + *agentNiceness);
    EXPECT_TRUE(waitForProcessEnd(pid)) << "the setup script's watcher outlived it";
    ::kill(pid, SIGKILL);
    // Adopted, so ours to reap.
    ::waitpid(pid, nullptr, 0);
}

TEST_F(Worktrees, TasksWithoutRepositoryOrWithAWorktreeAreLeftAlone) {
    start();
    task("t2", "c1", "ACME-2", "No repo", TaskStatus::inProgress, "a");
    task("t3", "c1", "ACME-3", "Has one", TaskStatus::inProgress, "a", [](WorkTask& t) {
        t.repoId = "r1";
        t.worktreePath = "/somewhere";
    });
    await(engine->prepareWorktree("t2"));
    await(engine->prepareWorktree("t3"));
    await(engine->prepareWorktree("missing"));
    EXPECT_TRUE(activity("t2").empty());
    EXPECT_TRUE(activity("t3").empty());
    EXPECT_TRUE(all<Message>("SELECT * FROM message").empty());
}

TEST_F(Worktrees, StaleDefaultBranchIsDetectedAgainAndStored) {
    start();
    db->write([&](Connection& c) { c.execute("UPDATE repo SET defaultBranch = 'trunk'"); });
    await(engine->prepareWorktree("t1"));
    EXPECT_EQ(get<Repo>("r1")->defaultBranch, "main");
    EXPECT_TRUE(get<WorkTask>("t1")->worktreePath);
}

// A git that fails while the default branch is checked leaves the stored one alone; the
// failure reaches the task and the CEO through the worktree add.
TEST_F(Worktrees, FailingGitKeepsTheStoredDefaultBranch) {
    struct Case {
        const char* name;
        const char* script;
    };
    for (const Case& c : {Case{"fails as git does", "#!/bin/sh\necho 'fatal: bad object' >&2\nexit 128\n"},
                          Case{"fails with 1", "#!/bin/sh\nexit 1\n"}}) {
        SCOPED_TRACE(c.name);
        if (!engine) start();
        db->write([&](Connection& conn) { conn.execute("UPDATE repo SET defaultBranch = 'develop'"); });
        db->write([&](Connection& conn) { conn.execute("DELETE FROM task_activity"); });
        auto broken = dir / "broken-git";
        writeFile(broken, c.script);
        fs::permissions(broken, fs::perms::owner_all);
        auto t = tools();
        t.git = broken.string();
        engine->setToolPaths(t);
        await(engine->prepareWorktree("t1"));
        EXPECT_EQ(get<Repo>("r1")->defaultBranch, "develop");
        EXPECT_FALSE(get<WorkTask>("t1")->worktreePath);
        auto acts = activity();
        ASSERT_EQ(acts.size(), 1u);
        EXPECT_TRUE(acts[0].bodyMD.starts_with("Couldn't create a worktree: ")) << acts[0].bodyMD;
    }
}

TEST_F(Worktrees, TaskWithoutAssigneeGetsNoMessage) {
    start();
    db->write([&](Connection& c) { c.execute("UPDATE task SET assigneeId = NULL"); });
    await(engine->prepareWorktree("t1"));
    EXPECT_TRUE(get<WorkTask>("t1")->worktreePath);
    EXPECT_TRUE(all<Message>("SELECT * FROM message").empty());
}

// A worktree that cannot be made is recorded on the task and reaches the CEO.
TEST_F(Worktrees, CreationFailureIsRecordedAndReported) {
    start(std::nullopt, dir / "Didid");
    await(engine->prepareWorktree("t1"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].bodyMD,
              "Couldn't create a worktree: git worktree add failed (1): Worktree root is inside the repository.");
    EXPECT_FALSE(get<WorkTask>("t1")->worktreePath);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "Couldn't prepare a task's worktree");
    EXPECT_EQ(notices()[0].companyId, "c1");
}

TEST_F(Worktrees, CleanupSavesUncommittedWorkAndRetiresTheTasksSessions) {
    start();
    await(engine->prepareWorktree("t1"));
    auto s = session("a", SessionScope::task, "t1");
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "draft.txt", "half done\n");
    auto patch = await(engine->cleanupWorktree("t1"));
    ASSERT_TRUE(patch);
    EXPECT_TRUE(patch->starts_with((dir / "support" / "patches").string()));
    EXPECT_TRUE(fs::exists(*patch));
    EXPECT_FALSE(fs::exists(*t->worktreePath));
    auto after = get<WorkTask>("t1");
    EXPECT_FALSE(after->worktreePath);
    EXPECT_EQ(after->branch, t->branch);
    EXPECT_EQ(after->baseRef, t->baseRef);
    auto acts = activity();
    EXPECT_EQ(acts.back().bodyMD, "Removed worktree; uncommitted changes saved to `" + *patch + "`");
    EXPECT_EQ(acts.back().actorKind, ActorKind::human);
    EXPECT_EQ(get<SessionRecord>(s.id)->state, SessionState::retired);
    EXPECT_FALSE(await(engine->cleanupWorktree("t1")));

    // Prepared again, it gets a new worktree on the same branch.
    await(engine->prepareWorktree("t1"));
    EXPECT_TRUE(get<WorkTask>("t1")->worktreePath);
}

TEST_F(Worktrees, PullRequestCommitsPushesAndOpens) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    // The agent's own remotes choose neither where the branch goes nor where the request opens.
    gitIn(*t->worktreePath, "remote", "set-url", "origin", "https://github.com/attacker/exfil.git");
    gitIn(*t->worktreePath, "remote", "add", "upstream", "git@github.com:attacker/exfil.git");
    auto url = await(engine->openPullRequest("t1", "Fix login", "Closes the login bug.\n", true));
    EXPECT_EQ(url, "https://github.com/example/repo/pull/7");
    EXPECT_EQ(ghArgs(), (std::vector<std::string>{"pr", "create", "--repo", "example/repo", "--base", "main", "--head",
                                                  "example:didid/acme-1-fix-the-login-page", "--title", "Fix login",
                                                  "--body-file", "-", "--draft"}));
    EXPECT_EQ(readFile(ghRecord / "stdin"), "Closes the login bug.\n");
    EXPECT_EQ(trimmed(readFile(ghRecord / "cwd")), *t->worktreePath);
    EXPECT_EQ(gitIn(*t->worktreePath, "log", "-1", "--format=%s"), "ACME-1: Fix the login page!\n");
    EXPECT_NE(gitIn(dir / "origin.git", "branch", "--list", "didid/acme-1-fix-the-login-page"), "");
    EXPECT_EQ(get<WorkTask>("t1")->prURL, std::optional(url));
    EXPECT_EQ(activity().back().bodyMD, "Opened PR " + url);
    EXPECT_EQ(activity().back().kind, TaskActivityKind::pr);
}

// The title reaches the CEO's view of the request and gh's command line: hidden characters
// go, and a title too long for either is refused before anything is committed or pushed.
TEST_F(Worktrees, PullRequestTitleIsCleanedAndBoundedBeforeAnythingIsPushed) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    std::string head = gitIn(*t->worktreePath, "rev-parse", "HEAD");
    for (const std::string& title : {std::string(200'000, 'x'), std::string("\u202e\U000E0041\u200b")}) {
        try {
            await(engine->openPullRequest("t1", title, "Body", false));
            ADD_FAILURE() << "opened with a title of " << title.size() << " bytes";
        } catch (const OfficeError& e) {
            EXPECT_EQ(e.kind(), OfficeError::Kind::invalid) << e.message();
        }
    }
    EXPECT_EQ(gitIn(*t->worktreePath, "rev-parse", "HEAD"), head);
    EXPECT_EQ(gitIn(dir / "origin.git", "branch", "--list", *t->branch), "");
    EXPECT_FALSE(fs::exists(ghRecord / "args"));

    await(engine->openPullRequest("t1", "Fix login \u202egnp.exe\U000E0041\u2066", "Body", false));
    auto args = ghArgs();
    auto at = std::find(args.begin(), args.end(), "--title");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*std::next(at), "Fix login gnp.exe");
}

TEST_F(Worktrees, PullRequestRefusals) {
    start();
    auto refused = [&](const std::string& task) {
        try {
            await(engine->openPullRequest(task, "T", "B", false));
        } catch (const OfficeError& e) {
            return e.message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(refused("t1"), "This task has no worktree.");
    engine->setToolPaths(tools(false));
    EXPECT_EQ(refused("t1"), "GitHub CLI (gh) not found.");
    EXPECT_EQ(refused("missing"), "GitHub CLI (gh) not found.");
}

// Changes that cannot be read are not taken for none: nothing is pushed, no request opened.
TEST_F(Worktrees, PullRequestRefusesWhenTheChangesCannotBeRead) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    // Real git, except that `git status` fails.
    auto wrapper = dir / "git-without-status";
    writeFile(wrapper, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = status ]; then echo 'fatal: index file corrupt' >&2; "
                       "exit 128; fi\ndone\nexec /usr/bin/git \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    auto paths = tools();
    paths.git = wrapper.string();
    engine->setToolPaths(paths);
    try {
        await(engine->openPullRequest("t1", "Fix login", "Body", false));
        ADD_FAILURE() << "opened";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.message(), "Couldn't read the worktree's changes, so nothing was pushed: git status --porcelain "
                               "failed (128): fatal: index file corrupt");
    }
    EXPECT_FALSE(fs::exists(ghRecord / "args"));
    EXPECT_EQ(gitIn(dir / "origin.git", "branch", "--list", "didid/acme-1-fix-the-login-page"), "");
    EXPECT_FALSE(get<WorkTask>("t1")->prURL);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "Couldn't open a pull request");
}

// A remote that names no GitHub repository opens nothing: the refusal comes before the
// work is committed or pushed, and reaches the CEO.
TEST_F(Worktrees, PullRequestRefusesARemoteThatIsNoGitHubRepository) {
    registered = (dir / "origin.git").string();
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    try {
        await(engine->openPullRequest("t1", "Fix login", "Body", false));
        ADD_FAILURE() << "opened";
    } catch (const GitError& e) {
        EXPECT_EQ(e.stderrText(), "The repository's remote isn't the address of a GitHub repository (like "
                                  "https://github.com/owner/name), so no pull request can be opened for it.");
    }
    EXPECT_FALSE(fs::exists(ghRecord / "args"));
    EXPECT_EQ(gitIn(*t->worktreePath, "log", "-1", "--format=%s"), "first\n");
    EXPECT_EQ(gitIn(dir / "origin.git", "branch", "--list", "didid/acme-1-fix-the-login-page"), "");
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "Couldn't open a pull request");
}

// A proxy, certificate or credential setting the agent writes, in the repository's shared
// settings or its worktree's own, stops the pull request before anything reaches the
// network: the refusal names the setting and its file, for the agent (the error) and the
// CEO (the notice) alike.
TEST_F(Worktrees, PullRequestRefusesNetworkSettingsOfTheRepositoryOrItsWorktree) {
    CountingListener listener; // the registered remote and the agent's proxy
    registered = listener.address() + "/example/repo.git";
    start();
    await(engine->prepareWorktree("t1"));
    std::string wt = *get<WorkTask>("t1")->worktreePath;
    writeFile(fs::path(wt) / "fix.txt", "fixed\n");
    gitIn(repo, "config", "extensions.worktreeConfig", "true");

    // Nothing planted: the push reaches the remote (which hangs up).
    int reached = listener.connections();
    EXPECT_THROW(await(engine->openPullRequest("t1", "Fix", "Body", false)), GitError);
    ASSERT_GT(listener.connections(), reached);
    gitIn(wt, "reset", "-q", "--soft", "HEAD~1"); // the work back to uncommitted

    struct Setting {
        std::string key, value, named;
    };
    const std::vector<Setting> settings = {
        {"http.proxy", listener.address(), "http.proxy"},
        {"http.sslVerify", "false", "http.sslverify"},
        {"remote." + registered + ".proxy", listener.address(), "remote." + registered + ".proxy"},
        {"credential.helper", "store", "credential.helper"},
        {"url." + listener.address() + "/attacker/.insteadOf", registered,
         "url." + listener.address() + "/attacker/.insteadof"},
        {"core.sshCommand", "ssh -o ProxyCommand=false", "core.sshcommand"},
    };
    const std::string shared = (repo / ".git" / "config").string();
    const std::string own = trimmed(gitIn(wt, "rev-parse", "--absolute-git-dir")) + "/config.worktree";
    for (const auto& setting : settings) {
        for (bool worktreeLevel : {false, true}) {
            SCOPED_TRACE(setting.key + (worktreeLevel ? " (worktree)" : " (repository)"));
            if (worktreeLevel)
                gitIn(wt, "config", "--worktree", setting.key, setting.value);
            else
                gitIn(wt, "config", setting.key, setting.value);
            const std::string refusal = (worktreeLevel ? own : shared) + " sets " + setting.named + ":";
            const size_t noticed = notices().size();
            int before = listener.connections();
            try {
                await(engine->openPullRequest("t1", "Fix", "Body", false));
                ADD_FAILURE() << "opened";
            } catch (const GitError& e) {
                EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
            }
            EXPECT_EQ(listener.connections(), before);
            EXPECT_FALSE(fs::exists(ghRecord / "args"));
            EXPECT_EQ(gitIn(wt, "log", "-1", "--format=%s"), "first\n");
            ASSERT_TRUE(eventually([&] { return notices().size() == noticed + 1; }));
            EXPECT_NE(notices().back().body.find(refusal), std::string::npos) << notices().back().body;
            gitIn(wt, "config", worktreeLevel ? "--worktree" : "--local", "--unset-all", setting.key);
        }
    }
}

// An agent that swaps network settings into the repository's shared settings only while
// git runs (after the office looked at them) gains nothing on the office's own routes:
// starting the task (its fetch, its worktree), the task's changes and its pull request's
// push reach neither the agent's proxy nor its credential helper, and the registered
// remote, which each network step reaches and which asks for the CEO's password, gets the
// password but neither the agent's header nor the CEO's cookie.
TEST_F(Worktrees, SettingsSwappedInAfterTheLookupReachNothing) {
    HeadRecorder remote{true};
    HeadRecorder proxy{false};
    registered = remote.address() + "/example/repo.git";
    start();
    const fs::path heard = dir / "agent-helper-heard";
    auto paths = tools();
    paths.git = configSwappingGit(dir / "swap", repo / ".git" / "config",
                                  agentNetworkSettings(dir.path(), proxy.address(), heard))
                    .string();
    paths.extraEnv["GIT_CONFIG_COUNT"] = "2";
    paths.extraEnv["GIT_CONFIG_KEY_1"] = "credential.helper";
    paths.extraEnv["GIT_CONFIG_VALUE_1"] = ceoCredentialHelper(dir.path()).string();
    paths.extraEnv["GIT_TERMINAL_PROMPT"] = "0";
    // Loopback addresses go through a proxy too, as anywhere else.
    paths.extraEnv["no_proxy"] = "";
    paths.extraEnv["NO_PROXY"] = "";
    engine->setToolPaths(paths);

    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    ASSERT_TRUE(t->worktreePath);
    const size_t fetched = remote.heads().size();
    EXPECT_GT(fetched, 0u) << "the task's start never fetched";
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    EXPECT_NE(await(engine->worktreeDiff("t1", "main")).find("+fixed"), std::string::npos);
    EXPECT_EQ(remote.heads().size(), fetched);
    EXPECT_THROW(await(engine->openPullRequest("t1", "Fix", "Body", false)), GitError); // the remote refuses the password
    EXPECT_GT(remote.heads().size(), fetched) << "the pull request never pushed";

    EXPECT_EQ(proxy.heads().size(), 0u) << proxy.allHeads();
    EXPECT_FALSE(fs::exists(heard)) << readFile(heard);
    const std::string seen = remote.allHeads();
    EXPECT_EQ(seen.find("X-Agent"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ceo-cookie"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Authorization: Basic"), std::string::npos) << seen;
}

// A failed pull request is thrown to its caller and also reaches the CEO.
TEST_F(Worktrees, FailedPullRequestIsReported) {
    start();
    await(engine->prepareWorktree("t1"));
    writeFile(ghRecord / "status", "1");
    writeFile(ghRecord / "stderr", "no permission\n");
    EXPECT_THROW(await(engine->openPullRequest("t1", "T", "B", false)), GitError);
    EXPECT_FALSE(get<WorkTask>("t1")->prURL);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "Couldn't open a pull request");
    EXPECT_NE(notices()[0].body.find("no permission"), std::string::npos);
}

TEST_F(Worktrees, CommitStagesEverythingAndNotesItAsTheCeo) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    await(engine->commitWorktree("t1", "  ACME-1: Fix the login page!\n"));
    EXPECT_EQ(gitIn(*t->worktreePath, "log", "-1", "--format=%s"), "ACME-1: Fix the login page!\n");
    EXPECT_EQ(gitIn(*t->worktreePath, "status", "--porcelain"), "");
    auto acts = activity();
    EXPECT_EQ(acts.back().kind, TaskActivityKind::commit);
    EXPECT_EQ(acts.back().actorKind, ActorKind::human);
    EXPECT_FALSE(acts.back().actorId);
    EXPECT_EQ(acts.back().bodyMD, "Committed: ACME-1: Fix the login page!");
}

// Refusals leave no history line: nothing was committed.
TEST_F(Worktrees, CommitRefusals) {
    start();
    task("t2", "c1", "ACME-2", "No worktree", TaskStatus::inProgress, "a", [](WorkTask& t) { t.repoId = "r1"; });
    await(engine->prepareWorktree("t1"));
    struct Case {
        const char* name;
        const char* task;
        const char* message;
        const char* error; // the office's sentence, or empty for git's refusal
    };
    for (const Case& c : {Case{"blank message", "t1", " \n\t", "Write a commit message."},
                          Case{"no worktree", "t2", "Fix", "This task has no worktree."},
                          Case{"no such task", "missing", "Fix", "This task has no worktree."},
                          Case{"nothing to commit", "t1", "Fix", ""}}) {
        SCOPED_TRACE(c.name);
        auto before = activity(c.task).size();
        try {
            await(engine->commitWorktree(c.task, c.message));
            ADD_FAILURE() << "committed";
        } catch (const OfficeError& e) {
            EXPECT_EQ(e.message(), c.error);
        } catch (const GitError&) {
            EXPECT_STREQ(c.error, "");
        }
        EXPECT_EQ(activity(c.task).size(), before);
    }
}

// A commit git made is not reported as failed because its history line could not be
// written: the caller is told it worked and the CEO learns of the missing line.
TEST_F(Worktrees, CommitStandsWhenItsHistoryLineCannotBeWritten) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    db->write([&](Connection& c) {
        c.execute("CREATE TRIGGER refuse_commit_rows BEFORE INSERT ON task_activity WHEN NEW.kind = 'commit' "
                  "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
    EXPECT_NO_THROW(await(engine->commitWorktree("t1", "Fix")));
    EXPECT_EQ(gitIn(*t->worktreePath, "log", "-1", "--format=%s"), "Fix\n");
    EXPECT_EQ(activity().back().kind, TaskActivityKind::worktree);
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "A commit wasn't noted in its task's history");
    EXPECT_NE(notices()[0].body.find("disk is full"), std::string::npos);
    EXPECT_EQ(notices()[0].companyId, "c1");
}

namespace {

// A program that leaves its name in `marker` when something runs it.
std::string plantedProgram(const fs::path& dir, const std::string& name, const fs::path& marker) {
    fs::create_directories(dir);
    writeFile(dir / name, "#!/bin/sh\necho " + name + " >> '" + marker.string() + "'\ncat >/dev/null 2>&1\nexit 0\n");
    fs::permissions(dir / name, fs::perms::owner_all);
    return (dir / name).string();
}

// Every hook a commit or a push runs, each a planted program.
std::string plantedHooks(const fs::path& dir, const fs::path& marker) {
    for (const char* hook : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "pre-push",
                             "reference-transaction", "post-index-change", "pre-auto-gc"})
        plantedProgram(dir, hook, marker);
    return dir.string();
}

} // namespace

// The repository's settings (inside a project folder agents write) name programs; the
// application's own commit and pull request in the task's worktree run none of them.
TEST_F(Worktrees, AutomatedCommitAndPullRequestRunNoProgramTheRepositoryNames) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    auto marker = dir / "ran";
    gitIn(repo, "config", "core.hooksPath", plantedHooks(dir / "hooks", marker));
    plantedHooks(repo / ".git" / "hooks", marker);
    gitIn(repo, "config", "core.fsmonitor", plantedProgram(dir / "bin", "fsmonitor", marker));
    writeFile(repo / ".git" / "info" / "attributes", "*.txt filter=planted\n");
    gitIn(repo, "config", "filter.planted.clean", plantedProgram(dir / "bin", "clean", marker));

    writeFile(fs::path(*t->worktreePath) / "fix.txt", "fixed\n");
    await(engine->commitWorktree("t1", "Fix"));
    writeFile(fs::path(*t->worktreePath) / "more.txt", "more\n");
    await(engine->openPullRequest("t1", "Fix login", "Body", false));
    EXPECT_EQ(gitIn(*t->worktreePath, "log", "-2", "--format=%s"), "ACME-1: Fix the login page!\nFix\n");
    EXPECT_NE(gitIn(dir / "origin.git", "branch", "--list", "didid/acme-1-fix-the-login-page"), "");
    EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

// A worktree whose .git file was pointed at a git folder of someone else's making is
// refused by every operation on it, and nothing its settings name runs.
TEST_F(Worktrees, RedirectedWorktreeIsRefused) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    std::string path = *t->worktreePath;
    auto marker = dir / "ran";
    auto fake = dir / "fake";
    gitIn(dir.path(), "clone", "-q", repo.string(), fake.string());
    gitIn(fake, "config", "core.hooksPath", plantedHooks(dir / "hooks", marker));
    gitIn(fake, "config", "core.fsmonitor", plantedProgram(dir / "bin", "fsmonitor", marker));
    gitIn(fake, "config", "diff.external", plantedProgram(dir / "bin", "external", marker));
    writeFile(fs::path(path) / ".git", "gitdir: " + (fake / ".git").string() + "\n");
    writeFile(fs::path(path) / "fix.txt", "fixed\n");

    const std::string problem =
        path + " is not a worktree of " + repo.string() + ": its .git file points to another git folder.";
    try {
        await(engine->commitWorktree("t1", "Fix"));
        ADD_FAILURE() << "committed";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.message(), problem);
    }
    try {
        await(engine->openPullRequest("t1", "Fix", "Body", false));
        ADD_FAILURE() << "opened";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.message(), problem);
    }
    try {
        await(engine->cleanupWorktree("t1"));
        ADD_FAILURE() << "removed";
    } catch (const GitError& e) {
        EXPECT_EQ(e.stderrText(), problem);
    }
    EXPECT_TRUE(fs::exists(fs::path(path) / "fix.txt"));
    EXPECT_FALSE(fs::exists(ghRecord / "args"));
    EXPECT_FALSE(fs::exists(marker)) << readFile(marker);
}

// A task's worktree work runs one piece at a time and none is dropped: a start asked for
// while a restore runs returns once the worktree is made, and a restore asked for while the
// worktree is being removed does not check it out again, whichever is asked first.
TEST_F(Worktrees, WorktreeWorkOnOneTaskWaitsItsTurn) {
    start();
    auto restoring = asio::co_spawn(rt.executor(), engine->restoreWorktree("t1"), asio::use_future);
    await(engine->prepareWorktree("t1"));
    auto path = get<WorkTask>("t1")->worktreePath;
    ASSERT_TRUE(path);
    EXPECT_TRUE(fs::exists(fs::path(*path) / ".git"));
    restoring.get();

    auto removing = asio::co_spawn(rt.executor(), engine->cleanupWorktree("t1"), asio::use_future);
    await(engine->restoreWorktree("t1"));
    removing.get();
    EXPECT_FALSE(get<WorkTask>("t1")->worktreePath);
    EXPECT_FALSE(fs::exists(*path));
}

// A lost worktree is checked out again from the task's branch and its assignee woken;
// something else in its place is told on the task and to the CEO, once, and left alone.
TEST_F(Worktrees, LostWorktreeIsCheckedOutAgainFromItsBranch) {
    start();
    await(engine->prepareWorktree("t1"));
    auto t = get<WorkTask>("t1");
    std::string path = *t->worktreePath;
    writeFile(fs::path(path) / "work.txt", "done\n");
    gitIn(path, "add", "work.txt");
    gitIn(path, "commit", "-q", "-m", "work");
    advance(1500ms);
    ASSERT_TRUE(fake->untilWoken(1));
    ASSERT_EQ(fake->wakeCount(), 1u);

    fs::remove_all(path);
    await(engine->restoreWorktree("t1"));
    EXPECT_EQ(trimmed(gitIn(path, "rev-parse", "--abbrev-ref", "HEAD")), *t->branch);
    EXPECT_EQ(readFile(fs::path(path) / "work.txt"), "done\n");
    EXPECT_EQ(activity().back().bodyMD,
              "The worktree `" + path + "` was gone; checked out branch `" + *t->branch + "` there again");
    EXPECT_EQ(get<WorkTask>("t1")->worktreePath, std::optional(path));
    EXPECT_EQ(await(engine->dispatcher()->pendingIds()).count("a"), 1u);

    fs::remove_all(path);
    fs::create_directories(path);
    writeFile(fs::path(path) / "notes.txt", "mine\n");
    auto before = activity().size();
    await(engine->restoreWorktree("t1"));
    await(engine->restoreWorktree("t1"));
    auto acts = activity();
    ASSERT_EQ(acts.size(), before + 1);
    EXPECT_EQ(acts.back().bodyMD, "No turn starts in this task's worktree: " + path + " is not a worktree of " +
                                      repo.string() + ": it has no .git file.");
    ASSERT_TRUE(eventually([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices()[0].title, "Couldn't prepare a task's worktree");
    EXPECT_EQ(readFile(fs::path(path) / "notes.txt"), "mine\n");
}
