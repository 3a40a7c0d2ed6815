// The value observation: tables recorded from what a fetch read, re-runs only after
// relevant commits, at most once an interval, and of a value in parts only the parts
// concerned; errors keep the last value, cancelling ends it, delivery on the interface's
// thread never reaches a gone object.

#include "ui/UiTestSupport.h"

#include "core/db/AppDatabase.h"
#include "core/db/ValueObservation.h"
#include "core/model/Company.h"
#include "core/ids/IDGen.h"
#include "core/query/Q.h"
#include "core/runtime/Scheduler.h"
#include "support/TempDir.h"
#include "ui/bridge/MainThread.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace didid::test {
namespace {

// Runs observations over an on-disk database and checks what they deliver, how often they fetch
// and which tables they record. A test starts an observation, waits for its first value, commits a
// change and waits for the next value or fetch. The first value has to be awaited before the
// commit, or one fetch could cover both. With observeValue and observeParts the work runs on the
// fixture's pool, so results are collected under a mutex; observeOnMain brings them to the test's
// own thread. PacedObservationTest adds a clock moved by hand, which makes the interval between
// fetches exact.
class ValueObservationTest : public ::testing::Test {
protected:
    void SetUp() override { db = AppDatabase::onDisk(dir.path() / "db.sqlite"); }
    void TearDown() override {
        // Lets jobs already posted finish while the database and its directory still exist.
        // Joining again after a test has done so itself returns at once.
        pool.join();
    }

    ObservationExecutor executor() {
        return [this](std::function<void()> job) { asio::post(pool, std::move(job)); };
    }

    // Each call is a commit of its own that touches the company table and adds one row, so the
    // count delivered tells how many commits a fetch has seen.
    void addCompany(const std::string& name) {
        offGuiThread([&] { db->write([&](Connection& c) { c.insert(Company::make({.id = IDGen::uuid(), .name = name})); }); });
    }
    // Values delivered so far, in order.
    struct Log {
        std::mutex m;
        std::condition_variable cv;
        std::vector<int64_t> values;
        void push(int64_t v) {
            std::lock_guard l(m);
            values.push_back(v);
            cv.notify_all();
        }
        // Gives up after ten seconds with false instead of hanging. The predicate also covers
        // values that came before the call, so no wake-up can be missed.
        bool waitFor(size_t n) {
            std::unique_lock l(m);
            return cv.wait_for(l, std::chrono::seconds(10), [&] { return values.size() >= n; });
        }
        std::vector<int64_t> snapshot() {
            // Returns a copy made under the lock, since a pool thread may still be adding values
            // while the caller compares.
            std::lock_guard l(m);
            return values;
        }
    };

