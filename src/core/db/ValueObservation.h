#pragma once

// A value kept fresh from the database: a fetch runs in one read transaction, the tables
// it read are recorded as it runs (not listed by hand), and it runs again after every
// committed write that changed one of them. Results, the first included, go to a
// delivery callback on the thread that ran the fetch; the caller decides where they land
// from there (the interface posts them to its own thread). A failed fetch delivers
// nothing, so the last value stays. Cancelling or dropping the handle ends it.

#include "core/db/AppDatabase.h"
#include "core/util/ThreadSafety.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace didid {

// The names of the tables the statements prepared while `f` runs on `c` read (SQLite's
// own tables left out). Statements prepared earlier are prepared again, so cached ones
// count too.
TableSet trackReads(Connection& c, const std::function<void()>& f);

class ValueObservationHandle;

namespace detail {
class ObservationState;
}

// Where fetches run: a function that runs a job later on some worker (never inline).
using ObservationExecutor = std::function<void(std::function<void()>)>;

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

class ObservationState : public std::enable_shared_from_this<ObservationState> {
public:
    // `fetch` reads and returns the delivery to make (empty for none).
    using Fetch = std::function<std::function<void()>(Connection&)>;

    ObservationState(std::shared_ptr<AppDatabase> db, ObservationExecutor executor, Fetch fetch,
                     std::function<void(std::exception_ptr)> onError);
    void start();
    void cancel();
    bool cancelled() const { return cancelled_->load(); }
    std::shared_ptr<const std::atomic<bool>> cancelledFlag() const { return cancelled_; }
    TableSet tables() const;
    uint64_t fetchCount() const { return fetches_.load(); }

private:
    void changed(const TableSet& tables);
    void schedule() REQUIRES(mutex_);
    void run();

    std::shared_ptr<AppDatabase> db_;
    ObservationExecutor executor_;
    Fetch fetch_;
    std::function<void(std::exception_ptr)> onError_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<uint64_t> fetches_{0};
    Subscription subscription_;

    mutable Mutex mutex_;
    bool running_ GUARDED_BY(mutex_) = false;
    bool dirty_ GUARDED_BY(mutex_) = false;
    // Absent until a fetch succeeded: then any change runs the fetch again.
    std::optional<TableSet> tables_ GUARDED_BY(mutex_);
};

} // namespace detail

// Starts observing: `fetch` runs on `executor` at once and again after relevant commits;
// each result goes to `deliver` (on the fetching thread, no lock held). With
// `removeDuplicates`, a result equal to the last one delivered is dropped.
template <class T>
ValueObservationHandle observeValue(std::shared_ptr<AppDatabase> db, ObservationExecutor executor,
                                    std::function<T(Connection&)> fetch, std::function<void(T)> deliver,
                                    bool removeDuplicates, std::function<void(std::exception_ptr)> onError = {}) {
    auto last = std::make_shared<std::optional<T>>();
    auto erased = [fetch = std::move(fetch), deliver = std::move(deliver), removeDuplicates,
                   last](Connection& c) -> std::function<void()> {
        T value = fetch(c);
        // Fetches of one observation never overlap, so `last` needs no lock.
        if (removeDuplicates) {
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (*last && **last == value) return {};
                *last = value;
            }
        }
        return [deliver, value = std::move(value)]() mutable { deliver(std::move(value)); };
    };
    auto state = std::make_shared<detail::ObservationState>(std::move(db), std::move(executor), std::move(erased),
                                                            std::move(onError));
    state->start();
    return ValueObservationHandle(std::move(state));
}

} // namespace didid
