// A page's observations and actions over the fake office: values arrive while the page
// lives and stop with it; an action's result reaches a live page only; a failure is told to
// the CEO whether or not the page is still there.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/model/PageModel.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace didid::test
