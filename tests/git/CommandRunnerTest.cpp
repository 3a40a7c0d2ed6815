#include "GitTestSupport.h"

#include "core/process/ChildProcess.h"
#include "git/CommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace didid;
using namespace didid::test;
using Steady = std::chrono::steady_clock;

namespace {

CommandRunner::Result sh(const std::string& script, std::optional<std::string> input = std::nullopt,
                         std::optional<double> timeout = std::nullopt, std::optional<Environment> env = std::nullopt) {
    return await(CommandRunner::run("/bin/sh", {"-c", script}, std::nullopt, std::move(env), std::move(input), timeout));
}

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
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
    auto r = await(CommandRunner::run("/bin/cat", {}, std::nullopt, std::nullopt, big + "\nend"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, big + "\nend");
    // Without input the child sees end of input at once.
    auto none = await(CommandRunner::run("/bin/cat", {}));
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.stdout, "");
}

TEST(CommandRunner, PromptsAreAlwaysSwitchedOff) {
    Environment env = {{"GIT_TERMINAL_PROMPT", "1"}, {"GH_PROMPT_DISABLED", "0"}, {"KEEP", "me"}};
    auto r = await(CommandRunner::run("/usr/bin/env", {}, std::nullopt, env));
    EXPECT_NE(r.stdout.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
    EXPECT_NE(r.stdout.find("GH_PROMPT_DISABLED=1\n"), std::string::npos);
    EXPECT_NE(r.stdout.find("KEEP=me\n"), std::string::npos);
    // Without an environment the child gets ours.
    ::setenv("DIDID_RUNNER_PROBE", "yes", 1);
    auto own = await(CommandRunner::run("/usr/bin/env", {}));
    EXPECT_NE(own.stdout.find("DIDID_RUNNER_PROBE=yes\n"), std::string::npos);
    EXPECT_NE(own.stdout.find("GIT_TERMINAL_PROMPT=0\n"), std::string::npos);
}

TEST(CommandRunner, WorkingFolderIsUsed) {
    TempDir dir;
    auto r = await(CommandRunner::run("/bin/pwd", {}, dir.path().string()));
    EXPECT_EQ(r.stdout, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(CommandRunner, InvalidUtf8BecomesReplacementCharacters) {
    auto r = sh("printf 'a\\377b'; printf '\\376' >&2");
    EXPECT_EQ(r.stdout, "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(r.stderr, "\xEF\xBF\xBD");
    // Patches keep their exact bytes.
    auto raw = await(CommandRunner::runBytes("/bin/sh", {"-c", "printf 'a\\377b'"}));
    EXPECT_EQ(raw.stdout, "a\xFF" "b");
}

TEST(CommandRunner, StartFailuresThrow) {
    TempDir dir;
    EXPECT_THROW(await(CommandRunner::run((dir / "missing").string(), {})), SpawnError);
    EXPECT_THROW(await(CommandRunner::run("/bin/true", {}, (dir / "no-such-folder").string())), SpawnError);
}

TEST(CommandRunner, TimeoutEndsTheWholeGroupWithStatus15) {
    auto start = Steady::now();
    // The background sleep holds both pipes; ending only the shell would leave the run
    // waiting for it.
    auto r = sh("printf 'before\\n'; sleep 30 & sleep 30", std::nullopt, 0.5);
    EXPECT_EQ(r.status, SIGTERM);
    EXPECT_EQ(r.stdout, "before\n");
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(CommandRunner, TimeoutEscalatesToKillWhenTerminateIsIgnored) {
    auto start = Steady::now();
    auto r = sh("trap '' TERM; sleep 30", std::nullopt, 0.3);
    EXPECT_EQ(r.status, SIGKILL);
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(CommandRunner, TimeoutIsArmedBeforeTheInputIsWritten) {
    // The child never reads, so writing a large input would block for good.
    auto start = Steady::now();
    auto r = sh("sleep 30", std::string(1 << 20, 'x'), 0.5);
    EXPECT_EQ(r.status, SIGTERM);
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(CommandRunner, ProcessThatEndsInTimeIsNotSignalled) {
    auto r = sh("printf done", std::nullopt, 5.0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, "done");
}

TEST(CommandRunner, DescendantHoldingThePipesDoesNotHoldTheRun) {
    auto start = Steady::now();
    // The child exits at once; its background descendant keeps stdout open.
    auto r = sh("sleep 30 & echo $!; exit 4");
    EXPECT_EQ(r.status, 4);
    EXPECT_LT(secondsSince(start), 10.0);
    int pid = std::atoi(r.stdout.c_str());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
}
