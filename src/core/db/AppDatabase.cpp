/*
 * Runs reads and writes on the calling thread, over one writer connection and a pool of readers. A
 * write holds writerMutex_ while the hooks on the writer collect the names of the tables it
 * touches; after the commit that set is queued, and once the writer is released deliverPending
 * hands it to the observers. A read borrows a connection from the pool, or in memory takes the
 * writer itself in a query-only state. The accesses open on a thread are listed, so a nested one
 * throws before it waits for a lock.
 */
#include "core/db/AppDatabase.h"
#include "core/runtime/ThreadRole.h"

#include <algorithm>
#include <sqlite3.h>

namespace didid {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Databases with an access open on this thread: a closure that starts another access on
// the same database would wait for itself.
thread_local std::vector<const AppDatabase*> openAccesses;

class AccessGuard {
public:
    // Throws before the push, and the destructor does not run for a guard whose constructor threw,
    // so the outer access keeps its entry in the list.
    explicit AccessGuard(const AppDatabase* db) : db_(db) {
        if (std::find(openAccesses.begin(), openAccesses.end(), db) != openAccesses.end())
            throw DatabaseError(0,
                                "A database access was started inside another access to the same database");
        openAccesses.push_back(db);
    }
    ~AccessGuard() { openAccesses.erase(std::find(openAccesses.begin(), openAccesses.end(), db_)); }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;

private:
    const AppDatabase* db_;
};

// These settings belong to a connection and not to the file, so each new writer or reader has to
// be given them again.
void prepareFileConnection(Connection& c) {
    sqlite3_busy_timeout(c.handle(), kBusyTimeoutMs);
    c.exec("PRAGMA foreign_keys = ON");
    c.exec("PRAGMA synchronous = NORMAL");
    // The full-text and index writes of a transaction stage their temporary b-trees in
    // memory rather than in a temporary file.
    c.exec("PRAGMA temp_store = MEMORY");
}

} // namespace

std::shared_ptr<AppDatabase> AppDatabase::onDisk(const std::filesystem::path& file, DatabaseOptions options) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    auto writer = Connection::open(file.string(), Connection::Mode::readWriteCreate);
    prepareFileConnection(*writer);
    auto mode = writer->scalar<std::string>("PRAGMA journal_mode = WAL");
    if (!mode || *mode != "wal")
        throw DatabaseError(0, "Cannot open the database " + file.string() +
                                   ": write-ahead logging is not available");
    // Migration runs before the constructor installs the hooks, so its changes are not collected
    // for observers.
    migrate(*writer, options.migration);
    return std::shared_ptr<AppDatabase>(new AppDatabase(file, std::move(writer), std::move(options)));
}

std::shared_ptr<AppDatabase> AppDatabase::inMemory(DatabaseOptions options) {
    auto writer = Connection::open("", Connection::Mode::memory);
    writer->exec("PRAGMA foreign_keys = ON");
    migrate(*writer, options.migration);
    return std::shared_ptr<AppDatabase>(new AppDatabase({}, std::move(writer), std::move(options)));
}

AppDatabase::AppDatabase(std::filesystem::path path, std::unique_ptr<Connection> writer,
                         DatabaseOptions options)
    : path_(std::move(path)), options_(std::move(options)), writer_(std::move(writer)) {
    // With a limit of zero acquireReader would wait for ever, as no reader could be opened or
    // returned.
    if (options_.maxReaders == 0) options_.maxReaders = 1;
    // For a full-text table t the prefix is "t_": a change to t_data is dropped, while one to t
    // itself is still reported.
    internalPrefixes_.push_back("sqlite_");
    for (const auto& name : fullTextTables())
        internalPrefixes_.push_back(name + "_");
    installHooks();
}

AppDatabase::~AppDatabase() {
    // The hooks carry a pointer to this object, and the members they use are destroyed before
    // writer_ closes, so they are removed first.
    sqlite3_update_hook(writer_->handle(), nullptr, nullptr);
    sqlite3_rollback_hook(writer_->handle(), nullptr, nullptr);
}

void AppDatabase::installHooks() {
    sqlite3_update_hook(writer_->handle(), &AppDatabase::onUpdate, this);
    sqlite3_rollback_hook(writer_->handle(), &AppDatabase::onRollback, this);
}

// SQLite calls this for each row changed, in the middle of a statement, so it only notes the name;
// the set collapses repeated rows of one table.
void AppDatabase::onUpdate(void* self, int, const char*, const char* table, long long) {
    auto* db = static_cast<AppDatabase*>(self);
    std::string_view name(table);
    for (const auto& prefix : db->internalPrefixes_)
        if (name.starts_with(prefix)) return;
    db->changedInTransaction_.emplace(name);
}

void AppDatabase::onRollback(void* self) {
    static_cast<AppDatabase*>(self)->changedInTransaction_.clear();
}

