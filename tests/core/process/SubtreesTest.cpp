#include "core/process/Process.h"
#include "core/process/PtySpawn.h"
#include "core/process/Subtrees.h"

#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace didid;
using namespace std::chrono_literals;

namespace {

// Running; a zombie counts as gone.
bool running(int pid) {
    auto e = readProcEntry(pid);
    return e && e->state != 'Z' && e->state != 'X';
}

// The process ids a script wrote to `file`, one a line, once it wrote `count`.
std::vector<int> pidsIn(const std::filesystem::path& file, size_t count) {
    std::vector<int> pids;
    EXPECT_TRUE(test::untilFolderShows(file.parent_path(), [&] {
        std::ifstream in(file);
        pids.clear();
        int pid = 0;
        while (in >> pid) pids.push_back(pid);
        return pids.size() >= count;
    })) << file;
    return pids;
}

LaunchSpec shellOf(const std::string& script) { return LaunchSpec{"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}, "/"}; }

// How a child's descendant leaves its process tree or group. Each writes the id of the
// process that must end with the child to the file named by $1; one that needs a program
// names it, and is left out where the program is not installed.
struct Escape {
    const char* name;
    std::string script;
    const char* needs = nullptr;
};
const Escape kEscapes[] = {
    {"a session of its own", "setsid sh -c 'echo $$ >> \"$1\"; exec sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 &"},
    {"a double fork", "( sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >> \"$1\" )"},
    {"a double fork into a session of its own",
     "( setsid sh -c 'echo $$ >> \"$1\"; exec sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 & )"},
    {"a double fork into a session of its own without the mark",
     "( setsid env -u DIDID_SUBTREE sh -c 'echo $$ >> \"$1\"; exec sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 & )"},
    {"a double fork into a session of its own with an empty environment",
     "( setsid env -i /bin/sh -c 'echo $$ >> \"$1\"; exec /bin/sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 & )"},
    {"a new session from a Python helper that exits at once",
     "python3 -c 'import subprocess, sys; p = subprocess.Popen([\"/bin/sleep\", \"1000\"], start_new_session=True, "
     "env={\"PATH\": \"/usr/bin:/bin\"}, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); "
     "open(sys.argv[1], \"a\").write(str(p.pid) + \"\\n\")' \"$1\"",
     "python3"},
    {"a detached child from a Node helper that exits at once",
     "node -e 'const c = require(\"child_process\").spawn(\"/bin/sleep\", [\"1000\"], {detached: true, stdio: \"ignore\", "
     "env: {PATH: \"/usr/bin:/bin\"}}); require(\"fs\").appendFileSync(process.argv[1], c.pid + \"\\n\"); c.unref()' \"$1\"",
     "node"},
};

bool installed(const Escape& e) {
    return !e.needs || std::filesystem::exists(std::filesystem::path("/usr/bin") / e.needs) ||
           std::filesystem::exists(std::filesystem::path("/bin") / e.needs);
}

// The nice value a child started `by` above ours runs at, and that step (at least 1).
std::pair<int, int> lowered() {
    errno = 0;
    int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    int by = std::max(1, std::min(7, 19 - base));
    return {base + by, by};
}

class SubtreesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::TestRuntime rt;

    void SetUp() override { ASSERT_TRUE(adoptOrphans(true)); }
    void TearDown() override {
        rt->shutdown();
        adoptOrphans(false);
        EXPECT_EQ(test::childProcesses(), std::vector<int>{}) << "a child process was left behind";
    }

    // A contained child that starts each escape's process, then waits for its input to end.
    std::shared_ptr<Process> startChild(const std::string& escapes, std::optional<int> niceness = std::nullopt) {
        auto spec = shellOf(escapes + "\nexec cat >/dev/null");
        spec.arguments.push_back("sh");
        spec.arguments.push_back((dir / "pids").string());
        Process::Options options;
        options.contained = true;
        options.niceness = niceness;
        return Process::spawn(*rt, spec, std::move(options));
    }

    bool found(const std::shared_ptr<Process>& child, int pid) {
        auto m = SubtreeWatch::of(*rt).members(child->pid());
        return std::find(m.begin(), m.end(), pid) != m.end();
    }
};

} // namespace

TEST_F(SubtreesTest, WhatAChildStartsEndsWithItWhateverSessionItMakes) {
    auto [expected, by] = lowered();
    for (const auto& escape : kEscapes) {
        if (!installed(escape)) continue;
        std::filesystem::remove(dir / "pids");
        auto child = startChild(escape.script, by);
        int pid = pidsIn(dir / "pids", 1).at(0);
        ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, pid); })) << escape.name;
        ASSERT_TRUE(running(pid)) << escape.name;
        EXPECT_TRUE(test::untilSwept(*rt, [&, pid = pid] { return readProcEntry(pid) && readProcEntry(pid)->nice == expected; }))
            << escape.name << " runs above the agents' nice value";
        child->closeStdin();
        test::await(*rt, child->finished());
        EXPECT_TRUE(test::waitForProcessEnd(pid)) << escape.name << ": " << pid << " outlived its parent";
        // Adopted, so reaped here.
        EXPECT_TRUE(test::untilSwept(*rt, [&] { return !readProcEntry(pid) || readProcEntry(pid)->ppid != ::getpid(); }))
            << escape.name;
    }
}

