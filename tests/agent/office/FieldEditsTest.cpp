/*
 * Checks that an update to an employee, department, company or project writes only the fields set
 * in its change, so that what others stored in the meantime stays. A case reads a copy of the row,
 * lets something else alter that row, then sends a change under the copy's id and reads the row
 * afresh. The cases run one after another on the same fixture, whose company and employee they
 * share. The second test covers edits that alter nothing and ids that do not exist.
 */
#include "agent/office/OrgFixture.h"

#include <fstream>

#include <gtest/gtest.h>

#include <filesystem>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

class FieldEditsTest : public OrgFixture {
protected:
    // The rows are added in the constructor, and since gtest builds a new fixture object for each
    // test, both tests start with them.
    FieldEditsTest() {
        addCompany("c1");
        addEmployee("dev", "Dee Dev");
    }

    // The employee as a caller reads it while idle.
    Employee idleCopy(const std::string& id) {
        // Idle is forced before the copy is taken so that the copy is certain to differ from the
        // row once turnStarts has run.
        setEmployee(id, [](Employee& e) { e.status = EmployeeStatus::idle; });
        return *row<Employee>(id);
    }
    // What a turn starting does to the employee's row.
    void turnStarts(const std::string& id) {
        setEmployee(id, [](Employee& e) { e.status = EmployeeStatus::working; });
    }
};

