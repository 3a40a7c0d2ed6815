/*
 * Checks the application database both in memory and on disk, using small closures that receive a
 * connection. Opening applies the migrations and sets up the connections. A write runs its closure
 * as a transaction and a read cannot change data, while on disk readers go on during an open
 * write. After a commit, observers receive the set of changed tables, outside the transaction, so
 * they may write again. Promises, a barrier and joined threads fix the order of events where
 * several threads take part.
 */
#include "DbTestSupport.h"
#include "support/TempDir.h"

#include <atomic>
#include <barrier>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace didid;
using namespace didid::test;

TEST(AppDatabase, OnDiskCreatesFoldersAndConfiguresEveryConnection) {
    TempDir dir;
    auto file = dir / "a" / "b" / "didid.sqlite";
    auto db = AppDatabase::onDisk(file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(db->isInMemory());
    // The list is compared in full and in order, so a new migration must be added here and to the
    // count of 11 in `InMemoryDatabasesAreIndependent`.
    EXPECT_EQ(db->read([](Connection& c) { return appliedMigrations(c); }),
              (std::vector<std::string>{"v1", "v2", "v3-task-attachments", "v4-projects-sessions",
                                        "v5-inbox-projects", "v6-apps", "v7-vault", "v8-isolation",
                                        "v9-unique-numbers", "v10-instances", "v11-relative-memory-files"}));
    db->write([](Connection& c) {
        // Write-ahead logging is what lets readers work while a write is open. Synchronous level 1
        // is NORMAL in SQLite.
        EXPECT_EQ(value(c, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(value<int64_t>(c, "PRAGMA synchronous"), 1);
        // SQLite keeps this setting per connection, so it is checked on the writer here and on
        // each reader below.
        EXPECT_EQ(value<int64_t>(c, "PRAGMA foreign_keys"), 1);
    });
    // Three reads held open at once use three reader connections.
    constexpr int n = 3;
    // No closure passes the barrier until all three are inside a read. If reads shared fewer than
    // three connections, the test would hang here.
    std::barrier together(n);
    std::vector<std::future<std::pair<int64_t, int64_t>>> results;
    // `std::launch::async` is needed: deferred tasks would run one at a time inside `get()`, and
    // the first would wait at the barrier forever.
    for (int i = 0; i < n; ++i)
        results.push_back(std::async(std::launch::async, [&] {
            return db->read([&](Connection& c) {
                together.arrive_and_wait();
                return std::pair{*value<int64_t>(c, "PRAGMA synchronous"),
                                 *value<int64_t>(c, "PRAGMA foreign_keys")};
            });
        }));
    for (auto& r : results)
        EXPECT_EQ(r.get(), (std::pair<int64_t, int64_t>(1, 1)));
}

TEST(AppDatabase, ReopeningAMigratedFileChangesNothing) {
    TempDir dir;
    auto file = dir / "didid.sqlite";
    {
        // The inner scope closes this database before the file is opened directly below.
        auto db = AppDatabase::onDisk(file);
        db->write([](Connection& c) { addCompany(c, "c1"); });
    }
    auto c = openFile(file);
    // `migrate` returns what it applied, so an empty result means the file was already up to date.
    EXPECT_TRUE(migrate(*c, {}).empty());
    // Closes the direct connection before the file is opened through `AppDatabase` again.
    c.reset();
    auto db = AppDatabase::onDisk(file);
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 1);
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM project"); }), 0);
}

TEST(AppDatabase, OpenFailuresAreThrownWithTheirReason) {
    TempDir dir;
    // A plain file stands where a parent folder is needed, so creating the folders fails first and
    // the error comes from the filesystem, not from SQLite.
    writeFile(dir / "plain", "not a folder");
    EXPECT_THROW(AppDatabase::onDisk(dir / "plain" / "didid.sqlite"), std::filesystem::filesystem_error);

    // The file has content but no SQLite header. An empty file would not do, since SQLite accepts
    // it as a new database.
    writeFile(dir / "garbage.sqlite", std::string(4096, 'x'));
    try {
        AppDatabase::onDisk(dir / "garbage.sqlite");
        // Reached only if opening did not throw.
        FAIL() << "a file that is not a database was opened";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.primaryCode(), 26 /* SQLITE_NOTADB */) << e.what();
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    }

    // A database written by a newer build is refused, not reused.
    auto file = dir / "newer.sqlite";
    // The returned pointer is dropped at once, so this creates and migrates the file and then
    // closes it. The extra migration name is then added through a separate connection.
    AppDatabase::onDisk(file);
    openFile(file)->execute("INSERT INTO schema_migration (name) VALUES ('v9-future')");
    try {
        AppDatabase::onDisk(file);
        FAIL() << "an unknown migration was accepted";
    } catch (const DatabaseError& e) {
        // The message must name the unknown migration, so that the refusal can be explained.
        EXPECT_NE(std::string(e.what()).find("v9-future"), std::string::npos) << e.what();
    }
}

TEST(AppDatabase, InMemoryDatabasesAreIndependent) {
    auto a = AppDatabase::inMemory();
    auto b = AppDatabase::inMemory();
    EXPECT_TRUE(a->isInMemory());
    a->write([](Connection& c) { addCompany(c, "c1"); });
    EXPECT_EQ(a->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 1);
    EXPECT_EQ(b->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 0);
    EXPECT_EQ(b->read([](Connection& c) { return appliedMigrations(c).size(); }), 11u);
}

TEST(AppDatabase, WritesAreTransactionsAndReadsCannotWrite) {
    TempDir dir;
    // Both kinds of database must keep the same transaction rules, so the whole sequence runs on
    // each.
    std::shared_ptr<AppDatabase> dbs[] = {AppDatabase::inMemory(), AppDatabase::onDisk(dir / "didid.sqlite")};
    for (auto& db : dbs) {
        SCOPED_TRACE(db->isInMemory() ? "in memory" : "on disk");
        // The exception thrown by the closure reaches the caller, and the company added before it
        // is rolled back.
        EXPECT_THROW(db->write([](Connection& c) {
            addCompany(c, "c1");
            throw std::runtime_error("closure failed");
        }),
                     std::runtime_error);
        // A failing statement rolls back the statements before it.
        EXPECT_THROW(db->write([](Connection& c) {
            addCompany(c, "c1");
            // The employee refers to a company that does not exist, so the foreign key fails. The
            // valid insert before it must go too, which the count of 0 below confirms for both
            // failed writes.
            addEmployee(c, "e1", "no-such-company");
        }),
                     DatabaseError);
        EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }),
                  0);
        // Even a valid insert is refused inside a read.
        EXPECT_THROW(db->read([](Connection& c) { addCompany(c, "c1"); }), DatabaseError);
        // `write` hands back the value its closure returns.
        EXPECT_EQ(db->write([](Connection& c) {
            addCompany(c, "c1");
            return 7;
        }),
                  7);
        EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }),
                  1);
        // The connection is usable after a failed read.
        EXPECT_THROW(db->read([](Connection& c) { c.execute("SELECT * FROM no_such_table"); }),
                     DatabaseError);
        EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }),
                  1);
    }
}

