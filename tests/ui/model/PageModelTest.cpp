// A page's observations and actions over the fake office: values arrive while the page
// lives and stop with it; an action's result reaches a live page only; a failure is told to
// the CEO whether or not the page is still there.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/model/PageModel.h"
#include "core/process/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <latch>
#include <optional>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace didid::test {
namespace {

class ProbePage final : public PageModel {
public:
    using PageModel::act;
    using PageModel::actOnService;
    using PageModel::observe;
    using PageModel::PageModel;
};

asio::awaitable<int> afterAWhile(int value, bool fail) {
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
    co_await t.async_wait(asio::use_awaitable);
    if (fail) throw OfficeError::invalid("The office said no.");
    co_return value;
}

void addWorkspace(FakeOffice& office, const std::string& name) {
    office.call([&](OfficeService& s) {
        return s.createCompany(name, "", SpaceTheme::defaultTheme(), std::nullopt, "divozo-opus-5-5", "General",
                               std::nullopt);
    });
}

TEST(PageModelTest, ObservesWhileItLivesAndStopsWithIt) {
    FakeOffice office;
    auto seen = std::make_shared<std::vector<size_t>>();
    auto page = std::make_unique<ProbePage>(&office);
    page->observe<std::vector<Company>>([](Connection& c) { return Q::companies(c); },
                                        [seen](std::vector<Company> list) { seen->push_back(list.size()); });
    ASSERT_TRUE(waitUntil([&] { return seen->size() == 1; }));
    addWorkspace(office, "Acme");
    ASSERT_TRUE(waitUntil([&] { return !seen->empty() && seen->back() == 1; }));
    page.reset();
    auto before = seen->size();
    addWorkspace(office, "Beta");
    // A later page sees the commit, so the first one would have by then.
    ProbePage later(&office);
    std::optional<size_t> now;
    later.observe<std::vector<Company>>([](Connection& c) { return Q::companies(c); },
                                        [&](std::vector<Company> list) { now = list.size(); });
    ASSERT_TRUE(waitUntil([&] { return now == 2u; }));
    EXPECT_EQ(seen->size(), before);
}

TEST(PageModelTest, ActionsReachALivePageAndFailuresReachTheCeo) {
    struct Case {
        const char* name;
        bool fail;
        bool pageGoes;
        std::optional<int> delivered;
        std::vector<std::string> reports;
    };
    for (const auto& c : std::vector<Case>{
             {"succeeds", false, false, 7, {}},
             {"fails", true, false, std::nullopt, {"The office said no."}},
             {"succeeds after the page went", false, true, std::nullopt, {}},
             {"fails after the page went", true, true, std::nullopt, {"The office said no."}},
         }) {
        SCOPED_TRACE(c.name);
        FakeOffice office;
        auto delivered = std::make_shared<std::optional<int>>();
        auto page = std::make_unique<ProbePage>(&office);
        page->act<int>(afterAWhile(7, c.fail), [delivered](int v) { *delivered = v; });
        // In flight until what it brings back has run here (nothing has yet: the loop has not run).
        EXPECT_EQ(OfficeCallInFlight::count(), 1);
        if (c.pageGoes) page.reset();
        // Whatever it brings back (the result, the toast) has come once it is no longer in
        // flight, and it is no longer in flight once its page went.
        ASSERT_TRUE(waitForOfficeCalls());
        EXPECT_EQ(*delivered, c.delivered);
        EXPECT_EQ(office.reports, c.reports);
    }
}

TEST(PageModelTest, ServiceCallsAndEngineActionsReportTheirFailure) {
    FakeOffice office;
    ProbePage page(&office);
    page.actOnService([](OfficeService& s) { s.fire("nobody", Caller::human()); });
    ASSERT_TRUE(waitUntil([&] { return office.reports.size() == 1; }));
    EXPECT_EQ(office.reports[0], "No active employee nobody.");

    office.failActions([](const std::string& a) { return a == "pause e1"; });
    bool resumed = false;
    page.act(office.pause("e1"));
    page.act(office.resume("e1"), [&] { resumed = true; });
    ASSERT_TRUE(waitUntil([&] { return resumed && office.reports.size() == 2; }));
    EXPECT_EQ(office.reports[1], "Could not pause e1.");
    EXPECT_EQ(office.actions(), (std::vector<std::string>{"pause e1", "resume e1"}));
}

// What owns an office as the application model does: it hands it out while it lives.
class OfficeOwner final : public QObject {
public:
    explicit OfficeOwner(OfficeContext* office) : office_(office) {}
    OfficeContext* office() const { return office_; }

private:
    OfficeContext* office_;
};

// An office reached through its owner goes with it: once the owner went, the page and its
// writer find no office, so what they start runs nothing and tells nobody, where a pointer
// kept from the start would reach an office that is gone.
TEST(PageModelTest, AnOfficeReachedThroughItsOwnerIsNoneOnceTheOwnerWent) {
    FakeOffice office;
    auto owner = std::make_unique<OfficeOwner>(&office);
    ProbePage page(OfficeRef::of(owner.get()));
    OfficeWriter writer(OfficeRef::of(owner.get()), page.anchor());
    ASSERT_EQ(page.office(), &office);
    std::atomic<int> ran{0};
    bool landed = false;
    page.actOnService([&ran](OfficeService&) { ++ran; }, [&] { landed = true; });
    ASSERT_TRUE(waitUntil([&] { return landed; }));

    owner.reset();
    EXPECT_EQ(page.office(), nullptr);
    EXPECT_EQ(writer.office(), nullptr);
    page.actOnService([&ran](OfficeService&) { ++ran; });
    writer.actOnService([&ran](OfficeService&) { ++ran; });
    page.act(office.pause("e1"));
    bool observed = false;
    page.observe<std::vector<Company>>([](Connection& c) { return Q::companies(c); },
                                       [&](std::vector<Company>) { observed = true; });
    EXPECT_TRUE(office.drain());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(observed);
    EXPECT_TRUE(office.actions().empty());
    EXPECT_TRUE(office.reports.empty());
}

// A CEO's write goes from the window's thread to the pool and back: with every I/O thread of
// the runtime busy (as when agents stream), it still starts and its result still lands.
TEST(PageModelTest, AWriteStartsAndEndsWhileTheIoThreadsAreHeld) {
    FakeOffice office;
    ProbePage page(&office);
    auto& rt = office.runtime();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch holding(FakeOffice::kIoThreads);
    for (int i = 0; i < FakeOffice::kIoThreads; ++i)
        asio::post(rt.io(), [&holding, released] {
            holding.arrive_and_wait();
            released.wait();
        });
    holding.wait();
    bool started = false, landed = false, settled = false;
    std::atomic<bool> ran{false};
    page.actOnService(
        [&ran](OfficeService&) {
            ran = true;
            return 7;
        },
        [&](int v) { landed = v == 7; }, [&](bool ok) { settled = ok; });
    started = waitUntil([&] { return ran.load() && landed && settled; });
    release.set_value();
    EXPECT_TRUE(started) << "the write waited for the I/O threads";
    EXPECT_TRUE(waitUntil([&] { return ran.load() && landed && settled; }));
}

// Every kind of job a page starts holds a ticket of the interface's jobs while it runs, so
// the quit waits for it; once the quit began, each is refused.
TEST(PageModelTest, EveryKindOfPageJobHoldsATicketAndIsRefusedAfterTheQuitBegan) {
    struct Kind {
        const char* name;
        std::function<void(ProbePage&, Runtime&, std::shared_future<void>, std::function<void(bool)>)> start;
    };
    const Kind kinds[] = {
        {"a service call", [](ProbePage& p, Runtime&, std::shared_future<void> gate, std::function<void(bool)> done) {
             p.actOnService([gate](OfficeService&) { gate.wait(); }, {}, std::move(done));
         }},
        {"an operation", [](ProbePage& p, Runtime& rt, std::shared_future<void> gate, std::function<void(bool)> done) {
             p.act(rt.offload([gate] { gate.wait(); }), {}, std::move(done));
         }},
        {"a write on the pool", [](ProbePage& p, Runtime& rt, std::shared_future<void> gate, std::function<void(bool)> done) {
             startJob<int>(p.anchor(), rt, JobKind::write, [gate] { gate.wait(); return 1; },
                           [done](std::optional<int> v, std::exception_ptr) { done(v.has_value()); });
         }},
        {"an engine action", [](ProbePage& p, Runtime& rt, std::shared_future<void> gate, std::function<void(bool)> done) {
             startJob(p.anchor(), rt, JobKind::engine, rt.offload([gate] { gate.wait(); }),
                       [done](std::exception_ptr failure) { done(!failure); });
         }},
        {"a read", [](ProbePage& p, Runtime& rt, std::shared_future<void> gate, std::function<void(bool)> done) {
             startJob<int>(p.anchor(), rt, JobKind::read, rt.offload([gate] { gate.wait(); return 1; }),
                          [done](std::optional<int> v, std::exception_ptr) { done(v.has_value()); });
         }},
        {"a read on the pool", [](ProbePage& p, Runtime& rt, std::shared_future<void> gate, std::function<void(bool)> done) {
             startJob<int>(p.anchor(), rt, JobKind::read, [gate] { gate.wait(); return 1; },
                                      [done](std::optional<int> v, std::exception_ptr) { done(v.has_value()); });
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        FakeOffice office;
        ProbePage page(&office);
        auto& jobs = office.runtime().interfaceJobs();
        std::promise<void> open;
        std::optional<bool> result;
        kind.start(page, office.runtime(), open.get_future().share(), [&](bool ok) { result = ok; });
        EXPECT_EQ(jobs.running(), 1u);
        open.set_value();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(*result);
        ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));

        jobs.close();
        result.reset();
        std::promise<void> never;
        never.set_value();
        kind.start(page, office.runtime(), never.get_future().share(), [&](bool ok) { result = ok; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result);
    }
}

// The holder cancels its own job through the handle as the quit would: a coroutine ends at
// its next suspension and a queued function never starts; neither end runs, and the ticket
// goes. A refused job's handle is empty.
TEST(PageModelTest, AJobsHolderCancelsItThroughItsHandle) {
    FakeOffice office;
    ProbePage page(&office);
    auto& rt = office.runtime();
    auto& jobs = rt.interfaceJobs();
    // A coroutine that waits for a timer that never fires on its own.
    auto waiting = [](Runtime& rt) -> asio::awaitable<int> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await timer.async_wait(asio::use_awaitable);
        co_return 1;
    };
    bool ended = false;
    auto coroutine = startJob<int>(page.anchor(), rt, JobKind::read, waiting(rt),
                                   [&](std::optional<int>, std::exception_ptr) { ended = true; });
    ASSERT_TRUE(coroutine);
    EXPECT_EQ(jobs.running(), 1u);
    coroutine.cancel();
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));

    // Both pool threads held: the function queues behind them and is cancelled there.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> holding{0};
    for (int i = 0; i < 2; ++i)
        asio::post(rt.blockingPool(), [&holding, released] {
            ++holding;
            released.wait();
        });
    ASSERT_TRUE(waitUntil([&] { return holding.load() == 2; }));
    std::atomic<bool> ran{false};
    auto queued = startJob<int>(page.anchor(), rt, JobKind::write, [&ran] { return ran = true, 1; },
                                [&](std::optional<int>, std::exception_ptr) { ended = true; });
    ASSERT_TRUE(queued);
    queued.cancel();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    ASSERT_TRUE(office.drain());
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(ended);

    jobs.close();
    bool refused = false;
    auto late = startJob<int>(page.anchor(), rt, JobKind::read, [] { return 1; },
                              [&](std::optional<int> v, std::exception_ptr failure) { refused = !v && failure; });
    EXPECT_FALSE(late);
    ASSERT_TRUE(waitUntil([&] { return refused; }));
}