TEST_F(SubtreesTest, WhatAChildStartsEndsWithTheRuntime) {
    std::string all;
    size_t count = 0;
    for (const auto& escape : kEscapes)
        if (installed(escape)) {
            all += escape.script + "\n";
            ++count;
        }
    auto child = startChild(all);
    auto pids = pidsIn(dir / "pids", count);
    for (int pid : pids) ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, pid); })) << pid;
    // The quit's last step: the runtime ends what still runs, the child ignoring nothing.
    rt->shutdown();
    for (int pid : pids) EXPECT_FALSE(running(pid)) << pid;
}

TEST_F(SubtreesTest, ASessionOfItsOwnRunsAtTheChildsNiceValue) {
    auto ours = autogroupNice(::getpid());
    if (!ours) GTEST_SKIP() << "no autogroups here";
    auto [expected, by] = lowered();
    auto child = startChild(kEscapes[0].script, by);
    int pid = pidsIn(dir / "pids", 1).at(0);
    EXPECT_TRUE(test::untilSwept(*rt, [&] { return autogroupNice(pid) == expected; })) << "autogroup nice " << autogroupNice(pid).value_or(-99);
    EXPECT_EQ(readProcEntry(pid)->nice, expected);
    EXPECT_EQ(autogroupNice(::getpid()), ours) << "our own autogroup is not the child's to lower";
    child->closeStdin();
    test::await(*rt, child->finished());
}

