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

    bool operator==(const CompanySnapshot&) const = default;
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