// At the quit the reads are cancelled and the writes waited for: a read's child process is
// stopped and what it found dropped, a read still queued on the pool never starts, and the
// jobs drain once the write in flight has ended.
TEST(PageModelTest, TheQuitCancelsTheReadsAndWaitsForTheWrite) {
    FakeOffice office;
    ProbePage page(&office);
    auto& rt = office.runtime();
    TempDir dir;
    auto pidFile = dir.path() / "pid";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The write holds one thread of the pool, a blocker the other: the pool read queues.
    std::promise<void> writing, blocking;
    bool written = false;
    page.actOnService(
        [&writing, released](OfficeService&) {
            writing.set_value();
            released.wait();
        },
        {}, [&](bool ok) { written = ok; });
    asio::post(rt.blockingPool(), [&blocking, released] {
        blocking.set_value();
        released.wait();
    });
    writing.get_future().wait();
    blocking.get_future().wait();
    std::atomic<bool> poolReadRan{false};
    bool delivered = false;
    startJob<int>(page.anchor(), rt, JobKind::read, [&poolReadRan] { return poolReadRan = true, 1; },
                             [&](std::optional<int>, std::exception_ptr) { delivered = true; });
    auto slowRead = [](Runtime& rt, std::string pidFile) -> asio::awaitable<int> {
        LaunchSpec spec{"/bin/sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 100"}, {{"PATH", "/usr/bin:/bin"}}, "/"};
        co_await runProcess(rt, spec, std::nullopt, {});
        co_return 1;
    };
    startJob<int>(page.anchor(), rt, JobKind::read, slowRead(rt, pidFile.string()),
                 [&](std::optional<int>, std::exception_ptr) { delivered = true; });
    int pid = 0;
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(pidFile);
        return static_cast<bool>(in >> pid) && pid > 0;
    }));
    bool drained = false;
    rt.interfaceJobs().close([&] { drained = true; });
    // The read lets its ticket go once its child has ended, which nobody else ends; the
    // write and the queued pool read still hold the quit.
    ASSERT_TRUE(waitUntil([&] { return rt.interfaceJobs().running() == 2; }));
    EXPECT_FALSE(drained);
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return drained && written; }));
    EXPECT_FALSE(poolReadRan.load());
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

} // namespace
} // namespace didid::test