TEST_F(SubtreesTest, AnEarlierRunsRecordEndsExactlyTheProcessesItShowsToBeTheOffices) {
    // Standing in for what an earlier run left: processes no longer anyone's children but
    // their reaper's, the office's carrying a subtree mark. "c" has started "d" in a
    // session of its own since it was recorded, without the mark. "e" (with its child
    // "e2") and "h" (with its child "f") are no run's.
    auto file = [&](const char* name) { return (dir / name).string(); };
    const std::string marked = "DIDID_SUBTREE=4242.1 ";
    // A marked one writes its own id, so the id is read once it runs with the mark.
    auto leftovers = Process::spawn(
        *rt, shellOf(marked + "sh -c 'echo $$ > \"$0\"; exec sleep 1000' '" + file("a") + "' </dev/null >/dev/null 2>&1 &\n" +
                "sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + file("b") + "'\n" + marked +
                "sh -c 'env -u DIDID_SUBTREE setsid sleep 1000 & echo $! > \"$1\"; echo $$ > \"$0\"; exec sleep 1000' '" +
                file("c") + "' '" + file("d") + "' </dev/null >/dev/null 2>&1 &\n" +
                "setsid sh -c 'sleep 1000 & echo $! > \"$0\"; exec sleep 1000' '" + file("e2") +
                "' </dev/null >/dev/null 2>&1 & echo $! > '" + file("e") + "'\n" +
                "sh -c 'sleep 1000 & echo $! > \"$0\"; exec sleep 1000' '" + file("f") +
                "' </dev/null >/dev/null 2>&1 & echo $! > '" + file("h") + "'\n" +
                "sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + file("j") + "'"));
    test::await(*rt, leftovers->finished());
    // "g" was adopted by an earlier run that is gone now: its orphans came to us.
    auto earlierRun = Process::spawn(*rt, shellOf("setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" +
                                                  file("g") + "'\nexec cat >/dev/null"));
    std::map<std::string, int> pid;
    for (const char* name : {"a", "b", "c", "d", "e", "e2", "f", "h", "j", "g"}) pid[name] = pidsIn(dir / name, 1).at(0);
    auto startOf = [&](int id) { return readProcEntry(id)->startTime; };
    int run = earlierRun->pid();
    auto runStart = startOf(run);
    earlierRun->closeStdin();
    test::await(*rt, earlierRun->finished());
    ASSERT_TRUE(test::untilFolderShows(dir.path(), [&] { return readProcEntry(pid["g"])->ppid == ::getpid(); }));

    auto adopted = [&](const char* name, int parent, unsigned long long parentStart) {
        return "adopted " + std::to_string(pid[name]) + " " + std::to_string(startOf(pid[name])) + " " +
               std::to_string(parent) + " " + std::to_string(parentStart);
    };
    auto plain = [&](const char* name, unsigned long long off = 0) {
        return std::to_string(pid[name]) + " " + std::to_string(startOf(pid[name]) + off);
    };
    struct Line {
        std::string text;
        bool skipped;
    } lines[] = {
        {plain("a"), false},
        // Its id was another process's when the record was written.
        {plain("b", 1), false},
        {plain("c"), false},
        {adopted("g", run, runStart), false},
        // Written by anyone: a process of no run, a process held by a parent that runs,
        // one whose adopter still runs, a line of nothing and a forged scope (told last).
        {plain("e"), true},
        {adopted("f", 4194000, 1), true},
        {adopted("j", ::getpid(), startOf(::getpid())), true},
        {"rubbish", true},
        {"scope didid-agent-1-2-abcdef.scope", true},
    };
    std::string record;
    for (const auto& l : lines) record += l.text + "\n";
    test::writeFile(dir / "agent-processes", record);

    auto result = endRecordedSubtrees(dir / "agent-processes");
    std::set<std::string> ends = {"a", "c", "d", "g"};
    std::vector<int> expected;
    for (const auto& name : ends) expected.push_back(pid[name]);
    std::sort(result.ended.begin(), result.ended.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(result.ended, expected);
    for (auto& [name, id] : pid) {
        if (ends.count(name))
            EXPECT_TRUE(test::waitForProcessEnd(id)) << name;
        else
            EXPECT_TRUE(running(id)) << name << " is no run's, yet it was ended";
    }
    std::vector<std::string> skipped;
    for (const auto& l : lines)
        if (l.skipped) skipped.push_back(l.text);
    EXPECT_EQ(result.skipped, skipped);
    EXPECT_EQ(result.skippedCount, skipped.size());
    EXPECT_FALSE(std::filesystem::exists(dir / "agent-processes"));
    for (auto& [name, id] : pid) ::kill(id, SIGKILL);
    // Adopted, so ours to reap once ended.
    for (auto& [name, id] : pid) EXPECT_TRUE(test::waitForProcessEnd(id)) << name;
    for (int id : test::childProcesses()) ::waitpid(id, nullptr, WNOHANG);
    EXPECT_EQ(test::childProcesses(), std::vector<int>{});
}

TEST_F(SubtreesTest, TheRecordListsTheSubtreeAndGoesWhenItEnded) {
    SubtreeWatch::of(*rt).recordTo(dir / "agent-processes");
    auto child = startChild(kEscapes[0].script);
    int pid = pidsIn(dir / "pids", 1).at(0);
    auto listed = [&](int id) {
        std::ifstream in(dir / "agent-processes");
        int p = 0;
        unsigned long long start = 0;
        while (in >> p >> start)
            if (p == id) return start == readProcEntry(id)->startTime;
        return false;
    };
    EXPECT_TRUE(test::untilFolderShows(dir.path(), [&] { return listed(child->pid()) && listed(pid); }));
    child->closeStdin();
    test::await(*rt, child->finished());
    EXPECT_TRUE(test::untilFolderShows(dir.path(), [&] { return !std::filesystem::exists(dir / "agent-processes"); }));
}

TEST_F(SubtreesTest, AnAdoptedOrphanOfNoSubtreeIsReapedAndTheRunnersOwnChildrenAreNot) {
    // A contained child keeps the sweeps going.
    auto child = startChild("");
    // Not contained: its orphan ("true") is no subtree's; its own end is the runner's to
    // reap, which waits while "sleep" holds the output.
    Process::Options options;
    options.drainGrace = std::chrono::minutes(10);
    auto f = [&](const char* name) { return (dir / name).string(); };
    auto runner = Process::spawn(*rt, shellOf("( exec true </dev/null >/dev/null 2>&1 & echo $! > '" + f("orphan") +
                                              "' )\nsleep 1000 & echo $! > '" + f("holder") + "'\nexit 0"),
                                 std::move(options));
    int orphan = pidsIn(dir / "orphan", 1).at(0);
    int holder = pidsIn(dir / "holder", 1).at(0);
    test::await(*rt, runner->wait());
    EXPECT_TRUE(test::untilSwept(*rt, [&] { return !readProcEntry(orphan); })) << "the ended orphan was never reaped";
    auto own = readProcEntry(runner->pid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->state, 'Z') << "the runner's child was reaped behind its back";
    ::kill(holder, SIGKILL);
    EXPECT_EQ(test::await(*rt, runner->finished()), (ExitStatus{0, false}));
    child->closeStdin();
    test::await(*rt, child->finished());
    // The holder was adopted too.
    EXPECT_TRUE(test::untilSwept(*rt, [&] { return !readProcEntry(holder); }));
}

TEST_F(SubtreesTest, AnAdoptedChildWithoutItsMarkEndsWithTheAgentWhoseFolderItRunsIn) {
    // Two agents in folders of their own; the first leaves a child that cleared its
    // environment only after the second started.
    const Escape& cleared = kEscapes[4];
    ASSERT_NE(std::string(cleared.name).find("empty environment"), std::string::npos);
    std::vector<std::shared_ptr<Process>> children;
    for (const char* name : {"one", "two"}) {
        auto folder = dir / name;
        std::filesystem::create_directories(folder);
        auto spec = shellOf("read go\n" + cleared.script + "\nexec cat >/dev/null");
        spec.cwd = folder.string();
        spec.arguments.push_back("sh");
        spec.arguments.push_back((folder / "pids").string());
        Process::Options options;
        options.contained = true;
        children.push_back(Process::spawn(*rt, spec, std::move(options)));
    }
    std::vector<int> left;
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->write("go\n");
        left.push_back(pidsIn(dir / (i == 0 ? "one" : "two") / "pids", 1).at(0));
        ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(children[i], left[i]); })) << i;
    }
    children[0]->closeStdin();
    test::await(*rt, children[0]->finished());
    EXPECT_TRUE(test::waitForProcessEnd(left[0]));
    EXPECT_TRUE(running(left[1])) << "ended with an agent that did not start it";
    children[1]->closeStdin();
    test::await(*rt, children[1]->finished());
    EXPECT_TRUE(test::waitForProcessEnd(left[1]));
}

