/*
 * Runs real /bin/sh children through ChildProcess and checks what a caller observes: exit
 * statuses, launch errors, environment, signals, pipes and timeouts. sh() builds the spec for a
 * script, drain() reads a stream to its end, and becomes() polls /proc until the shell has exec'd
 * the named program. Tests that signal a child from outside call becomes() first, so the signal
 * meets that program and not the shell.
 */
#include "core/process/ChildProcess.h"

#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <future>
#include <thread>
#include <gtest/gtest.h>

using namespace didid;
using namespace std::chrono_literals;

namespace {

LaunchSpec sh(const std::string& script, std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}}) {
    return LaunchSpec{"/bin/sh", {"-c", script}, std::move(env), "/"};
}

std::string drain(ChunkStream& s) {
    std::string all;
    while (auto c = s.next()) all += *c;
    return all;
}

// Waits until `pid` runs `program` (the shell has exec'd it).
bool becomes(int pid, const std::string& program) {
    // Gives up after about five seconds (500 polls of 10 ms). The kernel cuts comm to 15
    // characters, so a longer name would never match.
    for (int i = 0; i < 500; ++i) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == program) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST(ChildProcess, ExitStatusEncoding) {
    struct Case {
        std::string script;
        // Death by a signal reads as 128 plus its number: SIGKILL is 9, hence 137.
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -KILL $$", 137}, {"kill -TERM $$", 143}, {"kill -INT $$", 130}};
    for (const auto& c : cases) {
        auto p = ChildProcess::spawn(sh(c.script));
        EXPECT_EQ(p->waitForExit(), c.status) << c.script;
        EXPECT_FALSE(p->isRunning());
        EXPECT_EQ(p->exitCode(), c.status);
    }
}

TEST(ChildProcess, SpawnFailuresNameTheExecutable) {
    try {
        ChildProcess::spawn(LaunchSpec{"git", {}, {}, "/"});
        FAIL() << "bare name must not be searched for";
    } catch (const SpawnError& e) {
        EXPECT_EQ(e.kind(), SpawnError::Kind::spawn);
        EXPECT_EQ(std::string(e.what()).rfind("Could not launch git: ", 0), 0u) << e.what();
    }
    try {
        // Here the folder is what is missing, yet the message must still name the executable.
        ChildProcess::spawn(LaunchSpec{"/bin/sh", {}, {}, "/no/such/folder"});
        FAIL();
    } catch (const SpawnError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not launch /bin/sh: ", 0), 0u) << e.what();
    }
}

TEST(ChildProcess, ChildSeesExactlyItsSpec) {
    test::TempDir dir;
    // PWD in the expected output comes from the shell itself, not from the spec.
    auto p = ChildProcess::spawn(LaunchSpec{"/bin/sh",
                                            {"-c", "echo \"$0\"; pwd; env | sort; ls /proc/self/fd | sort -n | tr '\\n' ' '"},
                                            {{"A", "1"}, {"B", "two words"}},
                                            dir.path().string()});
    std::string out = drain(p->stdoutStream());
    EXPECT_EQ(p->waitForExit(), 0);
    // ls opens one descriptor of its own for /proc/self/fd.
    EXPECT_EQ(out, "/bin/sh\n" + dir.path().string() + "\nA=1\nB=two words\nPWD=" + dir.path().string() +
                       "\n0 1 2 3 ");
}

TEST(ChildProcess, OwnProcessGroupWithDefaultSignals) {
    // An ignored signal stays ignored across fork and exec, so the 130 below shows that spawn
    // reset it for the child.
    std::signal(SIGINT, SIG_IGN);
    auto p = ChildProcess::spawn(sh("ps -o pgid= -p $$; exec sleep 5"));
    bool timedOut = false;
    auto first = p->stdoutStream().next(5s, timedOut);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::stoi(*first), p->pid());
    ASSERT_TRUE(becomes(p->pid(), "sleep"));
    p->signalGroup(SIGINT);
    EXPECT_EQ(p->waitForExit(), 130);
    std::signal(SIGINT, SIG_DFL);
}

TEST(ChildProcess, StdinWritesAndClose) {
    auto p = ChildProcess::spawn(sh("cat"));
    p->write("hello ");
    p->write("world");
    // cat ends only at end of input; without this close, drain() would wait for ever.
    p->closeStdin();
    p->closeStdin();
    EXPECT_THROW(p->write("more"), ProcessIOError);
    EXPECT_EQ(drain(p->stdoutStream()), "hello world");
    EXPECT_EQ(p->waitForExit(), 0);
}

TEST(ChildProcess, WriteToExitedChildFails) {
    auto p = ChildProcess::spawn(sh("exit 0"));
    p->waitForExit();
    drain(p->stdoutStream());
    // One MiB exceeds a pipe's default 64 KiB, so the write cannot pass by just filling the
    // buffer.
    EXPECT_THROW(p->write(std::string(1 << 20, 'x')), ProcessIOError);
}

TEST(ChildProcess, WaitWithTimeoutAndCallbacks) {
    auto p = ChildProcess::spawn(sh("sleep 0.3; exit 4"));
    EXPECT_EQ(p->waitForExit(0ms), std::nullopt);
    std::promise<int> seen;
    p->onExit([&](int s) { seen.set_value(s); });
    EXPECT_EQ(p->waitForExit(5s), 4);
    EXPECT_EQ(p->waitForExit(), 4);
    EXPECT_EQ(seen.get_future().get(), 4);
    int late = -100;
    // Registered after the exit, the callback must run before onExit returns: `late` is read with
    // no further wait.
    p->onExit([&](int s) { late = s; });
    EXPECT_EQ(late, 4);
}

// The child is `sleep` itself, with the dispositions the shell left it: a shell looping
// over `sleep` drops a SIGINT that arrives while it forks the next one, and then lives on
// until the SIGTERM step (143 where 130 was due).
TEST(ChildProcess, TerminateEscalates) {
    struct Case {
        std::string trap;
        int status;
    } cases[] = {
        {"", 130},
        {"trap '' INT;", 143},
        {"trap '' INT TERM;", 137},
    };
    for (const auto& c : cases) {
        // Signals ignored through trap '' stay ignored in the exec'd sleep, so each trap pushes
        // terminate() one signal further: SIGINT, SIGTERM, SIGKILL.
        auto p = ChildProcess::spawn(sh(c.trap + " exec sleep 30"));
        ASSERT_TRUE(becomes(p->pid(), "sleep")) << c.trap;
        p->terminate(100ms);
        EXPECT_EQ(p->exitCode(), c.status) << c.trap;
    }
}

TEST(ChildProcess, LargeOutputOnBothPipesDoesNotDeadlock) {
    auto p = ChildProcess::spawn(sh("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"));
    // Waiting before reading is deliberate: the child can exit only if both pipes are emptied
    // meanwhile, and the output must be kept for the later drain.
    EXPECT_EQ(p->waitForExit(), 0);
    EXPECT_EQ(drain(p->stdoutStream()).size(), 1000000u);
    EXPECT_EQ(drain(p->stderrStream()).size(), 1000000u);
}

// 0xFF never occurs in valid UTF-8 and becomes U+FFFD (EF BF BD). The literals are split because
// "b" would otherwise extend the hex escape.
TEST(ChildProcess, LossyUtf8) { EXPECT_EQ(decodeUtf8Lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b"); }
