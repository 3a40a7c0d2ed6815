/*
 * Turns one command into a LaunchSpec and Process::Options, awaits the runtime's process runner,
 * and folds the raw result into decoded text and a single status number.
 */
#include "agent/process/Shell.h"

#include "core/process/Process.h"
#include "core/process/UserScopes.h"
#include "core/runtime/Runtime.h"

#include <filesystem>

namespace didid::Shell {

asio::awaitable<Output> run(Runtime& runtime, std::string executable, std::vector<std::string> arguments,
                            std::optional<std::string> cwd, std::optional<Environment> env,
                            std::optional<std::string> input, std::chrono::milliseconds timeout,
                            std::optional<AgentRun> agent) {
    // An absent cwd is resolved here, before anything starts; current_path() throws
    // filesystem_error when our own directory can't be determined.
    LaunchSpec spec{std::move(executable), std::move(arguments), env ? std::move(*env) : processEnvironment(),
                    cwd ? std::move(*cwd) : std::filesystem::current_path().string()};
    Process::Options options;
    options.timeLimit = timeout;
    options.limitSequence = interruptFirst(stopGrace);
    options.drainGrace = drainGrace;
    if (agent) {
        options.niceness = agent->niceness;
        options.contained = true;
        // Whether it gets a scope of its own is known before it starts.
        co_await UserScopes::of(runtime).probe(runtime, spec.environment);
    }
    auto result = co_await runProcess(runtime, std::move(spec), std::move(input), std::move(options));
    Output output;
    // A timeout wins over the exit the child reported: a command that catches SIGINT and exits
    // with 0 still gives -1, so ok() is false.
    output.status = result.timedOut ? -1 : result.exit.encoded();
    output.stdout = decodeUtf8Lossy(result.stdout);
    output.stderr = decodeUtf8Lossy(result.stderr);
    co_return output;
}

} // namespace didid::Shell
