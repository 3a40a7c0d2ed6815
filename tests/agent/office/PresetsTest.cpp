/*
 * Applies team presets to a workspace that already has a chief and checks what applyTeamPreset
 * stores, returns and announces. preset() supplies one team whose seats are out of hiring order,
 * and the tests use it as it is or alter a copy to reach an error. The log is emptied at the end
 * of SetUp, so the events compared later come from the test's own calls. Failures are judged by
 * row counts and by that log: a refused or broken preset has to leave both untouched.
 */
#include "agent/office/OfficeFixture.h"

#include "core/templates/RoleTemplates.h"

namespace didid::test {
namespace {

class PresetsTest : public OfficeFixture {
protected:
    void SetUp() override {
        company = service->createCompany("Team Co", "", SpaceTheme{}, "Cora Chief", "divozo-opus-5-5", "Main",
                                         std::nullopt);
        // The tests expect this id as the manager of top seats, so createCompany must have set it
        // before it is dereferenced.
        chief = *company.chiefOfStaffId;
        log.clear();
    }

    // Title and duties are built from the key: "dev" gives "Title dev" and "owns dev", the words
    // the message to the chief is compared with.
    static TeamPreset::Seat seat(std::string key, std::string name, std::optional<std::string> reportsTo,
                                 std::optional<std::string> department = std::nullopt,
                                 EmployeeKind kind = EmployeeKind::ic) {
        TeamPreset::Seat s;
        s.key = std::move(key);
        s.name = std::move(name);
        s.title = "Title " + s.key;
        s.owns = "owns " + s.key;
        s.kind = kind;
        s.reportsTo = std::move(reportsTo);
        s.department = std::move(department);
        // Has to be a name RoleTemplate::named finds, since the first test dereferences its result
        // to compare the avatar symbol.
        s.templateId = "software-engineer";
        s.persona = "Persona";
        s.model = "divozo-opus-5-5";
        return s;
    }

    TeamPreset preset() {
        TeamPreset p;
        p.name = "Builders";
        // Seats refer to the key "eng"; the name "Engineering" is what is matched against
        // departments the workspace already has.
        p.departments = {{"eng", "Engineering", "hammer", 0.3, "Builds"}};
        // The first seat reports to the second.
        p.seats = {seat("dev", "Dana Dev", "lead"), seat("lead", "Lou Lead", std::nullopt, "eng", EmployeeKind::manager),
                   seat("solo", "Sol Solo", std::nullopt)};
        p.seats[0].fast = true;
        // "ghost" is the key of no seat. Its rhythm is skipped without an error, which is why one
        // routine is expected below and not two.
        p.rhythms = {{"lead", "Weekly plan", RoutineKind::report, "0 10 * * 1", "Plan the week."},
                     {"ghost", "Never", RoutineKind::standup, "0 9 * * *", "Nobody."}};
        return p;
    }

