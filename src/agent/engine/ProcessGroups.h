#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace didid {

// Leftover agent process groups, found through /proc (Linux has no `ps -g` by process
// group: procps reads -g as a session or group id).
namespace ProcessGroups {

// The ids of the processes whose process group is `pgid`.
std::vector<int> members(int pgid, const std::filesystem::path& proc = "/proc");
// The process's command line, arguments joined by spaces; empty when it is gone.
std::string commandLine(int pid, const std::filesystem::path& proc = "/proc");
// Whether a member of the group runs with the agent tool's streaming flag.
bool runsAgent(int pgid, const std::filesystem::path& proc = "/proc");
// Sends SIGTERM to the group when it still runs an agent; ids of 1 or less are never
// touched. True when the signal was sent.
bool stopAgentGroup(int pgid);

} // namespace ProcessGroups

} // namespace didid
