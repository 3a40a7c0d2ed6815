#include "core/process/Process.h"
#include "core/process/Subtrees.h"

#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>
#include <sys/resource.h>
#include <thread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace didid;
using namespace std::chrono_literals;
using test::await;

namespace {

LaunchSpec sh(const std::string& script, Environment env = {{"PATH", "/usr/bin:/bin"}}) {
    return LaunchSpec{"/bin/sh", {"-c", script}, std::move(env), "/"};
}

// Every chunk until the end of the stream.
asio::awaitable<std::string> readAll(std::shared_ptr<Process> p, bool fromStderr = false) {
    std::string all;
    while (auto c = co_await (fromStderr ? p->readStderr() : p->readStdout())) all += *c;
    co_return all;
}

std::string firstChunk(test::TestRuntime& rt, const std::shared_ptr<Process>& p) {
    return await(*rt, p->readStdout()).value_or("");
}

// Running (a zombie counts as gone: orphans may wait a while for their reaper).
// Starts a coroutine and returns once it has run up to its first suspension.
template <class T> std::future<T> start(test::TestRuntime& rt, asio::awaitable<T> work) {
    auto strand = rt->makeStrand();
    auto future = asio::co_spawn(strand, std::move(work), asio::use_future);
    test::sync(strand);
    return future;
}

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits until `pid` runs `program`. A shell drops a SIGINT that arrives while it forks
// its next command, so signal tests signal the program the shell has become instead.
bool becomes(int pid, const std::string& program) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == program) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Waits for a process outside our control to die of a signal we sent.
bool dies(int pid) { return test::waitForProcessEnd(pid); }

class ProcessTest : public ::testing::Test {
protected:
    test::TestRuntime rt;
    size_t threadsBefore = test::threadCount();

    void TearDown() override {
        // Nothing of a test outlives its runtime: no thread, no child.
        rt->shutdown();
        EXPECT_TRUE(test::childProcesses().empty());
    }
};

} // namespace

TEST_F(ProcessTest, ExitStatusOfExitsAndSignals) {
    struct Case {
        std::string script;
        ExitStatus status;
        int encoded;
    } cases[] = {
        {"exit 0", {0, false}, 0},
        {"exit 3", {3, false}, 3},
        {"kill -KILL $$", {SIGKILL, true}, 137},
        {"kill -TERM $$", {SIGTERM, true}, 143},
        {"kill -INT $$", {SIGINT, true}, 130},
    };
    for (const auto& c : cases) {
        auto p = Process::spawn(*rt, sh(c.script));
        auto status = await(*rt, p->finished());
        EXPECT_EQ(status, c.status) << c.script;
        EXPECT_EQ(status.encoded(), c.encoded) << c.script;
        EXPECT_FALSE(p->isRunning());
        EXPECT_EQ(p->exitStatus(), c.status);
        EXPECT_EQ(await(*rt, p->wait()), c.status); // at once after the exit
    }
}

TEST_F(ProcessTest, SpawnFailuresNameTheExecutable) {
    try {
        Process::spawn(*rt, LaunchSpec{"git", {}, {}, "/"});
        FAIL() << "a bare name must not be searched for";
    } catch (const SpawnError& e) {
        EXPECT_EQ(e.kind(), SpawnError::Kind::spawn);
        EXPECT_EQ(std::string(e.what()).rfind("Could not launch git: ", 0), 0u) << e.what();
    }
    try {
        Process::spawn(*rt, LaunchSpec{"/bin/sh", {}, {}, "/no/such/folder"});
        FAIL();
    } catch (const SpawnError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not launch /bin/sh: ", 0), 0u) << e.what();
    }
}

TEST_F(ProcessTest, ChildSeesExactlyItsSpec) {
    test::TempDir dir;
    auto p = Process::spawn(
        *rt, LaunchSpec{"/bin/sh",
                        {"-c", "echo \"$0\"; pwd; env | sort; ls /proc/self/fd | sort -n | tr '\\n' ' '"},
                        {{"A", "1"}, {"B", "two words"}},
                        dir.path().string()});
    std::string out = await(*rt, readAll(p));
    EXPECT_EQ(await(*rt, p->wait()).status, 0);
    // ls opens one descriptor of its own for /proc/self/fd; the one variable added says the
    // child is the office's own.
    EXPECT_EQ(out, "/bin/sh\n" + dir.path().string() + "\nA=1\nB=two words\n" + kOfficeMark + "=" + officeMark() +
                       "\nPWD=" + dir.path().string() + "\n0 1 2 3 ");
}

