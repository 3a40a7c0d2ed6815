#include "core/process/Process.h"
#include "core/process/Subtrees.h"

#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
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
// process that must end with the child to the file named by $1.
struct Escape {
    const char* name;
    std::string script;
};
const Escape kEscapes[] = {
    {"a session of its own", "setsid sh -c 'echo $$ >> \"$1\"; exec sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 &"},
    {"a double fork", "( sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >> \"$1\" )"},
    {"a double fork into a session of its own",
     "( setsid sh -c 'echo $$ >> \"$1\"; exec sleep 1000' \"$0\" \"$1\" </dev/null >/dev/null 2>&1 & )"},
};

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
    for (const auto& escape : kEscapes) {
        std::filesystem::remove(dir / "pids");
        auto child = startChild(escape.script);
        int pid = pidsIn(dir / "pids", 1).at(0);
        ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, pid); })) << escape.name;
        ASSERT_TRUE(running(pid)) << escape.name;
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
    for (const auto& escape : kEscapes) all += escape.script + "\n";
    auto child = startChild(all);
    auto pids = pidsIn(dir / "pids", std::size(kEscapes));
    for (int pid : pids) ASSERT_TRUE(test::untilSwept(*rt, [&] { return found(child, pid); })) << pid;
    // The quit's last step: the runtime ends what still runs, the child ignoring nothing.
    rt->shutdown();
    for (int pid : pids) EXPECT_FALSE(running(pid)) << pid;
}

TEST_F(SubtreesTest, ASessionOfItsOwnRunsAtTheChildsNiceValue) {
    auto ours = autogroupNice(::getpid());
    if (!ours) GTEST_SKIP() << "no autogroups here";
    errno = 0;
    int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    int by = std::max(1, std::min(7, 19 - base));
    int expected = base + by;
    auto child = startChild(kEscapes[0].script, by);
    int pid = pidsIn(dir / "pids", 1).at(0);
    EXPECT_TRUE(test::untilSwept(*rt, [&] { return autogroupNice(pid) == expected; })) << "autogroup nice " << autogroupNice(pid).value_or(-99);
    EXPECT_EQ(readProcEntry(pid)->nice, expected);
    EXPECT_EQ(autogroupNice(::getpid()), ours) << "our own autogroup is not the child's to lower";
    child->closeStdin();
    test::await(*rt, child->finished());
}

TEST_F(SubtreesTest, AnEarlierRunsRecordEndsExactlyTheProcessesItNames) {
    // Standing in for what an earlier run left: processes no longer anyone's children
    // but their reaper's. "c" has started "d" in a session of its own since it was recorded.
    auto file = [&](const char* name) { return (dir / name).string(); };
    auto leftovers = Process::spawn(
        *rt, shellOf("sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + file("a") + "'\n" +
                "sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + file("b") + "'\n" +
                "sh -c 'setsid sleep 1000 & echo $! > \"$0\"; exec sleep 1000' '" + file("d") +
                "' </dev/null >/dev/null 2>&1 & echo $! > '" + file("c") + "'"));
    test::await(*rt, leftovers->finished());
    std::map<std::string, int> pid;
    for (const char* name : {"a", "b", "c", "d"}) pid[name] = pidsIn(dir / name, 1).at(0);
    auto startOf = [&](const char* name) { return readProcEntry(pid[name])->startTime; };
    struct Case {
        const char* name;
        // 0: not in the record.
        unsigned long long recordedStart;
        bool ends;
    } cases[] = {
        {"a", startOf("a"), true},
        // Its id was another process's when the record was written.
        {"b", startOf("b") + 1, false},
        {"c", startOf("c"), true},
        {"d", 0, true},
    };
    std::ostringstream record;
    for (const auto& c : cases)
        if (c.recordedStart) record << pid[c.name] << " " << c.recordedStart << "\n";
    test::writeFile(dir / "agent-processes", record.str());

    auto ended = endRecordedSubtrees(dir / "agent-processes");
    std::vector<int> expected;
    for (const auto& c : cases)
        if (c.ends) expected.push_back(pid[c.name]);
    std::sort(ended.begin(), ended.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ended, expected);
    for (const auto& c : cases) {
        if (c.ends)
            EXPECT_TRUE(test::waitForProcessEnd(pid[c.name])) << c.name;
        else
            EXPECT_TRUE(running(pid[c.name])) << c.name;
    }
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
