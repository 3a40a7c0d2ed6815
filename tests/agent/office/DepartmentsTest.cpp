/*
 * Drives the office service's department features against two seeded companies: creation, name
 * clashes, renames, membership, deletion and the org chart text. SetUp builds c1 as a reporting
 * chain from cos through mgr and lead down to dev, with peer beside mgr, and puts far alone in c2,
 * so a case can pick a caller inside or outside a reporting line or company. The tests act through
 * service and then read the stored rows back. The rename tests also follow the department's memory
 * file on disk, and log shows which notifications an action caused.
 */
#include "agent/office/OrgFixture.h"
#include "support/TestRuntime.h"

#include "core/memory/MemoryFileKey.h"
#include "core/memory/MemoryMirror.h"
#include "core/model/Apps.h"

#include <filesystem>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class DepartmentsTest : public OrgFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("cos", "Cat Chief", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Mia Manager", "c1", "cos", EmployeeKind::manager);
        addEmployee("lead", "Leo Lead", "c1", "mgr", EmployeeKind::manager);
        addEmployee("dev", "Dee Dev", "c1", "lead");
        addEmployee("peer", "Pat Peer", "c1", "cos", EmployeeKind::manager);
        addEmployee("far", "Far Away", "c2");
    }

    // The name is repeated in the description, so a department made as "Engineering" carries "Does
    // Engineering", the text the org chart test looks for.
    Department make(const std::string& name, std::optional<std::string> head = std::nullopt,
                    const Caller& by = Caller::system(), const std::string& company = "c1") {
        return service->createDepartment(company, name, "folder", 0.5, std::move(head), "Does " + name, by);
    }
};