void AppDatabase::runWrite(const std::function<void(Connection&)>& f) {
    checkMayBlock("database write");
    {
        // The guard comes before the mutex, since a nested write would otherwise wait for the lock
        // its own thread holds. Both end with this block, so observers called by deliverPending
        // can open accesses again.
        AccessGuard guard(this);
        std::lock_guard lock(writerMutex_);
        changedInTransaction_.clear();
        try {
            Transaction tx(*writer_, Transaction::Kind::immediate);
            f(*writer_);
            tx.commit();
        } catch (...) {
            changedInTransaction_.clear();
            throw;
        }
        if (!changedInTransaction_.empty()) {
            // Queued while the writer is still held, so deliveries follow commit order.
            std::lock_guard delivery(deliveryMutex_);
            undelivered_.push_back(std::move(changedInTransaction_));
        }
        // A moved-from set has no guaranteed content, so it is emptied explicitly.
        changedInTransaction_.clear();
    }
    deliverPending();
}

void AppDatabase::writeAside(const std::function<void(Connection&)>& f, std::chrono::milliseconds wait) {
    if (isInMemory()) return runWrite(f);
    // The hooks sit on writer_ alone, so changes made through this connection are not collected.
    // It takes neither writerMutex_ nor a guard, and contends only for the file's lock.
    auto c = Connection::open(path_.string(), Connection::Mode::readWrite);
    sqlite3_busy_timeout(c->handle(), int(wait.count()));
    c->exec("PRAGMA foreign_keys = ON");
    Transaction tx(*c, Transaction::Kind::immediate);
    f(*c);
    tx.commit();
}

// Lets one thread at a time deliver, which keeps the commit order. A write made by an observer
// queues its set and returns here at once; the outer loop then delivers that set after the current
// one.
void AppDatabase::deliverPending() {
    {
        std::lock_guard lock(deliveryMutex_);
        if (delivering_) return; // the thread delivering now will take ours too
        delivering_ = true;
    }
    for (;;) {
        TableSet next;
        {
            std::lock_guard lock(deliveryMutex_);
            if (undelivered_.empty()) {
                // Cleared under the same lock as the empty check: a set queued later finds the
                // flag down and is delivered by its own thread, so none is left behind.
                delivering_ = false;
                return;
            }
            next = std::move(undelivered_.front());
            undelivered_.pop_front();
        }
        observers_->notify(next);
    }
}

void AppDatabase::runRead(const std::function<void(Connection&)>& f) {
    checkMayBlock("database read");
    AccessGuard guard(this);
    if (isInMemory()) {
        std::lock_guard lock(writerMutex_);
        // The single connection serves writes too, so this must be undone on both ways out, or the
        // next write would fail.
        writer_->exec("PRAGMA query_only = 1");
        try {
            Transaction tx(*writer_, Transaction::Kind::deferred);
            f(*writer_);
            tx.commit();
        } catch (...) {
            writer_->exec("PRAGMA query_only = 0");
            throw;
        }
        writer_->exec("PRAGMA query_only = 0");
        return;
    }
    auto reader = acquireReader();
    bool healthy = true;
    try {
        Transaction tx(*reader, Transaction::Kind::deferred);
        f(*reader);
        tx.commit();
    } catch (...) {
        // The transaction's destructor has already tried to roll back here. A connection still
        // inside a transaction would hold an old snapshot and refuse the next BEGIN, so it is
        // closed instead of pooled.
        healthy = !reader->inTransaction();
        releaseReader(std::move(reader), healthy);
        throw;
    }
    releaseReader(std::move(reader), true);
}

std::unique_ptr<Connection> AppDatabase::acquireReader() {
    {
        std::unique_lock lock(readersMutex_);
        readerFree_.wait(lock, [&] { return !idleReaders_.empty() || openReaders_ < options_.maxReaders; });
        if (!idleReaders_.empty()) {
            auto reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return reader;
        }
        // The place is counted before the lock is dropped, so threads opening readers at the same
        // time cannot exceed maxReaders; a failed open gives it back and wakes a waiter.
        ++openReaders_;
    }
    try {
        auto reader = Connection::open(path_.string(), Connection::Mode::readWrite);
        prepareFileConnection(*reader);
        reader->exec("PRAGMA query_only = 1");
        return reader;
    } catch (...) {
        std::lock_guard lock(readersMutex_);
        --openReaders_;
        readerFree_.notify_one();
        throw;
    }
}

void AppDatabase::releaseReader(std::unique_ptr<Connection> reader, bool healthy) {
    std::lock_guard lock(readersMutex_);
    if (healthy)
        idleReaders_.push_back(std::move(reader));
    else {
        reader.reset();
        --openReaders_;
    }
    // Either outcome helps one waiter: a healthy reader can be reused, and a closed one leaves
    // room to open another.
    readerFree_.notify_one();
}

Subscription AppDatabase::observe(TableObserver observer) {
    return observers_->subscribe(std::move(observer));
}

} // namespace didid