TEST(AppDatabase, AccessInsideAnAccessThrowsInsteadOfDeadlocking) {
    auto db = AppDatabase::inMemory();
    // The inner call comes from the thread that is already inside an access to the same database,
    // so waiting for that access to end could never succeed. It must fail at once, in either
    // nesting order.
    EXPECT_THROW(db->write([&](Connection&) { db->read([](Connection&) {}); }), DatabaseError);
    EXPECT_THROW(db->read([&](Connection&) { db->write([](Connection&) {}); }), DatabaseError);
    // Another database may be used inside.
    auto other = AppDatabase::inMemory();
    EXPECT_NO_THROW(db->write([&](Connection&) { other->read([](Connection&) {}); }));
}

TEST(AppDatabase, ReadersSeeTheLastCommitWhileAWriteIsOpen) {
    TempDir dir;
    auto db = AppDatabase::onDisk(dir / "didid.sqlite");
    db->write([](Connection& c) { addCompany(c, "before"); });
    // The two promises fix the order: the writer inserts and signals, the main thread reads, and
    // only then is the writer allowed to commit.
    std::promise<void> inserted, mayCommit;
    auto writer = std::async(std::launch::async, [&] {
        db->write([&](Connection& c) {
            addCompany(c, "during");
            inserted.set_value();
            mayCommit.get_future().wait();
        });
    });
    // Without this wait the read could run before the insert and prove nothing about an open
    // write.
    inserted.get_future().wait();
    // Not blocked by the open write, and sees only what was committed.
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 1);
    mayCommit.set_value();
    // Waits for the commit and rethrows anything the writer threw, so the next count has to
    // include both companies.
    writer.get();
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 2);
}

