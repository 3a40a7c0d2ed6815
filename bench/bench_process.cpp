// Threads the process runner costs: per running agent-like process (goal: none of its
// own) and per git command, counted from /proc while the processes run.
#include "core/process/Process.h"
#include "core/runtime/Runtime.h"
#include "git/CommandRunner.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <thread>

using namespace didid;

namespace {

size_t threadCount() {
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

Runtime& processRuntime() {
    static Runtime rt;
    return rt;
}

// Long-running children that talk over their pipes, like warm agent processes: each
// echoes a line, then waits for more input. Threads are counted while all of them run.
void BM_ThreadsPerRunningAgentProcess(benchmark::State& state) {
    auto& rt = processRuntime();
    const auto processes = size_t(state.range(0));
    const LaunchSpec spec{"/bin/cat", {}, {}, "/"};
    double extra = 0;
    for (auto _ : state) {
        const size_t before = threadCount();
        std::vector<std::shared_ptr<Process>> running;
        std::vector<std::promise<void>> echoed(processes);
        for (size_t i = 0; i < processes; ++i) {
            Process::Options o;
            o.onStdout = [&echoed, i, seen = false](std::string_view) mutable {
                if (!seen) echoed[i].set_value();
                seen = true;
            };
            running.push_back(Process::spawn(rt, spec, std::move(o)));
            running.back()->write("{\"type\":\"user\"}\n");
        }
        for (auto& e : echoed) e.get_future().get();
        extra = double(threadCount()) - double(before);
        for (auto& p : running) p->closeStdin();
        for (auto& p : running) asio::co_spawn(rt.makeStrand(), p->finished(), asio::use_future).get();
    }
    state.counters["threadsPerProcess"] = extra / double(processes);
}
BENCHMARK(BM_ThreadsPerRunningAgentProcess)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// Git commands in flight at once (each runs an alias that holds it for a moment); threads
// counted while they all run.
void BM_ThreadsPerGitCommand(benchmark::State& state) {
    auto& rt = processRuntime();
    const auto commands = size_t(state.range(0));
    double extra = 0;
    for (auto _ : state) {
        const size_t before = threadCount();
        std::vector<std::future<CommandRunner::Result>> runs;
        for (size_t i = 0; i < commands; ++i)
            runs.push_back(asio::co_spawn(rt.makeStrand(),
                                          CommandRunner::run(rt, "/usr/bin/git", {"-c", "alias.hold=!sleep 0.3", "hold"},
                                                             std::string("/"), std::nullopt, std::string("input\n")),
                                          asio::use_future));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        extra = double(threadCount()) - double(before);
        for (auto& r : runs) benchmark::DoNotOptimize(r.get());
    }
    state.counters["threadsPerCommand"] = extra / double(commands);
}
BENCHMARK(BM_ThreadsPerGitCommand)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
