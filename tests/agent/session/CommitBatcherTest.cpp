#include "agent/session/CommitBatcher.h"
#include "agent/session/RunRecorder.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace didid;
using didid::test::TempDir;
using namespace std::chrono_literals;

namespace {

// A real database file with a table of tagged rows, several lanes, and a batcher whose
// tick never comes unless a test asks for a short one: commits happen when stop() says.
struct BatcherFixture {
    explicit BatcherFixture(std::chrono::milliseconds tick = std::chrono::hours(1))
        : db(AppDatabase::onDisk(dir / "office.sqlite")) {
        db->write([](Connection& c) { c.exec("CREATE TABLE probe_row (id INTEGER PRIMARY KEY, tag TEXT UNIQUE)"); });
        subscription = db->observe([this](const TableSet& tables) {
            if (tables.count("probe_row")) ++commits;
        });
        batcher = CommitBatcher::make(rt, db, tick);
    }

    static std::function<void(Connection&)> row(std::string tag) {
        return [tag](Connection& c) { c.execute("INSERT INTO probe_row (tag) VALUES (?)", dbArgs(tag)); };
    }
    // Hands `batch` to the batcher from work on `lane`, as a conversation does; returns
    // once it was handed over.
    void add(const DatabaseLane& lane, TurnWrites batch, const std::string& employee, bool now = false) {
        std::promise<void> handed;
        lane.postGathered([&, batch, now]() mutable {
            batcher->add(std::move(batch), lane, employee, "test.batch", now);
            handed.set_value();
        });
        handed.get_future().get();
    }
    // As a conversation does when nothing of the lane waits: held and handed over from the
    // caller's thread, with no hop to the lane (or by the lane when something does).
    void addDirect(const DatabaseLane& lane, TurnWrites batch, const std::string& employee) {
        if (lane.holdNow())
            batcher->addHeld(std::move(batch), lane, employee, "test.batch");
        else
            add(lane, std::move(batch), employee);
    }
    void drain(const DatabaseLane& lane) {
        asio::co_spawn(rt.makeStrand(), lane.drained(), asio::use_future).get();
    }
    std::string stored() {
        return db->read([](Connection& c) {
            return c.scalar<std::string>("SELECT group_concat(tag, ' ') FROM (SELECT tag FROM probe_row ORDER BY id)")
                .value_or("");
        });
    }

    TempDir dir;
    Runtime rt{{.ioThreads = 2, .blockingThreads = 4}};
    std::shared_ptr<AppDatabase> db;
    Subscription subscription;
    std::atomic<int> commits{0};
    std::shared_ptr<CommitBatcher> batcher;
};

} // namespace

// Several employees' output of one tick: one transaction, each employee's rows in the order
// it wrote them, their actions after the commit, and work handed to a lane afterwards only
// after its rows were committed and its actions ran.
TEST(CommitBatcher, OneTickOfSeveralLanesIsOneTransactionInOrder) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "handed over directly" : "handed over by the lane");
    BatcherFixture f;
    std::vector<DatabaseLane> lanes{DatabaseLane(f.rt), DatabaseLane(f.rt), DatabaseLane(f.rt)};
    std::mutex seenMutex;
    std::vector<std::string> seen;
    auto note = [&](std::string s) {
        std::lock_guard lock(seenMutex);
        seen.push_back(std::move(s));
    };
    std::string expected;
    for (size_t l = 0; l < lanes.size(); ++l) {
        // Two reads of the agent's output: the second joins the first, which still waits.
        for (int read = 0; read < 2; ++read) {
            TurnWrites batch;
            for (int n = 2 * read; n < 2 * read + 2; ++n) {
                std::string tag = "e" + std::to_string(l) + "." + std::to_string(n);
                batch.write(BatcherFixture::row(tag));
                expected += (expected.empty() ? "" : " ") + tag;
            }
            batch.then([&, l, read] { note("actions " + std::to_string(l) + "." + std::to_string(read)); });
            if (direct)
                f.addDirect(lanes[l], std::move(batch), "e" + std::to_string(l));
            else
                f.add(lanes[l], std::move(batch), "e" + std::to_string(l));
        }
        lanes[l].post([&, l] {
            auto count = f.db->read([&](Connection& c) {
                return c.scalar<int64_t>("SELECT count(*) FROM probe_row WHERE tag LIKE ?",
                                         dbArgs("e" + std::to_string(l) + ".%"));
            });
            note("after " + std::to_string(l) + " saw " + std::to_string(count.value_or(0)));
        });
    }
    EXPECT_EQ(f.commits.load(), 0);
    EXPECT_EQ(f.stored(), "");

    f.batcher->stop();
    for (auto& lane : lanes) f.drain(lane);
    EXPECT_EQ(f.commits.load(), 1);
    EXPECT_EQ(f.stored(), expected);
    for (size_t l = 0; l < lanes.size(); ++l) {
        auto at = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
        std::string after = "after " + std::to_string(l) + " saw 4";
        ASSERT_LT(at(after), std::ptrdiff_t(seen.size())) << "lane " << l;
        EXPECT_LT(at("actions " + std::to_string(l) + ".0"), at("actions " + std::to_string(l) + ".1"));
        EXPECT_LT(at("actions " + std::to_string(l) + ".1"), at(after));
    }
  }
}

