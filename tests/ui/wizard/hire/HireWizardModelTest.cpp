// The hire wizard's bridge over a real office without a window: the draft binding, the
// manager's department, departments made on the spot, the sidebar's locked rows, and the
// hire itself, which stores once however often it is pressed and never half.

#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/model/Vault.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/wizard/hire/HireWizardModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

namespace didid::test {
namespace {

// Each test gets its own office with one company, one department and two analysts: Dee in Research
// and Lou in no department. The tests press the wizard's methods and then read the result from the
// flow, the snapshot or the database.
class HireWizardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        company = h.call([](OfficeService& s) {
            return s.createCompany("Acme", "Mission", SpaceTheme::defaultTheme(), std::string("Sam"),
                                   "divozo-opus-5-5", "First", std::nullopt);
        });
        research = h.call([&](OfficeService& s) {
            return s.createDepartment(company.id, "Research", "folder", 0.3, std::nullopt, "");
        });
        // Hires through the office service itself, so the people exist before the wizard does and
        // do not depend on the code under test. Returns the new employee's id.
        auto hire = [&](const std::string& name, std::optional<std::string> dept) {
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = name;
            spec.title = "Analyst";
            spec.model = "divozo-sonnet-5-5";
            spec.departmentId = std::move(dept);
            return h.call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); }).id;
        };
        dee = hire("Dee Deep", research.id);
        lou = hire("Lou Loose", std::nullopt);
        h->enterWorkspace(company.id);
        // The snapshot catches up with the office after a delay. Three employees are expected
        // although two were hired here, since the company starts with one of its own.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 3 && h->snap().departments.size() == 1; }));
        wizard = std::make_unique<HireWizardModel>(&h.model());
    }

    HireFlow& flow() { return h->hireFlow(); }
    // Returns a copy and needs an open flow. Changes to the copy count only after flow().set().
    HireState state() { return *flow().state(); }
    // Reads the database rather than the snapshot, so a person stored twice is seen even if the
    // screen has not caught up.
    size_t employeesNamed(const std::string& name) {
        auto all = h.read([&](Connection& db) { return Q::employees(db, company.id, true); });
        return size_t(std::count_if(all.begin(), all.end(), [&](const Employee& e) { return e.name == name; }));
    }
    size_t departmentsNamed(const std::string& name) {
        return size_t(std::count_if(h->snap().departments.begin(), h->snap().departments.end(),
                                    [&](const Department& d) { return d.name == name; }));
    }

    ModelHarness h;
    Company company;
    Department research;
    std::string dee, lou;
    // Declared last so it is destroyed before the harness whose model it points to.
    std::unique_ptr<HireWizardModel> wizard;
};

TEST_F(HireWizardModelTest, TheDraftBindingWritesOnlyWhatChanged) {
    // Closed: nothing to write into, and nothing opens.
    wizard->setNeed("A writer");
    EXPECT_FALSE(flow().state());
    EXPECT_FALSE(wizard->open());

    flow().begin();
    // Created after begin(), so opening the flow is not counted as a write.
    QSignalSpy writes(&flow(), &HireFlow::changed);
    wizard->setNeed("A writer");
    wizard->setNeed("A writer");
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(state().need, "A writer");
    // Sends back the manager the draft already has, and then an empty department, which means
    // none. Both match the draft, so the count stays at 1.
    wizard->setReportsToId(QString::fromStdString(*state().reportsToId));
    wizard->setDepartmentId(QString());
    EXPECT_EQ(writes.count(), 1);

    struct Case {
        QString mode;
        bool forward;
        int key;
    };
    // The direction follows the move between the two modes: to "role" is forward, back to
    // "describe" is not.
    for (const auto& c : std::vector<Case>{{"role", true, 1}, {"describe", false, 0}}) {
        wizard->setMode(c.mode);
        EXPECT_EQ(wizard->mode(), c.mode);
        EXPECT_EQ(state().forward, c.forward);
        EXPECT_EQ(wizard->stepKey(), c.key);
    }
    // The brief typed before the switch is still there.
    EXPECT_EQ(wizard->need(), "A writer");
    wizard->useExample(1);
    EXPECT_EQ(state().need, "An engineer to fix bugs and keep our iOS app's tests green");
    // There is no example at this index, so the brief stays as it was.
    wizard->useExample(7);
    EXPECT_EQ(state().need, "An engineer to fix bugs and keep our iOS app's tests green");
}

