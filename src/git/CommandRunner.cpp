#include "git/CommandRunner.h"

#include "core/process/ChildProcess.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <csignal>
#include <filesystem>
#include <thread>

namespace didid {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Between SIGTERM and SIGKILL of a timed-out process group.
constexpr auto killGrace = 2000ms;
// How long output is still read after the child exited (descendants may hold the pipes).
constexpr auto drainGrace = 1000ms;

void signalProcessGroup(int pgid, int signal) { ::killpg(pgid, signal); }

// Takes what a stream delivers until its end or the deadline; false when cut off.
bool drain(ChunkStream& stream, std::string& into, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left < 0ms) left = 0ms;
        bool timedOut = false;
        auto chunk = stream.next(left, timedOut);
        if (chunk) {
            into += *chunk;
            continue;
        }
        return !timedOut;
    }
}

// The blocking part of a run, on its own thread: time limit, exit, output.
CommandRunner::Result collect(const std::shared_ptr<ChildProcess>& process, Clock::time_point started,
                              std::optional<double> timeout, bool decodeStdout) {
    int sent = 0;
    if (timeout) {
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(std::max(0.0, *timeout)));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + limit - Clock::now());
        if (!process->waitForExit(std::max(left, 0ms))) {
            signalProcessGroup(process->pgid(), SIGTERM);
            sent = SIGTERM;
            if (!process->waitForExit(killGrace)) {
                signalProcessGroup(process->pgid(), SIGKILL);
                sent = SIGKILL;
            }
        }
    }
    int encoded = process->waitForExit();

    std::string out, err;
    auto deadline = Clock::now() + drainGrace;
    bool outDone = drain(process->stdoutStream(), out, deadline);
    bool errDone = drain(process->stderrStream(), err, deadline);
    if (sent && !(outDone && errDone)) signalProcessGroup(process->pgid(), SIGKILL);

    CommandRunner::Result result;
    // The exit encoding gives 128 + signal for a signalled process; a signal we sent
    // is reported by its own number.
    if (sent && (encoded == 128 + SIGTERM || encoded == 128 + SIGKILL))
        result.status = encoded - 128;
    else
        result.status = encoded;
    result.stdout = decodeStdout ? decodeUtf8Lossy(out) : std::move(out);
    result.stderr = decodeUtf8Lossy(err);
    return result;
}

// Completes on the caller's executor once collect() is done on a thread of its own.
// A plain function, not a coroutine: g++ 12 destroys lambda captures made inside a
// co_await expression twice.
asio::awaitable<CommandRunner::Result> finished(std::shared_ptr<ChildProcess> process, Clock::time_point started,
                                                std::optional<double> timeout, bool decodeStdout) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(CommandRunner::Result)>(
        [process, started, timeout, decodeStdout](auto handler) {
            auto work = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
            std::thread([process, started, timeout, decodeStdout, handler = std::move(handler),
                         work = std::move(work)]() mutable {
                auto result = collect(process, started, timeout, decodeStdout);
                asio::post(work, [handler = std::move(handler), result = std::move(result)]() mutable {
                    handler(std::move(result));
                });
            }).detach();
        },
        asio::use_awaitable);
}

asio::awaitable<CommandRunner::Result> runImpl(std::string executable, std::vector<std::string> arguments,
                                               std::optional<std::string> cwd, std::optional<Environment> env,
                                               std::optional<std::string> input, std::optional<double> timeout,
                                               bool decodeStdout) {
    LaunchSpec spec;
    spec.executable = std::move(executable);
    spec.arguments = std::move(arguments);
    if (env)
        spec.environment = std::move(*env);
    else
        spec.environment = processEnvironment();
    spec.environment["GIT_TERMINAL_PROMPT"] = "0";
    spec.environment["GH_PROMPT_DISABLED"] = "1";
    if (cwd) {
        spec.cwd = *cwd;
    } else {
        std::error_code ec;
        spec.cwd = std::filesystem::current_path(ec).string();
    }

    auto process = ChildProcess::spawn(spec); // throws SpawnError
    auto started = Clock::now();

    // The time limit counts from the start, so a child that never reads its input
    // cannot hold the run; the input is written on a thread of its own.
    if (input && !input->empty()) {
        std::thread([process, bytes = std::move(*input)] {
            try {
                process->write(bytes);
            } catch (const std::exception&) {
                // The child closed its input or exited: its status and output still count.
            }
            process->closeStdin();
        }).detach();
    } else {
        process->closeStdin();
    }

    co_return co_await finished(process, started, timeout, decodeStdout);
}

} // namespace

asio::awaitable<CommandRunner::Result> CommandRunner::run(std::string executable, std::vector<std::string> arguments,
                                                          std::optional<std::string> cwd,
                                                          std::optional<Environment> env,
                                                          std::optional<std::string> input,
                                                          std::optional<double> timeout) {
    return runImpl(std::move(executable), std::move(arguments), std::move(cwd), std::move(env), std::move(input),
                   timeout, true);
}

asio::awaitable<CommandRunner::Result> CommandRunner::runBytes(std::string executable,
                                                               std::vector<std::string> arguments,
                                                               std::optional<std::string> cwd,
                                                               std::optional<Environment> env,
                                                               std::optional<std::string> input,
                                                               std::optional<double> timeout) {
    return runImpl(std::move(executable), std::move(arguments), std::move(cwd), std::move(env), std::move(input),
                   timeout, false);
}

} // namespace didid