// A bad row fails the shared transaction: every other row is still stored, the bad one
// alone is lost and reported under the employee, and every batch's actions run.
TEST(CommitBatcher, AFailedRowLosesOnlyItselfAndIsReported) {
    BatcherFixture f;
    DatabaseLane good(f.rt), bad(f.rt);
    std::atomic<int> actions{0};
    TurnWrites first;
    first.write(BatcherFixture::row("g.0"));
    first.then([&] { ++actions; });
    TurnWrites second;
    second.write(BatcherFixture::row("b.0"));
    second.write(BatcherFixture::row("g.0")); // the tag is taken
    second.write(BatcherFixture::row("b.1"));
    second.then([&] { ++actions; });
    f.add(good, std::move(first), "good");
    f.add(bad, std::move(second), "bad");
    f.batcher->stop();
    f.drain(good);
    f.drain(bad);

    EXPECT_EQ(f.stored(), "g.0 b.0 b.1");
    EXPECT_EQ(actions.load(), 2);
    auto errors = f.rt.errors().recent();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].where, "test.batch");
    EXPECT_EQ(errors[0].employeeId, std::optional<std::string>("bad"));
}

// Rows are never left waiting: the tick commits them, stop() commits what waits, and
// after stop() each batch is committed as it comes.
TEST(CommitBatcher, RowsAreCommittedByTheTickAndByStop) {
    struct Case {
        const char* name;
        std::chrono::milliseconds tick;
        bool stopBefore;
        bool stopAfter;
    };
    for (const Case& c : {Case{"tick", 5ms, false, false}, Case{"stop after", std::chrono::hours(1), false, true},
                          Case{"stop before", std::chrono::hours(1), true, false}}) {
        SCOPED_TRACE(c.name);
        BatcherFixture f(c.tick);
        DatabaseLane lane(f.rt);
        if (c.stopBefore) f.batcher->stop();
        std::promise<void> firstHanded;
        for (int n = 0; n < 3; ++n) {
            TurnWrites batch;
            batch.write(BatcherFixture::row("r" + std::to_string(n)));
            lane.post([&, batch, n]() mutable {
                f.batcher->add(std::move(batch), lane, "e", "test.batch");
                if (n == 0) firstHanded.set_value();
            });
        }
        if (c.stopAfter) {
            // The first waits (and holds the lane, the others behind it) when stop() comes.
            firstHanded.get_future().wait();
            f.batcher->stop();
        }
        f.drain(lane);
        EXPECT_EQ(f.stored(), "r0 r1 r2");
    }
}

// A batch someone waits for (the end of a run its caller awaits) is committed at once, in
// one transaction with every batch the tick gathered before it, in hand-over order; what
// comes after it waits for the tick again.
TEST(CommitBatcher, ABatchSomeoneWaitsForGoesInAtOnceWithTheRowsGatheredBeforeIt) {
    BatcherFixture f;
    DatabaseLane a(f.rt), b(f.rt);
    auto batchOf = [](std::initializer_list<const char*> tags) {
        TurnWrites batch;
        for (auto* tag : tags) batch.write(BatcherFixture::row(tag));
        return batch;
    };
    f.add(a, batchOf({"a.0", "a.1"}), "a");
    f.add(b, batchOf({"b.0"}), "b");
    std::promise<void> answered;
    auto end = batchOf({"a.2"});
    end.then([&] { answered.set_value(); });
    f.add(a, std::move(end), "a", true);
    ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the batch waited for the tick";
    f.drain(a);
    f.drain(b);
    EXPECT_EQ(f.commits.load(), 1);
    EXPECT_EQ(f.stored(), "a.0 a.1 b.0 a.2");

    f.add(b, batchOf({"b.1"}), "b");
    EXPECT_EQ(f.stored(), "a.0 a.1 b.0 a.2");
    f.batcher->stop();
    f.drain(b);
    EXPECT_EQ(f.commits.load(), 2);
    EXPECT_EQ(f.stored(), "a.0 a.1 b.0 a.2 b.1");
}

