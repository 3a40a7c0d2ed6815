// The hire wizard in the main window, driven by keys and clicks: a brief drafted by the
// agent tool (the scripted stand-in) and hired, and a role picked from the grid, placed in
// a department made on the spot, and hired.

#include "ui/UiTestSupport.h"

#include "agent/support/StandIn.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/design/TokensQml.h"
#include "ui/shell/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace didid::test {
namespace {

using Json = nlohmann::json;

// Runs the real window over a model harness, with a scripted tool answering in place of the agent.
// SetUp makes a company and enters its workspace; each test then starts the hire flow, drives it
// by keys and clicks, and checks both the visible text and the flow's state. A finished hire is
// looked up in the database, not on screen.
class HireWizardWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        // The motion switch is a shared singleton that outlives the test, so TearDown turns it
        // back on.
        MotionSingleton::instance().setEnabled(false);
        Json candidate = {{"name", "Grace Kim"},       {"title", "Newsletter Editor"}, {"template", "writer"},
                          {"is_manager", false},       {"model", "sonnet"},            {"effort", "high"},
                          {"pitch", "Writes it."},     {"responsibilities", {"a", "b", "c"}},
                          {"persona", "You are Grace."}};
        // The candidate is JSON inside JSON: the outer message's "result" is a string holding the
        // dumped candidate, so the reader has to parse twice.
        standIn.setScenario(
            Json{{"print", Json::array({Json{{"out", Json{{"type", "result"}, {"result", candidate.dump()}}}}})}});
        // getenv returns null when PATH is unset, and a string must not be built from null, hence
        // the fallback directories.
        ToolPaths tools(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        tools.extraEnv = standIn.environment();
        StartEnvironment env;
        env.skipOnboarding = "1";
        h = std::make_unique<ModelHarness>(ModelHarness::Options{.tools = tools, .env = env});
        h->start();
        company = h->call([](OfficeService& s) {
            return s.createCompany("Acme", "Newsletters", SpaceTheme::defaultTheme(), std::string("Sam"),
                                   "divozo-opus-5-5", "General", std::nullopt);
        });
        m().enterWorkspace(company.id);
        // The new company comes with one employee. Waiting for that snapshot means the window is
        // built on a workspace that has loaded.
        ASSERT_TRUE(waitUntil([&] { return m().snap().employees.size() == 1; }));
        win = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win->window());
        ASSERT_TRUE(waitUntil([&] { return win->layer() == "workspace"; })) << win->layer().toStdString();
    }
    // The window was built on the harness's model, so it has to go before the harness does.
    void TearDown() override {
        win.reset();
        h.reset();
        MotionSingleton::instance().setEnabled(true);
    }

    AppModel& m() { return h->model(); }
    HireFlow& flow() { return m().hireFlow(); }
    QQuickWindow* window() { return win->window(); }
    // Returns the text of a named item, or an empty string when no such item exists. Comparing
    // with an empty string therefore cannot tell a missing item from a blank one.
    QString text(const QString& name) {
        // A step the stage let go of is deleted later; the test's waits do not get there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* item = win->find(name);
        return item ? item->property("text").toString() : QString();
    }
    // The keys go to the window, so they land in whichever item has the focus. Each char is one
    // key press, which limits this to plain ASCII text.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window(), *c);
    }
    // A missing button counts as disabled, so a false result alone does not prove that the button
    // is shown.
    bool primaryEnabled() {
        auto* b = win->find("wizardPrimary");
        return b && b->isEnabled();
    }
    // Reads the stored employees afresh through the harness rather than the model's snapshot, so a
    // match shows that the hire was saved. The first one with exactly this name is returned.
    std::optional<Employee> employeeNamed(const std::string& name) {
        for (const auto& e : h->read([&](Connection& db) { return Q::employees(db, company.id, true); }))
            if (e.name == name) return e;
        return std::nullopt;
    }

    StandIn standIn;
    std::unique_ptr<ModelHarness> h;
    std::unique_ptr<MainWindow> win;
    Company company;
};

