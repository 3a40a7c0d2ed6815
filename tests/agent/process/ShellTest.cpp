#include "agent/process/Shell.h"
#include "agent/process/Utf8Stream.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace didid;
using namespace std::chrono_literals;

namespace {

Shell::Output sh(const std::string& script, std::chrono::milliseconds timeout = 10s,
                 std::optional<std::string> input = std::nullopt) {
    return Shell::run("/bin/sh", {"-c", script}, std::nullopt, std::nullopt, input, timeout);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

TEST(ShellTest, CollectsStatusAndBothOutputs) {
    auto out = sh("printf out; printf err >&2; exit 3");
    EXPECT_EQ(out.status, 3);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.stdout, "out");
    EXPECT_EQ(out.stderr, "err");
    EXPECT_TRUE(sh("true").ok());
}

TEST(ShellTest, UsesGivenEnvironmentAndDirectory) {
    auto out = Shell::run("/bin/sh", {"-c", "echo \"$ONLY\"; pwd; env | wc -l"}, "/tmp",
                          std::map<std::string, std::string>{{"ONLY", "me"}}, std::nullopt, 10s);
    EXPECT_EQ(out.stdout.substr(0, out.stdout.find('\n')), "me");
    EXPECT_NE(out.stdout.find("/tmp\n"), std::string::npos);
}

TEST(ShellTest, BareNameDoesNotStart) { EXPECT_THROW(Shell::run("sh", {"-c", "true"}), SpawnError); }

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
    auto start = std::chrono::steady_clock::now();
    auto out = sh("printf early; sleep 30", 500ms);
    EXPECT_EQ(out.status, -1);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.stdout, "early");
    EXPECT_LT(secondsSince(start), 5);
}

TEST(ShellTest, ChildIgnoringSigintAndSigtermIsKilled) {
    // terminate(1 s): SIGINT, 1 s, SIGTERM, 3 s, SIGKILL.
    auto start = std::chrono::steady_clock::now();
    auto out = sh("trap '' INT TERM; echo ready; while :; do sleep 0.05; done", 300ms);
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(out.stdout, "ready\n");
    double took = secondsSince(start);
    EXPECT_GT(took, 4.0);
    EXPECT_LT(took, 9.0);
}

// The daemon of the two tests below left our process group on purpose; end it here so
// no test leaves a process behind.
void killDaemon(const std::string& pidFile) {
    for (int i = 0; i < 50 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(pidFile);
    int pid = 0;
    if (in >> pid && pid > 1) ::kill(pid, SIGKILL);
}

TEST(ShellTest, GrandchildHoldingThePipeDoesNotHangTheCall) {
    // The grandchild leaves the process group, so no stop signal reaches it, and it keeps
    // standard output open long after its parent exited.
    didid::test::TempDir dir;
    auto pidFile = (dir / "daemon.pid").string();
    auto start = std::chrono::steady_clock::now();
    auto out = sh("setsid sh -c 'echo $$ > " + pidFile + "; exec sleep 20' & echo parent-done; exit 0", 20s);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.stdout, "parent-done\n");
    EXPECT_LT(secondsSince(start), 5);
    killDaemon(pidFile);
}

TEST(ShellTest, GrandchildHoldingThePipeAfterTimeLimit) {
    didid::test::TempDir dir;
    auto pidFile = (dir / "daemon.pid").string();
    auto start = std::chrono::steady_clock::now();
    auto out = sh("setsid sh -c 'echo $$ > " + pidFile + "; exec sleep 20' & sleep 20", 300ms);
    EXPECT_EQ(out.status, -1);
    EXPECT_LT(secondsSince(start), 6);
    killDaemon(pidFile);
}

TEST(ShellTest, ChildNotReadingLargeInputStillEndsAtTheLimit) {
    auto start = std::chrono::steady_clock::now();
    auto out = sh("sleep 30", 500ms, std::string(1024 * 1024, 'x'));
    EXPECT_EQ(out.status, -1);
    EXPECT_LT(secondsSince(start), 6);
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
