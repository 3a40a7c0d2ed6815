#pragma once

// The whole subtree of a contained child (an agent, the agent tool's probe): every process
// it starts, whatever process group or session that process makes, is found by sweeps of
// /proc, kept at the child's nice value (a new session's autogroup included) and ended
// with the child. The application adopts the orphans of its descendants (adoptOrphans()),
// so a double fork keeps a process in view and its end is reaped here.
//
// A process joins a subtree when its parent, its process group or its session is one of
// the subtree's live processes (or the child's own group), or when the application adopts
// it: what we started ourselves carries the office's mark (officeMark()), so any other
// adopted process is some agent's, the one its subtree mark names or, with that cleared,
// the one it most likely came from (see SubtreeWatch::sweep).

#include "core/util/ThreadSafety.h"

#include <asio/execution_context.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// One process as /proc/<pid>/stat has it.
struct ProcEntry {
    int pid = 0;
    int ppid = 0;
    int pgid = 0;
    int sid = 0;
    char state = '?';
    int nice = 0;
    // Clock ticks after boot: with the id, names one process (ids are reused).
    unsigned long long startTime = 0;
};

// A file of /proc as far as it can be read.
std::string readProcFile(const std::filesystem::path& file);

std::optional<ProcEntry> readProcEntry(int pid, const std::filesystem::path& proc = "/proc");
std::vector<ProcEntry> readProcEntries(const std::filesystem::path& proc = "/proc");
// The nice value of the process's autogroup (the scheduling group of its session), from
// /proc/<pid>/autogroup; nothing without autogroups.
std::optional<int> autogroupNice(int pid);

// Makes this process the reaper of its descendants' orphans (PR_SET_CHILD_SUBREAPER), or
// stops that; false when the system refuses. An ended orphan that is no subtree's (a
// detached file manager, git's background upkeep) is reaped by the sweeps once it has
// stayed unreaped for `kAbandoned`, unless it is a child the process runner waits for.
bool adoptOrphans(bool on = true);
inline constexpr std::chrono::seconds kAbandoned{5};
// What the application starts itself (the runner's uncontained children, terminals, what
// the desktop opens for the CEO) carries kOfficeMark=officeMark() and is never claimed as
// an agent's. One value per run, not derived from anything an agent can predict.
inline constexpr const char* kOfficeMark = "DIDID_OFFICE";
const std::string& officeMark();
// Puts the office's mark into our own environment, for what starts with it (first in main).
void markOfficeLaunches();
// The process runner's own children, which only it reaps.
void noteOwnChild(int pid);
void forgetOwnChild(int pid);

// What the record of an earlier run names and can be shown to be the office's ends
// (SIGKILL), with what those started since: a listed process that still runs with the
// recorded start time and carries a subtree mark in its own environment, or one recorded
// as adopted by a run that is gone and now held by our own reaper (this process or an
// ancestor). Anyone else is skipped, since anyone can write the file. Each listed scope of
// ours (see UserScopes) that one of those runs in is asked to end too, with the systemctl
// on `searchPath` (absent: our own PATH), so what left the subtree but not the cgroup goes
// as well. The record is removed.
struct RecordedEnd {
    std::vector<int> ended;
    // The lines that named nothing of ours (at most kSkippedKept, then only counted).
    std::vector<std::string> skipped;
    size_t skippedCount = 0;
    static constexpr size_t kSkippedKept = 8;
};
RecordedEnd endRecordedSubtrees(const std::filesystem::path& record, std::optional<std::string> searchPath = std::nullopt);
// The scopes a record lists ("scope <unit>" lines): only units named as ours are taken.
std::vector<std::string> recordedScopes(const std::filesystem::path& record);

// The subtrees of one runtime's contained children (an Asio service of its I/O context).
class SubtreeWatch : public asio::execution_context::service {
public:
    using key_type = SubtreeWatch;
    static inline asio::execution_context::id id;

    static SubtreeWatch& of(Runtime& runtime);

    explicit SubtreeWatch(asio::execution_context& context);
    ~SubtreeWatch() override;