    Company company;
    std::string chief;
};

TEST_F(PresetsTest, HiresManagersFirstAndReturnsTheSeatOrder) {
    auto hired = service->applyTeamPreset(preset(), company.id);
    ASSERT_EQ(hired.size(), 3u);
    EXPECT_EQ(hired[0].name, "Dana Dev");
    EXPECT_EQ(hired[1].name, "Lou Lead");
    EXPECT_EQ(hired[2].name, "Sol Solo");
    // The lead was hired before its report.
    EXPECT_LT(hired[1].sort, hired[0].sort);
    EXPECT_EQ(hired[0].reportsToId, hired[1].id);
    // A seat without reportsTo is placed under the chief.
    EXPECT_EQ(hired[1].reportsToId, chief);
    EXPECT_EQ(hired[2].reportsToId, chief);

    auto eng = rows<Department>("SELECT * FROM department WHERE companyId = ?", dbArgs(company.id));
    ASSERT_EQ(eng.size(), 1u);
    EXPECT_EQ(hired[1].departmentId, eng[0].id);
    EXPECT_EQ(hired[0].departmentId, eng[0].id); // its manager's department
    EXPECT_EQ(hired[2].departmentId, std::nullopt);
    // Lou's seat is the manager seat that names the department, and he becomes its head.
    EXPECT_EQ(eng[0].headEmployeeId, hired[1].id);
    EXPECT_TRUE(row<Employee>(hired[0].id)->fastMode);
    EXPECT_EQ(hired[0].avatar.symbol, RoleTemplate::named("software-engineer")->symbol);

    // preset() has no routine called "Daily brief", so the filter leaves just what the rhythms
    // produced.
    auto routines = rows<Routine>("SELECT * FROM routine WHERE companyId = ? AND name != 'Daily brief'",
                                  dbArgs(company.id));
    ASSERT_EQ(routines.size(), 1u);
    EXPECT_EQ(routines[0].employeeId, hired[1].id);
    // The rhythm gives a seat key and no department; the routine takes that of the employee hired
    // for the seat.
    EXPECT_EQ(routines[0].departmentId, eng[0].id);
    EXPECT_EQ(routines[0].kind, RoutineKind::report);
    EXPECT_TRUE(routines[0].nextRunAt);

    auto toChief = rows<Message>("SELECT * FROM message WHERE toId = ? AND subject = 'Your team'", dbArgs(chief));
    ASSERT_EQ(toChief.size(), 1u);
    EXPECT_EQ(toChief[0].act, SpeechAct::request);
    // The lines follow the seat order, not the hiring order, and the chief appears as "you"
    // because the message is addressed to the chief.
    EXPECT_EQ(toChief[0].bodyMD,
              "The CEO started this workspace with the Builders team:\n"
              "- Dana Dev, Title dev (reports to Lou Lead): owns dev\n"
              "- Lou Lead, Title lead (reports to you): owns lead\n"
              "- Sol Solo, Title solo (reports to you): owns solo\n\n"
              "Route work through the managers rather than to everyone at once. When you introduce yourself, mention "
              "the team in a sentence.");
    // Counted over the whole table: two notes for the seats under the chief and one for Dana under
    // Lou.
    EXPECT_EQ(rows<Message>("SELECT * FROM message WHERE subject = 'New direct report'").size(), 3u);
    EXPECT_TRUE(log.of("wake").empty());
    // One event covers the whole team, not one for each hire.
    EXPECT_EQ(log.of("memoryChanged"), (std::vector<std::string>{company.id}));
}

// In the first preset "a" and "b" report to each other; in the second "c" reports to a key that no
// seat has. Neither allows an order that hires every manager first, and both give the same error.
TEST_F(PresetsTest, AReportingLoopIsFoundBeforeAnythingIsWritten) {
    auto looped = preset();
    looped.seats.push_back(seat("a", "Ay", "b"));
    looped.seats.push_back(seat("b", "Bee", "a"));
    auto dangling = preset();
    dangling.seats.push_back(seat("c", "Cee", "nobody"));
    for (const auto& p : {looped, dangling}) {
        const auto employees = count("employee"), departments = count("department"), messages = count("message");
        expectError([&] { service->applyTeamPreset(p, company.id); },
                    OfficeError::invalid("The team Builders has a reporting loop."));
        EXPECT_EQ(count("employee"), employees);
        EXPECT_EQ(count("department"), departments);
        EXPECT_EQ(count("message"), messages);
    }
    EXPECT_TRUE(log.all().empty());
}

TEST_F(PresetsTest, AFailureHalfWayLeavesTheWorkspaceAsItWas) {
    // The insert fails when the "Weekly plan" rhythm is stored. Employees and departments written
    // by the same call must disappear with it, so they have to share one transaction.
    change([](Connection& c) {
        c.exec("CREATE TRIGGER fail_routine BEFORE INSERT ON routine BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    const auto employees = count("employee");
    EXPECT_THROW(service->applyTeamPreset(preset(), company.id), DatabaseError);
    EXPECT_EQ(count("employee"), employees);
    EXPECT_EQ(count("department"), 0);
    // Events may go out only once the write has succeeded.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(PresetsTest, ExistingDepartmentsAreReusedInAnyLetterCase) {
    auto existing = service->createDepartment(company.id, "ENGINEERING", "x", 0.1, std::nullopt, "");
    auto hired = service->applyTeamPreset(preset(), company.id);
    EXPECT_EQ(hired[1].departmentId, existing.id);
    EXPECT_EQ(count("department"), 1);
}

TEST_F(PresetsTest, EmptyPresetsAndWorkspacesWithoutAChief) {
    TeamPreset empty = preset();
    empty.seats.clear();
    // Without seats the call returns before it looks up the workspace: this unknown id gives an
    // empty list, while "nope" below, with seats, gives an error.
    EXPECT_TRUE(service->applyTeamPreset(empty, "no-such-company").empty());
    EXPECT_EQ(count("department"), 0);

    addCompany("bare");
    expectError([&] { service->applyTeamPreset(preset(), "bare"); },
                OfficeError::invalid("This workspace has no Chief of Staff."));
    expectError([&] { service->applyTeamPreset(preset(), "nope"); }, OfficeError::notFound("Company not found."));
    auto badModel = preset();
    // The bad model is on the last seat, and still no department remains from the seats before it.
    badModel.seats[2].model = "Opus Max!";
    expectError([&] { service->applyTeamPreset(badModel, company.id); },
                OfficeError::invalid("Unknown model \"Opus Max!\"."));
    EXPECT_EQ(count("department"), 0);
}

} // namespace
} // namespace didid::test
