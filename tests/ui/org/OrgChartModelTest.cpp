// The org chart page's model over a real office, without a window: the view fitted until
// the CEO pans or zooms and refitted when someone joins, drops that ask first, refuse
// loops and move only once confirmed (a refused or failed move moves nothing), the
// nodes' rows and menu actions, and message pulses.

#include "ui/org/OrgChartModel.h"

#include "agent/session/LiveFeed.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "ui/UiTestSupport.h"
#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"

#include <QTest>
#include <gtest/gtest.h>

namespace didid::test {
namespace {

class OrgChartModelTest : public ::testing::Test {
protected:
    ModelHarness h;
    Company company;
    std::string nora, theo, iris;
    std::unique_ptr<OrgChartModel> chart;

    void SetUp() override {
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        nora = *company.chiefOfStaffId;
        iris = h.read([&](Connection& c) {
            for (const auto& e : Q::employees(c, company.id, false))
                if (e.name == "Iris Chen") return e.id;
            return std::string();
        });
        theo = hire("Theo Park", nora);
        h.call([&](OfficeService& s) {
            s.reparent(iris, theo, Caller::human());
            return 0;
        });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 3 && managerOf(iris) == theo; }));
        chart = std::make_unique<OrgChartModel>(&h.model());
    }

    std::string hire(const std::string& name, const std::string& manager) {
        return h.call([&](OfficeService& s) {
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = name;
            spec.title = "Engineering Manager";
            spec.model = "divozo-opus-5-5";
            spec.reportsToId = manager;
            return s.hire(spec, Caller::human(), false).id;
        });
    }
    std::optional<std::string> managerOf(const std::string& id) {
        if (const Employee* e = h->snap().employee(id)) return e->reportsToId;
        return std::nullopt;
    }
    Employee stored(const std::string& id) {
        return *h.read([id](Connection& c) { return Q::byId<Employee>(c, id); });
    }
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        for (const auto& t : h->notices().toasts())
            if (t.title == "Couldn't do that") out.push_back(t.body);
        return out;
    }
    QString q(const std::string& s) { return QString::fromStdString(s); }
    const OrgChartModel::Node* row(const std::string& id) {
        for (const auto& n : chart->nodeRows())
            if (n.id == q(id)) return &n;
        return nullptr;
    }
};

void expectOrgView(const OrgChartRules::View& actual, const OrgChartRules::View& expected) {
    EXPECT_NEAR(actual.zoom, expected.zoom, 1e-9);
    EXPECT_NEAR(actual.offset.x, expected.offset.x, 1e-9);
    EXPECT_NEAR(actual.offset.y, expected.offset.y, 1e-9);
}

TEST_F(OrgChartModelTest, TheViewFitsUntilPannedOrZoomedAndRefitsWhenSomeoneJoins) {
    // Nothing to fit into yet.
    chart->setViewport(0, 500);
    expectOrgView(chart->view(), {1.0, {0, 0}});

    chart->setViewport(1000, 700);
    auto fitted = *OrgChartRules::fit({1000, 700}, chart->layout().size);
    expectOrgView(chart->view(), fitted);
    EXPECT_FALSE(chart->adjusted());
    EXPECT_FALSE(chart->animated());
    EXPECT_EQ(chart->zoomText().toStdString(), "100%");

    chart->zoomIn();
    EXPECT_NEAR(chart->zoom(), 1.1, 1e-9);
    EXPECT_TRUE(chart->adjusted());
    EXPECT_TRUE(chart->animated());
    EXPECT_EQ(chart->zoomText().toStdString(), "110%");
    auto zoomed = chart->view();
    // The centre of the area stays put.
    EXPECT_NEAR(zoomed.offset.x, 500 - (500 - fitted.offset.x) * 1.1, 1e-9);

    // Resizing keeps the CEO's view; the Fit button fits again, and resizing follows.
    chart->setViewport(1200, 800);
    expectOrgView(chart->view(), zoomed);
    chart->fit(true);
    expectOrgView(chart->view(), *OrgChartRules::fit({1200, 800}, chart->layout().size));
    EXPECT_FALSE(chart->adjusted());
    chart->setViewport(900, 600);
    expectOrgView(chart->view(), *OrgChartRules::fit({900, 600}, chart->layout().size));

    // A pan follows the drag's translation from where it began.
    auto start = chart->view().offset;
    chart->pan(10, 0);
    chart->pan(30, -40);
    chart->endPan();
    expectOrgView(chart->view(), {chart->zoom(), {start.x + 30, start.y - 40}});
    EXPECT_TRUE(chart->adjusted());
    EXPECT_FALSE(chart->animated());

    // A pinch zooms from where it started, about where it started; the range holds.
    auto before = chart->view();
    chart->pinch(1.2, 100, 100);
    chart->pinch(50, 400, 400);
    chart->endPinch();
    expectOrgView(chart->view(), OrgChartRules::zoomAbout(before, 1.8, {100, 100}));
    chart->wheelZoom(-120, 200, 150);
    expectOrgView(chart->view(),
                  OrgChartRules::wheel(OrgChartRules::zoomAbout(before, 1.8, {100, 100}), -120, {200, 150}));

    // Someone joins: the whole chart again, gliding, whatever the CEO did.
    auto oldSize = chart->layout().size;
    hire("Ada Lane", theo);
    ASSERT_TRUE(waitUntil([&] { return chart->nodeRows().size() == 4; }));
    EXPECT_NE(chart->layout().size, oldSize);
    expectOrgView(chart->view(), *OrgChartRules::fit({900, 600}, chart->layout().size));
    EXPECT_FALSE(chart->adjusted());
    EXPECT_TRUE(chart->animated());
}

