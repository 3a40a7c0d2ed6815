// The open workspace's snapshot and the workspaces' figures observed in parts: a write
// reads again only the parts that read what it changed, and the value is the same as one
// read whole.

#include "ui/UiTestSupport.h"

#include "agent/dispatch/Dispatcher.h"
#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/db/ValueObservation.h"
#include "core/ids/IDGen.h"
#include "core/model/Cost.h"
#include "core/model/Notification.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "ui/model/CompanySnapshot.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace didid::test {
namespace {

using Counts = std::map<std::string, int>;

// How often each part ran, kept by the parts themselves.
class PartCounter {
public:
    // Takes the parts by value and replaces each read with one that runs the original and then
    // counts it under the part's name. The new reads hold a pointer to this counter, so it must
    // outlive any observation that was given the parts.
    template <class T> std::vector<ObservedPart<T>> wrap(std::vector<ObservedPart<T>> parts) {
        for (auto& p : parts)
            p.read = [this, name = p.name, read = std::move(p.read)](Connection& c, T& value) {
                // The original read runs before the count and outside the lock. A count that has
                // gone up therefore means the read has finished, and a slow read doesn't hold up
                // the other parts' counts.
                read(c, value);
                std::lock_guard l(m_);
                ++counts_[name];
            };
        // A last part that reads only the settings: a setting written after a write shows
        // when the observation has caught up with it.
        parts.push_back({"sentinel", [this](Connection& c, T&) {
                             // The number is thrown away; running the query is what ties this part
                             // to the setting table.
                             c.scalar<int64_t>("SELECT COUNT(*) FROM setting");
                             std::lock_guard l(m_);
                             ++counts_["sentinel"];
                         }});
        // The sentinel is added after the loop, so it isn't wrapped and does its own counting.
        return parts;
    }
    // Hands out a copy made under the lock, so a caller can keep the counts from before a write
    // and compare them with later ones while reads go on.
    Counts counts() {
        std::lock_guard l(m_);
        return counts_;
    }

private:
    std::mutex m_;
    Counts counts_;
};

// The parts that ran between two counts, each with how often.
Counts ran(const Counts& before, const Counts& after) {
    Counts out;
    for (const auto& [name, n] : after) {
        auto it = before.find(name);
        // A part missing from the earlier counts starts from 0. With 2 runs before and 3 after,
        // the difference is 1.
        int d = n - (it == before.end() ? 0 : it->second);
        // Parts that didn't run are left out, and so is the sentinel, which runs on each catch-up.
        // An empty result then means that the write made no real part read again.
        if (d && name != "sentinel") out[name] = d;
    }
    return out;
}

// Expected counts of exactly 1, so a part that reads twice for one write fails the comparison just
// as one that doesn't read at all.
Counts once(std::initializer_list<std::string> names) {
    Counts out;
    for (const auto& n : names) out[n] = 1;
    return out;
}

// Sets up two workspaces, and a session and a run for the first one's chief of staff, so that the
// cases can write rows that refer to existing ids.
class SnapshotPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        // Paused before the workspaces exist, so that the counts come from the test's own writes.
        h->engine()->dispatcher()->setPaused(true);
        company = h.call([&](OfficeService& s) { return s.createCompany("Acme", "Mission", SpaceTheme::defaultTheme(), std::string("Sam"), "sonnet",
                                          "First", std::nullopt); });
        // The second workspace gives the figures more than one entry; the test ends by expecting
        // two.
        h.call([&](OfficeService& s) { return s.createCompany("Other", "Mission", SpaceTheme::defaultTheme(), std::string("Kim"), "sonnet", "First",
                                std::nullopt); });
        chief = *company.chiefOfStaffId;
        auto session = SessionRecord::make({.employeeId = chief, .cwd = "/tmp", .model = "sonnet"});
        run = didid::Run::make(company.id, chief, session.id, RunTrigger::task, "Go.");
        h.write([&](Connection& c) {
            c.insert(session);
            c.insert(run);
        });
    }
    // Waits for the jobs already posted to end while the harness and its database are still there
    // for them to use.
    void TearDown() override { pool.join(); }

    const std::shared_ptr<AppDatabase>& db() { return h->db(); }
    // Jobs go to a pool of two threads, so reads run away from the test's thread and may overlap.
    // That is why the counters and the received values are locked.
    ObservationExecutor executor() {
        return [this](std::function<void()> job) { asio::post(pool, std::move(job)); };
    }
    // Returns once every part that reads the settings ran after a new setting.
    void catchUp(const std::vector<PartCounter*>& counters) {
        std::vector<int> before;
        // Noted before the setting is written, since the wait below needs a run beyond this
        // number.
        for (auto* c : counters) before.push_back(c->counts()["sentinel"]);
        // A fresh id each time makes the stored value differ from the last one, so the write is a
        // real change.
        h.write([&](Connection& c) { Q::setSetting(c, "sentinel", IDGen::uuid()); });
        // A failed assertion in here leaves this helper and not the test that called it, so the
        // test goes on after a timeout.
        for (size_t i = 0; i < counters.size(); ++i)
            ASSERT_TRUE(waitUntil([&] { return counters[i]->counts()["sentinel"] > before[i]; }));
    }

    // Declared before the pool, and so destroyed after it.
    ModelHarness h;
    Company company;
    std::string chief;
    didid::Run run;
    asio::thread_pool pool{2};
};