TEST_F(SubtreesTest, WhatTheOfficeStartsItselfIsNoAgentsWhenAdopted) {
    // An agent at work, so adopted processes are claimed.
    auto child = startChild("");
    auto f = [&](const char* name) { return (dir / name).string(); };
    const std::string detach = "( setsid sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > \"$0\" )";
    // The runner's own child, a terminal, and one that claims to be the office's with a
    // mark of its own making.
    auto runner = Process::spawn(*rt, LaunchSpec{"/bin/sh", {"-c", detach, f("runner")}, {{"PATH", "/usr/bin:/bin"}}, "/"});
    test::await(*rt, runner->finished());
    auto terminal = spawnInPty(LaunchSpec{"/bin/sh", {"-c", detach + "; exec cat", f("terminal")}, {{"PATH", "/usr/bin:/bin"}}, "/"}, 24, 80);
    ASSERT_TRUE(terminal.started());
    auto forged = Process::spawn(*rt, LaunchSpec{"/bin/sh", {"-c", "export DIDID_OFFICE=" + std::to_string(::getpid()) + ".00; " + detach, f("forged")},
                                                 {{"PATH", "/usr/bin:/bin"}}, "/"});
    test::await(*rt, forged->finished());
    int fromRunner = pidsIn(dir / "runner", 1).at(0);
    int fromTerminal = pidsIn(dir / "terminal", 1).at(0);
    int fromForged = pidsIn(dir / "forged", 1).at(0);
    ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, fromForged); }));
    // A sweep that saw all three adopted.
    uint64_t swept = SubtreeWatch::of(*rt).sweepsDone();
    ASSERT_TRUE(test::untilSwept(*rt, [&] { return SubtreeWatch::of(*rt).sweepsDone() > swept + 1; }));
    EXPECT_FALSE(found(child, fromRunner));
    EXPECT_FALSE(found(child, fromTerminal));
    child->closeStdin();
    test::await(*rt, child->finished());
    EXPECT_TRUE(test::waitForProcessEnd(fromForged));
    EXPECT_TRUE(running(fromRunner));
    EXPECT_TRUE(running(fromTerminal));
    for (int pid : {fromRunner, fromTerminal}) ::kill(pid, SIGKILL);
    ::close(terminal.master);
    ::close(terminal.pidfd);
    ::kill(terminal.pid, SIGKILL);
    ::waitpid(terminal.pid, nullptr, 0);
    // Adopted, so ours to reap.
    for (int pid : {fromRunner, fromTerminal}) ::waitpid(pid, nullptr, 0);
}

TEST_F(SubtreesTest, TheSweepAtAChildsExitRunsOffTheThreadsThatReadItsOutput) {
    auto child = startChild(kEscapes[0].script);
    int pid = pidsIn(dir / "pids", 1).at(0);
    ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, pid); }));
    // The blocking pool held: a sweep can run only where it should not.
    std::mutex m;
    std::condition_variable cv;
    int held = 0;
    bool release = false;
    for (int i = 0; i < test::TestRuntime::Options{}.blockingThreads; ++i)
        asio::post(rt->blockingPool(), [&] {
            std::unique_lock lock(m);
            ++held;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held == test::TestRuntime::Options{}.blockingThreads; });
    }
    uint64_t before = SubtreeWatch::of(*rt).sweepsDone();
    child->closeStdin();
    test::await(*rt, child->wait());
    EXPECT_EQ(SubtreeWatch::of(*rt).sweepsDone(), before) << "the exit swept /proc on an I/O thread";
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    test::await(*rt, child->finished());
    EXPECT_GT(SubtreeWatch::of(*rt).sweepsDone(), before);
    EXPECT_TRUE(test::waitForProcessEnd(pid));
}