    // The environment variable that marks a subtree's processes.
    static constexpr const char* kMark = "DIDID_SUBTREE";
    // A new mark for a child about to be spawned.
    std::string newMark() EXCLUDES(mutex_);
    // Follows the subtree of `pid`, just spawned with `mark` (in the transient scope `unit`,
    // when not empty); its processes get at least `nice`.
    void add(Runtime& runtime, int pid, std::string mark, std::optional<int> nice, std::string unit = {})
        EXCLUDES(mutex_);
    // The child exited: its subtree as it is now ends, and whatever of it turns up later.
    void rootExited(int pid) EXCLUDES(mutex_);
    // Every subtree ends (the quit). With `wait`, until its processes are gone (for a
    // bounded time), reaping those this process adopted.
    void endAll(bool wait) EXCLUDES(mutex_);
    // Keeps the processes of every subtree listed in `file` (ids and start times, those
    // claimed at their adoption with us as their parent, then the scopes they run in) after
    // each sweep that changes them, for endRecordedSubtrees() at the next start.
    void recordTo(std::filesystem::path file) EXCLUDES(mutex_);
    // Looks at /proc now (the sweeps also run about every second once a subtree existed).
    void sweep() EXCLUDES(mutex_);
    // The processes found in the subtree of `pid` (without it).
    std::vector<int> members(int pid) EXCLUDES(mutex_);
    // The sweeps completed so far, and a wait until more than `done` have (false once
    // `limit` passed): what a sweep finds, ends or reaps is seen once the next completes.
    uint64_t sweepsDone() EXCLUDES(mutex_);
    bool waitForSweep(uint64_t done, std::chrono::milliseconds limit) EXCLUDES(mutex_);

    struct Root {
        unsigned long long startTime = 0;
        std::string mark;
        std::optional<int> nice;
        std::string unit;
        // Its working folder as it started: where what it left behind most likely runs.
        std::filesystem::path cwd;
        bool exited = false;
        // Found processes by id: their start time, whether their autogroup is lowered and
        // whether it was claimed at its adoption (recorded with us as its parent).
        struct Member {
            unsigned long long startTime = 0;
            bool autogroupSet = false;
            bool adopted = false;
        };
        std::map<int, Member> members;
        // Ids ever held by the root and its members: a group or session of one of them
        // that a live member is still in cannot have been handed to anyone else.
        std::set<int> known;
    };

private:
    void shutdown() override;
    void sweepLocked() REQUIRES(mutex_);
    void armTimer(Runtime& runtime) REQUIRES(mutex_);
    void writeRecord() REQUIRES(mutex_);
    void reapAbandoned(const std::vector<ProcEntry>& all, int self) REQUIRES(mutex_);
    void claimAdopted(const std::vector<ProcEntry>& all) REQUIRES(mutex_);
    std::optional<int> likelyOwner(const ProcEntry& e) REQUIRES(mutex_);

    struct Timer;
    Mutex mutex_;
    std::map<int, Root> roots_ GUARDED_BY(mutex_);
    std::optional<std::filesystem::path> record_ GUARDED_BY(mutex_);
    std::optional<std::string> recorded_ GUARDED_BY(mutex_);
    // The marks of the latest subtrees that ended.
    std::vector<std::string> endedMarks_ GUARDED_BY(mutex_);
    // Adopted processes found to be the office's own, by id and start time.
    std::set<std::pair<int, unsigned long long>> officeOwn_ GUARDED_BY(mutex_);
    std::unique_ptr<Timer> timer_ GUARDED_BY(mutex_);
    // Ended children of ours that no one reaped yet, by id: start time and first sighting.
    std::map<int, std::pair<unsigned long long, std::chrono::steady_clock::time_point>> lingering_ GUARDED_BY(mutex_);
    bool stopped_ GUARDED_BY(mutex_) = false;
    uint64_t sweeps_ GUARDED_BY(mutex_) = 0;
    std::condition_variable swept_;
};

} // namespace didid
