#include "GitTestSupport.h"

#include "core/process/LaunchSpec.h"
#include "git/CommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace didid;
using namespace didid::test;

namespace {

CommandRunner::Result sh(const std::string& script, std::optional<std::string> input = std::nullopt,
                         std::optional<double> timeout = std::nullopt, std::optional<Environment> env = std::nullopt) {
    return await(CommandRunner::run(sharedRuntime(), "/bin/sh", {"-c", script}, std::nullopt, std::move(env),
                                    std::move(input), timeout));
}

// A run on simulated time: the time limit passes only when the test says so.
class TimedRun {
public:
    TimedRun(const std::string& script, std::optional<std::string> input, std::optional<double> timeout)
        : result_(asio::co_spawn(rt_->makeStrand(),
                                 CommandRunner::run(*rt_, "/bin/sh", {"-c", script}, std::nullopt, std::nullopt,
                                                    std::move(input), timeout),
                                 asio::use_future)) {}
    void advance(std::chrono::milliseconds by) { rt_.advance(by); }
    bool done() { return result_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }
    CommandRunner::Result result() { return result_.get(); }
    TestRuntime& runtime() { return rt_; }

private:
    TestRuntime rt_;
    std::future<CommandRunner::Result> result_;
};

// Waits for a file the child makes once it is ready for the test's next step.
bool appears(const std::filesystem::path& file) {
    return untilFolderShows(file.parent_path(), [&] { return std::filesystem::exists(file); });
}

} // namespace

TEST(CommandRunner, CollectsBothStreamsAndTheStatus) {
    auto r = sh("printf 'out\\n'; printf 'err\\n' >&2; exit 3");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.stdout, "out\n");
    EXPECT_EQ(r.stderr, "err\n");
}

TEST(CommandRunner, InputIsDeliveredWholeThenEndOfInput) {
    std::string big(300000, 'x'); // larger than a pipe buffer
    auto r = await(CommandRunner::run(sharedRuntime(), "/bin/cat", {}, std::nullopt, std::nullopt, big + "\nend"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, big + "\nend");
    // Without input the child sees end of input at once.
    auto none = await(CommandRunner::run(sharedRuntime(), "/bin/cat", {}));
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.stdout, "");
}