TEST_F(DepartmentsTest, CreatesOrReturnsTheDepartmentOfThatName) {
    Department eng = make("Engineering", "lead");
    EXPECT_EQ(eng.sort, 0);
    EXPECT_EQ(eng.headEmployeeId, "lead");
    // Heading a department makes lead a member of it but leaves the reporting line alone.
    EXPECT_EQ(row<Employee>("lead")->departmentId, eng.id);
    EXPECT_EQ(row<Employee>("lead")->reportsToId, "mgr");

    // The name matches without regard to case, so the stored department comes back unchanged. The
    // new head is ignored, which is why dev stays without a department.
    Department again = make("ENGINEERING", "dev");
    EXPECT_EQ(again, eng);
    EXPECT_EQ(row<Employee>("dev")->departmentId, std::nullopt);
    Department elsewhere = make("Engineering", std::nullopt, Caller::system(), "c2");
    EXPECT_NE(elsewhere.id, eng.id);
    // Design gets position 1, not 2 or 3: the repeated call created nothing, and the Engineering
    // of c2 does not count towards c1.
    EXPECT_EQ(make("Design").sort, 1);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(DepartmentsTest, HeadsAreActiveColleaguesInTheAgentsOwnReportingLine) {
    addEmployee("gone", "Gone", "c1");
    fire("gone");
    struct Case {
        std::string name;
        std::string head;
        Caller by;
        OfficeError error;
    };
    // A to C fail because the head is in another company, fired or unknown, and all three give the
    // same message. Their callers are the human or the system, so the reporting line cannot be the
    // cause. In D the head is valid, but dev does not report up to peer.
    std::vector<Case> cases = {
        {"A", "far", Caller::human(), OfficeError::notFound("No active employee far.")},
        {"B", "gone", Caller::human(), OfficeError::notFound("No active employee gone.")},
        {"C", "nobody", Caller::system(), OfficeError::notFound("No active employee nobody.")},
        {"D", "dev", Caller::employee("peer"), OfficeError::denied("You can only place people in your own reporting line.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError([&] { make(c.name, c.head, c.by); }, c.error);
    }
    // A refused head must leave no department row behind, so this count comes before the two calls
    // that succeed.
    EXPECT_EQ(count("department"), 0);
    // The line is followed through several levels: dev reports to lead, who reports to mgr.
    EXPECT_NO_THROW(make("E", "dev", Caller::employee("mgr")));
    EXPECT_NO_THROW(make("F", "peer", Caller::employee("cos")));
}

TEST_F(DepartmentsTest, NamesThatWouldShareAMemoryFileAreRefused) {
    // "R&D" and "R D" differ as names, so the second is not taken as a request for the existing
    // department, yet both lead to the same memory file.
    Department rnd = make("R&D");
    expectError([&] { make("R D"); },
                OfficeError::invalid("The name R D is too close to the department R&D; choose a more distinct name."));
    Department ops = make("Ops");
    DepartmentChange renamed;
    renamed.name = "r-d";
    expectError([&] { service->updateDepartment(ops.id, renamed); },
                OfficeError::invalid("The name r-d is too close to the department R&D; choose a more distinct name."));
    // The refused rename must not have touched the stored row.
    EXPECT_EQ(row<Department>(ops.id)->name, "Ops");
    // Renaming a department within its own file name is fine.
    DepartmentChange recased;
    // The new name clashes only with the department being renamed, which must not count against
    // itself.
    recased.name = "r&d";
    EXPECT_NO_THROW(service->updateDepartment(rnd.id, recased));
}

TEST_F(DepartmentsTest, RenamingMovesTheMemoryFileWithTheCEOsEdits) {
    Department d = make("Growth");
    const fs::path root = dir / "Didid" / "c1" / "departments";
    const fs::path oldFile = root / "growth" / "DEPARTMENT.md";
    // The text is written by hand, so finding it again later shows that the file was moved and not
    // rendered anew.
    writeFile(oldFile, "edited by the CEO\n");
    auto key = [&](const fs::path& p) { return memoryFileKey(service->paths(), p); };
    change([&](Connection& c) {
        // The recorded hash is not computed from the file's text, so it can reach the final check
        // only if the rename carries it over as it is.
        c.insert(MemoryFile::make(key(oldFile), "c1", MemoryScope::department, d.id, "oldhash", clock));
    });
    // Emptied here so that the last check sees only what the rename itself reports.
    log.clear();

    DepartmentChange renamed;
    renamed.name = "Growth Marketing";
    service->updateDepartment(d.id, renamed);

    // The folder name is the department name in lower case with the space turned into a hyphen.
    const fs::path newFile = root / "growth-marketing" / "DEPARTMENT.md";
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(readFile(newFile), "edited by the CEO\n");
    auto files = rows<MemoryFile>("SELECT * FROM memory_file");
    // A single row shows that the rename updated the record and did not add a second one. The
    // assertion stops the test here because files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, key(newFile));
    EXPECT_EQ(files[0].ownerId, d.id);
    EXPECT_EQ(files[0].lastRenderedHash, "oldhash");
    EXPECT_EQ(log.all(), (std::vector<std::string>{"memoryChanged:c1"}));
}

TEST_F(DepartmentsTest, TheMovedFileIsTakenBackIntoTheDepartmentsMemory) {
    // End to end with the mirror: an edit made before the rename survives it.
    Department d = make("Growth");
    // The entry is stored before the first render so that the file starts with a known fact.
    change([&](Connection& c) {
        c.insert(MemoryEntry::make({.id = "m1", .companyId = "c1", .scope = MemoryScope::department,
                                    .ownerId = d.id, .authorKind = ActorKind::human, .kind = MemoryKind::fact,
                                    .body = "Old fact", .importance = 2},
                                   clock));
    });
    // The mirror shares the service's database and paths, so both work on the same file.
    MemoryMirror mirror(test::sharedRuntime(), db, service->paths());
    mirror.render("c1");
    const fs::path oldFile = dir / "Didid" / "c1" / "departments" / "growth" / "DEPARTMENT.md";
    std::string text = readFile(oldFile);
    // Appending keeps the rendered text intact and leaves one new bullet to be picked up.
    writeFile(oldFile, text + "- New fact from the CEO\n");

    DepartmentChange renamed;
    renamed.name = "Demand";
    service->updateDepartment(d.id, renamed);
    // By the end of this render the line added by hand must be a memory entry, although its file
    // changed folders in between.
    mirror.render("c1");

    auto bodies = db->read([&](Connection& c) {
        std::vector<std::string> out;
        // Entries are looked up by the department's id, which a rename does not change. The
        // expected body is the bullet's text without its leading dash.
        for (auto& e : Q::memories(c, "c1", MemoryScope::department, d.id)) out.push_back(e.body);
        return out;
    });
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "New fact from the CEO"), bodies.end());
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "Old fact"), bodies.end());
    EXPECT_FALSE(fs::exists(oldFile));
}