TEST_F(HireWizardWindowTest, ABriefIsDraftedByTheAgentToolAndHired) {
    flow().begin();
    ASSERT_TRUE(waitUntil([&] { return win->find("hireBrief") != nullptr; }));
    EXPECT_EQ(text("stepTitle"), "Who do you need?");
    // Blank lines and spaces are no brief.
    type("   ");
    // Shift+Return adds a line break to the brief, where a plain Return moves on to placement, as
    // the step check below and the second Return show.
    QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(primaryEnabled());
    EXPECT_EQ(flow().state()->step, HireState::Step::start);
    type("Someone for our newsletter");
    EXPECT_TRUE(primaryEnabled());
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_EQ(flow().state()->step, HireState::Step::placement);
    // The brief is kept as typed, with its leading spaces and line break. Trimming happens for the
    // enable rule and the quoted display only, as the designing view's text shows further down.
    EXPECT_EQ(flow().state()->need, "   \nSomeone for our newsletter");

    ASSERT_TRUE(waitUntil([&] { return win->find("hirePerson_ceo") != nullptr; }));
    win->click("hirePerson_ceo");
    // Choosing the CEO is stored as no manager at all, which also leaves the general department
    // hint in place.
    EXPECT_FALSE(flow().state()->reportsToId);
    EXPECT_EQ(text("hireDepartmentHint"), "Departments group people into teams with a shared purpose.");
    win->click("wizardPrimary");
    // In describe mode, leaving placement starts the drafting at once, so the candidate step opens
    // in its designing form.
    ASSERT_TRUE(flow().state()->designing);
    ASSERT_TRUE(waitUntil([&] { return win->find("hirePhase") != nullptr; }));
    EXPECT_EQ(text("stepTitle"), "Finding the right person");
    EXPECT_EQ(text("hirePhase"), "Reading your brief");
    EXPECT_EQ(text("hireDesigningBrief"), "\u201cSomeone for our newsletter\u201d");
    EXPECT_FALSE(primaryEnabled());
    EXPECT_EQ(win->find("hireTryAgain"), nullptr);

    // The answer waits out the designing view's shortest showing.
    EXPECT_TRUE(flow().state()->designing);
    // The draft arrives from another process at an unknown moment, while the harness's timers move
    // only when advanced. Each poll therefore advances by the full minimum before looking, so it
    // does not matter whether the answer comes before or after the first advance.
    ASSERT_TRUE(waitUntil(
        [&] {
            h->timers().advance(HireFlow::designingMinimum);
            return !flow().state()->designing;
        },
        std::chrono::seconds(30)));
    // Tells the tool's draft from the role template fallback, which would show a different note.
    EXPECT_TRUE(flow().state()->usedDivozo);
    EXPECT_EQ(flow().state()->name, "Grace Kim");
    ASSERT_TRUE(waitUntil([&] { return text("stepTitle") == "Meet Grace"; }));
    EXPECT_EQ(text("wizardPrimary"), "Hire Grace");
    EXPECT_EQ(text("hireNote"), "Drafted by Divozo from your brief. Change anything before they start.");
    EXPECT_NE(win->find("hireTryAgain"), nullptr);
    EXPECT_EQ(text("hireSummaryName"), "Grace Kim");

    win->click("wizardPrimary");
    // The flow drops its state once the hire is done, so an empty state is the sign that the
    // wizard has closed.
    ASSERT_TRUE(waitUntil([&] { return !flow().state(); }));
    auto hired = employeeNamed("Grace Kim");
    ASSERT_TRUE(hired);
    EXPECT_EQ(hired->title, "Newsletter Editor");
    EXPECT_FALSE(hired->reportsToId);
    // A finished hire leads straight to the new employee's own page.
    EXPECT_EQ(m().navigation().route().kind, Route::Kind::employee);
    EXPECT_EQ(m().navigation().route().id, hired->id);
}

TEST_F(HireWizardWindowTest, ARolePickedFromTheGridIsPlacedInANewDepartmentAndHired) {
    flow().begin();
    ASSERT_TRUE(waitUntil([&] { return win->find("hireToRoles") != nullptr; }));
    win->click("hireToRoles");
    ASSERT_TRUE(waitUntil([&] { return win->find("hireRole_designer") != nullptr; }));
    EXPECT_EQ(text("stepTitle"), "Pick a role");
    // The company already has its chief of staff, and the grid does not offer that role.
    EXPECT_EQ(win->find("hireRole_chief-of-staff"), nullptr);
    EXPECT_TRUE(win->find("hireRole_custom")->property("selected").toBool());
    win->click("hireRole_designer");
    // Clicking a role both selects it and moves on, with no press of the primary button.
    ASSERT_EQ(flow().state()->step, HireState::Step::placement);
    EXPECT_EQ(flow().state()->title, "Product Designer");
    // The flow makes up a name for the role. The test keeps whatever it got, to check the button
    // and find the employee later.
    const auto name = flow().state()->name;
    ASSERT_FALSE(name.empty());

    // "New", a name with spaces around it and Return: stored, selected, still on this step.
    ASSERT_TRUE(waitUntil([&] { return win->find("hireNewDepartment") != nullptr; }));
    win->click("hireNewDepartment");
    ASSERT_TRUE(waitUntil([&] { return win->find("hireNewDepartmentField") != nullptr; }));
    type("  Design  ");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return flow().state()->departmentId.has_value(); }));
    EXPECT_EQ(flow().state()->step, HireState::Step::placement);
    // The selection and the model's snapshot are waited for separately, since the one being set
    // does not show that the other has been refreshed.
    ASSERT_TRUE(waitUntil([&] { return m().snap().departments.size() == 1; }));
    EXPECT_EQ(m().snap().departments[0].name, "Design");
    EXPECT_EQ(flow().state()->departmentId, m().snap().departments[0].id);
    // Escape closes the field, keeps the text and leaves the wizard open.
    win->click("hireNewDepartment");
    ASSERT_TRUE(waitUntil([&] { return win->find("hireNewDepartmentField") != nullptr; }));
    type("Ops");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(flow().state());
    EXPECT_TRUE(waitUntil([&] { return win->find("hireNewDepartmentField") == nullptr; }));
    win->click("hireNewDepartment");
    ASSERT_TRUE(waitUntil([&] { return win->find("hireNewDepartmentField") != nullptr; }));
    EXPECT_EQ(text("hireNewDepartmentField"), "Ops");
    // The second field was closed by Escape, so "Ops" never became a department.
    EXPECT_EQ(m().snap().departments.size(), 1u);

    win->click("wizardPrimary");
    ASSERT_EQ(flow().state()->step, HireState::Step::candidate);
    // A role needs no drafting, so the candidate is ready for review at once, without a designing
    // view, retry or note.
    EXPECT_FALSE(flow().state()->designing);
    // The button uses the first word of the name: "Ann Lee" would give "Hire Ann". With no space
    // in the name, find returns npos and substr keeps the whole of it.
    ASSERT_TRUE(waitUntil([&] { return text("wizardPrimary") == QString::fromStdString("Hire " + name.substr(0, name.find(' '))); }));
    EXPECT_EQ(win->find("hireTryAgain"), nullptr);
    EXPECT_EQ(win->find("hireNote"), nullptr);
    win->click("wizardPrimary");
    ASSERT_TRUE(waitUntil([&] { return !flow().state(); }));
    auto hired = employeeNamed(name);
    ASSERT_TRUE(hired);
    EXPECT_EQ(hired->title, "Product Designer");
    EXPECT_EQ(hired->departmentId, m().snap().departments[0].id);
    // The test never picks a manager, so this checks the flow's default: a new hire reports to the
    // chief of staff.
    EXPECT_EQ(hired->reportsToId, company.chiefOfStaffId);
}