    TempDir dir;
    std::shared_ptr<AppDatabase> db;
    // Declared last and so destroyed first, before the database its jobs read.
    asio::thread_pool pool{2};
};

TEST_F(ValueObservationTest, RecordsTheTablesReadAndRunsAgainOnlyForThem) {
    Log log;
    // A cached statement: prepared once, yet its table is recorded on every run.
    auto handle = observeValue<int64_t>(
        db, executor(),
        [](Connection& c) {
            auto& st = c.cached("SELECT COUNT(*) FROM company");
            st.step();
            auto v = std::get<int64_t>(st.column(0));
            // The next run gets the same statement, so it is put back to its start; otherwise
            // step() would go on from the row already read. The count is copied out before, while
            // the row is still current.
            st.reset();
            return v;
        },
        [&](int64_t v) { log.push(v); }, false);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(handle.tables(), (TableSet{"company"}));

    addCompany("A");
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(handle.tables(), (TableSet{"company"}));
    auto fetches = handle.fetchCount();

    // A commit to another table runs nothing.
    offGuiThread([&] { db->write([&](Connection& c) { Q::setSetting(c, "unrelated", std::string("x")); }); });
    addCompany("B");
    ASSERT_TRUE(log.waitFor(3));
    // The second company works as a fence: its value has arrived, and the count rose by one only,
    // so the commit to the settings in between caused no fetch.
    EXPECT_EQ(handle.fetchCount(), fetches + 1);
    EXPECT_EQ(log.snapshot(), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(ValueObservationTest, RecordsEveryTableOfAJoinAndAView) {
    Log log;
    auto handle = observeValue<int64_t>(
        db, executor(),
        [](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM project p JOIN company c ON c.id = p.companyId").value_or(0);
        },
        [&](int64_t v) { log.push(v); }, false);
    ASSERT_TRUE(log.waitFor(1));
    // The aliases p and c are recorded under their real table names, and the joined table counts
    // although none of its columns are returned.
    EXPECT_EQ(handle.tables(), (TableSet{"company", "project"}));
}

TEST_F(ValueObservationTest, DropsDuplicatesWhenAsked) {
    Log log;
    // The query gives 0 without companies and 1 with any number of them, so B and C change the
    // table but not the value.
    auto handle = observeValue<int64_t>(
        db, executor(), [](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) > 0 FROM company").value_or(0); },
        [&](int64_t v) { log.push(v); }, true);
    ASSERT_TRUE(log.waitFor(1));
    addCompany("A");
    ASSERT_TRUE(log.waitFor(2));
    auto before = handle.fetchCount();
    addCompany("B");
    // The fetch ran, its equal result was not delivered.
    ASSERT_TRUE(waitUntil([&] { return handle.fetchCount() > before; }));
    // A second fetch with an equal result gives a wrong delivery from the first one time to show
    // up in the log.
    addCompany("C");
    ASSERT_TRUE(waitUntil([&] { return handle.fetchCount() > before + 1; }));
    EXPECT_EQ(log.snapshot(), (std::vector<int64_t>{0, 1}));
}

TEST_F(ValueObservationTest, AFailedFetchDeliversNothingAndTheNextChangeRetries) {
    Log log;
    // Atomic because the fetch and the error callback run on pool threads while the test sets and
    // reads these.
    std::atomic<bool> fail{false};
    std::atomic<int> errors{0};
    auto handle = observeValue<int64_t>(
        db, executor(),
        [&](Connection& c) -> int64_t {
            auto n = c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0);
            if (fail) throw DatabaseError(1, "broken");
            return n;
        },
        [&](int64_t v) { log.push(v); }, false, [&](std::exception_ptr) { ++errors; });
    ASSERT_TRUE(log.waitFor(1));
    fail = true;
    addCompany("A");
    ASSERT_TRUE(waitUntil([&] { return errors.load() == 1; }));
    EXPECT_EQ(log.snapshot().size(), 1u);
    fail = false;
    // After a failure any commit runs the fetch again, whatever it touched.
    offGuiThread([&] { db->write([&](Connection& c) { Q::setSetting(c, "unrelated", std::string("y")); }); });
    ASSERT_TRUE(log.waitFor(2));
    // The company added while the fetch was failing is counted now: the retry catches up on the
    // change that was missed.
    EXPECT_EQ(log.snapshot().back(), 1);
}

TEST_F(ValueObservationTest, CancellingEndsDeliveries) {
    Log log;
    auto handle = observeValue<int64_t>(
        db, executor(), [](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0); },
        [&](int64_t v) { log.push(v); }, false);
    ASSERT_TRUE(log.waitFor(1));
    handle.cancel();
    EXPECT_FALSE(handle.active());
    addCompany("A");
    addCompany("B");
    // Once the pool has run out of work, no delivery can be on its way, so the log read below is
    // final.
    pool.join();
    EXPECT_EQ(log.snapshot().size(), 1u);
}

TEST_F(ValueObservationTest, DeliveriesToTheInterfaceThreadNeverReachAGoneObject) {
    qtApp();
    Runtime runtime({.ioThreads = 1, .blockingThreads = 2});
    int delivered = 0;
    // Declared outside the block, so the observation outlives the object and only the cleared
    // anchor keeps later results away from it.
    ValueObservationHandle handle;
    {
        auto object = std::make_unique<QObject>();
        auto anchor = MainAnchor::make(object.get());
        handle = observeOnMain<int64_t>(
            anchor, db, runtime, [](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0); },
            [&](int64_t) { ++delivered; }, false);
        ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
        // Results posted after this point must not run.
        addCompany("A");
        // Cleared before the object is destroyed, so a posted result never finds an anchor that
        // still leads to a dead object.
        anchor->clear();
        object.reset();
    }
    addCompany("B");
    QCoreApplication::processEvents();
    runtime.shutdown();
    // Events are processed a second time because a fetch that ended during the shutdown may have
    // posted its result after the first time.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

TEST_F(ValueObservationTest, ACancelledHandleDropsAResultAlreadyPosted) {
    qtApp();
    Runtime runtime({.ioThreads = 1, .blockingThreads = 1});
    QObject object;
    auto anchor = MainAnchor::make(&object);
    int delivered = 0;
    auto handle = observeOnMain<int64_t>(
        anchor, db, runtime, [](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0); },
        [&](int64_t) { ++delivered; }, false);
    // Wait until the first result is queued for the interface thread, then cancel before
    // the event loop runs it.
    runtime.blockingPool().join();
    handle.cancel();
    // The result was posted before the cancel, so checking at the time of posting would not be
    // enough; the posted call itself has to notice the cancelled handle when it runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
    anchor->clear();
    runtime.shutdown();
}

