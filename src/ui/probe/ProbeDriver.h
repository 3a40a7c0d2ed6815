#pragma once

// The whole-application probe (bench/app-probe.sh): with DIDID_PROBE_AGENTS set, a fresh
// office makes a workspace (of that many employees, or with DIDID_PROBE_OFFICE=grown one of
// 33 in departments with a task board, of whom that many work), gives each working one a
// chat message (the agent stand-in's scenario then streams), opens one page and, for
// DIDID_PROBE_SECONDS, counts the window's frames and their times; then it quits through the
// normal quit path. It says each step on standard error, so the script outside reads the
// process's threads at the same moments. Main thread only.

#include "core/model/Task.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

namespace ProbeDriver {

struct Options {
    // Employees at work.
    int agents = 4;
    // "picker", "floor", "chat" (in the fresh office the chief's conversation, in the grown
    // one a working employee's other than the chief) or "board": there each working
    // employee has a task of their own in Todo, which their chat message names.
    std::string page = "floor";
    // "fresh": the chief and just the working employees. "grown": an office of
    // `grownPeople` (or more, when more work) in departments, with a board of tasks in
    // several columns; the chief and the first hires work, the others are idle.
    std::string office = "fresh";
    double seconds = 5;
    // From the first frame to the hiring (the idle application settles), and from every
    // agent's turn running to the measurement (the page settles).
    double settleSeconds = 2;
    // DIDID_PROBE_GRAB: a PNG of the window written there as the measurement starts, to see
    // what was measured.
    std::string grab;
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

// The grown office, besides its chief: a head for each department, then the others spread
// over the departments in turn, each reporting to their department's head.
inline constexpr int grownPeople = 33;
struct PlannedHire {
    std::string name, title;
    int department = 0;
    bool head = false;
};
std::vector<std::string> grownDepartments();
std::vector<PlannedHire> grownHires(int people);
// The board: each task's column and who of the hires (an index into grownHires) has it.
struct PlannedTask {
    std::string title;
    TaskStatus status = TaskStatus::backlog;
    int assignee = 0;
};
std::vector<PlannedTask> grownTasks(int hires);

// Starts the probe when the environment asks for it; false otherwise.
bool runIfRequested(AppModel& model, std::function<void()> quit, const Env& env);

} // namespace ProbeDriver
} // namespace didid