// A manager's department fills an empty choice and never replaces one. After Dee brings Research,
// picking Lou or the CEO, who bring none, does not clear it.
TEST_F(HireWizardModelTest, PickingAManagerBringsTheirDepartmentUnlessOneIsChosen) {
    struct Case {
        std::string name;
        std::vector<std::string> managers; // "" for the CEO
        std::optional<std::string> chosen;
        std::optional<std::string> department;
    };
    const std::vector<Case> cases = {
        {"a manager in a department", {dee}, std::nullopt, research.id},
        {"another manager afterwards keeps it", {dee, lou}, std::nullopt, research.id},
        {"a manager without one", {lou}, std::nullopt, std::nullopt},
        {"a chosen department stays", {dee}, std::string("picked"), std::string("picked")},
        {"the CEO", {dee, ""}, std::nullopt, research.id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flow().begin();
        auto s = state();
        // The flow opens with a manager already set. Clearing it makes the first pick a real
        // change, and the department is set to the case's starting point.
        s.reportsToId.reset();
        s.departmentId = c.chosen;
        flow().set(s);
        for (const auto& m : c.managers) wizard->setReportsToId(QString::fromStdString(m));
        EXPECT_EQ(state().departmentId, c.department);
    }
    // Picking "None" after the manager's department came: the hint names it.
    flow().begin();
    wizard->setReportsToId(QString::fromStdString(dee));
    // The draft now has no department, but the hint still names the one that Dee would bring.
    wizard->setDepartmentId(QString());
    EXPECT_EQ(wizard->hint(), "They'll join Research unless you pick one.");
    // The cards: the CEO first, then the team; the chips: "None", then the departments.
    ASSERT_EQ(wizard->peopleRows().size(), 4u);
    EXPECT_EQ(wizard->peopleRows()[0].id, "");
    EXPECT_EQ(wizard->peopleRows()[0].name, "You");
    EXPECT_EQ(wizard->peopleRows()[0].title, "CEO");
    ASSERT_EQ(wizard->departmentRows().size(), 2u);
    EXPECT_EQ(wizard->departmentRows()[0].name, "None");
    EXPECT_EQ(wizard->departmentRows()[1].name, "Research");
}

TEST_F(HireWizardModelTest, AFailedDepartmentKeepsTheEntryAsTyped) {
    // The trigger makes SQLite refuse the insert, so the failure comes from the store, after the
    // wizard has already accepted the name.
    h.write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_department BEFORE INSERT ON department BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        return 0;
    });
    flow().begin();
    flow().go(HireState::Step::placement);
    wizard->setAddingDepartment(true);
    wizard->setNewDepartment("Design");
    const auto toasts = h->notices().toasts().size();
    wizard->createDepartment();
    wizard->createDepartment(); // a second press while the first is stored does nothing
    ASSERT_TRUE(waitUntil([&] { return h->notices().toasts().size() > toasts; }));
    // Gives a second notice, if the extra press had caused one, the chance to arrive before the
    // exact count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(h->notices().toasts().size(), toasts + 1);
    EXPECT_TRUE(wizard->addingDepartment());
    EXPECT_EQ(wizard->newDepartment(), "Design");
    EXPECT_FALSE(state().departmentId);
}

