/*
 * Runs a fetch through an executor, remembers which tables it read and runs it again when a commit
 * touches one of them. A commit arrives in changed(), which drops irrelevant ones and calls
 * schedule(); that queues run(), marks a running one dirty, or arms a pace timer whose fired()
 * queues run(). The state shared by these paths is under mutex_, and running_ and waiting_ keep
 * fetches from overlapping.
 */
#include "core/db/ValueObservation.h"

#include <algorithm>

namespace didid {

TableSet trackReads(Connection& c, const std::function<void()>& f) { return c.trackReads(f); }

void ValueObservationHandle::cancel() {
    if (state_) {
        state_->cancel();
        state_.reset();
    }
}

bool ValueObservationHandle::active() const { return state_ && !state_->cancelled(); }

std::shared_ptr<const std::atomic<bool>> ValueObservationHandle::cancelledFlag() const {
    if (state_) return state_->cancelledFlag();
    // A handle without a state counts as cancelled, so a delivery that checks the flag is dropped.
    return std::make_shared<const std::atomic<bool>>(true);
}

TableSet ValueObservationHandle::tables() const { return state_ ? state_->tables() : TableSet{}; }

uint64_t ValueObservationHandle::fetchCount() const { return state_ ? state_->fetchCount() : 0; }

namespace detail {

// Walks both sorted sets together, advancing the smaller side: {a, c} and {b, c} step past a, then
// b, and meet at c. An empty set meets nothing.
bool tablesIntersect(const TableSet& a, const TableSet& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}

ValueObservationHandle startObservation(std::shared_ptr<AppDatabase> db, ObservationExecutor executor,
                                        ObservationState::Fetch fetch,
                                        std::function<void(std::exception_ptr)> onError, ObservationPace pace) {
    auto state = std::make_shared<ObservationState>(std::move(db), std::move(executor), std::move(fetch),
                                                    std::move(onError), std::move(pace));
    state->start();
    return ValueObservationHandle(std::move(state));
}

ObservationState::ObservationState(std::shared_ptr<AppDatabase> db, ObservationExecutor executor, Fetch fetch,
                                   std::function<void(std::exception_ptr)> onError, ObservationPace pace)
    : db_(std::move(db)), executor_(std::move(executor)), fetch_(std::move(fetch)), onError_(std::move(onError)),
      pace_(std::move(pace)) {}

void ObservationState::start() {
    // Weak, because the state owns the subscription: a strong pointer in the callback would keep
    // both alive for good.
    std::weak_ptr<ObservationState> weak = shared_from_this();
    // Subscribed before the first fetch, so a commit during it is not missed.
    subscription_ = db_->observe([weak](const TableSet& tables) {
        if (auto self = weak.lock()) self->changed(tables);
    });
    MutexLock lock(mutex_);
    schedule();
}

void ObservationState::cancel() {
    cancelled_->store(true);
    // Waits for a changed() in progress, which takes mutex_, so it must come before that lock.
    subscription_.cancel();
    std::shared_ptr<TimerHandle> timer;
    {
        MutexLock lock(mutex_);
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
}

TableSet ObservationState::tables() const {
    MutexLock lock(mutex_);
    return tables_.value_or(TableSet{});
}

void ObservationState::changed(const TableSet& tables) {
    if (cancelled()) return;
    MutexLock lock(mutex_);
    if (tables_ && !tablesIntersect(*tables_, tables)) return;
    if (pending_) pending_->insert(tables.begin(), tables.end());
    schedule();
}

void ObservationState::schedule() {
    if (running_) {
        dirty_ = true;
        return;
    }
    if (waiting_) return;
    if (auto delay = wait(); delay.count() > 0) {
        arm(delay);
        return;
    }
    // Set before the job is queued, so a commit arriving meanwhile only marks dirty_. The executor
    // must not run the job inline: mutex_ is held here and run() locks it.
    running_ = true;
    executor_([self = shared_from_this()] { self->run(); });
}

std::chrono::milliseconds ObservationState::wait() const {
    using std::chrono::milliseconds;
    if (!pace_.scheduler || pace_.interval.count() <= 0 || !lastStart_) return milliseconds(0);
    // A clock set back waits one interval at most.
    auto since = std::max(milliseconds(0), pace_.scheduler->now() - *lastStart_);
    // With an interval of 200 ms and a last start 50 ms ago, 150 ms remain.
    return since >= pace_.interval ? milliseconds(0) : pace_.interval - since;
}

void ObservationState::arm(std::chrono::milliseconds delay) {
    waiting_ = true;
    std::weak_ptr<ObservationState> weak = shared_from_this();
    timer_ = pace_.scheduler->after(delay, pace_.executor, [weak] {
        if (auto self = weak.lock()) self->fired();
    });
}

void ObservationState::fired() {
    MutexLock lock(mutex_);
    waiting_ = false;
    timer_.reset();
    if (cancelled()) return;
    running_ = true;
    executor_([self = shared_from_this()] { self->run(); });
}

void ObservationState::run() {
    for (;;) {
        std::optional<TableSet> changed;
        {
            MutexLock lock(mutex_);
            if (cancelled()) {
                running_ = false;
                return;
            }
            changed = std::move(pending_);
            // A moved-from optional still holds a set, so a fresh empty one replaces it and
            // gathers the commits made during this fetch.
            pending_.emplace();
            if (pace_.scheduler) lastStart_ = pace_.scheduler->now();
        }
        Outcome outcome;
        std::exception_ptr failure;
        try {
            db_->read([&](Connection& c) { outcome = fetch_(c, changed); });
        } catch (...) {
            failure = std::current_exception();
        }
        ++fetches_;
        {
            MutexLock lock(mutex_);
            if (failure) {
                // With no tables recorded, any later commit passes changed() and tries again; the
                // failure alone does not.
                tables_.reset();
                // The next fetch reads everything again.
                pending_.reset();
            } else {
                tables_ = std::move(outcome.tables);
            }
        }
        // No lock is held here, so the callbacks may call cancel() or tables().
        if (!cancelled()) {
            if (failure) {
                if (onError_) onError_(failure);
            } else if (outcome.delivery) {
                outcome.delivery();
            }
        }
        MutexLock lock(mutex_);
        // Checked and cleared under the lock changed() takes: a commit either sets dirty_ in time
        // or finds running_ false and schedules a new run.
        if (!dirty_ || cancelled()) {
            running_ = false;
            return;
        }
        dirty_ = false;
        if (auto delay = wait(); delay.count() > 0) {
            // Frees the worker during the wait; waiting_, set by arm(), keeps further commits from
            // starting a second fetch.
            running_ = false;
            arm(delay);
            return;
        }
    }
}

} // namespace detail

} // namespace didid