// A step scrolled up goes out of sight clear of the progress stub: nothing of it is drawn
// just under the stub, where the hire card's band would otherwise run into it.
TEST_F(HireWizardWindowTest, TheProgressStubStandsClearOfTheScrolledStep) {
    flow().begin(std::string("marketer"));
    // The state is copied, edited and set back as a whole. A fixed name and title keep the card's
    // contents the same from run to run.
    auto s = *flow().state();
    s.name = "Priya Raman";
    s.title = "Growth Marketer";
    flow().set(s);
    // Goes to the candidate directly, since placement plays no part in what is drawn here.
    flow().go(HireState::Step::candidate);
    QQuickItem* band = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (band = win->find("hireCardBand")) != nullptr; }));
    win->settle();
    QQuickItem* step = win->find("wizardStep");
    QQuickItem* track = win->find("progressTrack");
    ASSERT_TRUE(step && track);
    // The card's coloured band scrolled up to the step's top edge, a little past it.
    const double bandInStep = band->mapToItem(step, QPointF(0, 0)).y();
    // The band's position is measured in the step's own visible area, so adding it to contentY
    // brings the band to the top edge, and 4 more takes it just past. From contentY 0 with the
    // band at 120, the step scrolls to 124 and the band starts at -4.
    step->setProperty("contentY", step->property("contentY").toDouble() + bandInStep + 4);
    win->settle();
    const QImage shot = win->grab();
    // The grabbed image is in device pixels while item positions are in logical ones; on a display
    // scaled by 2, a strip 10 high covers 20 rows of pixels.
    const double scale = shot.width() / double(window()->width());
    const QRectF trackAt = sceneRect(track);
    // The strip starts one unit below the track, so the track's own edge does not count as a
    // difference, and runs 10 units down.
    const QRectF under(trackAt.left(), trackAt.bottom() + 1, trackAt.width(), 10);
    // The lightest and darkest pixel there differ by no more than the card's own grain.
    const QRect r = QRectF(under.x() * scale, under.y() * scale, under.width() * scale, under.height() * scale)
                        .toAlignedRect() & shot.rect();
    int spread = 0;
    // A pixel is packed as 0xAARRGGBB, so the shifts pick red, green and blue in turn. The
    // channels are measured apart because two colours can differ strongly in one channel alone.
    // QRect's bottom and right are inclusive, hence the <= in the loops.
    for (int shift : {16, 8, 0}) {
        int low = 255, high = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const int value = int(shot.pixel(x, y) >> shift) & 0xff;
                low = std::min(low, value);
                high = std::max(high, value);
            }
        // The widest of the three channels decides. Channels spanning 250 to 255, 248 to 255 and
        // 240 to 255 give a spread of 15, which still passes.
        spread = std::max(spread, high - low);
    }
    EXPECT_LT(spread, 16) << "the scrolled step is drawn against the stub";
    // The check above does not end the test when it fails, so the picture is saved in that case
    // too.
    win->save(shot, "hire-scrolled.png");
}

} // namespace
} // namespace didid::test