// Outer spaces are trimmed and names are matched without regard to case. "  Design  " is stored,
// "design" then selects that same department, and "RESEARCH" selects the one from SetUp. A name of
// blanks alone closes the field, stores nothing and keeps its text.
TEST_F(HireWizardModelTest, ANewDepartmentIsStoredOnceAndSelected) {
    flow().begin();
    flow().go(HireState::Step::placement);
    struct Case {
        QString typed;
        bool stored;
        QString kept; // the field's text afterwards
    };
    const std::vector<Case> cases = {
        {"  \t ", false, "  \t "},
        {"  Design  ", true, ""},
        {"design", true, ""},
        {"RESEARCH", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clears the choice left by the previous case; otherwise the wait below could end on the
        // old department.
        wizard->setDepartmentId(QString());
        wizard->setAddingDepartment(true);
        wizard->setNewDepartment(c.typed);
        wizard->createDepartment();
        if (!c.stored) {
            EXPECT_FALSE(wizard->addingDepartment());
            EXPECT_EQ(wizard->newDepartment(), c.kept);
            EXPECT_FALSE(state().departmentId);
            continue;
        }
        // The entry stays as typed until the office has stored the department.
        EXPECT_EQ(wizard->newDepartment(), c.typed);
        ASSERT_TRUE(waitUntil([&] { return state().departmentId.has_value() && !wizard->addingDepartment(); }));
        EXPECT_EQ(wizard->newDepartment(), c.kept);
    }
    ASSERT_TRUE(waitUntil([&] { return departmentsNamed("Design") == 1; }));
    // Research and a single Design: four entries typed, one department added.
    EXPECT_EQ(h->snap().departments.size(), 2u);
    // The last case typed "RESEARCH", so the existing department is the one selected.
    EXPECT_EQ(state().departmentId, research.id);
    const Department* design = nullptr;
    for (const auto& d : h->snap().departments)
        if (d.name == "Design") design = &d;
    ASSERT_TRUE(design);
    EXPECT_EQ(design->icon, "folder");
    EXPECT_FALSE(design->headEmployeeId);
    EXPECT_EQ(design->purpose, "");
    // Leaving the step and coming back closes the field and empties it.
    wizard->setAddingDepartment(true);
    wizard->setNewDepartment("Half typed");
    // Going to another step is enough to drop a half-typed name; nothing is stored.
    flow().go(HireState::Step::start);
    EXPECT_FALSE(wizard->addingDepartment());
    EXPECT_EQ(wizard->newDepartment(), "");
}

TEST_F(HireWizardModelTest, TheSidebarLeadsBackOnly) {
    flow().begin();
    // A step that has not been reached yet cannot be jumped to, so the flow stays at the start.
    wizard->jump(2);
    EXPECT_EQ(state().step, HireState::Step::start);
    flow().go(HireState::Step::placement);
    auto s = state();
    s.step = HireState::Step::candidate;
    // While the candidate is being designed all three rows are locked, and the jump back below has
    // no effect until the flag is cleared.
    s.designing = true;
    flow().set(s);
    EXPECT_EQ(wizard->jumpable(), (QVariantList{false, false, false}));
    wizard->jump(0);
    EXPECT_EQ(state().step, HireState::Step::candidate);
    s.designing = false;
    flow().set(s);
    wizard->jump(0);
    EXPECT_EQ(state().step, HireState::Step::start);
    EXPECT_FALSE(state().forward);
    wizard->cancel();
    EXPECT_FALSE(flow().state());
}

// A second press while the hire is being stored does nothing: one person is hired.
TEST_F(HireWizardModelTest, PressingHireTwiceHiresOnce) {
    flow().begin(std::string("designer"));
    auto s = state();
    s.name = "Pat Twice";
    s.step = HireState::Step::candidate;
    flow().set(s);
    // The candidate step needs a draft that is ready to store, or the presses below would prove
    // nothing.
    ASSERT_TRUE(wizard->primaryEnabled());
    wizard->primary();
    // The flag must be set before primary() returns, since that is what stops the next press.
    EXPECT_TRUE(wizard->committing());
    EXPECT_FALSE(wizard->primaryEnabled());
    wizard->primary();
    // Goes past the wizard straight to the flow, which has to refuse a second store on its own.
    flow().commit();
    // The flow closes itself once the hire is stored, and the route then points to the new
    // employee.
    ASSERT_TRUE(waitUntil([&] { return !flow().state(); }));
    EXPECT_FALSE(wizard->committing());
    EXPECT_EQ(employeesNamed("Pat Twice"), 1u);
    EXPECT_EQ(h->navigation().route().kind, Route::Kind::employee);
}

// A login the office refuses leaves nobody hired and the card open; once it is put right,
// "Hire" hires exactly one person.
TEST_F(HireWizardModelTest, ARefusedGrantHiresNobodyAndTheRetryHiresOnce) {
    auto other = h.call([](OfficeService& s) {
        return s.createCompany("Other", "", SpaceTheme::defaultTheme(), std::nullopt, "divozo-opus-5-5", "General",
                               std::nullopt);
    });
    // The login belongs to the other company, so the office refuses to grant it to a hire in this
    // one.
    auto foreign = VaultItem::make("foreign-login", other.id, "Elsewhere", {}, {}, false, false);
    h.write([&](Connection& db) { db.insert(foreign); });
    flow().begin(std::string("marketer"));
    auto s = state();
    s.name = "Gil Grant";
    s.step = HireState::Step::candidate;
    s.apps = {"gmail"};
    s.logins = {foreign.id};
    s.fastMode = true;
    flow().set(s);
    const auto toasts = h->notices().toasts().size();
    wizard->primary();
    ASSERT_TRUE(waitUntil([&] { return !wizard->committing(); }));
    ASSERT_EQ(h->notices().toasts().size(), toasts + 1);
    EXPECT_EQ(h->notices().toasts().back().body, "That login belongs to another workspace.");
    ASSERT_TRUE(flow().state());
    // The whole draft must survive the refusal, so the user can correct one thing and press again.
    EXPECT_EQ(state(), s);
    EXPECT_EQ(employeesNamed("Gil Grant"), 0u);

    // Only the login is taken out; the app and the fast mode stay, and both are checked on the
    // stored employee.
    s.logins.clear();
    flow().set(s);
    wizard->primary();
    ASSERT_TRUE(waitUntil([&] { return !flow().state(); }));
    EXPECT_EQ(employeesNamed("Gil Grant"), 1u);
    // After a hire the route holds the new employee's id, which saves searching by name.
    auto hired = h.read([id = h->navigation().route().id](Connection& db) { return Q::byId<Employee>(db, id); });
    ASSERT_TRUE(hired);
    EXPECT_TRUE(hired->fastMode);
    EXPECT_EQ(h.call([&](OfficeService& o) { return o.grantedApps(hired->id); }), std::set<std::string>{"gmail"});
}

// Picking a role fills in the title and a name and moves on to placement in one step. Before any
// pick the template is "custom", which is also the last entry in the list of ten.
TEST_F(HireWizardModelTest, ChoosingARoleFillsTheDraftAndMovesOn) {
    flow().begin();
    EXPECT_EQ(wizard->templateId(), "custom");
    const auto roles = wizard->roles();
    ASSERT_EQ(roles.size(), 10);
    EXPECT_EQ(roles.front().toMap()["title"], "Engineering Manager");
    EXPECT_EQ(roles.back().toMap()["title"], "Custom");
    wizard->setMode("role");
    wizard->chooseTemplate("designer");
    EXPECT_EQ(state().step, HireState::Step::placement);
    EXPECT_EQ(state().mode, HireState::Mode::role);
    EXPECT_EQ(state().title, "Product Designer");
    EXPECT_FALSE(state().name.empty());
    EXPECT_TRUE(state().forward);
}

// The expected phases fit steps of 1.6 seconds, four to a round: 4.0 / 1.6 = 2.5 falls in the
// third, 5.0 in the fourth, and 6.4 starts over. A time below zero shows the first phase.
TEST(DesigningClock, ThePhaseFollowsTheClockItIsGiven) {
    double now = 0;
    // The clock reads "now" by reference, so the test moves time by assigning to it. The phase is
    // read after tick().
    DesigningClock clock([&] { return now; });
    struct Case {
        double t;
        QString phase;
    };
    for (const auto& c : std::vector<Case>{{0, "Reading your brief"},
                                           {1.6, "Shaping the role"},
                                           {4.0, "Writing their persona"},
                                           {5.0, "Choosing a model"},
                                           {6.4, "Reading your brief"},
                                           {-3, "Reading your brief"}}) {
        now = c.t;
        clock.tick();
        EXPECT_EQ(clock.phase(), c.phase) << c.t;
    }
    // The real clock only moves on.
    DesigningClock real;
    real.tick();
    auto first = real.seconds();
    real.tick();
    // Two ticks may fall on the same instant, so equal times are allowed and only going backwards
    // fails.
    EXPECT_GE(real.seconds(), first);
}

} // namespace
} // namespace didid::test