TEST_F(DepartmentsTest, AssigningFollowsTheReportingLine) {
    Department eng = make("Engineering");
    Department far = make("Far", std::nullopt, Caller::system(), "c2");
    struct Case {
        Caller by;
        std::string employee;
        std::optional<std::string> department;
        // No error means that the call must succeed.
        std::optional<OfficeError> error;
    };
    // The chief of staff's reach ends at the company: far is reported as not found, not as denied.
    // The same holds for a department, since far.id exists but belongs to c2 while dev is in c1.
    std::vector<Case> cases = {
        {Caller::employee("mgr"), "dev", eng.id, std::nullopt},   // a report's report
        {Caller::employee("dev"), "dev", eng.id, std::nullopt},   // oneself
        {Caller::employee("cos"), "peer", eng.id, std::nullopt},  // the chief of staff: anyone
        {Caller::human(), "mgr", eng.id, std::nullopt},
        {Caller::employee("peer"), "dev", eng.id, OfficeError::denied("You can only place people in your own reporting line.")},
        {Caller::employee("cos"), "far", eng.id, OfficeError::notFound("No active employee far.")},
        {Caller::human(), "dev", far.id, OfficeError::notFound("No department " + far.id + ".")},
        {Caller::human(), "dev", "nope", OfficeError::notFound("No department nope.")},
        {Caller::human(), "ghost", eng.id, OfficeError::notFound("No active employee ghost.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.employee);
        if (c.error)
            expectError([&] { service->assignDepartment(c.by, c.employee, c.department); }, *c.error);
        else
            EXPECT_NO_THROW(service->assignDepartment(c.by, c.employee, c.department));
    }
    // The first cases put dev in Engineering, and the three refused cases that also name dev must
    // not have changed that.
    EXPECT_EQ(row<Employee>("dev")->departmentId, eng.id);
    EXPECT_EQ(row<Employee>("far")->departmentId, std::nullopt);
    // Passing no department takes the employee out of the current one.
    service->assignDepartment(Caller::human(), "dev", std::nullopt);
    EXPECT_EQ(row<Employee>("dev")->departmentId, std::nullopt);
}

TEST_F(DepartmentsTest, DeletingLeavesMembersWithoutADepartment) {
    Department eng = make("Engineering", "lead");
    service->assignDepartment(Caller::human(), "dev", eng.id);
    // Fired while still a member, so the deletion has to clear the department on inactive
    // employees too.
    fire("dev");
    service->deleteDepartment(eng.id);
    EXPECT_FALSE(row<Department>(eng.id));
    EXPECT_EQ(row<Employee>("lead")->departmentId, std::nullopt);
    EXPECT_EQ(row<Employee>("dev")->departmentId, std::nullopt);
    // Deleting an unknown id does nothing and is not an error.
    EXPECT_NO_THROW(service->deleteDepartment("nope"));
}

TEST_F(DepartmentsTest, OrgChartText) {
    addCompany("c3");
    addEmployee("a", "Ann Top", "c3");
    addEmployee("b", "Ben Below", "c3", "a");
    EXPECT_EQ(service->orgChartText("c3", "b", 5),
              "CEO (human)\n"
              "  - Ann Top [a] Engineer \u00b7 Idle \u00b7 0 open tasks\n"
              "    - Ben Below [b] Engineer \u00b7 Idle \u00b7 0 open tasks  \u2190 you");
    // The last argument limits the levels shown. With 1, Ben is left out even though he is the one
    // the chart is drawn for, so no "you" marker appears.
    EXPECT_EQ(service->orgChartText("c3", "b", 1),
              "CEO (human)\n"
              "  - Ann Top [a] Engineer \u00b7 Idle \u00b7 0 open tasks");

    // Departments, work, apps, status lines and a fired head.
    Department eng = make("Engineering", "lead", Caller::system(), "c1");
    addEmployee("h", "Hal Head", "c1");
    // Hal has to become head before being fired, because a fired employee is refused as head.
    make("Empty", "h");
    fire("h");
    setEmployee("dev", [](Employee& e) {
        e.statusLine = "Fixing the build";
        e.status = EmployeeStatus::working;
    });
    service->assignDepartment(Caller::human(), "dev", eng.id);
    // Of these four tasks, the one in progress and the blocked one count as open, while backlog
    // and done do not, giving "2 open tasks".
    addTask("t1", "AC-1", "dev", TaskStatus::inProgress);
    addTask("t2", "AC-2", "dev", TaskStatus::blocked);
    addTask("t3", "AC-3", "dev", TaskStatus::backlog);
    addTask("t4", "AC-4", "dev", TaskStatus::done);
    // Slack is stored before Gmail but the chart must show "Gmail, Slack", so the list does not
    // follow insertion order.
    change([&](Connection& c) {
        c.insert(AppConnection::make("c1", "slack", "Slack", std::nullopt, std::nullopt,
                                     AppConnection::Status::active, clock));
        c.insert(AppConnection::make("c1", "gmail", "Gmail", std::nullopt, std::nullopt,
                                     AppConnection::Status::active, clock));
        c.insert(AppGrant::make("dev", "slack", clock));
        c.insert(AppGrant::make("dev", "gmail", clock));
    });
    std::string chart = service->orgChartText("c1", "dev", 5);
    // Each level indents by two spaces: cos 2, mgr 4, lead 6 and dev 8.
    EXPECT_NE(chart.find("\n        - Dee Dev [dev] Engineer \u00b7 Engineering \u00b7 Working \u00b7 2 open tasks \u00b7 apps: "
                         "Gmail, Slack \u2014 \"Fixing the build\"  \u2190 you"),
              std::string::npos)
        << chart;
    EXPECT_NE(chart.find("\n\nDepartments:\n- Engineering [" + eng.id + "], head Leo Lead: Does Engineering\n- Empty ["),
              std::string::npos)
        << chart;
    // The line for Empty names no head, since Hal was fired.
    EXPECT_TRUE(chart.ends_with("]: Does Empty")) << chart;
    // With no levels allowed, no employee line is left. Department lines start with the dash
    // itself, so they do not match the indented pattern.
    EXPECT_EQ(service->orgChartText("c1", std::nullopt, 0).find("  - "), std::string::npos);
}

} // namespace
} // namespace didid::test
