#include "GitTestSupport.h"

#include "core/process/LaunchSpec.h"

#include <gtest/gtest.h>

#include <sys/stat.h>


using namespace didid;
using namespace didid::test;

namespace {

// What a stand-in answers to the settings read before every command: none is set.
const std::string noSettings = "if [ \"$1\" = config ]; then exit 1; fi\n";

// A stand-in for git that fails with `message` on standard error for its first
// `failures` runs, then prints "ok". Runs are counted in a file beside it.
std::string flakyGit(const TempDir& dir, int failures, const std::string& message) {
    auto script = dir / "git";
    writeFile(script, "#!/bin/sh\n" + noSettings +
                      "n=$(cat \"" + (dir / "count").string() + "\" 2>/dev/null || echo 0)\n"
                      "n=$((n+1)); echo $n > \"" + (dir / "count").string() + "\"\n"
                      "if [ $n -le " + std::to_string(failures) + " ]; then printf '%s\\n' \"" + message +
                      "\" >&2; exit 128; fi\n"
                      "printf 'ok %s\\n' \"$*\"\n");
    ::chmod(script.c_str(), 0755);
    return script.string();
}

int runs(const TempDir& dir) { return std::stoi(readFile(dir / "count")); }

const std::string lockMessage =
    "fatal: Unable to create '/repo/.git/index.lock': File exists.";

} // namespace

TEST(GitError, DescriptionAndIndexLock) {
    GitError e("rev-parse --show-toplevel", 128, "fatal: not a git repository\n");
    EXPECT_EQ(e.errorDescription(), "git rev-parse --show-toplevel failed (128): fatal: not a git repository");
    EXPECT_EQ(e.stderrText(), "fatal: not a git repository\n");
    EXPECT_STREQ(e.what(), e.errorDescription().c_str());

    struct Case {
        std::string stderrText;
        bool lock;
    };
    for (const auto& c : std::vector<Case>{{"error: could not write index.lock", true},
                                           {lockMessage, true},
                                           {"Unable to create the thing", false},
                                           {"something.lock went wrong", false},
                                           {"", false}})
        EXPECT_EQ(GitError("x", 1, c.stderrText).isIndexLock(), c.lock) << c.stderrText;
}

// Runs `git.run` on simulated time and checks each pause between attempts: a pause of
// exactly the given length is pending after each failed run, and the next run starts
// only once it has passed.
std::future<std::string> runWithPauses(TestRuntime& rt, Git& git, std::vector<std::string> args, const TempDir& dir,
                                       const std::vector<int>& pausesMs) {
    git.runtime = &*rt;
    auto result = asio::co_spawn(rt->makeStrand(), git.run(std::move(args), dir.path().string()), asio::use_future);
    // Right after a run's exit its process may still hold its drain timer (output not yet
    // at its end); the pause is armed once the run is over and that timer is gone.
    auto pausePending = [&](std::chrono::milliseconds pause) {
        return rt.untilTimers([&] {
            auto due = rt.clock()->nextDue();
            return due && *due - rt.clock()->now() == pause && rt.clock()->pending() == 1;
        });
    };
    for (size_t i = 0; i < pausesMs.size(); ++i) {
        EXPECT_TRUE(pausePending(std::chrono::milliseconds(pausesMs[i]))) << "pause " << i;
        EXPECT_EQ(runs(dir), int(i + 1));
        rt.advance(std::chrono::milliseconds(pausesMs[i] - 1));
        EXPECT_EQ(runs(dir), int(i + 1)); // not before the pause is over
        rt.advance(std::chrono::milliseconds(1));
    }
    return result;
}

TEST(GitRun, RetriesAHeldIndexLockThenSucceeds) {
    TempDir dir;
    TestRuntime rt;
    Git git{flakyGit(dir, 3, lockMessage), std::nullopt};
    auto result = runWithPauses(rt, git, {"status"}, dir, {250, 500, 750});
    EXPECT_EQ(result.get(), "ok status --ignore-submodules=all\n");
    EXPECT_EQ(runs(dir), 4);
}

TEST(GitRun, FourthLockFailureIsThrown) {
    TempDir dir;
    TestRuntime rt;
    Git git{flakyGit(dir, 4, lockMessage), std::nullopt};
    auto result = runWithPauses(rt, git, {"commit", "-m", "a b"}, dir, {250, 500, 750});
    try {
        result.get();
        FAIL() << "expected GitError";
    } catch (const GitError& e) {
        EXPECT_EQ(e.command(), "commit -m a b");
        EXPECT_EQ(e.status(), 128);
        EXPECT_TRUE(e.isIndexLock());
    }
    EXPECT_EQ(runs(dir), 4);
}

TEST(GitRun, NoRetriesForOtherFailuresOrWithZeroRetries) {
    TempDir a, b;
    Git other{flakyGit(a, 1, "fatal: bad revision"), std::nullopt};
    other.runtime = &sharedRuntime();
    EXPECT_THROW(await(other.run({"log"}, a.path().string())), GitError);
    EXPECT_EQ(runs(a), 1);
    Git locked{flakyGit(b, 1, lockMessage), std::nullopt};
    locked.runtime = &sharedRuntime();
    EXPECT_THROW(await(locked.run({"log"}, b.path().string(), std::nullopt, 0)), GitError);
    EXPECT_EQ(runs(b), 1);
}

TEST(GitRun, ExtraEnvironmentIsMergedOverTheBase) {
    TempDir dir;
    writeFile(dir / "env", "#!/bin/sh\n" + noSettings + "exec /usr/bin/env\n");
    ::chmod((dir / "env").c_str(), 0755);
    Git git{(dir / "env").string(), Environment{{"A", "1"}, {"B", "2"}}};
    git.runtime = &sharedRuntime();
    auto out = await(git.run({}, dir.path().string(), std::nullopt, 3, std::nullopt, {{"B", "3"}}));
    EXPECT_NE(out.find("A=1\n"), std::string::npos);
    EXPECT_NE(out.find("B=3\n"), std::string::npos);
    EXPECT_EQ(out.find("B=2\n"), std::string::npos);
    EXPECT_NE(out.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
    // An environment of its own is complete: nothing of ours leaks in.
    ::setenv("DIDID_GIT_PROBE", "1", 1);
    EXPECT_EQ(await(git.run({}, dir.path().string())).find("DIDID_GIT_PROBE"), std::string::npos);
}

TEST(GitRun, StartErrorPassesThroughUnretried) {
    TempDir dir;
    Git git{(dir / "no-git").string(), std::nullopt};
    git.runtime = &sharedRuntime();
    EXPECT_THROW(await(git.run({"status"}, dir.path().string())), SpawnError);
}

TEST(GitRun, NetworkEnvironment) {
    Git plain{"/usr/bin/git", Environment{{"PATH", "/usr/bin"}}};
    EXPECT_EQ(plain.network(), (Environment{{"GIT_SSH_COMMAND", "ssh -o BatchMode=yes -o ConnectTimeout=15"}}));
    Git own{"/usr/bin/git", Environment{{"GIT_SSH_COMMAND", ""}}};
    EXPECT_TRUE(own.network().empty());
}