TEST_F(ValueObservationTest, SeesTheTablesOfAQueryWhoseStatementWasKeptBefore) {
    // One reader, so the observation runs on the connection that kept the statement.
    auto single = AppDatabase::onDisk(dir.path() / "single.sqlite", {.maxReaders = 1});
    const std::string sql = "SELECT COUNT(*) FROM company";
    // Leaves the statement prepared on the only reader. If tables were noted just while a
    // statement is being prepared, the observation below would record none and miss the commit.
    offGuiThread([&] { single->read([&](Connection& c) { c.scalar<int64_t>(sql); }); });
    Log log;
    auto handle = observeValue<int64_t>(
        single, executor(), [&](Connection& c) { return c.scalar<int64_t>(sql).value_or(0); },
        [&](int64_t v) { log.push(v); }, false);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(handle.tables(), (TableSet{"company"}));
    offGuiThread([&] { single->write([&](Connection& c) { c.insert(Company::make({.id = IDGen::uuid(), .name = "A"})); }); });
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.snapshot(), (std::vector<int64_t>{0, 1}));
}

// Observations paced by a scheduler whose time moves only when the test says.
class PacedObservationTest : public ValueObservationTest {
protected:
    // At least 16 ms of the scheduler's time lie between fetches. The pool's executor is passed
    // along for the work that a timer starts.
    ObservationPace pace() { return {scheduler, pool.get_executor(), std::chrono::milliseconds(16)}; }
    // The observation keeps a reference to the log, so the tests declare the log before the
    // handle. The empty braces stand for no error callback.
    ValueObservationHandle observeCount(Log& log) {
        return observeValue<int64_t>(
            db, executor(), [](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0); },
            [&log](int64_t v) { log.push(v); }, false, {}, pace());
    }
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
};

TEST_F(PacedObservationTest, ABurstOfCommitsCostsOneFetch) {
    qtApp();
    Log log;
    auto handle = observeCount(log);
    ASSERT_TRUE(log.waitFor(1));
    // The scheduler's time stands still here, so all 100 commits fall within the interval, however
    // long they really take.
    for (int i = 0; i < 100; ++i)
        addCompany("C" + std::to_string(i));
    // The commits came within the interval of the first fetch: one timer waits for them all.
    ASSERT_TRUE(waitUntil([&] { return scheduler->pending() == 1; }));
    EXPECT_EQ(handle.fetchCount(), 1u);
    scheduler->advance(std::chrono::milliseconds(16));
    ASSERT_TRUE(log.waitFor(2));
    // Would fire any further timer left behind by the burst, which would then show as a third
    // fetch.
    scheduler->advance(std::chrono::milliseconds(100));
    // Waits until the pool has no work left, so a fetch still under way cannot escape the count.
    pool.wait();
    EXPECT_EQ(handle.fetchCount(), 2u);
    EXPECT_EQ(log.snapshot(), (std::vector<int64_t>{0, 100}));
}