TEST_F(ProcessTest, OwnProcessGroupWithDefaultSignals) {
    std::signal(SIGINT, SIG_IGN);
    auto p = Process::spawn(*rt, sh("ps -o pgid= -p $$; exec sleep 30"));
    EXPECT_EQ(std::stoi(firstChunk(rt, p)), p->pid());
    ASSERT_TRUE(becomes(p->pid(), "sleep"));
    p->signalGroup(SIGINT);
    EXPECT_EQ(await(*rt, p->finished()), (ExitStatus{SIGINT, true}));
    std::signal(SIGINT, SIG_DFL);
}

TEST_F(ProcessTest, StdinWritesInOrderThenCloses) {
    auto p = Process::spawn(*rt, sh("cat"));
    for (int i = 0; i < 100; ++i) p->write(std::to_string(i) + ",");
    p->closeStdin();
    p->closeStdin();
    EXPECT_THROW(p->write("more"), ProcessIOError);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(await(*rt, readAll(p)), expected);
    EXPECT_EQ(await(*rt, p->finished()).status, 0);
}

TEST_F(ProcessTest, AChildThatDoesNotReadNeverBlocksTheWriterOrTheStop) {
    auto p = Process::spawn(*rt, sh("echo ready; exec sleep 30"));
    ASSERT_EQ(firstChunk(rt, p), "ready\n");
    // Far beyond the pipe's capacity: queued, never written, and no caller waits.
    p->write(std::string(8 << 20, 'x'));
    p->write("more");
    p->stop(terminateThenKill());
    EXPECT_EQ(await(*rt, p->finished()), (ExitStatus{SIGTERM, true}));
    EXPECT_THROW(p->write("late"), ProcessIOError);
}

TEST_F(ProcessTest, WritingToAnExitedChildFailsLaterWritesNotTheProcess) {
    auto p = Process::spawn(*rt, sh("exit 5"));
    EXPECT_EQ(await(*rt, p->finished()).status, 5);
    EXPECT_THROW(p->write(std::string(1 << 20, 'x')), ProcessIOError);
}

// The stop follows its sequence on the scheduler's time only, so each case gets exactly the
// signals it should, however loaded the machine. The child is `sleep` itself (with the
// dispositions the shell left it): a looping shell may drop a SIGINT that arrives while it
// forks, and then outlives the first step.
TEST_F(ProcessTest, TerminateEscalates) {
    const auto grace = 100ms;
    struct Case {
        std::string trap;
        std::vector<std::chrono::milliseconds> advances;
        ExitStatus status;
    } cases[] = {
        {"", {}, {SIGINT, true}},
        {"trap '' INT;", {grace}, {SIGTERM, true}},
        {"trap '' INT TERM;", {grace, grace + 2000ms}, {SIGKILL, true}},
    };
    for (const auto& c : cases) {
        auto p = Process::spawn(*rt, sh(c.trap + " exec sleep 30"));
        ASSERT_TRUE(becomes(p->pid(), "sleep")) << c.trap;
        auto stopped = start(rt, p->terminate(interruptFirst(grace)));
        test::sync(p->strand()); // SIGINT sent
        for (auto step : c.advances) {
            // The signal before has been sent and ignored (ignored signals are discarded).
            EXPECT_TRUE(p->isRunning()) << c.trap;
            rt.advance(step);
        }
        EXPECT_EQ(stopped.get(), c.status) << c.trap;
        EXPECT_EQ(await(*rt, p->finished()), c.status) << c.trap;
    }
}

TEST_F(ProcessTest, TerminateGivesUpAfterTheLastStepAndDoesNothingOnceExited) {
    auto done = Process::spawn(*rt, sh("exit 0"));
    await(*rt, done->finished());
    EXPECT_EQ(await(*rt, done->terminate(interruptFirst(100ms))), (ExitStatus{0, false}));

    // A child outliving a sequence of ignored signals: nothing, once the steps ran out.
    auto p = Process::spawn(*rt, sh("trap '' INT TERM; exec sleep 30"));
    ASSERT_TRUE(becomes(p->pid(), "sleep"));
    auto stopped = start(rt, p->terminate({{SIGINT, 1s}, {SIGTERM, 1s}}));
    test::sync(p->strand());
    rt.advance(1s);
    rt.advance(1s);
    EXPECT_EQ(stopped.get(), std::nullopt);
    EXPECT_TRUE(p->isRunning());
    p->signalGroup(SIGKILL);
    EXPECT_EQ(await(*rt, p->finished()), (ExitStatus{SIGKILL, true}));
}

