#include "agent/engine/ProcessGroups.h"

#include <csignal>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>

namespace didid::ProcessGroups {

namespace {

// The process group field of /proc/<pid>/stat: the fifth, counted after the command name,
// which may itself hold spaces and parentheses.
std::optional<int> groupOf(const std::filesystem::path& statFile) {
    std::ifstream in(statFile);
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0, pgrp = 0;
    if (!(rest >> state >> ppid >> pgrp)) return std::nullopt;
    return int(pgrp);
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
    std::ifstream in(proc / std::to_string(pid) / "cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

bool stopAgentGroup(int pgid) {
    if (pgid <= 1 || !runsAgent(pgid)) return false;
    return ::killpg(pgid, SIGTERM) == 0;
}

} // namespace didid::ProcessGroups
