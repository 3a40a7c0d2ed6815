/*
 * Runs work after a delay, driven either by steady Asio timers or by a sorted map of entries that
 * fires only inside advance(). Both kinds wrap the work in a Once shared by the timer and its
 * handle, so one mutex settles whether firing or cancelling wins. sleep() is built on after() and
 * so works with both. The manual kind also bumps a counter and signals a condition variable when a
 * timer is armed, cancelled, fired or discarded, which lets a test thread wait for timers that
 * other threads handle.
 */
#include "core/runtime/Scheduler.h"

#include "core/util/ThreadSafety.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <condition_variable>
#include <future>
#include <map>

namespace didid {

namespace {

// Work that starts at most once, and never after cancel() returned.
struct Once {
    Mutex mutex;
    bool done GUARDED_BY(mutex) = false;
    std::function<void()> work GUARDED_BY(mutex);

    explicit Once(std::function<void()> w) {
        MutexLock lock(mutex);
        work = std::move(w);
    }
    // The work to run, or nothing when cancelled or already run.
    std::function<void()> take() {
        MutexLock lock(mutex);
        if (done) return {};
        done = true;
        // Moved out under the lock but called by the caller after its release, so work that
        // cancels its own timer does not deadlock.
        return std::move(work);
    }
    void cancel() {
        MutexLock lock(mutex);
        done = true;
        // Frees what the closure captured now; a manual entry would otherwise hold it until its
        // due time.
        work = nullptr;
    }
};

class RealTimer final : public TimerHandle {
public:
    RealTimer(std::shared_ptr<Once> once, std::shared_ptr<asio::steady_timer> timer, asio::any_io_executor ex)
        : once_(std::move(once)), timer_(std::move(timer)), ex_(std::move(ex)) {}
    void cancel() override {
        // Comes first, so an expiry handler already queued on the executor finds nothing to take.
        once_->cancel();
        // The timer belongs to its executor; free it early from there.
        asio::post(ex_, [t = timer_] { t->cancel(); });
    }

private:
    std::shared_ptr<Once> once_;
    std::shared_ptr<asio::steady_timer> timer_;
    asio::any_io_executor ex_;
};

class RealScheduler final : public Scheduler {
public:
    explicit RealScheduler(asio::any_io_executor) {}
    const Clock& clock() const override { return systemClock(); }
    std::shared_ptr<TimerHandle> after(Duration delay, asio::any_io_executor ex, std::function<void()> work) override {
        auto once = std::make_shared<Once>(std::move(work));
        auto timer = std::make_shared<asio::steady_timer>(ex, delay);
        // The handler owns the timer, so the wait survives a caller that drops the handle. The
        // error code needs no look: a cancelled wait also ends here, but take() is empty by then.
        timer->async_wait([once, timer](std::error_code) {
            if (auto w = once->take()) w();
        });
        return std::make_shared<RealTimer>(once, timer, ex);
    }
};

} // namespace

std::shared_ptr<Scheduler> makeRealScheduler(asio::any_io_executor timers) {
    return std::make_shared<RealScheduler>(std::move(timers));
}

asio::awaitable<void> Scheduler::sleep(Duration delay) {
    auto ex = co_await asio::this_coro::executor;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this, delay, ex](auto handler) {
            // std::function must be copyable and the completion handler can only be moved, so it
            // sits behind a shared pointer.
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            after(delay, ex, [h] { std::move (*h)(); });
        },
        asio::use_awaitable);
}

struct ManualScheduler::State {
    struct Entry {
        asio::any_io_executor ex;
        std::shared_ptr<Once> once;
    };
    ManualClock clock;
    mutable Mutex mutex;
    uint64_t seq GUARDED_BY(mutex) = 0;
    // Keyed by due time, then arming number: two timers due at the same instant fire in the order
    // they were armed.
    std::map<std::pair<Timestamp, uint64_t>, Entry> entries GUARDED_BY(mutex);
    uint64_t changes GUARDED_BY(mutex) = 0;
    mutable std::condition_variable changed;

    void noteChange() {
        {
            MutexLock lock(mutex);
            ++changes;
        }
        changed.notify_all();
    }

    explicit State(Timestamp start) : clock(start) {}
};

namespace {
class ManualTimer final : public TimerHandle {
public:
    // Holds the state weakly: a handle that outlives its scheduler can still cancel, and merely
    // skips the change count.
    ManualTimer(std::weak_ptr<ManualScheduler::State> state, std::shared_ptr<Once> once)
        : state_(std::move(state)), once_(std::move(once)) {}
    void cancel() override {
        once_->cancel();
        if (auto state = state_.lock()) state->noteChange();
    }

private:
    std::weak_ptr<ManualScheduler::State> state_;
    std::shared_ptr<Once> once_;
};
} // namespace

