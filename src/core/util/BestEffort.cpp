/*
 * Keeps one process-wide tally of failures per reason and tells the sink when a run of failures
 * reaches the limit. A failure is printed first, then counted under the mutex, and the sink is
 * called only after the mutex is released. A success ends the run but leaves the total. The ticket
 * number rises with each new sink, so an owner that clears late cannot remove its successor.
 */
#include "core/util/BestEffort.h"

#include "core/util/ThreadSafety.h"

#include <cstdio>
#include <exception>
#include <map>

namespace didid {

namespace {

struct BestEffortCounts {
    uint64_t total = 0;
    uint64_t inARow = 0;
};

struct BestEffortState {
    Mutex mutex;
    std::map<std::string, BestEffortCounts, std::less<>> counts GUARDED_BY(mutex);
    BestEffortSink sink GUARDED_BY(mutex);
    uint64_t sinkTicket GUARDED_BY(mutex) = 0;
};

// Never destroyed: best-effort work may still run while static objects go away at exit.
BestEffortState& bestEffortState() {
    static auto* state = new BestEffortState;
    return *state;
}

} // namespace

uint64_t setBestEffortSink(BestEffortSink sink) {
    auto& s = bestEffortState();
    MutexLock lock(s.mutex);
    s.sink = std::move(sink);
    return ++s.sinkTicket;
}

void clearBestEffortSink(uint64_t ticket) {
    auto& s = bestEffortState();
    MutexLock lock(s.mutex);
    if (s.sinkTicket == ticket) s.sink = nullptr;
}

void bestEffortFailed(std::string_view why, std::string_view message) {
    std::fprintf(stderr, "didid: %.*s failed (best effort): %.*s\n", int(why.size()), why.data(), int(message.size()),
                 message.data());
    auto& s = bestEffortState();
    BestEffortSink sink;
    {
        MutexLock lock(s.mutex);
        auto it = s.counts.find(why);
        if (it == s.counts.end()) it = s.counts.emplace(std::string(why), BestEffortCounts{}).first;
        ++it->second.total;
        // Equality makes this fire once per run: with a limit of 3, the third failure copies the
        // sink and the fourth does not, until a success zeroes inARow. The copy is called outside
        // the lock, so a sink may itself record best-effort work without deadlock.
        if (++it->second.inARow == bestEffortPersistentAfter) sink = s.sink;
    }
    if (!sink) return;
    try {
        sink(std::string(why), std::string(message));
    } catch (...) {
        // Reporting a failure must not become one: the line above already told it.
        std::fprintf(stderr, "didid: could not report that %.*s keeps failing\n", int(why.size()), why.data());
    }
}

void bestEffortSucceeded(std::string_view why) {
    auto& s = bestEffortState();
    MutexLock lock(s.mutex);
    auto it = s.counts.find(why);
    if (it != s.counts.end()) it->second.inARow = 0;
}

uint64_t bestEffortFailures(std::string_view why) {
    auto& s = bestEffortState();
    MutexLock lock(s.mutex);
    auto it = s.counts.find(why);
    return it == s.counts.end() ? 0 : it->second.total;
}

} // namespace didid