TEST_F(PacedObservationTest, AChangeAfterAQuietIntervalIsFetchedAtOnce) {
    qtApp();
    Log log;
    auto handle = observeCount(log);
    ASSERT_TRUE(log.waitFor(1));
    // The interval after the first fetch runs out with no change waiting, so the next commit has
    // nothing to wait for.
    scheduler->advance(std::chrono::milliseconds(16));
    addCompany("A");
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(scheduler->pending(), 0u);
    // The next one, within the interval, waits for it.
    addCompany("B");
    ASSERT_TRUE(waitUntil([&] { return scheduler->pending() == 1; }));
    EXPECT_EQ(log.snapshot().size(), 2u);
    // On the scheduler's clock the fetches come at 0, at 16 for A and at 32 for B, which was
    // committed at 16 but had to wait for the interval to end.
    scheduler->advance(std::chrono::milliseconds(16));
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.snapshot(), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(PacedObservationTest, CancellingDropsTheWaitingFetch) {
    qtApp();
    Log log;
    auto handle = observeCount(log);
    ASSERT_TRUE(log.waitFor(1));
    addCompany("A");
    ASSERT_TRUE(waitUntil([&] { return scheduler->pending() == 1; }));
    handle.cancel();
    // Cancelling takes the timer out of the scheduler at once, rather than letting it fire and do
    // nothing.
    EXPECT_EQ(scheduler->pending(), 0u);
    scheduler->advance(std::chrono::milliseconds(100));
    pool.wait();
    EXPECT_EQ(log.snapshot().size(), 1u);
}

// A value read in two parts, each counting its runs.
struct TwoCounts {
    int64_t companies = 0;
    int64_t settings = 0;
    // Needed by the EXPECT_EQ that compares whole values at the end of the test.
    bool operator==(const TwoCounts&) const = default;
};

TEST_F(ValueObservationTest, OnlyThePartsThatReadAChangedTableRunAgainAndAllAfterAFailure) {
    std::atomic<int> companyRuns{0}, settingRuns{0}, errors{0};
    std::atomic<bool> failSettings{false};
    std::vector<ObservedPart<TwoCounts>> parts = {
        {"companies",
         [&](Connection& c, TwoCounts& v) {
             ++companyRuns;
             // Each part writes only its own field. When just one part runs, the other field keeps
             // its number from the earlier fetch.
             v.companies = c.scalar<int64_t>("SELECT COUNT(*) FROM company").value_or(0);
         }},
        {"settings",
         [&](Connection& c, TwoCounts& v) {
             // Counted before the throw below, so a failed run is included in the number.
             ++settingRuns;
             v.settings = c.scalar<int64_t>("SELECT COUNT(*) FROM setting").value_or(0);
             if (failSettings) throw DatabaseError(1, "broken");
         }},
    };
    std::mutex m;
    std::vector<TwoCounts> values;
    auto handle = observeParts<TwoCounts>(
        db, executor(), std::move(parts),
        [&](TwoCounts v) {
            std::lock_guard l(m);
            values.push_back(v);
        },
        false, [&](std::exception_ptr) { ++errors; });
    auto delivered = [&](size_t n) {
        return waitUntil([&] {
            std::lock_guard l(m);
            return values.size() >= n;
        });
    };
    ASSERT_TRUE(delivered(1));
    // The handle reports the tables of both parts together, though each part runs again only for
    // its own.
    EXPECT_EQ(handle.tables(), (TableSet{"company", "setting"}));
    // Settings are compared with the number found at the start, so the test does not depend on a
    // new database having none.
    auto settingsAtStart = values.back().settings;

    addCompany("A");
    ASSERT_TRUE(delivered(2));
    EXPECT_EQ(companyRuns.load(), 2);
    EXPECT_EQ(settingRuns.load(), 1);

    offGuiThread([&] { db->write([&](Connection& c) { Q::setSetting(c, "one", std::string("x")); }); });
    ASSERT_TRUE(delivered(3));
    EXPECT_EQ(companyRuns.load(), 2);
    EXPECT_EQ(settingRuns.load(), 2);

    // A failed part: nothing is delivered, and the next change reads every part again.
    failSettings = true;
    offGuiThread([&] { db->write([&](Connection& c) { Q::setSetting(c, "two", std::string("x")); }); });
    ASSERT_TRUE(waitUntil([&] { return errors.load() == 1; }));
    // The failing fetch was caused by a setting, so the company part was not run for it.
    EXPECT_EQ(companyRuns.load(), 2);
    failSettings = false;
    addCompany("B");
    ASSERT_TRUE(delivered(4));
    EXPECT_EQ(companyRuns.load(), 3);
    // The settings part ran at the start, for "one", for "two", where it failed, and now for B,
    // although B touched only the company table. The company part ran at the start, for A and for
    // B.
    EXPECT_EQ(settingRuns.load(), 4);
    std::lock_guard l(m);
    // Two companies, and two settings more than at the start: "two" was committed even though the
    // fetch that followed it failed.
    EXPECT_EQ(values.back(), (TwoCounts{2, settingsAtStart + 2}));
}

} // namespace
} // namespace didid::test
