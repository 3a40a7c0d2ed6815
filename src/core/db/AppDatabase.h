#pragma once

// The one handle to the office database: opens and migrates it, runs every write as one
// transaction on the single writer connection, runs reads on a pool of reader
// connections (WAL snapshots), and tells subscribers which tables each commit changed.
// The handle has no thread of its own: write and read run on the caller's thread and
// block it; callers that must not block post them to their own worker.

#include "core/db/Connection.h"
#include "core/db/Migrations.h"
#include "core/db/Observation.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace didid {

struct DatabaseOptions {
    MigrationContext migration;
    // Reader connections open at most at once (on disk).
    size_t maxReaders = 5;
};

class AppDatabase {
public:
    // Creates the parent folder, opens the file in WAL mode and migrates it. Throws the
    // folder's filesystem_error, or a DatabaseError / MigrationError with the reason;
    // never falls back to anything else.
    static std::shared_ptr<AppDatabase> onDisk(const std::filesystem::path& file,
                                               DatabaseOptions options = {});
    // A fresh, private, migrated in-memory database on one connection (tests, demo).
    static std::shared_ptr<AppDatabase> inMemory(DatabaseOptions options = {});

    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    bool isInMemory() const { return path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // Runs `f` in one write transaction (BEGIN IMMEDIATE) on the writer connection, on the
    // calling thread, and returns its value. Commits when `f` returns; rolls back and
    // rethrows when it throws. Writes run one at a time. `f` must not start another
    // access on this database (that throws instead of deadlocking).
    template <class F> auto write(F&& f) -> std::invoke_result_t<F&, Connection&>;
    // The last write before the process ends, when a thread may be stuck holding the
    // writer: runs `f` in one write transaction on a connection of its own and tells no
    // observer. It waits at most `wait` for the file's lock and then throws (busy), where
    // write() would wait for the stuck thread for ever. In memory there is only the
    // writer, so it runs as write() does. Otherwise throws as write() does.
    void writeAside(const std::function<void(Connection&)>& f, std::chrono::milliseconds wait);
    // Runs `f` in a read-only transaction on a reader connection, seeing the last
    // committed state; reads run beside each other and beside the writer.
    template <class F> auto read(F&& f) -> std::invoke_result_t<F&, Connection&>;

    // After each committed write that changed rows, `observer` is called with the names
    // of the tables changed (full-text internals left out). Calls come in commit order,
    // after the writer is released, on the thread of a committing writer (usually the
    // caller of that write), never for a rolled-back write. The observer may read and
    // write the database. Keep the Subscription; destroying it unsubscribes.
    Subscription observe(TableObserver observer);

private:
    AppDatabase(std::filesystem::path path, std::unique_ptr<Connection> writer, DatabaseOptions options);
    void installHooks();
    void runWrite(const std::function<void(Connection&)>& f);
    void runRead(const std::function<void(Connection&)>& f);
    std::unique_ptr<Connection> acquireReader();
    void releaseReader(std::unique_ptr<Connection> reader, bool healthy);
    void deliverPending();
    static void onUpdate(void* self, int op, const char* database, const char* table, long long rowid);
    static void onRollback(void* self);

    std::filesystem::path path_;
    DatabaseOptions options_;

    std::mutex writerMutex_;
    std::unique_ptr<Connection> writer_;
    TableSet changedInTransaction_; // guarded by writerMutex_
    std::vector<std::string> internalPrefixes_;

    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    size_t openReaders_ = 0;

    std::mutex deliveryMutex_;
    std::deque<TableSet> undelivered_;
    bool delivering_ = false;
    std::shared_ptr<ObserverRegistry> observers_ = std::make_shared<ObserverRegistry>();
};

template <class F> auto AppDatabase::write(F&& f) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    if constexpr (std::is_void_v<R>) {
        runWrite([&](Connection& c) { f(c); });
    } else {
        std::optional<R> result;
        runWrite([&](Connection& c) { result.emplace(f(c)); });
        return std::move(*result);
    }
}

template <class F> auto AppDatabase::read(F&& f) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    if constexpr (std::is_void_v<R>) {
        runRead([&](Connection& c) { f(c); });
    } else {
        std::optional<R> result;
        runRead([&](Connection& c) { result.emplace(f(c)); });
        return std::move(*result);
    }
}

} // namespace didid
