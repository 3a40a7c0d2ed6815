#pragma once

#include "core/process/ChildProcess.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// Runs one command to completion. Blocking: call it off threads that must stay responsive.
namespace Shell {

struct Output {
    // The encoded exit status, or -1 when the time limit passed.
    int status = -1;
    std::string stdout;
    std::string stderr;

    bool ok() const { return status == 0; }
};

// How long output is still read once the child has exited or was stopped. A descendant
// that keeps the pipe open (a daemon) must not hold the call beyond it.
inline constexpr std::chrono::milliseconds drainGrace{1000};

// Environment: `env`, or our own process environment. Working directory: `cwd`, or ours.
// The input is written, standard input closed, and the child waited for until `timeout`
// passes, after which it is stopped with terminate(1 s). Throws SpawnError.
Output run(const std::string& executable, const std::vector<std::string>& arguments,
           const std::optional<std::string>& cwd = std::nullopt,
           const std::optional<std::map<std::string, std::string>>& env = std::nullopt,
           const std::optional<std::string>& input = std::nullopt,
           std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Collects a started child the way run() does, after its standard input was closed:
// waits for the exit until `timeout`, stops it when the limit passes, and reads both
// outputs until their end or `drainGrace` after the exit, whichever comes first.
Output collect(ChildProcess& child, std::chrono::milliseconds timeout);

// Appends every chunk of `stream` until it ends or `deadline` passes; decodes as UTF-8
// with invalid sequences replaced.
std::string collect(ChunkStream& stream, std::chrono::steady_clock::time_point deadline);

} // namespace Shell

} // namespace didid
