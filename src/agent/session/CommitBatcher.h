#pragma once

#include "agent/session/DatabaseLane.h"
#include "agent/session/TurnWrites.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace didid {

// The rows of agent output of every conversation, gathered for one short tick and
// committed in one transaction: one transaction per row costs a write-ahead log write and
// a full-text segment each. Each batch's lane is held from hand-over until its rows are
// committed and its actions ran, so the lane's later work still follows its rows. The
// actions run on the committing thread, in hand-over order: a hop to each lane per batch
// woke a pool thread per row.
class CommitBatcher : public std::enable_shared_from_this<CommitBatcher> {
public:
    // A tenth of a second: with many agents, each commit writes the index pages of every
    // run it touched and wakes every page's observation once, so a shorter tick writes
    // nearly a page per row (at 32 ms, committing was half the agent threads' time with
    // four agents calling tools). Streamed text reaches the pages by the live feed, and
    // they land it at rest anyway.
    static constexpr std::chrono::milliseconds kTick{100};

    static std::shared_ptr<CommitBatcher> make(Runtime& runtime, std::shared_ptr<AppDatabase> db,
                                               std::chrono::milliseconds tick = kTick);

    // Called from work running on `lane`: holds the lane and keeps `batch` for the next
    // commit. Its writes go in with the others; when that transaction fails, its writes
    // are committed as TurnWrites::commit does, failures reported under `where`. Then its
    // actions run on the committing thread and the lane is released. With `now` (someone
    // waits for the batch: the end of a run its caller awaits), the commit comes at once,
    // with everything waiting for the tick before it, and the tick starts again.
    void add(TurnWrites batch, const DatabaseLane& lane, std::string employeeId, const char* where,
             bool now = false);
    // The same for a lane its caller already holds (DatabaseLane::holdNow), from any thread.
    void addHeld(TurnWrites batch, const DatabaseLane& lane, std::string employeeId, const char* where,
                 bool now = false);
    // Commits what waits now, and from then on each batch as soon as it is handed over.
    void stop();

private:
    struct Entry {
        TurnWrites batch;
        DatabaseLane lane;
        std::string employeeId;
        const char* where;
    };

    CommitBatcher(Runtime& runtime, std::shared_ptr<AppDatabase> db, std::chrono::milliseconds tick);
    void flushSoon();
    void flush();

    Runtime& runtime_;
    const std::shared_ptr<AppDatabase> db_;
    const std::chrono::milliseconds tick_;
    // Commits run here, one at a time, on the pool.
    asio::strand<asio::thread_pool::executor_type> committer_;
    Mutex mutex_;
    std::vector<Entry> pending_ GUARDED_BY(mutex_);
    bool armed_ GUARDED_BY(mutex_) = false;
    // Counts the commits taken: a tick armed before the last one is void.
    uint64_t taken_ GUARDED_BY(mutex_) = 0;
    bool stopped_ GUARDED_BY(mutex_) = false;
};

} // namespace didid
