#include "agent/session/CommitBatcher.h"

#include "core/db/InsertMany.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace didid {

std::shared_ptr<CommitBatcher> CommitBatcher::make(Runtime& runtime, std::shared_ptr<AppDatabase> db,
                                                   std::chrono::milliseconds tick) {
    return std::shared_ptr<CommitBatcher>(new CommitBatcher(runtime, std::move(db), tick));
}

CommitBatcher::CommitBatcher(Runtime& runtime, std::shared_ptr<AppDatabase> db, std::chrono::milliseconds tick)
    : runtime_(runtime), db_(std::move(db)), tick_(tick),
      committer_(asio::make_strand(runtime.blockingPool().get_executor())) {}

void CommitBatcher::add(TurnWrites batch, const DatabaseLane& lane, std::string employeeId, const char* where,
                        bool now) {
    lane.hold();
    addHeld(std::move(batch), lane, std::move(employeeId), where, now);
}

void CommitBatcher::addHeld(TurnWrites batch, const DatabaseLane& lane, std::string employeeId, const char* where,
                            bool now) {
    bool arm = false;
    uint64_t tick = 0;
    {
        MutexLock lock(mutex_);
        pending_.push_back({std::move(batch), lane, std::move(employeeId), where});
        if (stopped_) now = true;
        else if (!now && !armed_) arm = armed_ = true;
        tick = taken_;
    }
    if (now) {
        flushSoon();
    } else if (arm) {
        // Real time, whatever clock the office's timers run on: the tick only gathers.
        auto timer = std::make_shared<asio::steady_timer>(runtime_.io(), tick_);
        timer->async_wait([self = shared_from_this(), timer, tick](const asio::error_code& ec) {
            if (ec) return;
            {
                // What it was armed for went in with a commit someone waited for.
                MutexLock lock(self->mutex_);
                if (self->taken_ != tick) return;
            }
            self->flushSoon();
        });
    }
}

void CommitBatcher::stop() {
    {
        MutexLock lock(mutex_);
        stopped_ = true;
    }
    flushSoon();
}

void CommitBatcher::flushSoon() {
    asio::post(committer_, [self = shared_from_this()] { self->flush(); });
}

void CommitBatcher::flush() {
    std::vector<Entry> entries;
    {
        MutexLock lock(mutex_);
        entries = std::move(pending_);
        pending_.clear();
        if (entries.empty()) return;
        armed_ = false;
        ++taken_;
    }
    bool together = true;
    try {
        db_->write([&](Connection& c) {
            // The tick's event rows, of every employee, in as few statements as the other
            // writes between them allow.
            InsertMany events(c);
            for (auto& e : entries) e.batch.apply(c, events);
            events.flush();
        });
    } catch (...) {
        // Each batch again on its own, row by row where that fails too.
        together = false;
    }
    for (auto& e : entries) {
        if (!together) e.batch.commitWrites(*db_, &runtime_, e.employeeId, e.where);
        e.lane.releaseHere([&] { e.batch.runActions(&runtime_, e.employeeId, e.where); });
    }
}

} // namespace didid
