#include "core/db/ValueObservation.h"

#include <sqlite3.h>

#include <algorithm>

namespace didid {

namespace {

struct ReadLog {
    TableSet tables;
};

int recordRead(void* context, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table) {
        std::string_view name(table);
        if (!name.starts_with("sqlite_")) static_cast<ReadLog*>(context)->tables.emplace(name);
    }
    return SQLITE_OK;
}

// Installs the recorder for one scope; setting an authorizer expires the connection's
// prepared statements, so cached ones are prepared (and recorded) again on their next use.
class ReadRecorder {
public:
    ReadRecorder(sqlite3* db, ReadLog& log) : db_(db) { sqlite3_set_authorizer(db_, &recordRead, &log); }
    ~ReadRecorder() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
    ReadRecorder(const ReadRecorder&) = delete;
    ReadRecorder& operator=(const ReadRecorder&) = delete;

private:
    sqlite3* db_;
};

bool intersects(const TableSet& a, const TableSet& b) {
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

} // namespace

TableSet trackReads(Connection& c, const std::function<void()>& f) {
    ReadLog log;
    {
        ReadRecorder recorder(c.handle(), log);
        f();
    }
    return std::move(log.tables);
}

void ValueObservationHandle::cancel() {
    if (state_) {
        state_->cancel();
        state_.reset();
    }
}

bool ValueObservationHandle::active() const { return state_ && !state_->cancelled(); }

std::shared_ptr<const std::atomic<bool>> ValueObservationHandle::cancelledFlag() const {
    if (state_) return state_->cancelledFlag();
    return std::make_shared<const std::atomic<bool>>(true);
}

TableSet ValueObservationHandle::tables() const { return state_ ? state_->tables() : TableSet{}; }

uint64_t ValueObservationHandle::fetchCount() const { return state_ ? state_->fetchCount() : 0; }

namespace detail {

ObservationState::ObservationState(std::shared_ptr<AppDatabase> db, ObservationExecutor executor, Fetch fetch,
                                   std::function<void(std::exception_ptr)> onError)
    : db_(std::move(db)), executor_(std::move(executor)), fetch_(std::move(fetch)), onError_(std::move(onError)) {}

void ObservationState::start() {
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
    subscription_.cancel();
}

TableSet ObservationState::tables() const {
    MutexLock lock(mutex_);
    return tables_.value_or(TableSet{});
}

void ObservationState::changed(const TableSet& tables) {
    if (cancelled()) return;
    MutexLock lock(mutex_);
    if (tables_ && !intersects(*tables_, tables)) return;
    schedule();
}

void ObservationState::schedule() {
    if (running_) {
        dirty_ = true;
        return;
    }
    running_ = true;
    executor_([self = shared_from_this()] { self->run(); });
}

void ObservationState::run() {
    for (;;) {
        if (cancelled()) {
            MutexLock lock(mutex_);
            running_ = false;
            return;
        }
        std::function<void()> delivery;
        std::optional<TableSet> read;
        std::exception_ptr failure;
        try {
            db_->read([&](Connection& c) {
                read = trackReads(c, [&] { delivery = fetch_(c); });
            });
        } catch (...) {
            failure = std::current_exception();
            read.reset();
        }
        ++fetches_;
        {
            MutexLock lock(mutex_);
            tables_ = read;
        }
        if (!cancelled()) {
            if (failure) {
                if (onError_) onError_(failure);
            } else if (delivery) {
                delivery();
            }
        }
        MutexLock lock(mutex_);
        if (!dirty_ || cancelled()) {
            running_ = false;
            return;
        }
        dirty_ = false;
    }
}

} // namespace detail

} // namespace didid
