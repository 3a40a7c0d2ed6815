#include "agent/engine/ProcessGroups.h"

#include "core/process/Subtrees.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace didid::ProcessGroups {

namespace {


struct StatFields {
    std::string state;
    int group = 0;
};

// The state and process group fields of /proc/<pid>/stat: the third and fifth, counted
// after the command name, which may itself hold spaces and parentheses.
std::optional<StatFields> statOf(const std::filesystem::path& statFile) {
    std::string stat = readProcFile(statFile);
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    StatFields out;
    long ppid = 0, pgrp = 0;
    if (!(rest >> out.state >> ppid >> pgrp)) return std::nullopt;
    out.group = int(pgrp);
    return out;
}

std::optional<int> groupOf(const std::filesystem::path& statFile) {
    if (auto fields = statOf(statFile)) return fields->group;
    return std::nullopt;
}

// Whether a member of the group still runs: one that ended but was not reaped yet no
// longer counts.
bool groupRuns(int pgid, const std::filesystem::path& proc) {
    for (int pid : members(pgid, proc)) {
        auto fields = statOf(proc / std::to_string(pid) / "stat");
        if (fields && fields->group == pgid && fields->state != "Z" && fields->state != "X") return true;
    }
    return false;
}

bool isNumber(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::vector<int> members(int pgid, const std::filesystem::path& proc) {
    std::vector<int> pids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isNumber(name)) continue;
        // A process that ended meanwhile simply has no readable stat.
        if (auto g = groupOf(it->path() / "stat"); g && *g == pgid) pids.push_back(std::stoi(name));
    }
    return pids;
}

std::string commandLine(int pid, const std::filesystem::path& proc) {
    std::string raw = readProcFile(proc / std::to_string(pid) / "cmdline");
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    for (auto& c : raw)
        if (c == '\0') c = ' ';
    return raw;
}

bool runsAgent(int pgid, const std::filesystem::path& proc) {
    for (int pid : members(pgid, proc))
        if (commandLine(pid, proc).find("stream-json") != std::string::npos) return true;
    return false;
}

std::vector<int> stopAgentGroups(const std::vector<int>& groups, std::chrono::milliseconds grace) {
    std::vector<int> stopped;
    for (int pgid : groups)
        if (pgid > 1 && runsAgent(pgid) && ::killpg(pgid, SIGTERM) == 0) stopped.push_back(pgid);
    // An agent that ignores SIGTERM would keep running beside its resumed conversation.
    // A group id is not given to a new process while a member still has it.
    std::vector<int> left = stopped;
    auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        std::erase_if(left, [](int pgid) { return !groupRuns(pgid, "/proc"); });
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int pgid : left) ::killpg(pgid, SIGKILL);
    return stopped;
}

bool stopAgentGroup(int pgid, std::chrono::milliseconds grace) { return !stopAgentGroups({pgid}, grace).empty(); }

} // namespace didid::ProcessGroups
