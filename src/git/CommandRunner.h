#pragma once

#include "core/process/LaunchSpec.h"

#include <asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// An argument vector. (Braced lists of string literals inside co_await expressions
// trip g++ 12's coroutine lowering, so coroutines build their arguments with this.)
template <class... A> std::vector<std::string> gitArgs(A&&... a) {
    std::vector<std::string> v;
    v.reserve(sizeof...(a));
    (v.emplace_back(std::forward<A>(a)), ...);
    return v;
}

// Runs one child process (no shell, no search path) and collects both outputs.
// A non-zero exit is a result, not an error; only a process that cannot be started
// throws (SpawnError). The caller's coroutine suspends; the waiting happens on a
// thread of its own.
struct CommandRunner {
    struct Result {
        // Exit status; the signal number when the process was ended by a signal.
        int status = 0;
        std::string stdout;
        std::string stderr;
        bool operator==(const Result&) const = default;
    };

    // `timeout` in seconds. When it passes, the whole process group gets SIGTERM and,
    // if it is still there after a grace period, SIGKILL. Once the child has exited,
    // output still held open by its descendants is read for a short grace period only.
    static asio::awaitable<Result> run(std::string executable, std::vector<std::string> arguments,
                                       std::optional<std::string> cwd = std::nullopt,
                                       std::optional<Environment> env = std::nullopt,
                                       std::optional<std::string> input = std::nullopt,
                                       std::optional<double> timeout = std::nullopt);

    // Like run(), but standard output is handed back as the exact bytes written (for
    // patches, which must survive bytes that are not UTF-8).
    static asio::awaitable<Result> runBytes(std::string executable, std::vector<std::string> arguments,
                                            std::optional<std::string> cwd = std::nullopt,
                                            std::optional<Environment> env = std::nullopt,
                                            std::optional<std::string> input = std::nullopt,
                                            std::optional<double> timeout = std::nullopt);
};

} // namespace didid
