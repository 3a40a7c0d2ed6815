#pragma once

// A value kept fresh from the database: a fetch runs in one read transaction, the tables
// it read are recorded as it runs (not listed by hand), and it runs again after every
// committed write that changed one of them. Results, the first included, go to a
// delivery callback on the thread that ran the fetch; the caller decides where they land
// from there (the interface posts them to its own thread). A failed fetch delivers
// nothing, so the last value stays. Cancelling or dropping the handle ends it.
//
// A value may be observed in parts, each with the tables it read: after a change only
// the parts that read a changed table run again. A pace keeps fetches apart, so a burst
// of commits costs one fetch.

#include "core/db/AppDatabase.h"
#include "core/runtime/Scheduler.h"
#include "core/util/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// The names of the tables the statements run while `f` runs on `c` read (SQLite's own
// tables left out), cached statements prepared before included.
TableSet trackReads(Connection& c, const std::function<void()>& f);

class ValueObservationHandle;

namespace detail {
class ObservationState;
}

// Where fetches run: a function that runs a job later on some worker (never inline).
using ObservationExecutor = std::function<void(std::function<void()>)>;

// How far apart fetches are: one starts no sooner than `interval` after the previous one
// started (on the scheduler's clock); the changes in between wait for it together. A
// change after a quiet spell is fetched at once. The waits are timers of `scheduler`
// firing on `executor`. No scheduler: every change is fetched as soon as it can be.
struct ObservationPace {
    std::shared_ptr<Scheduler> scheduler;
    asio::any_io_executor executor;
    std::chrono::milliseconds interval{0};
};

// One part of a value observed in parts: reads its share of the value and assigns it
// whole (the value holds the part's last read before).
template <class T> struct ObservedPart {
    std::string name;
    std::function<void(Connection&, T&)> read;
};

class ValueObservationHandle {
public:
    ValueObservationHandle() = default;
    explicit ValueObservationHandle(std::shared_ptr<detail::ObservationState> state) : state_(std::move(state)) {}
    ~ValueObservationHandle() { cancel(); }
    ValueObservationHandle(ValueObservationHandle&&) noexcept = default;
    ValueObservationHandle& operator=(ValueObservationHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ValueObservationHandle(const ValueObservationHandle&) = delete;
    ValueObservationHandle& operator=(const ValueObservationHandle&) = delete;

    // No fetch starts and no delivery is made after this returns, except one already
    // inside the delivery callback.
    void cancel();
    bool active() const;
    // Shared flag that turns true on cancel, for deliveries posted elsewhere to check
    // where they land.
    std::shared_ptr<const std::atomic<bool>> cancelledFlag() const;
    // Tables the last successful fetch read (for tests and diagnostics).
    TableSet tables() const;
    // Fetches run so far (successful or not).
    uint64_t fetchCount() const;

private:
    std::shared_ptr<detail::ObservationState> state_;
};

namespace detail {

bool tablesIntersect(const TableSet& a, const TableSet& b);

class ObservationState : public std::enable_shared_from_this<ObservationState> {
public:
    struct Outcome {
        // The delivery to make (empty for none).
        std::function<void()> delivery;
        TableSet tables;
    };
    // Reads, recording the tables read. `changed` holds the tables changed since the last
    // successful fetch; nothing means everything must be read.
    using Fetch = std::function<Outcome(Connection&, const std::optional<TableSet>& changed)>;

    ObservationState(std::shared_ptr<AppDatabase> db, ObservationExecutor executor, Fetch fetch,
                     std::function<void(std::exception_ptr)> onError, ObservationPace pace);
    void start();
    void cancel();
    bool cancelled() const { return cancelled_->load(); }
    std::shared_ptr<const std::atomic<bool>> cancelledFlag() const { return cancelled_; }
    TableSet tables() const;
    uint64_t fetchCount() const { return fetches_.load(); }

private:
    void changed(const TableSet& tables);
    void schedule() REQUIRES(mutex_);
    // How long the pace says the next fetch must wait.
    std::chrono::milliseconds wait() const REQUIRES(mutex_);
    void arm(std::chrono::milliseconds delay) REQUIRES(mutex_);
    void fired();
    void run();

    std::shared_ptr<AppDatabase> db_;
    ObservationExecutor executor_;
    Fetch fetch_;
    std::function<void(std::exception_ptr)> onError_;
    ObservationPace pace_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<uint64_t> fetches_{0};
    Subscription subscription_;