// A caller reads a record, something else changes the row, then the caller saves its
// edit: what changed in between must survive.
TEST_F(FieldEditsTest, WhatChangedBetweenACallersReadAndItsWriteSurvives) {
    struct Case {
        std::string name;
        std::function<void()> run;
    };
    // The lambdas capture by reference and are run before this function returns, so the fixture
    // and locals they use are still alive.
    std::vector<Case> cases = {
        {"an employee edit while a turn starts",
         [&] {
             // The copy says idle while the row says working by the time of the save. An update
             // that wrote the whole copy back would return the status to idle and fail the first
             // check below.
             Employee copy = idleCopy("dev");
             turnStarts("dev");
             EmployeeChange change;
             change.fastMode = true;
             change.title = "Staff Engineer";
             service->updateEmployee(copy.id, change);
             auto e = row<Employee>("dev");
             EXPECT_EQ(e->status, EmployeeStatus::working);
             EXPECT_TRUE(e->fastMode);
             EXPECT_EQ(e->title, "Staff Engineer");
         }},
        {"a department's hue from a copy read before a rename",
         [&] {
             // The folder name comes from the department name: "Growth" lives in growth, and after
             // the rename "Growth Marketing" lives in growth-marketing.
             Department d = service->createDepartment("c1", "Growth", "chart", 0.2, std::nullopt, "");
             const fs::path renamedFile = dir / "Didid" / "c1" / "departments" / "growth-marketing" / "DEPARTMENT.md";
             const fs::path oldFile = dir / "Didid" / "c1" / "departments" / "growth" / "DEPARTMENT.md";
             fs::create_directories(oldFile.parent_path());
             // A real file in the old folder lets the end of the case prove that the rename moved
             // it and that the later hue edit did not move it back.
             std::ofstream(oldFile) << "notes\n";
             Department copy = *row<Department>(d.id);
             DepartmentChange rename;
             rename.name = "Growth Marketing";
             service->updateDepartment(d.id, rename);
             DepartmentChange hue;
             // Only the hue is set. The copy still holds the name "Growth", and that old name must
             // not reach the row or the folder.
             hue.hue = 0.9;
             service->updateDepartment(copy.id, hue);
             auto stored = row<Department>(d.id);
             EXPECT_EQ(stored->name, "Growth Marketing");
             EXPECT_DOUBLE_EQ(stored->hue, 0.9);
             EXPECT_TRUE(fs::exists(renamedFile));
             EXPECT_FALSE(fs::exists(oldFile));
         }},
        {"a department's name from a copy read before a hue change",
         [&] {
             // The same pair of edits in the opposite order: the hue goes from 0.2 to 0.6 first,
             // and the rename must not bring 0.2 back.
             Department d = service->createDepartment("c1", "Ops", "gear", 0.2, std::nullopt, "");
             Department copy = *row<Department>(d.id);
             DepartmentChange hue;
             hue.hue = 0.6;
             service->updateDepartment(d.id, hue);
             DepartmentChange rename;
             rename.name = "Operations";
             service->updateDepartment(copy.id, rename);
             auto stored = row<Department>(d.id);
             EXPECT_EQ(stored->name, "Operations");
             EXPECT_DOUBLE_EQ(stored->hue, 0.6);
         }},
        {"a workspace's theme from a copy read before a task was numbered",
         [&] {
             // The copy keeps the task counter from before the task is created. Creating one task
             // raises it by one, and a mission edit that restored the old value would let the next
             // task reuse a number.
             Company copy = *row<Company>("c1");
             TaskDraft draft;
             draft.title = "Numbered";
             service->createTask(Caller::human(), std::string("c1"), draft);
             CompanyChange change;
             change.mission = "Edited";
             service->updateCompany(copy.id, change);
             auto stored = row<Company>("c1");
             EXPECT_EQ(stored->mission, "Edited");
             EXPECT_EQ(stored->nextTaskNumber, copy.nextTaskNumber + 1);
         }},
        {"a project's theme from a copy read before a rename and a repository link",
         [&] {
             // Three fields are set by three different calls (notes at creation, name by the
             // rename, repoId by ensureRepo), and the theme edit must keep them all.
             Project p = service->createProject("c1", "Site", std::nullopt, std::nullopt, "notes");
             Project copy = *row<Project>(p.id);
             ProjectChange rename;
             rename.name = "Website";
             service->updateProject(p.id, rename);
             fs::create_directories(dir / "site" / ".git");
             Repo repo = service->ensureRepo("c1", p.id, (dir / "site").string(), std::nullopt, std::nullopt);
             ProjectChange look;
             look.theme = SpaceTheme::defaultTheme();
             service->updateProject(copy.id, look);
             auto stored = row<Project>(p.id);
             EXPECT_EQ(stored->name, "Website");
             EXPECT_EQ(stored->repoId, repo.id);
             EXPECT_EQ(stored->theme, std::optional<SpaceTheme>(SpaceTheme::defaultTheme()));
             EXPECT_EQ(stored->notes, "notes");
             ProjectChange workspaceLook;
             // Assigning an empty theme is itself a change: it clears the stored theme, unlike
             // leaving the field out, which keeps it.
             workspaceLook.theme = std::optional<SpaceTheme>();
             service->updateProject(p.id, workspaceLook);
             EXPECT_EQ(row<Project>(p.id)->theme, std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST_F(FieldEditsTest, AnEmployeeEditChecksOnlyWhatItChangesAndWritesNothingWhenNothingChanges) {
    // A stored model that is no longer offered does not stop an edit of something else.
    setEmployee("dev", [](Employee& e) { e.model = "retired-model"; });
    EmployeeChange title;
    title.title = "Lead";
    EXPECT_NO_THROW(service->updateEmployee("dev", title));
    EXPECT_EQ(row<Employee>("dev")->title, "Lead");

    std::vector<std::string> changed;
    // The observer is registered after the first title edit, so only the repeated edit below could
    // put a table name in the list.
    auto subscription = db->observe([&](const TableSet& tables) {
        changed.insert(changed.end(), tables.begin(), tables.end());
    });
    // The title is already "Lead", so this change equals the row and must not report a write to
    // any table.
    service->updateEmployee("dev", title);
    EXPECT_TRUE(changed.empty());

    // An unknown id throws even when the change is empty, so an edit with nothing to do still has
    // to find its row first.
    EXPECT_THROW(service->updateEmployee("ghost", title), DatabaseError);
    EXPECT_THROW(service->updateDepartment("ghost", DepartmentChange{}), DatabaseError);
    EXPECT_THROW(service->updateCompany("ghost", CompanyChange{}), DatabaseError);
    EXPECT_THROW(service->updateProject("ghost", ProjectChange{}), DatabaseError);
}

} // namespace
