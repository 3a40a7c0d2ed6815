#include "ui/model/CompanySnapshot.h"

#include "core/query/Q.h"
#include "core/query/QInterface.h"

namespace didid {

namespace {
template <class T> const T* findById(const std::vector<T>& list, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& item : list)
        if (item.id == *id) return &item;
    return nullptr;
}
} // namespace

CompanySnapshot CompanySnapshot::fetch(Connection& db, const std::string& company, Timestamp now) {
    CompanySnapshot s;
    s.company = Q::company(db, company);
    s.projects = Q::projects(db, company);
    s.employees = Q::employees(db, company, false);
    s.departments = Q::departments(db, company);
    s.tasks = Q::companyTasks(db, company);
    s.openInbox = Q::ceoOpenInbox(db, company);
    s.updates = Q::latestUpdates(db, company, updateLimit);
    s.routines = Q::companyRoutines(db, company);
    s.repos = Q::companyRepos(db, company);
    auto day = Q::startOfDay(now);
    s.spendToday = Q::spend(db, Q::ForCompany{company}, day);
    s.spendMonth = Q::spend(db, Q::ForCompany{company}, Q::startOfMonth(now));
    s.spendTodayByEmployee = Q::spendByEmployee(db, company, day);
    s.unreadNotifications = Q::unreadNotificationCount(db, company);
    return s;
}

const Employee* CompanySnapshot::employee(const std::optional<std::string>& id) const { return findById(employees, id); }
const Project* CompanySnapshot::project(const std::optional<std::string>& id) const { return findById(projects, id); }
const Department* CompanySnapshot::department(const std::optional<std::string>& id) const {
    return findById(departments, id);
}
const WorkTask* CompanySnapshot::task(const std::optional<std::string>& id) const { return findById(tasks, id); }

std::map<std::string, WorkspaceStats> WorkspaceStats::fetchAll(Connection& db) {
    std::map<std::string, WorkspaceStats> out;
    for (const auto& company : Q::companies(db)) {
        WorkspaceStats s;
        s.companyId = company.id;
        for (const auto& e : Q::employees(db, company.id, false)) {
            s.people.push_back(Person{e.name, e.avatar, e.status});
            if (e.status == EmployeeStatus::working) ++s.working;
        }
        for (const auto& p : Q::projects(db, company.id))
            s.projects.push_back(p.name);
        s.openTasks = Q::openTaskCount(db, company.id);
        s.decisions = Q::decisionCount(db, company.id);
        s.lastActive = Q::lastRunStart(db, company.id);
        out.emplace(company.id, std::move(s));
    }
    return out;
}

} // namespace didid