    mutable Mutex mutex_;
    bool running_ GUARDED_BY(mutex_) = false;
    bool dirty_ GUARDED_BY(mutex_) = false;
    // A timer of the pace is armed to start the next fetch.
    bool waiting_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<TimerHandle> timer_ GUARDED_BY(mutex_);
    std::optional<Timestamp> lastStart_ GUARDED_BY(mutex_);
    // Tables changed since the last fetch started; nothing: read everything.
    std::optional<TableSet> pending_ GUARDED_BY(mutex_);
    // Absent until a fetch succeeded: then any change runs the fetch again.
    std::optional<TableSet> tables_ GUARDED_BY(mutex_);
};

ValueObservationHandle startObservation(std::shared_ptr<AppDatabase> db, ObservationExecutor executor,
                                        ObservationState::Fetch fetch,
                                        std::function<void(std::exception_ptr)> onError, ObservationPace pace);

} // namespace detail

// Starts observing: `fetch` runs on `executor` at once and again after relevant commits;
// each result goes to `deliver` (on the fetching thread, no lock held). With
// `removeDuplicates`, a result equal to the last one delivered is dropped.
template <class T>
ValueObservationHandle observeValue(std::shared_ptr<AppDatabase> db, ObservationExecutor executor,
                                    std::function<T(Connection&)> fetch, std::function<void(T)> deliver,
                                    bool removeDuplicates, std::function<void(std::exception_ptr)> onError = {},
                                    ObservationPace pace = {}) {
    auto last = std::make_shared<std::optional<T>>();
    auto erased = [fetch = std::move(fetch), deliver = std::move(deliver), removeDuplicates,
                   last](Connection& c, const std::optional<TableSet>&) -> detail::ObservationState::Outcome {
        std::optional<T> value;
        detail::ObservationState::Outcome out;
        out.tables = c.trackReads([&] { value.emplace(fetch(c)); });
        // Fetches of one observation never overlap, so `last` needs no lock.
        if (removeDuplicates) {
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (*last && **last == *value) return out;
                *last = *value;
            }
        }
        out.delivery = [deliver, value = std::move(*value)]() mutable { deliver(std::move(value)); };
        return out;
    };
    return detail::startObservation(std::move(db), std::move(executor), std::move(erased), std::move(onError),
                                    std::move(pace));
}

// Observes a value made of parts: the first fetch runs every part, in order, on a default
// value; later ones run again only the parts that read a changed table, on the value last
// fetched. After a failed fetch the next one runs every part. Otherwise as observeValue.
template <class T>
ValueObservationHandle observeParts(std::shared_ptr<AppDatabase> db, ObservationExecutor executor,
                                    std::vector<ObservedPart<T>> parts, std::function<void(T)> deliver,
                                    bool removeDuplicates, std::function<void(std::exception_ptr)> onError = {},
                                    ObservationPace pace = {}) {
    struct Memo {
        T value{};
        // Whether `value` and `tables` hold every part's last read.
        bool whole = false;
        std::vector<TableSet> tables;
        std::optional<T> delivered;
    };
    auto memo = std::make_shared<Memo>();
    memo->tables.resize(parts.size());
    auto erased = [parts = std::move(parts), deliver = std::move(deliver), removeDuplicates,
                   memo](Connection& c, const std::optional<TableSet>& changed) -> detail::ObservationState::Outcome {
        // Fetches of one observation never overlap, so `memo` needs no lock.
        bool all = !memo->whole || !changed;
        memo->whole = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!all && !detail::tablesIntersect(memo->tables[i], *changed)) continue;
            memo->tables[i] = c.trackReads([&] { parts[i].read(c, memo->value); });
        }
        memo->whole = true;
        detail::ObservationState::Outcome out;
        for (const auto& t : memo->tables)
            out.tables.insert(t.begin(), t.end());
        if (removeDuplicates) {
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (memo->delivered && *memo->delivered == memo->value) return out;
                memo->delivered = memo->value;
            }
        }
        out.delivery = [deliver, value = memo->value]() mutable { deliver(std::move(value)); };
        return out;
    };
    return detail::startObservation(std::move(db), std::move(executor), std::move(erased), std::move(onError),
                                    std::move(pace));
}

} // namespace didid
