#pragma once

#include <chrono>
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
// How long a group has to end after SIGTERM before it is killed, as at a quit.
inline constexpr std::chrono::milliseconds killGrace{2000};

// Sends SIGTERM to each group that still runs an agent, then SIGKILL to those with a
// member still running after `grace`; ids of 1 or less are never touched. Returns the
// groups that were signalled. Blocks for up to `grace`.
std::vector<int> stopAgentGroups(const std::vector<int>& groups, std::chrono::milliseconds grace = killGrace);
// The same for one group; true when it was signalled.
bool stopAgentGroup(int pgid, std::chrono::milliseconds grace = killGrace);

} // namespace ProcessGroups

} // namespace didid