TEST_F(ProcessTest, TimeLimitIsArmedAtSpawn) {
    Process::Options o;
    o.timeLimit = 5s;
    auto slow = Process::spawn(*rt, sh("echo started; exec sleep 30"), o);
    ASSERT_EQ(firstChunk(rt, slow), "started\n");
    rt.advance(4999ms);
    EXPECT_TRUE(slow->isRunning());
    rt.advance(1ms);
    EXPECT_EQ(await(*rt, slow->finished()), (ExitStatus{SIGTERM, true}));
    EXPECT_TRUE(slow->timedOut());

    // A child that ignores SIGTERM gets SIGKILL after the sequence's grace.
    o.limitSequence = terminateThenKill(2s);
    auto stubborn = Process::spawn(*rt, sh("trap '' TERM; exec sleep 30"), o);
    ASSERT_TRUE(becomes(stubborn->pid(), "sleep"));
    rt.advance(5s);
    test::sync(stubborn->strand());
    EXPECT_TRUE(stubborn->isRunning());
    rt.advance(2s);
    EXPECT_EQ(await(*rt, stubborn->finished()), (ExitStatus{SIGKILL, true}));

    // Finished in time: not signalled, and its timer is gone.
    auto quick = Process::spawn(*rt, sh("exit 0"), o);
    EXPECT_EQ(await(*rt, quick->finished()), (ExitStatus{0, false}));
    EXPECT_FALSE(quick->timedOut());
    EXPECT_EQ(rt.clock()->pending(), 0u);
}

TEST_F(ProcessTest, WaitWithTimeoutUsesTheSchedulersTime) {
    auto p = Process::spawn(*rt, sh("read line; exit 4"));
    auto timed = start(rt, p->wait(10s));
    test::sync(p->strand());
    rt.advance(10s);
    EXPECT_EQ(timed.get(), std::nullopt);
    auto second = start(rt, p->wait(10s));
    p->write("go\n");
    EXPECT_EQ(second.get(), (ExitStatus{4, false}));
}

TEST_F(ProcessTest, OutputHeldByADescendantIsCutAfterTheGrace) {
    // The shell exits at once; its background child keeps both pipes open.
    auto p = Process::spawn(*rt, sh("sleep 30 & echo $!; exit 7"));
    int grandchild = std::stoi(firstChunk(rt, p));
    EXPECT_EQ(await(*rt, p->wait()), (ExitStatus{7, false}));
    auto finished = start(rt, p->finished());
    test::sync(p->strand());
    EXPECT_EQ(finished.wait_for(0s), std::future_status::timeout);
    rt.advance(999ms);
    test::sync(p->strand());
    EXPECT_EQ(finished.wait_for(0s), std::future_status::timeout);
    rt.advance(1ms);
    EXPECT_EQ(finished.get(), (ExitStatus{7, false}));
    EXPECT_TRUE(p->outputCut());
    // Not stopped by us: the descendant is left alone.
    EXPECT_TRUE(alive(grandchild));
    ::kill(grandchild, SIGKILL);
}

// A child writing small pieces is read once a pause: what it wrote meanwhile comes as one
// chunk, in order, and the end still comes.
TEST_F(ProcessTest, AfterAShortChunkTheNextReadWaitsItsPause) {
    std::vector<std::string> chunks;
    std::promise<void> first;
    std::promise<ExitStatus> done;
    Process::Options o;
    // Long enough for the child to write all three on a loaded machine.
    o.readPause = 2s;
    o.onStdout = [&](std::string_view c) {
        chunks.emplace_back(c);
        if (chunks.size() == 1) first.set_value();
    };
    o.onFinished = [&](ExitStatus s) { done.set_value(s); };
    auto p = Process::spawn(*rt, sh("echo a; read go; echo b; sleep 0.01; echo c; sleep 0.01; echo d"), o);
    first.get_future().get();
    // Written while the reader pauses after "a".
    p->write("go\n");
    EXPECT_EQ(done.get_future().get(), (ExitStatus{0, false}));
    test::sync(p->strand());
    EXPECT_EQ(chunks, (std::vector<std::string>{"a\n", "b\nc\nd\n"}));
}