TEST_F(SnapshotPartsTest, AWriteReadsAgainOnlyThePartsThatReadWhatItChanged) {
    // The counters, the received values and the mutex are declared before the observations, whose
    // callbacks refer to them, and so are destroyed after them.
    PartCounter snapCount, statsCount;
    std::optional<CompanySnapshot> snap;
    std::optional<std::map<std::string, WorkspaceStats>> stats;
    std::mutex m;
    auto snapObs = observeParts<CompanySnapshot>(
        db(), executor(), snapCount.wrap(CompanySnapshot::parts(company.id, systemClock())),
        [&](CompanySnapshot s) {
            std::lock_guard l(m);
            snap = std::move(s);
        },
        false);
    auto statsObs = observeParts<std::map<std::string, WorkspaceStats>>(
        db(), executor(), statsCount.wrap(WorkspaceStats::parts()),
        [&](std::map<std::string, WorkspaceStats> s) {
            std::lock_guard l(m);
            stats = std::move(s);
        },
        false);
    // Lets the first full reads finish, so that they aren't counted against the first case.
    catchUp({&snapCount, &statsCount});

    // Every figure of the workspaces reads their list.
    const Counts allStats = once({"workspaces", "people", "projects", "tasks", "decisions", "lastActive"});
    // Shared by two cases: the run event takes 2, and the rename then takes 3 and becomes "Acme
    // 3".
    int seq = 1;
    // Keeps numbers and keys apart: the first task gets 901 and "T-901".
    int tasks = 0;
    struct Case {
        const char* write;
        std::function<void()> run;
        Counts snapshot;
        Counts stats;
    };
    // The cases run in this order on one database and their writes stay. The status line set first
    // is still expected at the end, so a later case must not change it.
    std::vector<Case> cases = {
        {"a status line", [&] { h.call([&](OfficeService& s) { return s.setStatusLine(chief, "Reading main.cpp"); }); }, once({"employees"}),
         once({"people"})},
        {"a run event",
         [&] {
             // The event table is read by no part, so neither side may read again, however often a
             // running agent adds events.
             h.write([&](Connection& c) {
                 c.insert(RunEvent::make(
                     {.runId = run.id, .employeeId = chief, .seq = ++seq, .kind = RunEventKind::assistantText, .text = "Hm."}));
             });
         },
         {}, {}},
        {"a run opened",
         [&] {
             h.write([&](Connection& c) {
                 c.insert(didid::Run::make(company.id, chief, run.sessionId, RunTrigger::task, "Again."));
             });
         },
         {}, once({"lastActive"})},
        {"a cost entry",
         [&] {
             h.write([&](Connection& c) {
                 c.insert(CostEntry::make({.companyId = company.id, .employeeId = chief, .runId = run.id,
                                           .costUSD = 0.5, .ts = systemClock().now()}));
             });
         },
         once({"spend"}), {}},
        {"a task",
         [&] {
             h.write([&](Connection& c) {
                 ++tasks;
                 c.insert(WorkTask::make({.id = IDGen::uuid(), .companyId = company.id, .number = 900 + tasks,
                                          .key = "T-" + std::to_string(900 + tasks), .title = "Task",
                                          .status = TaskStatus::todo}));
             });
         },
         once({"tasks"}), once({"tasks"})},
        {"a notification",
         [&] {
             h.write([&](Connection& c) {
                 c.insert(AppNotification::make(company.id, "info", "Hello", "", std::nullopt));
             });
         },
         once({"notifications"}), {}},
        {"a workspace renamed",
         [&] {
             h.write([&](Connection& c) {
                 // Reads the stored row first and changes the name alone, so the update writes the
                 // other fields back as they were.
                 auto co = *Q::company(c, company.id);
                 co.name = "Acme " + std::to_string(++seq);
                 c.update(co);
             });
         },
         once({"company"}), allStats},
    };
    for (const auto& k : cases) {
        // Taken after the last catch-up, so reads caused by an earlier case are already in these
        // numbers.
        auto snapBefore = snapCount.counts();
        auto statsBefore = statsCount.counts();
        k.run();
        catchUp({&snapCount, &statsCount});
        EXPECT_EQ(ran(snapBefore, snapCount.counts()), k.snapshot) << k.write;
        EXPECT_EQ(ran(statsBefore, statsCount.counts()), k.stats) << k.write;
    }

    // What the parts made is what one whole read makes.
    auto whole = h.read([&](Connection& c) {
        // Both whole reads use the same connection in one call, after the last case has been
        // caught up with.
        return std::make_pair(CompanySnapshot::fetch(c, company.id, systemClock().now()), WorkspaceStats::fetchAll(c));
    });
    // Held to the end of the test, as the callbacks write these values under the same mutex.
    std::lock_guard l(m);
    ASSERT_TRUE(snap && stats);
    EXPECT_EQ(*snap, whole.first);
    EXPECT_EQ(*stats, whole.second);
    EXPECT_EQ(snap->employee(chief)->statusLine, std::optional<std::string>("Reading main.cpp"));
    EXPECT_EQ(stats->size(), 2u);
}

} // namespace
} // namespace didid::test