TEST(CommandRunner, PromptsAreAlwaysSwitchedOff) {
    Environment env = {{"GIT_TERMINAL_PROMPT", "1"}, {"GH_PROMPT_DISABLED", "0"}, {"KEEP", "me"}};
    auto r = await(CommandRunner::run(sharedRuntime(), "/usr/bin/env", {}, std::nullopt, env));
    EXPECT_NE(r.stdout.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
    EXPECT_NE(r.stdout.find("GH_PROMPT_DISABLED=1\n"), std::string::npos);
    EXPECT_NE(r.stdout.find("KEEP=me\n"), std::string::npos);
    // Without an environment the child gets ours.
    ::setenv("DIDID_RUNNER_PROBE", "yes", 1);
    auto own = await(CommandRunner::run(sharedRuntime(), "/usr/bin/env", {}));
    EXPECT_NE(own.stdout.find("DIDID_RUNNER_PROBE=yes\n"), std::string::npos);
    EXPECT_NE(own.stdout.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
}

TEST(CommandRunner, WorkingFolderIsUsed) {
    TempDir dir;
    auto r = await(CommandRunner::run(sharedRuntime(), "/bin/pwd", {}, dir.path().string()));
    EXPECT_EQ(r.stdout, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(CommandRunner, InvalidUtf8BecomesReplacementCharacters) {
    auto r = sh("printf 'a\\377b'; printf '\\376' >&2");
    EXPECT_EQ(r.stdout, "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(r.stderr, "\xEF\xBF\xBD");
    // Patches keep their exact bytes.
    auto raw = await(CommandRunner::runBytes(sharedRuntime(), "/bin/sh", {"-c", "printf 'a\\377b'"}));
    EXPECT_EQ(raw.stdout, "a\xFF" "b");
}

TEST(CommandRunner, StartFailuresThrow) {
    TempDir dir;
    EXPECT_THROW(await(CommandRunner::run(sharedRuntime(), (dir / "missing").string(), {})), SpawnError);
    EXPECT_THROW(await(CommandRunner::run(sharedRuntime(), "/bin/true", {}, (dir / "no-such-folder").string())), SpawnError);
}

TEST(CommandRunner, TimeoutEndsTheWholeGroupWithStatus15) {
    // The background sleep holds both pipes; ending only the shell would leave the run
    // waiting for it.
    TempDir dir;
    auto ready = dir / "ready";
    TimedRun run("printf 'before\\n'; sleep 30 & touch " + ready.string() + "; sleep 30", std::nullopt, 0.5);
    ASSERT_TRUE(appears(ready));
    ASSERT_TRUE(run.runtime().waitForTimers()); // the time limit
    run.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(run.done());
    run.advance(std::chrono::milliseconds(1));
    auto r = run.result();
    EXPECT_EQ(r.status, SIGTERM);
    EXPECT_EQ(r.stdout, "before\n");
}

TEST(CommandRunner, TimeoutEscalatesToKillWhenTerminateIsIgnored) {
    TempDir dir;
    auto ready = dir / "ready";
    TimedRun run("trap '' TERM; touch " + ready.string() + "; exec sleep 30", std::nullopt, 0.3);
    ASSERT_TRUE(appears(ready));
    ASSERT_TRUE(run.runtime().waitForTimers()); // the time limit
    run.advance(std::chrono::milliseconds(300)); // SIGTERM, ignored
    EXPECT_FALSE(run.done());
    // The grace's timer is armed on the process's strand once SIGTERM went: time moved
    // before that would pass under it.
    ASSERT_TRUE(run.runtime().waitForTimers(1));
    run.advance(CommandRunner::killGrace); // SIGKILL
    EXPECT_EQ(run.result().status, SIGKILL);
}

TEST(CommandRunner, TimeoutIsArmedBeforeTheInputIsWritten) {
    // The child never reads, so writing a large input would block for good.
    TimedRun run("exec sleep 30", std::string(1 << 20, 'x'), 0.5);
    ASSERT_TRUE(run.runtime().waitForTimers());
    run.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(run.result().status, SIGTERM);
}

TEST(CommandRunner, ProcessThatEndsInTimeIsNotSignalled) {
    TimedRun run("printf done", std::nullopt, 5.0);
    auto r = run.result();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, "done");
    EXPECT_EQ(run.runtime().clock()->pending(), 0u); // the time limit went with the process
}

TEST(CommandRunner, DescendantHoldingThePipesDoesNotHoldTheRun) {
    // The child exits at once; its background descendant keeps stdout open, and is not
    // ours to end: the run stops reading after the drain grace.
    TimedRun run("sleep 30 & echo $!; exit 4", std::nullopt, std::nullopt);
    ASSERT_TRUE(run.runtime().waitForTimers()); // the drain grace, armed at the exit
    EXPECT_FALSE(run.done());
    run.advance(CommandRunner::drainGrace);
    auto r = run.result();
    EXPECT_EQ(r.status, 4);
    int pid = std::atoi(r.stdout.c_str());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
}

TEST(CommandRunner, NoThreadIsParkedPerCommand) {
    auto& rt = sharedRuntime();
    auto before = threadCount();
    std::vector<std::future<CommandRunner::Result>> runs;
    for (int i = 0; i < 16; ++i)
        runs.push_back(asio::co_spawn(rt.makeStrand(),
                                      CommandRunner::run(rt, "/bin/sh", {"-c", "read x; echo $x"}, std::nullopt,
                                                         std::nullopt, std::string("go\n")),
                                      asio::use_future));
    for (auto& r : runs) EXPECT_EQ(r.get().stdout, "go\n");
    EXPECT_EQ(threadCount(), before);
}
