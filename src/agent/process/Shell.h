#pragma once

#include "core/process/LaunchSpec.h"
#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// Runs one command to completion on the runtime's process runner.
namespace Shell {

struct Output {
    // The encoded exit status (128 + signal for a signalled child), or -1 when the time
    // limit passed.
    int status = -1;
    std::string stdout;
    std::string stderr;

    bool ok() const { return status == 0; }
};

// How long output is still read once the child has exited or was stopped. A descendant
// that keeps the pipe open (a daemon) must not hold the call beyond it.
inline constexpr std::chrono::milliseconds drainGrace{1000};
// The stop when the time limit passes: SIGINT, SIGTERM after 1 s, SIGKILL 3 s later.
inline constexpr std::chrono::milliseconds stopGrace{1000};

// A run of the agent tool: its whole subtree, whatever sessions it makes, runs at the
// agents' nice value (`niceness` added to ours; absent: ours) and ends with it.
struct AgentRun {
    std::optional<int> niceness;
};

// Environment: `env`, or our own process environment. Working directory: `cwd`, or ours.
// The input is written and standard input closed; the time limit counts from the start.
// Both outputs are decoded as UTF-8 with invalid sequences replaced. Throws SpawnError.
asio::awaitable<Output> run(Runtime& runtime, std::string executable, std::vector<std::string> arguments,
                            std::optional<std::string> cwd = std::nullopt, std::optional<Environment> env = std::nullopt,
                            std::optional<std::string> input = std::nullopt,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60),
                            std::optional<AgentRun> agent = std::nullopt);

} // namespace Shell

} // namespace didid