TEST_F(OrgChartModelTest, DropsAskFirstRefuseLoopsAndMoveOnlyOnceConfirmed) {
    // Onto itself: nothing.
    EXPECT_FALSE(chart->dropOnEmployee(q(iris), q(iris)));
    EXPECT_FALSE(chart->pending());
    // A manager onto their own report: the loop toast, no dialog.
    chart->enterTarget(q(iris));
    EXPECT_FALSE(chart->dropOnEmployee(q(iris), q(nora)));
    EXPECT_FALSE(chart->pending());
    EXPECT_EQ(refusals(), std::vector<std::string>{"That would make someone report to their own report."});
    EXPECT_TRUE(chart->dropTarget().isEmpty());

    // Onto another manager: asks; dismissing moves nothing.
    EXPECT_TRUE(chart->dropOnEmployee(q(nora), q(iris)));
    ASSERT_TRUE(chart->pending());
    ASSERT_TRUE(waitUntil([&] { return !chart->confirmTitle().isEmpty(); }));
    EXPECT_EQ(chart->confirmTitle().toStdString(), "Move Iris Chen under Nora?");
    chart->cancelMove();
    EXPECT_FALSE(chart->pending());
    EXPECT_TRUE(chart->confirmTitle().isEmpty());

    // Onto the root, also for someone already under the CEO: asks with "you (CEO)".
    EXPECT_TRUE(chart->dropOnRoot(q(nora)));
    ASSERT_TRUE(waitUntil([&] { return chart->confirmTitle() == "Move Nora under you (CEO)?"; }));
    chart->cancelMove();
    EXPECT_TRUE(chart->dropOnRoot(""));
    EXPECT_FALSE(chart->pending());

    EXPECT_TRUE(chart->dropOnRoot(q(iris)));
    ASSERT_TRUE(waitUntil([&] { return chart->confirmTitle() == "Move Iris Chen under you (CEO)?"; }));
    chart->confirmMove();
    EXPECT_TRUE(chart->moving());
    // While it is stored, the dialog stays and nothing else is taken.
    chart->cancelMove();
    EXPECT_TRUE(chart->pending());
    EXPECT_FALSE(chart->dropOnEmployee(q(nora), q(theo)));
    ASSERT_TRUE(waitUntil([&] { return !chart->pending(); }));
    EXPECT_FALSE(chart->moving());
    EXPECT_EQ(stored(iris).reportsToId, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return chart->layout().parents.at(iris) == OrgLayout::rootId; }));
    EXPECT_EQ(stored(theo).reportsToId, nora);

    // The page does not check the dropped text: the office refuses an unknown id.
    EXPECT_TRUE(chart->dropOnEmployee(q(nora), "nobody"));
    ASSERT_TRUE(waitUntil([&] { return chart->confirmTitle() == "Move Former employee under Nora?"; }));
    chart->confirmMove();
    ASSERT_TRUE(waitUntil([&] { return !chart->pending(); }));
    EXPECT_EQ(refusals().back(), "No active employee nobody.");
}

TEST_F(OrgChartModelTest, AMoveTheOfficeCannotStoreIsToldAndMovesNothing) {
    chart->setViewport(1000, 700);
    auto frames = chart->layout().frames;
    h.write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_move BEFORE UPDATE ON employee BEGIN SELECT RAISE(ABORT, 'the disk is "
               "full'); END");
    });
    EXPECT_TRUE(chart->dropOnEmployee(q(nora), q(iris)));
    chart->confirmMove();
    ASSERT_TRUE(waitUntil([&] { return !chart->pending(); }));
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_NE(refusals()[0].find("the disk is full"), std::string::npos) << refusals()[0];
    EXPECT_EQ(stored(iris).reportsToId, theo);
    EXPECT_EQ(chart->layout().frames, frames);
}