TEST(AppDatabase, ObserversLearnWhichTablesACommitChanged) {
    auto db = AppDatabase::inMemory();
    std::vector<TableSet> seen;
    // `seen` needs no lock here: the writes are made on this thread, and the counts are checked
    // straight after them, so delivery must be finished when `write` returns.
    auto subscription = db->observe([&](const TableSet& tables) { seen.push_back(tables); });

    db->write([](Connection& c) {
        addCompany(c, "c1");
        addEmployee(c, "e1", "c1");
    });
    db->write([](Connection& c) {
        addRunEvent(c, "r1", "e1", "full-text internals are not reported");
        addMemory(c, "m1", "c1", "a fact");
    });
    db->write([](Connection& c) { addTask(c, "t1", "c1"); });
    db->write([](Connection&) {}); // nothing changed: nothing delivered
    // A rolled-back write reports nothing, although its insert did run.
    EXPECT_THROW(db->write([](Connection& c) {
        addCompany(c, "c2");
        throw std::runtime_error("rolled back");
    }),
                 std::runtime_error);
    db->read([](Connection& c) { value<int64_t>(c, "SELECT count(*) FROM company"); });
    db->write([](Connection& c) { c.execute("DELETE FROM company"); }); // cascades
    // Four commits changed something: company with employee, event with memory, task, and the
    // delete. The empty write, the rollback and the read add nothing.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (TableSet{"company", "employee"}));
    EXPECT_EQ(seen[1], (TableSet{"memory_entry", "run_event"}));
    EXPECT_EQ(seen[2], (TableSet{"task"}));
    // Only membership is checked, because the cascade may reach further tables. "employee" shows
    // that rows deleted through a foreign key are reported too.
    EXPECT_TRUE(seen[3].count("company"));
    EXPECT_TRUE(seen[3].count("employee"));

    subscription.cancel();
    db->write([](Connection& c) { addCompany(c, "c3"); });
    EXPECT_EQ(seen.size(), 4u);
}

TEST(AppDatabase, ObserversMayWriteAndUnsubscribeThemselves) {
    auto db = AppDatabase::inMemory();
    std::vector<TableSet> seen;
    // Declared before `observe`, because the callback refers to it in order to cancel itself.
    Subscription self;
    int calls = 0;
    self = db->observe([&](const TableSet& tables) {
        seen.push_back(tables);
        if (++calls == 1) {
            // This is allowed because the commit is over when observers run. Inside the
            // transaction the nested access would throw.
            db->write([](Connection& c) { addEmployee(c, "e1", "c1"); }); // delivered after this call returns
        } else {
            self.cancel();
        }
    });
    db->write([](Connection& c) { addCompany(c, "c1"); });
    db->write([](Connection& c) { addCompany(c, "c2"); });
    // Adding c1 causes the first call, whose own write of e1 causes the second, and that one
    // cancels. The commit of c2 therefore reaches nobody.
    EXPECT_EQ(seen, (std::vector<TableSet>{{"company"}, {"employee"}}));
    EXPECT_FALSE(self.active());
}

TEST(AppDatabase, EveryCommitOfConcurrentWritersIsDeliveredOnce) {
    TempDir dir;
    auto db = AppDatabase::onDisk(dir / "didid.sqlite");
    db->write([](Connection& c) { addCompany(c, "c1"); });
    std::mutex m;
    std::vector<int64_t> delivered;
    auto sub = db->observe([&](const TableSet&) {
        // Commits come from four threads, so the callback guards the vector itself.
        std::lock_guard lock(m);
        // Only the number of entries matters, not their value.
        delivered.push_back(0);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                db->write([&](Connection& c) {
                    addTask(c, "t" + std::to_string(t) + "-" + std::to_string(i), "c1");
                });
        });
    for (auto& t : threads)
        t.join();
    // 4 threads with 25 commits each give 100. The company was added before subscribing and is not
    // counted. All threads are joined, so reading without the lock is fine.
    EXPECT_EQ(delivered.size(), 100u);
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM task"); }), 100);
}

// The quit's last write: it waits a bounded time for a writer that a stuck thread holds,
// and goes through once the writer is free, without telling observers.
TEST(AppDatabase, AWriteAsideGivesUpOnAStuckWriterAndOtherwiseCommits) {
    TempDir dir;
    auto db = AppDatabase::onDisk(dir / "didid.sqlite");
    int told = 0;
    auto subscription = db->observe([&](const TableSet&) { ++told; });
    std::promise<void> holding, release;
    auto stuck = std::async(std::launch::async, [&] {
        db->write([&](Connection& c) {
            addCompany(c, "stuck");
            holding.set_value();
            release.get_future().wait();
        });
    });
    // The writer must really be held before the bounded wait starts, or the call below could
    // succeed.
    holding.get_future().wait();
    // The writer stays held for the whole 50 ms, so this gives up with an error and must leave no
    // row behind.
    EXPECT_THROW(db->writeAside([](Connection& c) { addCompany(c, "aside"); }, std::chrono::milliseconds(50)),
                 DatabaseError);
    release.set_value();
    stuck.get();
    // The commit that was held up did inform the observer, so the count starts again for the write
    // that follows.
    told = 0;
    db->writeAside([](Connection& c) { addCompany(c, "aside"); }, std::chrono::milliseconds(50));
    // The two rows are "stuck" and the second "aside".
    EXPECT_EQ(db->read([](Connection& c) { return value<int64_t>(c, "SELECT count(*) FROM company"); }), 2);
    EXPECT_EQ(told, 0);
}
