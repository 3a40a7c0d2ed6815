#pragma once

#include "core/process/LaunchSpec.h"
#include "core/runtime/Runtime.h"

#include <asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// An argument vector from strings of any kind (literals, std::string, string_view).
template <class... A> std::vector<std::string> gitArgs(A&&... a) {
    std::vector<std::string> v;
    v.reserve(sizeof...(a));
    (v.emplace_back(std::forward<A>(a)), ...);
    return v;
}

// Runs one child process (no shell, no search path) on the runtime's process runner and
// collects both outputs. A non-zero exit is a result, not an error; only a process that
// cannot be started throws (SpawnError). The caller's coroutine suspends; no thread waits.
struct CommandRunner {
    struct Result {
        // Exit status; the signal number when the process was ended by a signal.
        int status = 0;
        std::string stdout;
        std::string stderr;
        // The time limit ended it.
        bool timedOut = false;
        bool operator==(const Result&) const = default;
    };

    // Between the time limit's SIGTERM and SIGKILL.
    static constexpr std::chrono::milliseconds killGrace{2000};
    // How long output is still read after the child exited (descendants may hold the pipes).
    static constexpr std::chrono::milliseconds drainGrace{1000};

    // `timeout` in seconds, counted from the start. When it passes, the whole process group
    // gets SIGTERM and, if still there after `killGrace`, SIGKILL. Once the child has
    // exited, output still held open by its descendants is read for `drainGrace` only
    // (a group we stopped is then killed).
    static asio::awaitable<Result> run(Runtime& runtime, std::string executable, std::vector<std::string> arguments,
                                       std::optional<std::string> cwd = std::nullopt,
                                       std::optional<Environment> env = std::nullopt,
                                       std::optional<std::string> input = std::nullopt,
                                       std::optional<double> timeout = std::nullopt);

    // Like run(), but standard output is handed back as the exact bytes written (for
    // patches, which must survive bytes that are not UTF-8).
    static asio::awaitable<Result> runBytes(Runtime& runtime, std::string executable,
                                            std::vector<std::string> arguments,
                                            std::optional<std::string> cwd = std::nullopt,
                                            std::optional<Environment> env = std::nullopt,
                                            std::optional<std::string> input = std::nullopt,
                                            std::optional<double> timeout = std::nullopt);
};

} // namespace didid
