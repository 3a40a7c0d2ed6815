#include "agent/process/Shell.h"
#include "agent/process/Utf8Stream.h"

#include <gtest/gtest.h>

#include "support/SystemdStubs.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace didid;
using namespace std::chrono_literals;

namespace {

Shell::Output sh(const std::string& script, std::chrono::milliseconds timeout = 10s,
                 std::optional<std::string> input = std::nullopt) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, Shell::run(rt, "/bin/sh", {"-c", script}, std::nullopt, std::nullopt, input, timeout));
}

// A run on simulated time: its time limit and stop steps pass only when the test says so.
class TimedRun {
public:
    TimedRun(const std::string& script, std::chrono::milliseconds timeout, std::optional<std::string> input = {})
        : result_(asio::co_spawn(rt_->makeStrand(),
                                 Shell::run(*rt_, "/bin/sh", {"-c", script}, std::nullopt, std::nullopt,
                                            std::move(input), timeout),
                                 asio::use_future)) {}
    void advance(std::chrono::milliseconds by) { rt_.advance(by); }
    bool done() { return result_.wait_for(0s) == std::future_status::ready; }
    Shell::Output result() { return result_.get(); }
    test::TestRuntime& runtime() { return rt_; }

private:
    test::TestRuntime rt_;
    std::future<Shell::Output> result_;
};

// The process id a child wrote to `file`, once it is there.
int pidFrom(const std::string& file) {
    int pid = 0;
    test::untilFolderShows(std::filesystem::path(file).parent_path(), [&] {
        std::ifstream in(file);
        return in >> pid && pid > 1;
    });
    return pid > 1 ? pid : 0;
}

// Waits until `pid` runs `program`. (A shell drops a SIGINT that arrives while it forks its
// next command, so tests signal the program the shell has become.)
bool becomes(int pid, const std::string& program) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == program) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST(ShellTest, CollectsStatusAndBothOutputs) {
    auto out = sh("printf out; printf err >&2; exit 3");
    EXPECT_EQ(out.status, 3);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.stdout, "out");
    EXPECT_EQ(out.stderr, "err");
    EXPECT_TRUE(sh("true").ok());
    EXPECT_EQ(sh("kill -TERM $$").status, 143);
}

TEST(ShellTest, UsesGivenEnvironmentAndDirectory) {
    auto& rt = test::sharedRuntime();
    auto out = test::await(rt, Shell::run(rt, "/bin/sh", {"-c", "echo \"$ONLY\"; pwd; env | wc -l"}, "/tmp",
                                          Environment{{"ONLY", "me"}}, std::nullopt, 10s));
    EXPECT_EQ(out.stdout.substr(0, out.stdout.find('\n')), "me");
    EXPECT_NE(out.stdout.find("/tmp\n"), std::string::npos);
}

TEST(ShellTest, BareNameDoesNotStart) {
    auto& rt = test::sharedRuntime();
    EXPECT_THROW(test::await(rt, Shell::run(rt, "sh", {"-c", "true"})), SpawnError);
}

TEST(ShellTest, LargeInputAndOutputOnBothPipesDoNotDeadlock) {
    std::string input(3 * 1024 * 1024, 'x');
    auto out = sh("cat | tee /dev/stderr | wc -c >/dev/null; head -c 2000000 /dev/zero | tr '\\0' y", 30s, input);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.stderr.size(), input.size());
    EXPECT_EQ(out.stdout.size(), 2000000u);
}

TEST(ShellTest, InvalidUtf8BecomesReplacementCharacter) {
    auto out = sh("printf 'a\\377b'");
    EXPECT_EQ(out.stdout, "a\xEF\xBF\xBD" "b");
}

TEST(ShellTest, TimeLimitStopsTheChild) {
    test::TempDir dir;
    auto pidFile = (dir / "pid").string();
    TimedRun run("printf early; echo $$ > " + pidFile + "; exec sleep 30", 500ms);
    ASSERT_TRUE(becomes(pidFrom(pidFile), "sleep"));
    // The child may get this far before the run has set its time limit.
    ASSERT_TRUE(run.runtime().waitForTimers());
    run.advance(499ms);
    EXPECT_FALSE(run.done());
    run.advance(1ms); // SIGINT
    auto out = run.result();
    EXPECT_EQ(out.status, -1);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.stdout, "early");
}

TEST(ShellTest, ChildIgnoringSigintAndSigtermIsKilled) {
    // The stop: SIGINT, 1 s, SIGTERM, 3 s, SIGKILL.
    test::TempDir dir;
    auto pidFile = (dir / "pid").string();
    TimedRun run("trap '' INT TERM; echo ready; echo $$ > " + pidFile + "; exec sleep 30", 300ms);
    ASSERT_TRUE(becomes(pidFrom(pidFile), "sleep"));
    // Time moved before the time limit is set would leave every step 300 ms late.
    ASSERT_TRUE(run.runtime().waitForTimers());
    // Each step's timer is armed on the process's strand once its signal went: time moved
    // before that would pass under it.
    run.advance(300ms); // SIGINT
    ASSERT_TRUE(run.runtime().waitForTimers());
    run.advance(Shell::stopGrace); // SIGTERM
    ASSERT_TRUE(run.runtime().waitForTimers());
    run.advance(Shell::stopGrace + 1999ms);
    EXPECT_FALSE(run.done());
    run.advance(1ms); // SIGKILL
    auto out = run.result();
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(out.stdout, "ready\n");
}