// A pause does not hold the output open past the grace: the cut ends it.
TEST_F(ProcessTest, APausedReadIsCutAfterTheGrace) {
    Process::Options o;
    o.readPause = std::chrono::hours(1);
    auto p = Process::spawn(*rt, sh("sleep 30 & echo $!; exit 3"), o);
    int grandchild = std::stoi(firstChunk(rt, p));
    EXPECT_EQ(await(*rt, p->wait()), (ExitStatus{3, false}));
    test::sync(p->strand());
    rt.advance(1s);
    auto finished = start(rt, p->finished());
    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(finished.get(), (ExitStatus{3, false}));
    EXPECT_TRUE(p->outputCut());
    ::kill(grandchild, SIGKILL);
}

TEST_F(ProcessTest, TheGroupStaysSignallableUntilTheProcessIsFinished) {
    // The leader has exited, but is not reaped while its group still holds the pipes: a
    // signal to the group reaches the descendant, never a stranger reusing the id.
    auto p = Process::spawn(*rt, sh("sleep 30 & echo $!; exit 0"));
    int grandchild = std::stoi(firstChunk(rt, p));
    await(*rt, p->wait());
    EXPECT_EQ(::kill(p->pid(), 0), 0); // a zombie still holds the id
    p->signalGroup(SIGKILL);
    EXPECT_EQ(await(*rt, p->finished()), (ExitStatus{0, false}));
    EXPECT_FALSE(p->outputCut());
    EXPECT_TRUE(dies(grandchild));
    EXPECT_TRUE(test::childProcesses().empty()); // reaped once finished
}

TEST_F(ProcessTest, AStoppedProcessLosesItsWholeGroupWhenOutputStaysOpen) {
    Process::Options o;
    o.timeLimit = 1s;
    // The descendant ignores SIGTERM and keeps the pipes; the shell dies of SIGTERM.
    auto p = Process::spawn(*rt, sh("sh -c 'trap \"\" TERM; echo $$; exec sleep 30' & wait"), o);
    int grandchild = std::stoi(firstChunk(rt, p));
    rt.advance(1s);
    EXPECT_EQ(await(*rt, p->wait()), (ExitStatus{SIGTERM, true}));
    test::sync(p->strand());
    rt.advance(1s); // drain grace: output cut, group killed
    EXPECT_EQ(await(*rt, p->finished()), (ExitStatus{SIGTERM, true}));
    EXPECT_TRUE(p->outputCut());
    EXPECT_TRUE(dies(grandchild));
}

TEST_F(ProcessTest, LargeInputAndOutputOnBothPipesDoNotDeadlock) {
    std::string input(3'000'000, 'i');
    auto result = await(*rt, runProcess(*rt, sh("cat; head -c 2000000 /dev/zero >&2"), input, {}));
    EXPECT_EQ(result.exit, (ExitStatus{0, false}));
    EXPECT_EQ(result.stdout, input);
    EXPECT_EQ(result.stderr.size(), 2'000'000u);
    EXPECT_FALSE(result.timedOut);
}

