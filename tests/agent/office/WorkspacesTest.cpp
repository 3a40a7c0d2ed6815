/*
 * Drives the creation, change and archiving of workspaces through the office service and checks
 * the traces they leave: database rows, folders under the root and logged events. Creation takes
 * either a plain argument list or a full setup with a team and apps. Both must be all or nothing,
 * so the failure tests look for leftovers in all three places. Other tests pin down values derived
 * on creation, such as slugs, sort positions, the chief's defaults and the first due time of the
 * daily brief.
 */
#include "agent/office/OfficeFixture.h"

#include "core/model/Audit.h"
#include "core/templates/RoleTemplates.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class WorkspacesTest : public OfficeFixture {
protected:
    // The defaults give a valid workspace, so a test names only what it is about. Passing no chief
    // name leaves the choice to the service, which differs from passing an empty one.
    Company create(const std::string& name, const std::string& mission = "Make things",
                   SpaceTheme theme = SpaceTheme{}, std::optional<std::string> cos = "Casey Chief",
                   std::optional<std::string> projectPath = std::nullopt) {
        return service->createCompany(name, mission, theme, cos, "divozo-opus-5-5", "First", projectPath);
    }
    // Needs a stored workspace that has a chief, since both the id and the row are dereferenced
    // without a check.
    Employee chiefOf(const Company& c) { return *row<Employee>(*c.chiefOfStaffId); }
    fs::path root() { return dir / "Didid"; }
};

TEST_F(WorkspacesTest, CreatesAWorkspaceThatRunsByItself) {
    SpaceTheme theme;
    // The first number, 0.25, comes back below as the hue of the chief's avatar.
    theme.colors = {ThemeColor{0.25, 0.5}};
    Company c = create("Acme Labs", "Ship rockets", theme);

    ASSERT_TRUE(c.chiefOfStaffId);
    // The slug and the task prefix both derive from the name: "Acme Labs" becomes acme-labs and
    // AL.
    EXPECT_EQ(c.slug, "acme-labs");
    EXPECT_EQ(c.taskPrefix, "AL");
    EXPECT_EQ(c.sort, 0);
    EXPECT_EQ(*row<Company>(c.id), c);

    Employee cos = chiefOf(c);
    EXPECT_EQ(cos.name, "Casey Chief");
    EXPECT_EQ(cos.title, "Chief of Staff");
    EXPECT_EQ(cos.kind, EmployeeKind::chiefOfStaff);
    EXPECT_EQ(cos.permissionProfile, PermissionProfile::senior);
    EXPECT_EQ(cos.model, "divozo-opus-5-5");
    EXPECT_EQ(cos.roleTemplateId, "chief-of-staff");
    EXPECT_EQ(cos.personaMD, RoleTemplate::named("chief-of-staff")->persona);
    EXPECT_EQ(cos.avatar.symbol, "star.fill");
    EXPECT_DOUBLE_EQ(cos.avatar.hue, 0.25);
    EXPECT_TRUE(cos.pinned && cos.canHire && cos.directLineToCEO);
    EXPECT_EQ(cos.workspacePath, (root() / "acme-labs" / "people" / "casey-chief" / "workspace").string());

    auto welcome = messagesTo(cos.id);
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_EQ(welcome[0].subject, "Welcome aboard");
    EXPECT_EQ(welcome[0].act, SpeechAct::request);
    EXPECT_EQ(welcome[0].fromKind, ActorKind::system);
    // Compared word for word, because this text is the chief's first instruction; the mission is
    // set into its first line.
    EXPECT_EQ(welcome[0].bodyMD,
              "You were just hired as Chief of Staff of the Acme Labs workspace. What it's for: Ship rockets\n"
              "Introduce yourself to the CEO in 3\u20134 sentences with send_message(to: \"human\", act: \"inform\"): "
              "who you are, how you'll run things, and one smart question about their priorities. If you know what "
              "the workspace is for, save it with remember(scope: \"workspace\"). Keep it brief.");

    auto routines = rows<Routine>("SELECT * FROM routine WHERE companyId = ?", dbArgs(c.id));
    ASSERT_EQ(routines.size(), 1u);
    EXPECT_EQ(routines[0].name, "Daily brief");
    EXPECT_EQ(routines[0].cron, "0 9 * * 1-5");
    EXPECT_EQ(routines[0].employeeId, cos.id);
    EXPECT_TRUE(routines[0].nextRunAt);

    auto projects = rows<Project>("SELECT * FROM project WHERE companyId = ?", dbArgs(c.id));
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].name, "First");
    // Ordered by time, so this also shows that the workspace is recorded before its first project.
    auto audit = rows<AuditLog>("SELECT * FROM audit_log WHERE companyId = ? ORDER BY ts", dbArgs(c.id));
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].action, "create_company");
    EXPECT_EQ(audit[0].data, "Acme Labs");
    EXPECT_EQ(audit[1].action, "create_project");

    EXPECT_EQ(readFile(root() / "acme-labs" / "people" / "casey-chief" / "MEMORY.md"),
              "# Casey Chief \u2014 memory\n");
    EXPECT_TRUE(fs::is_directory(root() / "acme-labs" / "people" / "casey-chief" / "workspace"));
    EXPECT_TRUE(fs::is_directory(root() / "acme-labs" / "projects" / projects[0].slug / "docs"));
    // The complete log in order: exactly two events, with the chief woken last.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"memoryChanged:" + c.id, "wake:" + cos.id}));
}

