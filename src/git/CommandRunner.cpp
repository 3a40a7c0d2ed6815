/*
 * Starts a child process with prompts turned off and returns its status and outputs once it has
 * ended. run() and runBytes() both hand their arguments to runImpl() and differ only in whether
 * standard output is decoded as UTF-8. The arguments are taken by value so that the suspended
 * coroutine owns them; the runtime is held by reference and must outlive the call.
 */
#include "git/CommandRunner.h"

#include "core/process/Process.h"

#include <algorithm>
#include <filesystem>

namespace didid {

namespace {

asio::awaitable<CommandRunner::Result> runImpl(Runtime& runtime, std::string executable,
                                               std::vector<std::string> arguments, std::optional<std::string> cwd,
                                               std::optional<Environment> env, std::optional<std::string> input,
                                               std::optional<double> timeout, bool decodeStdout) {
    LaunchSpec spec;
    spec.executable = std::move(executable);
    spec.arguments = std::move(arguments);
    spec.environment = env ? std::move(*env) : processEnvironment();
    // Set after the caller's environment is taken over, so these win over its values. git and gh
    // then fail instead of waiting for an answer nobody can type.
    spec.environment["GIT_TERMINAL_PROMPT"] = "0";
    spec.environment["GH_PROMPT_DISABLED"] = "1";
    if (cwd) {
        spec.cwd = std::move(*cwd);
    } else {
        // The error_code form does not throw; if the current folder cannot be read, cwd becomes an
        // empty string.
        std::error_code ec;
        spec.cwd = std::filesystem::current_path(ec).string();
    }

    Process::Options options;
    // Negative limits count as 0, and fractions are cut to whole milliseconds: 1.5 becomes 1500.
    // Without a timeout the option keeps its default.
    if (timeout)
        options.timeLimit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(std::max(0.0, *timeout)));
    options.limitSequence = terminateThenKill(CommandRunner::killGrace);
    options.drainGrace = CommandRunner::drainGrace;
    auto r = co_await runProcess(runtime, std::move(spec), std::move(input), std::move(options));

    CommandRunner::Result result;
    result.status = r.exit.status;
    result.timedOut = r.timedOut;
    // Lossy decoding replaces invalid bytes, which would damage a binary patch, so runBytes() gets
    // the output untouched. Standard error is decoded in both cases.
    result.stdout = decodeStdout ? decodeUtf8Lossy(r.stdout) : std::move(r.stdout);
    result.stderr = decodeUtf8Lossy(r.stderr);
    co_return result;
}

} // namespace

// Not a coroutine itself: it returns the awaitable of runImpl(), whose body starts only when that
// is awaited.
asio::awaitable<CommandRunner::Result> CommandRunner::run(Runtime& runtime, std::string executable,
                                                          std::vector<std::string> arguments,
                                                          std::optional<std::string> cwd,
                                                          std::optional<Environment> env,
                                                          std::optional<std::string> input,
                                                          std::optional<double> timeout) {
    return runImpl(runtime, std::move(executable), std::move(arguments), std::move(cwd), std::move(env),
                   std::move(input), timeout, true);
}

asio::awaitable<CommandRunner::Result> CommandRunner::runBytes(Runtime& runtime, std::string executable,
                                                               std::vector<std::string> arguments,
                                                               std::optional<std::string> cwd,
                                                               std::optional<Environment> env,
                                                               std::optional<std::string> input,
                                                               std::optional<double> timeout) {
    return runImpl(runtime, std::move(executable), std::move(arguments), std::move(cwd), std::move(env),
                   std::move(input), timeout, false);
}

} // namespace didid