ManualScheduler::ManualScheduler(Timestamp start) : state_(std::make_shared<State>(start)) {}
ManualScheduler::~ManualScheduler() = default;

const Clock& ManualScheduler::clock() const { return state_->clock; }

std::shared_ptr<TimerHandle> ManualScheduler::after(Duration delay, asio::any_io_executor ex,
                                                    std::function<void()> work) {
    auto once = std::make_shared<Once>(std::move(work));
    {
        MutexLock lock(state_->mutex);
        // A negative delay counts as zero, so no entry is due before the moment it was armed.
        auto due = state_->clock.now() + std::max(delay, Duration{0});
        state_->entries.emplace(std::make_pair(due, state_->seq++), State::Entry{std::move(ex), once});
        ++state_->changes;
    }
    state_->changed.notify_all();
    return std::make_shared<ManualTimer>(state_, once);
}

// With the clock at 0 and timers at 10 and 30, advance(20) sets the clock to 10, fires the first,
// then ends at 20. If that work arms another 5 later, it is due at 15 and fires in the same call,
// because each round looks at the map afresh.
void ManualScheduler::advance(Duration by) {
    const Timestamp target = state_->clock.now() + by;
    for (;;) {
        State::Entry entry;
        {
            MutexLock lock(state_->mutex);
            auto it = state_->entries.begin();
            if (it == state_->entries.end() || it->first.first > target) break;
            if (it->first.first > state_->clock.now()) state_->clock.set(it->first.first);
            entry = std::move(it->second);
            state_->entries.erase(it);
            ++state_->changes;
        }
        state_->changed.notify_all();
        auto work = entry.once->take();
        // A cancelled timer stays in the map until here; it still moves the clock to its due time.
        if (!work) continue;
        std::promise<void> ran;
        auto finished = ran.get_future();
        asio::post(entry.ex, [work = std::move(work), &ran]() mutable {
            try {
                work();
            } catch (...) {
                ran.set_exception(std::current_exception());
                return;
            }
            ran.set_value();
        });
        // Blocks until the work has run on its executor, so another thread must be running that
        // executor. An exception from the work is rethrown here and ends the advance early.
        finished.get();
    }
    if (state_->clock.now() < target) state_->clock.set(target);
}

void ManualScheduler::discardPending() {
    std::map<std::pair<Timestamp, uint64_t>, State::Entry> dropped;
    {
        MutexLock lock(state_->mutex);
        // Swapped out so that the entries are destroyed after the lock is released, where
        // destructors of captured objects may use the scheduler again.
        dropped.swap(state_->entries);
        ++state_->changes;
    }
    state_->changed.notify_all();
}

size_t ManualScheduler::pending() const {
    MutexLock lock(state_->mutex);
    size_t n = 0;
    for (auto& [k, e] : state_->entries) {
        // Locks the state first, then the Once. ManualTimer::cancel() releases the Once before
        // noteChange() locks the state, so the two orders never clash.
        MutexLock l(e.once->mutex);
        if (!e.once->done) ++n;
    }
    return n;
}

uint64_t ManualScheduler::armed() const {
    MutexLock lock(state_->mutex);
    return state_->seq;
}

uint64_t ManualScheduler::changes() const {
    MutexLock lock(state_->mutex);
    return state_->changes;
}

bool ManualScheduler::waitUntil(const std::function<bool()>& done, Duration limit) const {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Counted before the look: a change after it is waited for.
        uint64_t seen = changes();
        // Called without the mutex held, so the condition may itself use pending() or nextDue().
        if (done()) return true;
        auto left = std::chrono::duration_cast<Duration>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitForChange(seen, left)) return done();
    }
}

bool ManualScheduler::waitForChange(uint64_t seen, Duration limit) const {
    UniqueLock lock(state_->mutex);
    // The wait releases the mutex while asleep and returns at once if the count has already passed
    // `seen`.
    return state_->changed.wait_for(lock.native(), limit,
                                    [&]() NO_THREAD_SAFETY_ANALYSIS { return state_->changes > seen; });
}

std::optional<Timestamp> ManualScheduler::nextDue() const {
    MutexLock lock(state_->mutex);
    // Entries are sorted by due time, so the first one not cancelled is the earliest.
    for (auto& [k, e] : state_->entries) {
        MutexLock l(e.once->mutex);
        if (!e.once->done) return k.first;
    }
    return std::nullopt;
}

} // namespace didid
