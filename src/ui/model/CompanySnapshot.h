#pragma once

// The read model of the open workspace, and the workspace picker's figures. Plain values
// fetched in one read, or observed in parts so that a write reads again only the parts it
// touched; equality lets an unchanged result cost no interface update.

#include "core/db/Connection.h"
#include "core/db/ValueObservation.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Routine.h"
#include "core/model/Task.h"
#include "core/model/UpdatePost.h"
#include "core/policy/OrgPolicy.h"
#include "core/util/Time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// The parts of the snapshot a page may show, as bits of a mask. An employee's live status
// (status, its reason and line, when it changed) is a part apart from the rest of the
// employee: it changes all the time while people work.
namespace snap_part {
inline constexpr unsigned company = 1u << 0;
inline constexpr unsigned projects = 1u << 1;
inline constexpr unsigned people = 1u << 2;         // the employees but their live status
inline constexpr unsigned employeeStatus = 1u << 3; // status, statusReason, statusLine, statusChangedAt
inline constexpr unsigned departments = 1u << 4;
inline constexpr unsigned tasks = 1u << 5;
inline constexpr unsigned inbox = 1u << 6;
inline constexpr unsigned updates = 1u << 7;
inline constexpr unsigned routines = 1u << 8;
inline constexpr unsigned repos = 1u << 9;
inline constexpr unsigned spend = 1u << 10;
inline constexpr unsigned notifications = 1u << 11;
inline constexpr unsigned employees = people | employeeStatus;
inline constexpr unsigned all = (1u << 12) - 1;
} // namespace snap_part

struct CompanySnapshot {
    static constexpr int64_t updateLimit = 40;

    std::optional<Company> company;
    std::vector<Project> projects;
    std::vector<Employee> employees;
    std::vector<Department> departments;
    std::vector<WorkTask> tasks;
    std::vector<InboxItem> openInbox;
    std::vector<UpdatePost> updates;
    std::vector<Routine> routines;
    std::vector<Repo> repos;
    double spendToday = 0;
    double spendMonth = 0;
    std::map<std::string, double> spendTodayByEmployee;
    int64_t unreadNotifications = 0;

    // Throws the first database error; `now` is the moment the day and month start from.
    static CompanySnapshot fetch(Connection& db, const std::string& company, Timestamp now);
    // The same fetch in parts, for observeParts: "company", "projects", "employees",
    // "departments", "tasks", "inbox", "updates", "routines", "repos", "spend" (the day's
    // and month's, from `clock`'s now when the part runs) and "notifications".
    static std::vector<ObservedPart<CompanySnapshot>> parts(const std::string& company, const Clock& clock);

    const Employee* employee(const std::optional<std::string>& id) const;
    const Project* project(const std::optional<std::string>& id) const;
    const Department* department(const std::optional<std::string>& id) const;
    const WorkTask* task(const std::optional<std::string>& id) const;
    OrgSnapshot org() const { return OrgSnapshot(employees); }

    // The snap_part bits of the parts that differ between the two.
    static unsigned changedParts(const CompanySnapshot& before, const CompanySnapshot& after);

    // The ids of the employees hired, changed or gone between the two, matched by id:
    // those hired or changed in `after`'s order, then those gone.
    static std::vector<std::string> changedEmployees(const CompanySnapshot& before, const CompanySnapshot& after);
    // The same for the open inbox items: those added or changed in `after`'s order, then
    // those gone. Linear however the order moved.
    static std::vector<std::string> changedInbox(const CompanySnapshot& before, const CompanySnapshot& after);

    bool operator==(const CompanySnapshot&) const = default;
};

// What one snapshot delivery changed: its parts (snap_part bits) and, when the employees
// changed, whose rows, so that a list updates those rows alone.
struct SnapChange {
    unsigned parts = 0;
    std::vector<std::string> employees;
    // The open inbox items added, changed or gone, when the inbox changed: a listener
    // takes these rather than going over the whole inbox.
    std::vector<std::string> inbox;

    // Only the live status of known employees changed, among `mask`'s parts: the rows of
    // `employees` take it, no list is worked out again.
    bool statusOnly(unsigned mask) const { return (parts & mask) == snap_part::employeeStatus; }
};

struct WorkspaceStats {
    struct Person {
        std::string name;
        Avatar avatar;
        EmployeeStatus status = EmployeeStatus::idle;
        bool operator==(const Person&) const = default;
    };
    std::string companyId;
    std::vector<Person> people;
    int64_t working = 0;
    std::vector<std::string> projects;
    int64_t openTasks = 0;
    int64_t decisions = 0;
    std::optional<Timestamp> lastActive;

    static std::map<std::string, WorkspaceStats> fetchAll(Connection& db);
    // The same fetch in parts, for observeParts: "workspaces", "people", "projects",
    // "tasks", "decisions", "lastActive". Each reads the list of workspaces, so a change to
    // it runs them all.
    static std::vector<ObservedPart<std::map<std::string, WorkspaceStats>>> parts();
    bool operator==(const WorkspaceStats&) const = default;
};

} // namespace didid