TEST_F(WorkspacesTest, SlugsAreUniqueAmongAllWorkspacesAndSortCountsThemAll) {
    Company a = create("Acme");
    // Archived before the next one is made, yet it still holds the slug acme and still counts for
    // sorting, so the second workspace gets acme-2 and sort 1.
    service->archiveCompany(a.id);
    Company b = create("acme!");
    Company d = create("ACME");
    // Neither this name nor "!!!" leaves a character usable in a slug, so both fall back to
    // untitled, and the second gets a number as any duplicate does.
    Company e = create("\u00e9\u00e9");
    Company f = create("!!!");
    EXPECT_EQ(a.slug, "acme");
    EXPECT_EQ(b.slug, "acme-2");
    EXPECT_EQ(d.slug, "acme-3");
    EXPECT_EQ(e.slug, "untitled");
    EXPECT_EQ(f.slug, "untitled-2");
    EXPECT_EQ((std::vector<int64_t>{a.sort, b.sort, d.sort}), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(WorkspacesTest, ChiefOfStaffDefaultsAndAnEmptyMission) {
    // An empty chief name is kept as given; only a missing one, as in the second half of this
    // test, makes the service pick.
    Company named = create("One", "", SpaceTheme{}, std::string());
    Employee empty = chiefOf(named);
    EXPECT_EQ(empty.name, "");
    EXPECT_DOUBLE_EQ(empty.avatar.hue, 0.7);
    auto body = messagesTo(empty.id).at(0).bodyMD;
    EXPECT_EQ(body.find("What it's for: "), std::string::npos);
    // With no mission its sentence is dropped, but the space before it stays, hence the blank
    // ahead of the line break.
    EXPECT_TRUE(body.starts_with("You were just hired as Chief of Staff of the One workspace. \nIntroduce"));

    Company picked = create("Two", "", SpaceTheme{}, std::nullopt);
    const auto& names = RoleTemplate::named("chief-of-staff")->suggestedNames;
    // Any suggested name will do, so the test does not depend on which one is picked.
    EXPECT_NE(std::find(names.begin(), names.end(), chiefOf(picked).name), names.end());
}

TEST_F(WorkspacesTest, TheDailyBriefMadeOnAFridayAfternoonIsDueMondayAtNine) {
    using namespace date;
    const auto* zone = currentZone();
    // Turns a wall-clock hour in the current zone into a time in milliseconds. Choosing the
    // earliest settles an hour that occurs twice when clocks go back, which would otherwise throw.
    auto local = [&](year_month_day day, int hour) {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(
            zone->to_sys(local_days{day} + std::chrono::hours(hour), choose::earliest));
    };
    auto friday = local(2026_y / January / 2, 15);
    // The clock is moved by a difference, so this sets it to exactly Friday 15:00 before the
    // workspace is created.
    clock.advance(friday - clock.now());
    Company c = create("Brief");
    auto brief = rows<Routine>("SELECT * FROM routine WHERE companyId = ?", dbArgs(c.id)).at(0);
    EXPECT_EQ(brief.timezone, zone->name());
    // The schedule is nine o'clock from Monday to Friday. Friday's nine has passed by 15:00 and
    // the weekend is excluded, which leaves Monday the 5th.
    EXPECT_EQ(brief.nextRunAt, local(2026_y / January / 5, 9));
}

TEST_F(WorkspacesTest, AnExistingMemoryFileIsLeftAlone) {
    // The path has to match what creation derives from the name Keep and the default chief Casey
    // Chief; otherwise the file would not be in its way.
    writeFile(root() / "keep" / "people" / "casey-chief" / "MEMORY.md", "my notes\n");
    create("Keep");
    EXPECT_EQ(readFile(root() / "keep" / "people" / "casey-chief" / "MEMORY.md"), "my notes\n");
}

TEST_F(WorkspacesTest, AFailureAnywhereLeavesNoHalfMadeWorkspace) {
    // The first project is the last step of creation; make its insert fail.
    change([](Connection& c) {
        // ABORT turns the insert into a database error after the rows of the earlier steps were
        // written, so the zero counts below depend on the whole creation being rolled back.
        c.exec("CREATE TRIGGER fail_project BEFORE INSERT ON project BEGIN SELECT RAISE(ABORT, 'no projects'); END");
    });
    EXPECT_THROW(create("Half"), DatabaseError);
    for (auto table : {"company", "employee", "message", "routine", "audit_log", "project"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table), 0);
    }
    EXPECT_FALSE(fs::exists(root() / "half"));
    // No event may go out either, or something would be told to wake a chief who does not exist.
    EXPECT_TRUE(log.all().empty());
}

TEST_F(WorkspacesTest, AModelTheAgentToolCannotTakeIsRefusedBeforeAnyWrite) {
    // Calls the service directly because create() always passes a valid model.
    expectError([&] { service->createCompany("X", "", SpaceTheme{}, "C", "--danger", "P", std::nullopt); },
                OfficeError::invalid("Unknown model \"--danger\"."));
    EXPECT_EQ(count("company"), 0);
}

TEST_F(WorkspacesTest, ArchivingStopsTheActiveEmployeesOnly) {
    Company c = create("Arch");
    addEmployee("e1", "Ed One", c.id);
    addEmployee("e2", "Ed Two", c.id);
    // Fired before archiving, so e2 must be missing from the stop events, while the chief and e1
    // each get one.
    fire("e2");
    log.clear();
    service->archiveCompany(c.id);
    EXPECT_TRUE(row<Company>(c.id)->archivedAt);
    EXPECT_EQ(log.of("stopEmployee"), (std::vector<std::string>{*c.chiefOfStaffId, "e1"}));

    log.clear();
    // An unknown id is ignored without an error or an event, whereas updateCompany throws for one.
    service->archiveCompany("nope");
    EXPECT_TRUE(log.all().empty());
}

TEST_F(WorkspacesTest, UpdateCompanyWritesTheChangedFields) {
    Company c = create("Upd");
    // Only the fields set here are to be written; the others must keep their stored values.
    CompanyChange change;
    change.mission = "New mission";
    c.settings.hopCap = 3;
    change.settings = c.settings;
    service->updateCompany(c.id, change);
    // Brings the local copy up to date by hand, so comparing whole rows also catches a change to a
    // field that was not asked for.
    c.mission = "New mission";
    EXPECT_EQ(*row<Company>(c.id), c);
    EXPECT_THROW(service->updateCompany("ghost", change), DatabaseError);
}

// A workspace set up with its chief's settings, a team with a manager and a report, and
// apps for the chief and one hire named by its seat key.
CompanySetup teamSetup() {
    CompanySetup s;
    s.name = "Crew";
    s.mission = "Ship";
    s.cosName = "Casey Chief";
    s.cosModel = "divozo-opus-5-5";
    s.cosEffort = "max";
    s.cosFast = true;
    s.cosApps = {"gmail"};
    s.firstProject = "First";
    s.team.name = "first hires";
    s.team.departments = {{"eng", "Engineering", "hammer", 0.3, "Builds"}};
    // The seat named by up is the one reported to; with none, the hire reports to the chief.
    auto seat = [](std::string key, std::string name, std::optional<std::string> up, EmployeeKind kind) {
        TeamPreset::Seat seat;
        seat.key = key;
        seat.name = name;
        seat.title = "Title " + key;
        seat.kind = kind;
        seat.reportsTo = std::move(up);
        seat.department = "eng";
        seat.templateId = "software-engineer";
        seat.model = "divozo-sonnet-5-5";
        return seat;
    };
    // The report comes first, so seat order and hiring order differ.
    s.team.seats = {seat("B-2", "Dana Dev", "A-1", EmployeeKind::ic), seat("A-1", "Lou Lead", std::nullopt,
                                                                           EmployeeKind::manager)};
    // Keyed by seat, so the entry still reaches Dana when the manager listed after her is hired
    // first.
    s.seatApps = {{"B-2", {"notion", "linear"}}};
    return s;
}

TEST_F(WorkspacesTest, AWorkspaceWithItsTeamAndAppsIsOneSetup) {
    Company c = service->createCompany(teamSetup());
    Employee cos = chiefOf(c);
    EXPECT_EQ(cos.effort, std::optional<std::string>("max"));
    EXPECT_TRUE(cos.fastMode);
    EXPECT_EQ(service->grantedApps(cos.id), std::set<std::string>{"gmail"});

    // The setup returns only the workspace, so the hires are looked up by name.
    auto dana = rows<Employee>("SELECT * FROM employee WHERE name = 'Dana Dev'");
    auto lou = rows<Employee>("SELECT * FROM employee WHERE name = 'Lou Lead'");
    ASSERT_EQ(dana.size(), 1u);
    ASSERT_EQ(lou.size(), 1u);
    // Dana's seat is listed first but points at Lou, so her link has to resolve to the id Lou gets
    // during the same creation.
    EXPECT_EQ(dana[0].reportsToId, lou[0].id);
    EXPECT_EQ(lou[0].reportsToId, cos.id);
    // Apps follow the seat, not the position in hiring order.
    EXPECT_EQ(service->grantedApps(dana[0].id), (std::set<std::string>{"linear", "notion"}));
    EXPECT_TRUE(service->grantedApps(lou[0].id).empty());
    EXPECT_EQ(count("department"), 1);
    EXPECT_TRUE(fs::exists(root() / "crew" / "people" / dana[0].slug / "MEMORY.md"));
    // The chief is woken once the whole setup is stored.
    EXPECT_EQ(log.of("wake"), std::vector<std::string>{cos.id});
}

TEST_F(WorkspacesTest, ASetupThatFailsAnywhereLeavesNoWorkspace) {
    struct Case {
        std::string what;
        // Changes a fresh setup, or the database itself, just before the attempt.
        std::function<void(CompanySetup&)> spoil;
        std::optional<OfficeError> error; // none: a database error
    };
    // Seat 0 is B-2, the report, and seat 1 is A-1, the manager. Making A-1 report to B-2
    // therefore closes a circle of two.
    std::vector<Case> cases = {
        {"a reporting loop", [](CompanySetup& s) { s.team.seats[1].reportsTo = "B-2"; },
         OfficeError::invalid("The team first hires has a reporting loop.")},
        {"an unknown model", [](CompanySetup& s) { s.team.seats[0].model = "--x"; },
         OfficeError::invalid("Unknown model \"--x\".")},
        {"an unknown effort for a hire", [](CompanySetup& s) { s.team.seats[0].effort = "bogus"; },
         OfficeError::invalid("Unknown effort \"bogus\". Use low, medium, high, xhigh or max.")},
        {"an unknown effort for the chief", [](CompanySetup& s) { s.cosEffort = "bogus"; },
         OfficeError::invalid("Unknown effort \"bogus\". Use low, medium, high, xhigh or max.")},
        {"apps for no seat", [](CompanySetup& s) { s.seatApps["Z-9"] = {"gmail"}; },
         OfficeError::invalid("No first hire Z-9 to give apps to.")},
        {"a grant the database refuses",
         [this](CompanySetup&) {
             // Refuses only linear, so the failure comes from a hire's app and not from the
             // chief's gmail. The trigger remains in the database for the rest of the test, so
             // this case has to stay last.
             change([](Connection& c) {
                 c.exec("CREATE TRIGGER fail_grant BEFORE INSERT ON app_grant WHEN NEW.app = 'linear' "
                        "BEGIN SELECT RAISE(ABORT, 'no'); END");
             });
         },
         std::nullopt},
    };
    // All cases share one database, and every one must leave it empty for the next one's counts to
    // hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = teamSetup();
        c.spoil(setup);
        if (c.error)
            expectError([&] { service->createCompany(setup); }, *c.error);
        else
            EXPECT_THROW(service->createCompany(setup), DatabaseError);
        for (auto table : {"company", "employee", "department", "message", "routine", "project", "app_grant"}) {
            SCOPED_TRACE(table);
            EXPECT_EQ(count(table), 0);
        }
        EXPECT_FALSE(fs::exists(root() / "crew"));
        EXPECT_TRUE(log.all().empty());
    }
}

} // namespace
} // namespace didid::test