// A run its caller cancels (a read at the quit) stops its child as a time limit would and
// ends with operation_aborted once the child is gone.
TEST_F(ProcessTest, ACancelledRunStopsItsChildAndEndsAborted) {
    test::TempDir dir;
    auto pidFile = dir.path() / "pid";
    ASSERT_EQ(::mkfifo(pidFile.c_str(), 0600), 0);
    auto strand = rt->makeStrand();
    asio::cancellation_signal signal;
    std::promise<std::exception_ptr> ended;
    asio::co_spawn(strand, runProcess(*rt, sh("echo $$ > " + pidFile.string() + "; exec sleep 100"), std::nullopt, {}),
                   asio::bind_cancellation_slot(signal.slot(), [&ended](std::exception_ptr e, ProcessResult) {
                       ended.set_value(e);
                   }));
    // The child's id through a pipe: the read ends when the child has written it.
    int pid = 0;
    {
        std::ifstream in(pidFile);
        in >> pid;
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(becomes(pid, "sleep"));
    asio::post(strand, [&signal] { signal.emit(asio::cancellation_type::terminal); });
    auto failure = ended.get_future().get();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    EXPECT_FALSE(alive(pid));
}

TEST_F(ProcessTest, HandlersGetEveryChunkInOrderOnTheStrand) {
    auto strand = rt->makeStrand();
    std::string out, err;
    std::vector<std::string> order;
    bool onStrand = true;
    std::promise<ExitStatus> done;
    Process::Options o;
    o.strand = strand;
    o.onStdout = [&](std::string_view c) {
        onStrand = onStrand && strand.running_in_this_thread();
        out.append(c);
    };
    o.onStderr = [&](std::string_view c) { err.append(c); };
    o.onExit = [&](ExitStatus) { order.push_back("exit"); };
    o.onFinished = [&](ExitStatus s) {
        order.push_back("finished");
        done.set_value(s);
    };
    auto p = Process::spawn(*rt, sh("seq 1 20000; echo oops >&2"), o);
    EXPECT_EQ(done.get_future().get(), (ExitStatus{0, false}));
    test::sync(strand);
    EXPECT_TRUE(onStrand);
    std::string expected;
    for (int i = 1; i <= 20000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, "oops\n");
    EXPECT_EQ(order, (std::vector<std::string>{"exit", "finished"}));
}

TEST_F(ProcessTest, NoThreadOfItsOwn) {
    std::vector<std::shared_ptr<Process>> running;
    for (int i = 0; i < 20; ++i) running.push_back(Process::spawn(*rt, sh("echo up; read x; echo $x")));
    for (auto& p : running) ASSERT_EQ(firstChunk(rt, p), "up\n");
    EXPECT_EQ(test::threadCount(), threadsBefore);
    for (auto& p : running) p->write("bye\n");
    for (auto& p : running) EXPECT_EQ(await(*rt, p->finished()).status, 0);
}

// A quit that stops waiting: children that ignore SIGINT and SIGTERM go with their whole
// groups, at once; finished children are left alone, and the running ones are reaped as usual.
TEST_F(ProcessTest, KillingTheChildGroupsEndsChildrenThatIgnoreSignals) {
    auto done = Process::spawn(*rt, sh("exit 3"));
    EXPECT_EQ(await(*rt, done->finished()), (ExitStatus{3, false}));
    auto stubborn = Process::spawn(*rt, sh("trap '' INT TERM; sh -c 'trap \"\" INT TERM; echo $$; exec sleep 30' & wait"));
    int grandchild = std::stoi(firstChunk(rt, stubborn));
    auto plain = Process::spawn(*rt, sh("exec sleep 30"));
    ASSERT_TRUE(becomes(plain->pid(), "sleep"));
    stubborn->signalGroup(SIGTERM);
    stubborn->signalGroup(SIGINT);
    // Sent before the kill below: the exit status tells they were ignored.
    test::sync(stubborn->strand());
    EXPECT_TRUE(stubborn->isRunning());
    killChildGroups(*rt);
    EXPECT_EQ(await(*rt, stubborn->finished()), (ExitStatus{SIGKILL, true}));
    EXPECT_EQ(await(*rt, plain->finished()), (ExitStatus{SIGKILL, true}));
    EXPECT_TRUE(dies(grandchild));
    EXPECT_TRUE(test::childProcesses().empty());
}

TEST(ProcessShutdown, RuntimeShutdownEndsAndReapsRunningChildren) {
    auto before = test::threadCount();
    int pid = 0, grandchild = 0;
    {
        test::TestRuntime rt;
        auto p = Process::spawn(*rt, sh("sleep 30 & echo $!; sleep 30"));
        grandchild = std::stoi(firstChunk(rt, p));
        pid = p->pid();
        p->write("never read");
        rt->shutdown();
        EXPECT_FALSE(alive(pid));
        EXPECT_TRUE(dies(grandchild));
    }
    EXPECT_TRUE(test::childProcesses().empty());
    EXPECT_EQ(test::threadCount(), before);
}

TEST(ProcessText, LossyUtf8) { EXPECT_EQ(decodeUtf8Lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b"); }

// A command still running when the runtime stops: its end is never delivered, and the
// waiting coroutine, which holds the process, is let go instead of being kept for ever.
TEST_F(ProcessTest, ACommandStillRunningAtShutdownIsLetGo) {
    std::weak_ptr<int> watch;
    {
        test::TestRuntime local;
        auto held = std::make_shared<int>(0);
        watch = held;
        Process::Options options;
        options.onExit = [held](ExitStatus) {};
        held.reset();
        auto result = start(local, runProcess(*local, sh("sleep 100"), std::nullopt, std::move(options)));
        EXPECT_FALSE(watch.expired());
        local->shutdown();
    }
    EXPECT_TRUE(watch.expired());
}

namespace {

// What waits for a child when its runtime stops; `alive` stays in what waits (a coroutine's
// frame, an owner its handlers hold) until that is freed.
struct InFlight {
    const char* name;
    std::function<void(test::TestRuntime&, std::shared_ptr<int> alive)> start;
};

// Stops the child, which ignores the stop, and waits for its exit, holding `alive`.
asio::awaitable<void> stopAndWait(std::shared_ptr<Process> p, std::shared_ptr<int> alive) {
    (void)alive;
    co_await p->terminate({{SIGTERM, 30s}});
}

// Awaits the child's next output or its end, holding `alive`.
asio::awaitable<void> awaitChild(std::shared_ptr<Process> p, std::shared_ptr<int> alive, bool read) {
    (void)alive;
    if (read)
        co_await p->readStdout();
    else
        co_await p->finished();
}

// Starts the wait on the process's own strand and returns once it is armed there: the
// strand runs the coroutine's first step, the step's post, then the test's sync, in order.
void startOn(const std::shared_ptr<Process>& p, std::shared_ptr<int> alive, bool read) {
    asio::co_spawn(p->strand(), awaitChild(p, std::move(alive), read), asio::detached);
    test::sync(p->strand());
    test::sync(p->strand());
}

} // namespace

// Work still waiting for a child when the runtime stops is freed with the runtime, whatever
// it waits for: nothing that waits keeps itself alive through the process it holds.
TEST(ProcessShutdown, EverythingWaitingForAChildIsFreedWithTheRuntime) {
    const InFlight cases[] = {
        {"a stop that waits for the exit",
         [](test::TestRuntime& rt, std::shared_ptr<int> alive) {
             auto p = Process::spawn(*rt, sh("trap '' TERM; exec sleep 30"));
             // A stop that came before the trap would end the child.
             ASSERT_TRUE(becomes(p->pid(), "sleep"));
             asio::co_spawn(rt->makeStrand(), stopAndWait(p, std::move(alive)), asio::detached);
             // The step's timer and the wait's deadline.
             ASSERT_TRUE(rt.waitForTimers(2));
         }},
        {"a read of the output",
         [](test::TestRuntime& rt, std::shared_ptr<int> alive) {
             auto p = Process::spawn(*rt, sh("sleep 30"));
             startOn(p, std::move(alive), true);
         }},
        {"an owner held by its output handler",
         [](test::TestRuntime& rt, std::shared_ptr<int> alive) {
             struct Owner {
                 std::shared_ptr<int> alive;
                 std::shared_ptr<Process> process;
             };
             auto owner = std::make_shared<Owner>(Owner{alive, nullptr});
             Process::Options options;
             options.onStdout = [owner](std::string_view) {};
             options.onFinished = [owner](ExitStatus) {};
             owner->process = Process::spawn(*rt, sh("sleep 30"), std::move(options));
         }},
        {"a run to completion",
         [](test::TestRuntime& rt, std::shared_ptr<int> alive) {
             auto p = Process::spawn(*rt, sh("sleep 30"));
             startOn(p, std::move(alive), false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::weak_ptr<int> watch;
        {
            test::TestRuntime rt;
            auto alive = std::make_shared<int>(0);
            watch = alive;
            c.start(rt, std::move(alive));
            EXPECT_FALSE(watch.expired());
            rt->shutdown();
        }
        EXPECT_TRUE(watch.expired());
        EXPECT_TRUE(test::childProcesses().empty());
    }
}

TEST_F(ProcessTest, ANiceChildAndWhatItStartsRunBelowUs) {
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    ASSERT_EQ(errno, 0);
    Process::Options options;
    options.niceness = 7;
    // It waits for a line, sent once spawn() has returned and the group is lowered, then
    // starts what it starts: those inherit the value. (A child forked at the very moment the
    // group is lowered can miss it: the kernel walks the group as it stands.)
    auto p = Process::spawn(*rt,
                            sh("read x; sleep 30 & s=$!; ps -o ni= -p $$; ps -o ni= -p $s; "
                               "sh -c 'ps -o ni= -p $$'; kill $s"),
                            std::move(options));
    p->write("go\n");
    std::string out = await(*rt, readAll(p));
    EXPECT_EQ(await(*rt, p->wait()).status, 0);
    std::istringstream lines(out);
    int expected = std::min(19, ours + 7), count = 0;
    for (int value; lines >> value; ++count) EXPECT_EQ(value, expected) << out;
    EXPECT_EQ(count, 3) << out;
    // Our own process is where it was.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::getpid())), ours);
}
