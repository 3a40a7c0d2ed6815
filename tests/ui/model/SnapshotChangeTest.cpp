// Which parts of the workspace's snapshot a change touched: each field lands in its own
// part, an employee's live status apart from the rest of the employee, and two snapshots
// differ exactly when some part does.

#include "ui/model/CompanySnapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace didid::test {
namespace {

// Fills a workspace snapshot with at least one value for each field the tests touch, then checks
// the two ways of comparing snapshots: a mask of the parts that differ, and the ids of the
// employees whose rows differ. Both tests are tables in which a row holds an edit and the answer
// it must give. The loop copies the base, lets the row edit the copy and compares the two, so rows
// never see each other's edits. Because no field in the base is left at its empty value, replacing
// the copy with a blank snapshot has to report the whole mask.
CompanySnapshot changeBase() {
    CompanySnapshot s;
    Company c;
    c.id = "c1";
    c.name = "Kestrel";
    s.company = c;
    Project p;
    p.id = "p1";
    p.name = "App";
    s.projects = {p};
    Employee iris;
    iris.id = "e1";
    iris.name = "Iris Chen";
    iris.title = "Engineer";
    Employee nora;
    nora.id = "e2";
    nora.name = "Nora Hale";
    s.employees = {iris, nora};
    Department d;
    d.id = "d1";
    d.name = "Engineering";
    s.departments = {d};
    WorkTask t;
    t.id = "t1";
    t.title = "Fix login";
    s.tasks = {t};
    InboxItem i;
    i.id = "i1";
    s.openInbox = {i};
    UpdatePost u;
    u.id = "u1";
    s.updates = {u};
    Routine r;
    r.id = "r1";
    s.routines = {r};
    Repo repo;
    repo.id = "g1";
    s.repos = {repo};
    s.spendToday = 1.5;
    s.spendMonth = 12;
    // The map holds e1 alone, so the case that writes 0.25 for e2 adds a key while the day's total
    // stays 1.5. The spend part must therefore be found from the map itself and not from the
    // totals.
    s.spendTodayByEmployee = {{"e1", 1.5}};
    s.unreadNotifications = 2;
    return s;
}

TEST(SnapshotChangeTest, EachChangeTouchesOnlyItsOwnPart) {
    namespace P = snap_part;
    struct Case {
        const char* name;
        std::function<void(CompanySnapshot&)> change;
        // A mask of part bits: 0 means nothing differs, and an edit that reaches two parts expects
        // their bits joined with |.
        unsigned parts;
    } cases[] = {
        {"nothing", [](CompanySnapshot&) {}, 0},
        {"the workspace renamed", [](CompanySnapshot& s) { s.company->name = "Falcon"; }, P::company},
        {"no workspace", [](CompanySnapshot& s) { s.company.reset(); }, P::company},
        {"a project renamed", [](CompanySnapshot& s) { s.projects[0].name = "Web"; }, P::projects},
        {"a status line", [](CompanySnapshot& s) { s.employees[0].statusLine = "Reading the brief"; }, P::employeeStatus},
        {"a status", [](CompanySnapshot& s) { s.employees[1].status = EmployeeStatus::working; }, P::employeeStatus},
        {"a status reason", [](CompanySnapshot& s) { s.employees[1].statusReason = "Budget"; }, P::employeeStatus},
        {"when the status changed",
         [](CompanySnapshot& s) { s.employees[1].statusChangedAt = fromMillis(5000); }, P::employeeStatus},
        {"a rename", [](CompanySnapshot& s) { s.employees[0].name = "Iris Park"; }, P::people},
        {"a pin", [](CompanySnapshot& s) { s.employees[1].pinned = true; }, P::people},
        {"a new manager", [](CompanySnapshot& s) { s.employees[0].reportsToId = "e2"; }, P::people},
        {"a rename and a status line",
         [](CompanySnapshot& s) {
             // The name belongs to e1 and the status line to e2, so the two bits come from
             // different employees and must still end up in one mask.
             s.employees[0].name = "Iris Park";
             s.employees[1].statusLine = "Writing";
         },
         P::people | P::employeeStatus},
        {"someone left", [](CompanySnapshot& s) { s.employees.pop_back(); }, P::employees},
        {"the order of people", [](CompanySnapshot& s) { std::swap(s.employees[0], s.employees[1]); }, P::people},
        {"a department renamed", [](CompanySnapshot& s) { s.departments[0].name = "Platform"; }, P::departments},
        {"a task moved", [](CompanySnapshot& s) { s.tasks[0].status = TaskStatus::done; }, P::tasks},
        {"an item read", [](CompanySnapshot& s) { s.openInbox[0].readAt = fromMillis(1); }, P::inbox},
        {"an update", [](CompanySnapshot& s) { s.updates.push_back(s.updates[0]); }, P::updates},
        {"a routine", [](CompanySnapshot& s) { s.routines.clear(); }, P::routines},
        {"a repository", [](CompanySnapshot& s) { s.repos[0].id = "g2"; }, P::repos},
        {"the day's spend", [](CompanySnapshot& s) { s.spendToday = 2; }, P::spend},
        {"the month's spend", [](CompanySnapshot& s) { s.spendMonth = 13; }, P::spend},
        {"someone's spend", [](CompanySnapshot& s) { s.spendTodayByEmployee["e2"] = 0.25; }, P::spend},
        {"notifications", [](CompanySnapshot& s) { s.unreadNotifications = 0; }, P::notifications},
        {"everything", [](CompanySnapshot& s) { s = CompanySnapshot{}; }, P::all},
    };
    // Stays const because the same base serves each row; the edits go to copies.
    const CompanySnapshot before = changeBase();
    for (const auto& c : cases) {
        CompanySnapshot after = before;
        c.change(after);
        EXPECT_EQ(CompanySnapshot::changedParts(before, after), c.parts) << c.name;
        // The answer must not depend on direction: an employee who left when read one way is a
        // hire when read the other, and both give the same mask.
        EXPECT_EQ(CompanySnapshot::changedParts(after, before), c.parts) << c.name;
        // No part changed exactly when the snapshots are the same.
        EXPECT_EQ(c.parts == 0, after == before) << c.name;
    }
}

// The employees whose row changed are matched by id, whatever their place: the hired and
// the changed in the new order, then those gone.
TEST(SnapshotChangeTest, ChangedEmployeesAreTheRowsThatDifferById) {
    // With Theo added, places 0, 1 and 2 hold e1, e2 and e3, which is what the indexes in the
    // edits below rely on.
    CompanySnapshot before = changeBase();
    Employee theo;
    theo.id = "e3";
    theo.name = "Theo Marsh";
    before.employees.push_back(theo);
    // Dee is kept out of the base, so her id is new wherever a case inserts her. The lambdas hold
    // her by reference, so she has to live until the loop ends.
    Employee dee;
    dee.id = "e4";
    dee.name = "Dee Ward";
    struct Case {
        const char* name;
        std::function<void(CompanySnapshot&)> change;
        // The order counts, since the vectors are compared item by item.
        std::vector<std::string> ids;
    } cases[] = {
        {"nothing", [](CompanySnapshot&) {}, {}},
        {"the status of one of three",
         [](CompanySnapshot& s) { s.employees[1].status = EmployeeStatus::working; }, {"e2"}},
        {"two status lines", [](CompanySnapshot& s) {
             // Place 2 is edited before place 0, yet e1 is expected before e3: the answer follows
             // the list and not the order of the edits.
             s.employees[2].statusLine = "Reading";
             s.employees[0].statusLine = "Writing";
         }, {"e1", "e3"}},
        {"a hire at the end", [&](CompanySnapshot& s) { s.employees.push_back(dee); }, {"e4"}},
        {"a hire in the middle", [&](CompanySnapshot& s) { s.employees.insert(s.employees.begin() + 1, dee); }, {"e4"}},
        {"someone left", [](CompanySnapshot& s) { s.employees.erase(s.employees.begin()); }, {"e1"}},
        {"a hire and a rename", [&](CompanySnapshot& s) {
             // The hire goes to place 3, so index 2 is still Theo. His rename gives e3 and the
             // hire e4, in list order.
             s.employees.push_back(dee);
             s.employees[2].name = "Theo Park";
         }, {"e3", "e4"}},
        {"the order of people", [](CompanySnapshot& s) { std::swap(s.employees[0], s.employees[2]); }, {}},
    };
    for (const auto& c : cases) {
        CompanySnapshot after = before;
        c.change(after);
        EXPECT_EQ(CompanySnapshot::changedEmployees(before, after), c.ids) << c.name;
    }
}

} // namespace
} // namespace didid::test