// The daemon of the two tests below left our process group on purpose; end it here so
// no test leaves a process behind.
void killDaemon(const std::string& pidFile) {
    if (int pid = pidFrom(pidFile)) ::kill(pid, SIGKILL);
}

TEST(ShellTest, GrandchildHoldingThePipeDoesNotHangTheCall) {
    // The grandchild leaves the process group, so no stop signal reaches it, and it keeps
    // standard output open long after its parent exited.
    didid::test::TempDir dir;
    auto pidFile = (dir / "daemon.pid").string();
    TimedRun run("setsid sh -c 'echo $$ > " + pidFile + "; exec sleep 20' & echo parent-done; exit 0", 20s);
    // The exit cancels the time limit and arms the drain grace.
    auto& clock = *run.runtime().clock();
    EXPECT_TRUE(run.runtime().untilTimers(
        [&] { return clock.pending() == 1 && *clock.nextDue() - clock.now() == Shell::drainGrace; }));
    EXPECT_FALSE(run.done());
    run.advance(Shell::drainGrace);
    auto out = run.result();
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.stdout, "parent-done\n");
    killDaemon(pidFile);
}

TEST(ShellTest, GrandchildHoldingThePipeAfterTimeLimit) {
    didid::test::TempDir dir;
    auto pidFile = (dir / "daemon.pid").string();
    auto selfFile = (dir / "self.pid").string();
    TimedRun run("setsid sh -c 'echo $$ > " + pidFile + "; exec sleep 20' & echo $$ > " + selfFile +
                     "; exec sleep 20",
                 300ms);
    ASSERT_TRUE(pidFrom(pidFile));
    ASSERT_TRUE(becomes(pidFrom(selfFile), "sleep"));
    ASSERT_TRUE(run.runtime().waitForTimers());
    auto& clock = *run.runtime().clock();
    const uint64_t armed = clock.armed();
    run.advance(300ms); // SIGINT ends the child; the daemon keeps the pipes
    // The limit arms the stop's next step; the exit, whenever it is seen, cancels that and
    // arms the drain grace.
    ASSERT_TRUE(run.runtime().untilTimers([&] { return clock.armed() >= armed + 2 && clock.pending() == 1; }));
    EXPECT_EQ(*clock.nextDue() - clock.now(), Shell::drainGrace);
    run.advance(Shell::drainGrace);
    EXPECT_EQ(run.result().status, -1);
    killDaemon(pidFile);
}

TEST(ShellTest, ChildNotReadingLargeInputStillEndsAtTheLimit) {
    TimedRun run("exec sleep 30", 500ms, std::string(1024 * 1024, 'x'));
    ASSERT_TRUE(run.runtime().waitForTimers());
    run.advance(500ms);
    EXPECT_EQ(run.result().status, -1);
}

TEST(ShellTest, AnAgentRunAsksForAScopeFirstAndAnOtherRunNever) {
    test::TempDir dir;
    test::SystemdStubs stubs(dir / "systemd", true);
    test::TestRuntime rt;
    Environment env{{"PATH", stubs.searchPath("/usr/bin:/bin")}};
    struct Case {
        const char* name;
        std::optional<Shell::AgentRun> agent;
        size_t calls;
    } cases[] = {
        {"a plain run", std::nullopt, 0},
        // The question, then the run in its scope.
        {"an agent run", Shell::AgentRun{}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = test::await(*rt, Shell::run(*rt, "/bin/sh", {"-c", "echo ran"}, "/", env, std::nullopt, 10s, c.agent));
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.stdout, "ran\n");
        auto calls = stubs.calls("systemd-run");
        ASSERT_EQ(calls.size(), c.calls);
        if (c.calls) EXPECT_EQ(calls[1].at(5).rfind("--unit=didid-agent-", 0), 0u) << calls[1].at(5);
    }
    rt->shutdown();
}

TEST(Utf8StreamTest, CharacterSplitAcrossReadsIsKept) {
    const std::string euro = "\xE2\x82\xAC";    // €
    const std::string emoji = "\xF0\x9F\x98\x80"; // 😀
    std::string text = "a" + euro + "b" + emoji + "c";
    // Every split point of the text, into two and into single bytes.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Stream s;
        std::string out = s.feed(text.substr(0, cut));
        out += s.feed(text.substr(cut));
        out += s.finish();
        EXPECT_EQ(out, text) << "cut at " << cut;
    }
    Utf8Stream bytes;
    std::string out;
    for (char c : text) out += bytes.feed(std::string(1, c));
    EXPECT_EQ(out + bytes.finish(), text);
}

TEST(Utf8StreamTest, InvalidBytesAreReplacedAtOnce) {
    const std::string fffd = "\xEF\xBF\xBD";
    Utf8Stream s;
    EXPECT_EQ(s.feed("a\xFF" "b"), "a" + fffd + "b");
    // A lead byte followed by something that cannot continue it is not held back.
    EXPECT_EQ(s.feed("\xE2" "x"), fffd + "x");
    // An unfinished character at the very end is replaced by finish().
    EXPECT_EQ(s.feed("\xE2\x82"), "");
    EXPECT_EQ(s.finish(), fffd);
    EXPECT_EQ(s.finish(), "");
}
