#include "core/process/Subtrees.h"

#include "core/process/UserScopes.h"
#include "core/runtime/Runtime.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>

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

// The value of `name` in the process's environment as it started; empty when unreadable.
std::string environmentValue(int pid, std::string_view name) {
    std::string env = readProcFile("/proc/" + std::to_string(pid) + "/environ");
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

bool adoptOrphans(bool on) { return ::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0, 0, 0, 0) == 0; }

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

std::vector<int> endRecordedSubtrees(const std::filesystem::path& record, std::optional<std::string> searchPath) {
    std::vector<int> ended;
    std::ifstream in(record);
    if (!in) return ended;
    auto all = readProcEntries();
    auto index = indexOf(all);
    SubtreeWatch::Root earlier;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int pid = 0;
        unsigned long long start = 0;
        if (!(fields >> pid >> start)) continue;
        const ProcEntry* e = findProcess(index, pid, start);
        if (!e || e->pid <= 1 || e->state == 'Z') continue;
        earlier.members[pid] = {start, false};
        earlier.known.insert(pid);
    }
    in.close();
    Self self;
    if (!earlier.members.empty()) growSubtree(all, index, 0, false, earlier, self);
    for (const auto& [id, member] : earlier.members) {
        if (id == self.pid) continue;
        if (killExactly(id, member.startTime)) ended.push_back(id);
    }
    if (auto units = recordedScopes(record); !units.empty()) {
        auto environment = processEnvironment();
        if (searchPath) environment["PATH"] = *searchPath;
        auto path = environment.find("PATH");
        auto systemctl = path == environment.end() ? std::nullopt : findOnPath("systemctl", path->second);
        if (systemctl)
            for (const auto& unit : units) killUnitNow(*systemctl, unit, environment);
    }
    std::error_code ec;
    std::filesystem::remove(record, ec);
    return ended;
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
    if (!entry) return;
    MutexLock lock(mutex_);
    Root& root = roots_[pid];
    root = Root{};
    root.startTime = entry->startTime;
    root.mark = std::move(mark);
    root.nice = nice;
    root.unit = std::move(unit);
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
    recorded_.clear();
    recordedUnits_.clear();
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
    // Orphans adopted before a sweep saw them: their mark tells whose they are.
    std::map<std::string, int> byMark;
    for (auto& [rootPid, root] : roots_) byMark[root.mark] = rootPid;
    for (const auto& e : all) {
        if (e.ppid != self.pid || e.state == 'Z' || roots_.count(e.pid)) continue;
        bool seen = false;
        for (auto& [rootPid, root] : roots_) seen = seen || root.members.count(e.pid);
        if (seen) continue;
        auto mark = environmentValue(e.pid, kMark);
        auto owner = byMark.find(mark);
        if (mark.empty() || owner == byMark.end()) continue;
        Root& root = roots_.at(owner->second);
        root.members[e.pid] = {e.startTime, false};
        root.known.insert(e.pid);
        growSubtree(all, index, owner->second, findProcess(index, owner->second, root.startTime) != nullptr, root, self);
    }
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

void SubtreeWatch::writeRecord() {
    if (!record_) return;
    std::set<std::pair<int, unsigned long long>> now;
    std::set<std::string> units;
    for (const auto& [pid, root] : roots_) {
        now.insert({pid, root.startTime});
        for (const auto& [id, member] : root.members) now.insert({id, member.startTime});
        if (!root.unit.empty()) units.insert(root.unit);
    }
    if (now == recorded_ && units == recordedUnits_) return;
    std::error_code ec;
    if (now.empty()) {
        std::filesystem::remove(*record_, ec);
        recorded_.clear();
        recordedUnits_.clear();
        return;
    }
    std::string text;
    for (const auto& [pid, start] : now) text += std::to_string(pid) + " " + std::to_string(start) + "\n";
    // After the ids, so a reader of pairs alone still gets them all.
    for (const auto& unit : units) text += std::string(kScopeLine) + unit + "\n";
    auto tmp = *record_;
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        if (!out.flush()) return;
    }
    std::filesystem::rename(tmp, *record_, ec);
    if (!ec) {
        recorded_ = std::move(now);
        recordedUnits_ = std::move(units);
    }
}

} // namespace didid
