#pragma once

// The whole-application probe (bench/app-probe.sh): with DIDID_PROBE_AGENTS set, a fresh
// office makes a workspace of that many employees, gives each a chat message (the agent
// stand-in's scenario then streams), opens one page and, for DIDID_PROBE_SECONDS, counts the
// window's frames and their times; then it quits through the normal quit path. It says each
// step on standard error, so the script outside reads the process's threads at the same
// moments. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

namespace ProbeDriver {

struct Options {
    int agents = 4;
    // "picker", "floor" or "chat" (the first employee's conversation).
    std::string page = "floor";
    double seconds = 5;
    // From the first frame to the hiring (the idle application settles), and from every
    // agent's turn running to the measurement (the page settles).
    double settleSeconds = 2;
    // DIDID_PROBE_HANG, for the quit's tests: in place of the measurement the main thread
    // stops answering for good, as a hung one would, with every agent at work.
    bool hang = false;
};

// Reads one environment variable; absent is nothing.
using Env = std::function<std::optional<std::string>(const std::string&)>;
// None without DIDID_PROBE_AGENTS.
std::optional<Options> optionsFrom(const Env& env);

// A frame's time from its update request to its swap, and what a run of them says.
struct FrameStats {
    int frames = 0;
    double maxMs = 0, meanMs = 0, p99Ms = 0;
    int over16 = 0;
};
FrameStats frameStats(std::vector<double> ms);

// Starts the probe when the environment asks for it; false otherwise.
bool runIfRequested(AppModel& model, std::function<void()> quit, const Env& env);

} // namespace ProbeDriver
} // namespace didid