TEST_F(OrgChartModelTest, NodesShowTheirPeopleAndTheirMenusAct) {
    h.write([&](Connection& c) {
        c.execute("UPDATE employee SET status = 'working', statusLine = NULL WHERE id = ?", dbArgs(iris));
        c.execute("UPDATE employee SET statusLine = 'Reviewing <b>PR</b>' WHERE id = ?", dbArgs(theo));
    });
    ASSERT_TRUE(waitUntil(
        [&] { return row(iris) && row(iris)->status == "working" && row(theo)->tooltip.contains("PR"); }));
    ASSERT_EQ(chart->nodeRows().size(), 3u);
    EXPECT_EQ(chart->subtitle().toStdString(),
              "3 people · 0 departments · Drag someone onto a manager to reorganize");
    const auto* r = row(iris);
    EXPECT_EQ(r->line.toStdString(), "Working…");
    EXPECT_EQ(r->tooltip.toStdString(), "Senior Engineer");
    EXPECT_EQ(r->hireReportTitle.toStdString(), "Hire a report for Iris");
    EXPECT_EQ(r->pinTitle.toStdString(), "Pin");
    EXPECT_EQ(row(theo)->line.toStdString(), "");
    EXPECT_EQ(row(theo)->tooltip.toStdString(), "Reviewing <b>PR</b>");
    auto frame = chart->layout().frames.at(iris);
    EXPECT_EQ(r->x, frame.x);
    EXPECT_EQ(r->y, frame.y);

    chart->togglePin(q(iris));
    ASSERT_TRUE(waitUntil([&] { return row(iris)->pinTitle == "Unpin"; }));
    EXPECT_TRUE(stored(iris).pinned);
    chart->togglePin(q(iris));
    ASSERT_TRUE(waitUntil([&] { return row(iris)->pinTitle == "Pin"; }));

    chart->open(q(iris));
    EXPECT_EQ(h->navigation().route(), Route::employee(iris));
    chart->hire(q(theo));
    ASSERT_TRUE(h->hireFlow().state());
    EXPECT_EQ(h->hireFlow().state()->reportsToId, theo);
    h->hireFlow().set(std::nullopt);
    chart->hire();
    ASSERT_TRUE(h->hireFlow().state());
    EXPECT_EQ(h->hireFlow().state()->reportsToId, nora);
}

TEST_F(OrgChartModelTest, MessagesOfTheOpenWorkspacePulseUntilTheyAreGone) {
    // The moves of the set-up told Iris and Theo of their new manager: those pulses first.
    ASSERT_TRUE(waitUntil([&] { return h->liveState().pulses().size() >= 2; }));
    EXPECT_TRUE(chart->pulsing());
    ASSERT_TRUE(h.drain());
    h.timers().advance(std::chrono::seconds(2));
    EXPECT_FALSE(chart->pulsing());
    EXPECT_TRUE(chart->pulseDots().isEmpty());
    h->liveState().handleLive({LiveEvent::MessageSent{"elsewhere", iris, std::nullopt, SpeechAct::inform}});
    EXPECT_FALSE(chart->pulsing());

    h->liveState().handleLive({LiveEvent::MessageSent{company.id, iris, std::nullopt, SpeechAct::inform}});
    EXPECT_TRUE(chart->pulsing());
    auto dots = chart->pulseDots();
    ASSERT_GE(dots.size(), 3);
    // Every dot lies on the way up from Iris to the CEO.
    auto route = chart->layout().route(iris, OrgLayout::rootId);
    double left = route.front().x, right = route.front().x;
    for (const auto& p : route) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    for (const auto& d : dots) {
        auto m = d.toMap();
        EXPECT_GE(m["x"].toDouble(), left - 1e-9);
        EXPECT_LE(m["x"].toDouble(), right + 1e-9);
        EXPECT_LE(m["y"].toDouble(), route.front().y + 1e-9);
    }
    // From a sender to themself: nothing to draw.
    h->liveState().handleLive({LiveEvent::MessageSent{company.id, iris, iris, SpeechAct::inform}});
    h.timers().advance(std::chrono::seconds(2));
    EXPECT_FALSE(chart->pulsing());
    EXPECT_TRUE(chart->pulseDots().isEmpty());
}

} // namespace
} // namespace didid::test
