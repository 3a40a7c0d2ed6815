#include "core/process/Subtrees.h"

#include "core/process/UserScopes.h"
#include "core/runtime/Runtime.h"
#include "core/util/Base64.h"
#include "core/util/Random.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <tuple>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace didid {

// A process that ends meanwhile gives a short or empty file, never an error.
std::string readProcFile(const std::filesystem::path& file) {
    std::string out;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    return out;
}

namespace {

constexpr std::chrono::seconds kSweepPeriod{1};
// How long the quit waits for the ended subtrees to be gone.
constexpr std::chrono::seconds kEndWait{2};
// The marks of ended subtrees kept, for what of them is adopted late.
constexpr size_t kEndedMarksKept = 64;


// The fields after the command name, which may itself hold spaces and parentheses.
std::optional<ProcEntry> parseStat(int pid, const std::string& stat) {
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    ProcEntry e;
    e.pid = pid;
    std::string state;
    long ppid = 0, pgrp = 0, session = 0, skip = 0, priority = 0, nice = 0;
    unsigned long long start = 0;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice num_threads itrealvalue starttime
    if (!(rest >> state >> ppid >> pgrp >> session)) return std::nullopt;
    for (int i = 0; i < 11; ++i)
        if (!(rest >> skip)) return std::nullopt;
    if (!(rest >> priority >> nice >> skip >> skip >> start)) return std::nullopt;
    e.state = state.empty() ? '?' : state[0];
    e.ppid = int(ppid);
    e.pgid = int(pgrp);
    e.sid = int(session);
    e.nice = int(nice);
    e.startTime = start;
    return e;
}

std::optional<int> numberOf(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// SIGKILL to the process `pid` started at `start`, and never to one that got its id since:
// the descriptor holds the process, whose start time is checked through it.
bool killExactly(int pid, unsigned long long start) {
    int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    auto e = readProcEntry(pid);
    bool same = e && e->startTime == start;
    bool sent = same && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

// Reaps an adopted child that ended; false while it still runs.
bool reapAdopted(int pid) {
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

// Whether the process's autogroup runs at `nice` or lower now (a write may be refused for
// a tenth of a second after another one, then the next sweep tries again).
bool lowerAutogroup(int pid, int nice) {
    auto current = autogroupNice(pid);
    if (!current || *current >= nice) return true;
    int fd = ::open(("/proc/" + std::to_string(pid) + "/autogroup").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string value = std::to_string(nice);
    bool ok = ::write(fd, value.data(), value.size()) == ssize_t(value.size());
    ::close(fd);
    return ok;
}

// The value of `name` in an environment block (NUL-separated entries); empty when absent.
std::string valueIn(std::string_view env, std::string_view name) {
    std::string_view rest(env);
    while (!rest.empty()) {
        auto end = rest.find('\0');
        std::string_view entry = rest.substr(0, end);
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// The process's environment as it started (what it set since is not there); empty when unreadable.
std::string environmentOf(int pid) { return readProcFile("/proc/" + std::to_string(pid) + "/environ"); }

// Marks this process hands out start with its id (see newMark).
bool mintedHere(std::string_view mark) { return mark.starts_with(std::to_string(::getpid()) + "."); }

// Who we are: never part of a subtree, nor our session or group.
struct Self {
    int pid = ::getpid();
    int sid = ::getsid(0);
    int pgid = ::getpgrp();
    bool foreign(int id) const { return id > 1 && id != pid && id != sid && id != pgid; }
};

using Index = std::unordered_map<int, const ProcEntry*>;

const ProcEntry* findProcess(const Index& index, int pid, unsigned long long start) {
    auto it = index.find(pid);
    return it != index.end() && it->second->startTime == start ? it->second : nullptr;
}

// Adds to `root` every process of `all` whose parent is one of its live processes, or
// whose process group or session one of them leads or is still in. `rootPid` (0: none)
// counts as live when `rootAlive`. True when it grew.
bool growSubtree(const std::vector<ProcEntry>& all, const Index& index, int rootPid, bool rootAlive,
                 SubtreeWatch::Root& root, const Self& self) {
    std::set<int> live, held;
    if (rootAlive) {
        live.insert(rootPid);
        if (self.foreign(rootPid)) held.insert(rootPid);
    }
    for (const auto& [pid, member] : root.members) {
        const ProcEntry* e = findProcess(index, pid, member.startTime);
        if (!e) continue;
        live.insert(pid);
        for (int id : {e->pid, e->pgid, e->sid})
            if (self.foreign(id) && (id == e->pid || root.known.count(id))) held.insert(id);
    }
    bool grew = false;
    for (bool again = true; again;) {
        again = false;
        for (const auto& e : all) {
            if (e.pid <= 1 || e.pid == self.pid || e.pid == rootPid || root.members.count(e.pid)) continue;
            bool joins = (e.ppid != self.pid && live.count(e.ppid)) || held.count(e.pgid) || held.count(e.sid);
            if (!joins) continue;
            root.members[e.pid] = {e.startTime, false};
            root.known.insert(e.pid);
            live.insert(e.pid);
            if (self.foreign(e.pid)) held.insert(e.pid);
            again = grew = true;
        }
    }
    return grew;
}

Index indexOf(const std::vector<ProcEntry>& all) {
    Index index;
    index.reserve(all.size());
    for (const auto& e : all) index[e.pid] = &e;
    return index;
}

} // namespace

std::optional<ProcEntry> readProcEntry(int pid, const std::filesystem::path& proc) {
    return parseStat(pid, readProcFile(proc / std::to_string(pid) / "stat"));
}

std::vector<ProcEntry> readProcEntries(const std::filesystem::path& proc) {
    std::vector<ProcEntry> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        auto pid = numberOf(it->path().filename().native());
        if (!pid) continue;
        if (auto e = readProcEntry(*pid, proc)) out.push_back(*e);
    }
    return out;
}

std::optional<int> autogroupNice(int pid) {
    // "/autogroup-25 nice 0"
    std::string text = readProcFile("/proc/" + std::to_string(pid) + "/autogroup");
    auto at = text.find(" nice ");
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest(text);
    rest.remove_prefix(at + 6);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
    return numberOf(rest);
}

namespace {
// Whether the orphans of our descendants come to us: only then is a child we did not start an adopted one.
std::atomic<bool> adopting{false};
} // namespace

bool adoptOrphans(bool on) {
    bool ok = ::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0, 0, 0, 0) == 0;
    if (ok) adopting = on;
    return ok;
}

const std::string& officeMark() {
    static const std::string mark = [] {
        std::array<uint8_t, 12> bytes{};
        secureRandom().fill(bytes);
        return std::to_string(::getpid()) + "." + hexEncode(bytes);
    }();
    return mark;
}

void markOfficeLaunches() { ::setenv(kOfficeMark, officeMark().c_str(), 1); }

namespace {
Mutex ownChildrenMutex;
std::set<int> ownChildren GUARDED_BY(ownChildrenMutex);

bool isOwnChild(int pid) {
    MutexLock lock(ownChildrenMutex);
    return ownChildren.count(pid) > 0;
}

// Our children as the kernel lists them per thread; empty when it does not.
std::vector<ProcEntry> childrenOfSelf() {
    std::vector<ProcEntry> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::istringstream ids(readProcFile(it->path() / "children"));
        int pid = 0;
        while (ids >> pid)
            if (auto e = readProcEntry(pid)) out.push_back(*e);
    }
    return out;
}
} // namespace

void noteOwnChild(int pid) {
    MutexLock lock(ownChildrenMutex);
    ownChildren.insert(pid);
}

void forgetOwnChild(int pid) {
    MutexLock lock(ownChildrenMutex);
    ownChildren.erase(pid);
}

namespace {

constexpr std::string_view kScopeLine = "scope ";

// A unit this application names (UserScopes): the record cannot make us end anyone else's.
bool isOurUnit(std::string_view unit) {
    constexpr std::string_view prefix = "didid-agent-", suffix = ".scope";
    if (unit.size() <= prefix.size() + suffix.size() || !unit.starts_with(prefix) || !unit.ends_with(suffix))
        return false;
    for (char c : unit.substr(prefix.size(), unit.size() - prefix.size() - suffix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

} // namespace

std::vector<std::string> recordedScopes(const std::filesystem::path& record) {
    std::vector<std::string> units;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(kScopeLine) && isOurUnit(std::string_view(line).substr(kScopeLine.size())))
            units.push_back(line.substr(kScopeLine.size()));
    return units;
}

namespace {

constexpr std::string_view kAdoptedLine = "adopted ";
// More than any run records; the rest of a longer file is not read.
constexpr size_t kRecordLimit = 1 << 20;

// This process and its ancestors: where the orphans of a run that ended went.
std::set<int> reapersAbove() {
    std::set<int> out;
    for (int pid = ::getpid(); pid > 0 && out.insert(pid).second;) {
        auto e = readProcEntry(pid);
        if (!e) break;
        pid = e->ppid;
    }
    return out;
}

// The run (its process id) that made one of our units, as its name says.
std::optional<int> runOfUnit(std::string_view unit) {
    constexpr std::string_view prefix = "didid-agent-";
    if (!unit.starts_with(prefix)) return std::nullopt;
    unit.remove_prefix(prefix.size());
    return numberOf(unit.substr(0, unit.find('-')));
}

// The run that handed out a mark ("<pid>.<n>").
std::optional<int> runOfMark(std::string_view mark) { return numberOf(mark.substr(0, mark.find('.'))); }

std::string shownLine(const std::string& line) {
    constexpr size_t kShown = 120;
    std::string out;
    for (char c : line.substr(0, kShown)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return line.size() > kShown ? out + "..." : out;
}

} // namespace

RecordedEnd endRecordedSubtrees(const std::filesystem::path& record, std::optional<std::string> searchPath) {
    RecordedEnd result;
    std::string text;
    {
        // Anyone may have made it a link, a pipe or a huge file.
        int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return result;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            char buffer[4096];
            while (text.size() < kRecordLimit) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                text.append(buffer, size_t(n));
            }
        }
        ::close(fd);
    }
    auto skip = [&](const std::string& line) {
        if (result.skipped.size() < RecordedEnd::kSkippedKept) result.skipped.push_back(shownLine(line));
        ++result.skippedCount;
    };
    auto all = readProcEntries();
    auto index = indexOf(all);
    Self self;
    auto reapers = reapersAbove();
    SubtreeWatch::Root earlier;
    std::set<std::string> scopes;
    // The runs those shown to be ours came from.
    std::set<int> runs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line.starts_with(kScopeLine)) {
            auto unit = line.substr(kScopeLine.size());
            if (isOurUnit(unit))
                scopes.insert(unit);
            else
                skip(line);
            continue;
        }
        bool adopted = line.starts_with(kAdoptedLine);
        std::istringstream fields(adopted ? line.substr(kAdoptedLine.size()) : line);
        int pid = 0, parent = 0;
        unsigned long long start = 0, parentStart = 0;
        if (!(fields >> pid >> start) || (adopted && !(fields >> parent >> parentStart))) {
            skip(line);
            continue;
        }
        const ProcEntry* e = findProcess(index, pid, start);
        // Ended meanwhile, or its id is another's now: nothing to do, nothing forged.
        if (!e || e->state == 'Z' || e->state == 'X') continue;
        bool ours = false;
        if (e->pid > 1 && self.foreign(e->pid)) {
            if (auto run = runOfMark(valueIn(environmentOf(pid), SubtreeWatch::kMark))) {
                ours = true;
                runs.insert(*run);
            } else if (adopted && !findProcess(index, parent, parentStart) && start >= parentStart &&
                       reapers.count(e->ppid) && !isOwnChild(e->pid)) {
                // Started under the run that adopted it, which is gone, and handed to a reaper
                // above us (a child the runner started is not one).
                ours = true;
                runs.insert(parent);
            }
        }
        if (!ours) {
            skip(line);
            continue;
        }
        earlier.members[pid] = {start, false, adopted};
        earlier.known.insert(pid);
    }
    if (!earlier.members.empty()) growSubtree(all, index, 0, false, earlier, self);
    // A scope is ended only when made by a run that one of those shows was ours.
    std::set<std::string> units;
    for (const auto& unit : scopes) {
        auto run = runOfUnit(unit);
        if (run && runs.count(*run))
            units.insert(unit);
        else
            skip(std::string(kScopeLine) + unit);
    }
    for (const auto& [id, member] : earlier.members) {
        if (id == self.pid) continue;
        if (killExactly(id, member.startTime)) result.ended.push_back(id);
    }
    if (!units.empty()) {
        auto environment = processEnvironment();
        if (searchPath) environment["PATH"] = *searchPath;
        auto path = environment.find("PATH");
        auto systemctl = path == environment.end() ? std::nullopt : findOnPath("systemctl", path->second);
        if (systemctl)
            for (const auto& unit : units) killUnitNow(*systemctl, unit, environment);
    }
    std::error_code ec;
    std::filesystem::remove(record, ec);
    return result;
}

// ---- SubtreeWatch

struct SubtreeWatch::Timer {
    explicit Timer(Runtime& rt) : runtime(rt), timer(rt.io()) {}
    Runtime& runtime;
    asio::steady_timer timer;
    bool armed = false;
};

SubtreeWatch& SubtreeWatch::of(Runtime& runtime) { return asio::use_service<SubtreeWatch>(runtime.io()); }

SubtreeWatch::SubtreeWatch(asio::execution_context& context) : service(context) {}

SubtreeWatch::~SubtreeWatch() = default;

void SubtreeWatch::shutdown() {
    MutexLock lock(mutex_);
    stopped_ = true;
    timer_.reset();
}

std::string SubtreeWatch::newMark() {
    // Counted for the process, not the watch: a runtime's watch claims an orphan by its mark,
    // and two runtimes' watches counting alike would claim (and end) each other's.
    static std::atomic<unsigned long long> marks{0};
    return std::to_string(::getpid()) + "." + std::to_string(++marks);
}

void SubtreeWatch::add(Runtime& runtime, int pid, std::string mark, std::optional<int> nice, std::string unit) {
    auto entry = readProcEntry(pid);
    std::error_code ec;
    auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    if (!entry) return;
    MutexLock lock(mutex_);
    Root& root = roots_[pid];
    root = Root{};
    root.startTime = entry->startTime;
    root.mark = std::move(mark);
    root.nice = nice;
    root.unit = std::move(unit);
    root.cwd = std::move(cwd);
    root.known.insert(pid);
    writeRecord();
    armTimer(runtime);
}

void SubtreeWatch::rootExited(int pid) {
    MutexLock lock(mutex_);
    auto it = roots_.find(pid);
    if (it == roots_.end()) return;
    it->second.exited = true;
    sweepLocked();
}

void SubtreeWatch::endAll(bool wait) {
    auto until = std::chrono::steady_clock::now() + kEndWait;
    for (;;) {
        {
            MutexLock lock(mutex_);
            for (auto& [pid, root] : roots_) root.exited = true;
            sweepLocked();
            // A zombie left is its parent's to reap (ours once that parent is gone).
            bool left = false;
            for (auto& [pid, root] : roots_)
                for (auto& [id, member] : root.members) {
                    auto e = readProcEntry(id);
                    left = left || (e && e->startTime == member.startTime && e->state != 'Z' && e->state != 'X');
                }
            if (!wait || !left || std::chrono::steady_clock::now() >= until) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SubtreeWatch::recordTo(std::filesystem::path file) {
    MutexLock lock(mutex_);
    record_ = std::move(file);
    recorded_.reset();
    writeRecord();
}

void SubtreeWatch::sweep() {
    MutexLock lock(mutex_);
    sweepLocked();
}

std::vector<int> SubtreeWatch::members(int pid) {
    MutexLock lock(mutex_);
    std::vector<int> out;
    if (auto it = roots_.find(pid); it != roots_.end())
        for (const auto& [id, member] : it->second.members) out.push_back(id);
    return out;
}

uint64_t SubtreeWatch::sweepsDone() {
    MutexLock lock(mutex_);
    return sweeps_;
}

bool SubtreeWatch::waitForSweep(uint64_t done, std::chrono::milliseconds limit) {
    UniqueLock lock(mutex_);
    return swept_.wait_for(lock.native(), limit, [&]() NO_THREAD_SAFETY_ANALYSIS { return sweeps_ > done; });
}

void SubtreeWatch::armTimer(Runtime& runtime) {
    if (stopped_) return;
    if (!timer_) timer_ = std::make_unique<Timer>(runtime);
    if (timer_->armed) return;
    timer_->armed = true;
    timer_->timer.expires_after(kSweepPeriod);
    timer_->timer.async_wait([this, rt = &runtime](std::error_code ec) {
        if (ec) return;
        asio::post(rt->blockingPool(), [this, rt] {
            MutexLock lock(mutex_);
            if (!timer_) return;
            timer_->armed = false;
            sweepLocked();
            armTimer(*rt);
        });
    });
}

void SubtreeWatch::sweepLocked() {
    // Without a subtree only our own children matter (an orphan that ended).
    auto all = roots_.empty() ? childrenOfSelf() : readProcEntries();
    auto index = indexOf(all);
    Self self;
    std::set<int> sessionsLowered;
    for (auto& [rootPid, root] : roots_) {
        bool rootAlive = findProcess(index, rootPid, root.startTime) != nullptr;
        std::erase_if(root.members, [&](const auto& m) { return !findProcess(index, m.first, m.second.startTime); });
        growSubtree(all, index, rootPid, rootAlive, root, self);
    }
    claimAdopted(all);
    for (auto it = roots_.begin(); it != roots_.end();) {
        int rootPid = it->first;
        Root& root = it->second;
        bool rootAlive = findProcess(index, rootPid, root.startTime) != nullptr;
        for (auto m = root.members.begin(); m != root.members.end();) {
            const ProcEntry& e = *index.at(m->first);
            if (e.state == 'Z' || e.state == 'X') {
                // Adopted at its parent's end: ours to reap (a zombie whose parent lives is its parent's).
                if (e.ppid == self.pid && reapAdopted(e.pid)) {
                    m = root.members.erase(m);
                    continue;
                }
            } else if (root.exited) {
                killExactly(e.pid, e.startTime);
            } else if (root.nice) {
                if (e.nice < *root.nice) ::setpriority(PRIO_PROCESS, id_t(e.pid), *root.nice);
                // A session of its own is an autogroup of its own, weighed against ours
                // whatever the nice values inside it.
                if (!m->second.autogroupSet) {
                    if (e.sid == self.sid || sessionsLowered.count(e.sid))
                        m->second.autogroupSet = true;
                    else if (lowerAutogroup(e.pid, *root.nice)) {
                        m->second.autogroupSet = true;
                        sessionsLowered.insert(e.sid);
                    }
                }
            }
            ++m;
        }
        if (root.exited && !rootAlive && root.members.empty()) {
            endedMarks_.push_back(root.mark);
            if (endedMarks_.size() > kEndedMarksKept) endedMarks_.erase(endedMarks_.begin());
            it = roots_.erase(it);
            continue;
        }
        ++it;
    }
    reapAbandoned(all, self.pid);
    writeRecord();
    ++sweeps_;
    swept_.notify_all();
}

void SubtreeWatch::reapAbandoned(const std::vector<ProcEntry>& all, int self) {
    auto now = std::chrono::steady_clock::now();
    std::map<int, std::pair<unsigned long long, std::chrono::steady_clock::time_point>> still;
    for (const auto& e : all) {
        if (e.ppid != self || e.state != 'Z' || roots_.count(e.pid) || isOwnChild(e.pid)) continue;
        auto seen = lingering_.find(e.pid);
        auto since = seen != lingering_.end() && seen->second.first == e.startTime ? seen->second.second : now;
        // Whoever spawned it had the time to reap it: it was adopted.
        if (now - since >= kAbandoned && reapAdopted(e.pid)) continue;
        still[e.pid] = {e.startTime, since};
    }
    lingering_ = std::move(still);
}

void SubtreeWatch::claimAdopted(const std::vector<ProcEntry>& all) {
    if (!adopting || roots_.empty()) return;
    int self = ::getpid();
    std::set<std::pair<int, unsigned long long>> stillOwn;
    std::map<std::string, int> byMark;
    for (auto& [rootPid, root] : roots_) byMark[root.mark] = rootPid;
    auto index = indexOf(all);
    Self whole;
    for (const auto& e : all) {
        if (e.ppid != self || e.state == 'Z' || e.state == 'X' || roots_.count(e.pid) || isOwnChild(e.pid)) continue;
        if (officeOwn_.count({e.pid, e.startTime})) {
            stillOwn.insert({e.pid, e.startTime});
            continue;
        }
        bool seen = false;
        for (auto& [rootPid, root] : roots_) seen = seen || root.members.count(e.pid);
        if (seen) continue;
        auto env = environmentOf(e.pid);
        if (valueIn(env, kOfficeMark) == officeMark()) {
            stillOwn.insert({e.pid, e.startTime});
            continue;
        }
        auto mark = valueIn(env, kMark);
        std::optional<int> owner;
        if (auto it = byMark.find(mark); it != byMark.end()) {
            owner = it->second;
        } else if (std::find(endedMarks_.begin(), endedMarks_.end(), mark) != endedMarks_.end()) {
            // Its agent's subtree is gone: so goes what it left.
            killExactly(e.pid, e.startTime);
            continue;
        } else if (mintedHere(mark)) {
            // Another runtime's, or a child about to be added.
            continue;
        } else {
            owner = likelyOwner(e);
        }
        if (!owner) continue;
        Root& root = roots_.at(*owner);
        root.members[e.pid] = {e.startTime, false, true};
        root.known.insert(e.pid);
        growSubtree(all, index, *owner, findProcess(index, *owner, root.startTime) != nullptr, root, whole);
    }
    officeOwn_ = std::move(stillOwn);
}

std::optional<int> SubtreeWatch::likelyOwner(const ProcEntry& e) {
    std::error_code ec;
    auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(e.pid) + "/cwd", ec);
    std::optional<int> best;
    // Ranked: running, then the deepest folder it runs in, then the latest started before it.
    std::tuple<bool, size_t, bool, unsigned long long> bestRank{};
    for (const auto& [rootPid, root] : roots_) {
        size_t depth = 0;
        if (!cwd.empty() && !root.cwd.empty()) {
            auto [r, c] = std::mismatch(root.cwd.begin(), root.cwd.end(), cwd.begin(), cwd.end());
            if (r == root.cwd.end()) depth = size_t(std::distance(root.cwd.begin(), root.cwd.end())) + 1;
        }
        bool before = root.startTime <= e.startTime;
        std::tuple<bool, size_t, bool, unsigned long long> rank{!root.exited, depth, before,
                                                                before ? root.startTime : 0};
        if (!best || rank > bestRank) {
            best = rootPid;
            bestRank = rank;
        }
    }
    return best;
}

void SubtreeWatch::writeRecord() {
    if (!record_) return;
    std::set<std::pair<int, unsigned long long>> plain;
    std::set<std::pair<int, unsigned long long>> adopted;
    std::set<std::string> units;
    for (const auto& [pid, root] : roots_) {
        plain.insert({pid, root.startTime});
        for (const auto& [id, member] : root.members)
            (member.adopted ? adopted : plain).insert({id, member.startTime});
        if (!root.unit.empty()) units.insert(root.unit);
    }
    std::error_code ec;
    if (plain.empty() && adopted.empty()) {
        if (!recorded_ || !recorded_->empty()) std::filesystem::remove(*record_, ec);
        recorded_ = std::string();
        return;
    }
    // Us as the adopted ones' parent, so the next run can tell they were a run's that is gone.
    static const unsigned long long selfStart = [] {
        auto e = readProcEntry(::getpid());
        return e ? e->startTime : 0ULL;
    }();
    std::string text;
    for (const auto& [pid, start] : plain) text += std::to_string(pid) + " " + std::to_string(start) + "\n";
    for (const auto& [pid, start] : adopted)
        text += std::string(kAdoptedLine) + std::to_string(pid) + " " + std::to_string(start) + " " +
                std::to_string(::getpid()) + " " + std::to_string(selfStart) + "\n";
    // After the ids, so a reader of pairs alone still gets them all.
    for (const auto& unit : units) text += std::string(kScopeLine) + unit + "\n";
    if (recorded_ == text) return;
    auto tmp = *record_;
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        if (!out.flush()) return;
    }
    std::filesystem::rename(tmp, *record_, ec);
    if (!ec) recorded_ = std::move(text);
}

} // namespace didid