// Streamed rows of several employees in one tick are stored in the order they were handed
// over and found by a search, and the full-text index takes them as one new segment: one
// per row would be written and merged again at every row.
TEST(CommitBatcher, ATicksEventRowsAreStoredInOrderAndIndexedTogether) {
    BatcherFixture f;
    ManualClock clock(fromMillis(1'700'000'000'000));
    auto company = Company::make({"c1", "Acme"});
    f.db->write([&](Connection& c) { c.insert(company); });
    std::vector<DatabaseLane> lanes{DatabaseLane(f.rt), DatabaseLane(f.rt), DatabaseLane(f.rt)};
    std::vector<std::unique_ptr<RunRecorder>> recorders;
    for (size_t l = 0; l < lanes.size(); ++l) {
        Employee::Init init;
        init.id = "e" + std::to_string(l);
        init.companyId = company.id;
        init.name = "Worker " + init.id;
        init.title = "Engineer";
        init.model = "divozo-sonnet-5-5";
        init.workspacePath = (f.dir / init.id).string();
        auto employee = Employee::make(init);
        f.db->write([&](Connection& c) { c.insert(employee); });
        recorders.push_back(std::make_unique<RunRecorder>("s" + std::to_string(l), employee.id, clock));
        TurnWrites opening;
        recorders.back()->begin(Run::make(company.id, employee.id, "s" + std::to_string(l), RunTrigger::human,
                                          "Work on it.", clock),
                                RunEventKind::humanMessage, opening);
        f.add(lanes[l], std::move(opening), employee.id);
    }
    f.batcher->stop();
    for (auto& lane : lanes) f.drain(lane);
    auto segments = [&] {
        return f.db->read([](Connection& c) {
            return c.scalar<int64_t>("SELECT count(DISTINCT segid) FROM run_event_fts_idx").value_or(0);
        });
    };
    // What the runs' openings wrote, as one segment.
    f.db->write([](Connection& c) { c.exec("INSERT INTO run_event_fts(run_event_fts) VALUES ('optimize')"); });
    ASSERT_EQ(segments(), 1);

    // A batcher not stopped yet, so the rows wait for one commit.
    f.batcher = CommitBatcher::make(f.rt, f.db, std::chrono::hours(1));
    std::vector<std::string> expected;
    for (int read = 0; read < 2; ++read)
        for (size_t l = 0; l < lanes.size(); ++l) {
            TurnWrites batch;
            for (int n = 0; n < 6; ++n) {
                std::string word = "w" + std::to_string(l) + "x" + std::to_string(read * 6 + n);
                recorders[l]->record(RunEventKind::assistantText, "checked " + word, batch);
                expected.push_back("checked " + word);
            }
            f.add(lanes[l], std::move(batch), "e" + std::to_string(l));
        }
    f.batcher->stop();
    for (auto& lane : lanes) f.drain(lane);

    auto stored = f.db->read([](Connection& c) {
        std::vector<std::string> texts;
        for (const auto& row : c.rows("SELECT text FROM run_event WHERE kind = 'assistantText' ORDER BY id"))
            texts.push_back(std::get<std::string>(*row.find("text")));
        return texts;
    });
    EXPECT_EQ(stored, expected);
    for (const char* word : {"w0x0", "w1x7", "w2x11"}) {
        auto found = f.db->read([&](Connection& c) {
            return c.scalar<std::string>("SELECT run_event.text FROM run_event JOIN run_event_fts ON "
                                         "run_event_fts.rowid = run_event.id AND run_event_fts MATCH ?",
                                         dbArgs(std::string(word)));
        });
        EXPECT_EQ(found, std::optional<std::string>("checked " + std::string(word)));
    }
    EXPECT_EQ(segments(), 2);
}
