/*
 * Reads what the interface shows of one company, and short figures for the list of workspaces, and
 * works out what differs between two readings. Both readings are split into named parts, each a
 * function that fills its own fields; a full fetch runs the parts in order on an empty result. Two
 * snapshots can then be compared as a bit mask of changed areas, or as the ids of the employees or
 * inbox items concerned.
 */
#include "ui/model/CompanySnapshot.h"

#include "core/query/Q.h"
#include "core/query/QInterface.h"

#include <unordered_map>

namespace didid {

namespace {
// The result points into the given list, so it is valid only while that snapshot lives unchanged.
// Null for no id or an unknown one.
template <class T> const T* findById(const std::vector<T>& list, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& item : list)
        if (item.id == *id) return &item;
    return nullptr;
}
} // namespace

namespace {
std::vector<ObservedPart<CompanySnapshot>> snapshotParts(const std::string& company,
                                                         std::function<Timestamp()> now) {
    using S = CompanySnapshot;
    // Each part takes its own copy of the company id, as it may run long after this function has
    // returned. The lambda itself is used only here, so it can capture by reference.
    auto part = [&](std::string name, std::function<void(Connection&, S&, const std::string&)> read) {
        return ObservedPart<S>{std::move(name),
                               [read = std::move(read), company](Connection& db, S& s) { read(db, s, company); }};
    };
    return {
        part("company", [](Connection& db, S& s, const std::string& c) { s.company = Q::company(db, c); }),
        part("projects", [](Connection& db, S& s, const std::string& c) { s.projects = Q::projects(db, c); }),
        part("employees", [](Connection& db, S& s, const std::string& c) { s.employees = Q::employees(db, c, false); }),
        part("departments", [](Connection& db, S& s, const std::string& c) { s.departments = Q::departments(db, c); }),
        part("tasks", [](Connection& db, S& s, const std::string& c) { s.tasks = Q::companyTasks(db, c); }),
        part("inbox", [](Connection& db, S& s, const std::string& c) { s.openInbox = Q::ceoOpenInbox(db, c); }),
        part("updates",
             [](Connection& db, S& s, const std::string& c) { s.updates = Q::latestUpdates(db, c, S::updateLimit); }),
        part("routines", [](Connection& db, S& s, const std::string& c) { s.routines = Q::companyRoutines(db, c); }),
        part("repos", [](Connection& db, S& s, const std::string& c) { s.repos = Q::companyRepos(db, c); }),
        part("spend",
             [now](Connection& db, S& s, const std::string& c) {
                 // One reading of the clock serves both limits, so day and month can't fall on two
                 // sides of midnight. It is read on each run, so a later run counts from the new
                 // day.
                 auto at = now();
                 auto day = Q::startOfDay(at);
                 s.spendToday = Q::spend(db, Q::ForCompany{c}, day);
                 s.spendMonth = Q::spend(db, Q::ForCompany{c}, Q::startOfMonth(at));
                 s.spendTodayByEmployee = Q::spendByEmployee(db, c, day);
             }),
        part("notifications",
             [](Connection& db, S& s, const std::string& c) { s.unreadNotifications = Q::unreadNotificationCount(db, c); }),
    };
}

// Runs `f` on each workspace's figures, the list of workspaces read anew.
void forEachWorkspace(Connection& db, std::map<std::string, WorkspaceStats>& out,
                      const std::function<void(const std::string&, WorkspaceStats&)>& f) {
    // The index creates an entry for a workspace not yet in the map. Entries of workspaces that
    // are gone stay, until the "workspaces" part clears the map.
    for (const auto& company : Q::companies(db))
        f(company.id, out[company.id]);
}
} // namespace

CompanySnapshot CompanySnapshot::fetch(Connection& db, const std::string& company, Timestamp now) {
    CompanySnapshot s;
    // The time is fixed for the whole fetch, unlike in `parts`, where the clock is asked each
    // time.
    for (const auto& part : snapshotParts(company, [now] { return now; }))
        part.read(db, s);
    return s;
}

std::vector<ObservedPart<CompanySnapshot>> CompanySnapshot::parts(const std::string& company, const Clock& clock) {
    // The clock is captured by reference, so it must outlive the parts returned.
    return snapshotParts(company, [&clock] { return clock.now(); });
}

namespace {
// The employee without its live status.
Employee snapshotPerson(Employee e) {
    // The fields cleared here must be the ones snapshotSameStatus compares. One cleared here but
    // not compared there could change without setting any bit.
    e.status = EmployeeStatus::idle;
    e.statusReason.reset();
    e.statusLine.reset();
    e.statusChangedAt = {};
    return e;
}

bool snapshotSameStatus(const Employee& a, const Employee& b) {
    return a.status == b.status && a.statusReason == b.statusReason && a.statusLine == b.statusLine &&
           a.statusChangedAt == b.statusChangedAt;
}
} // namespace

// A set bit means that area differs between the two; 0 means that none of the compared fields do.
// A new field of the snapshot needs a comparison here, or its changes go unnoticed.
unsigned CompanySnapshot::changedParts(const CompanySnapshot& before, const CompanySnapshot& after) {
    namespace P = snap_part;
    unsigned out = 0;
    if (before.company != after.company) out |= P::company;
    if (before.projects != after.projects) out |= P::projects;
    if (before.employees.size() != after.employees.size()) {
        // With different counts, places no longer match up, so the whole area is marked without
        // looking further.
        out |= P::employees;
    } else {
        // Employees are compared place by place, so a changed order counts as a change. The loop
        // ends early once the bits of P::employees are all set, as nothing more can be added.
        for (size_t i = 0; i < before.employees.size() && (out & P::employees) != P::employees; ++i) {
            const Employee& a = before.employees[i];
            const Employee& b = after.employees[i];
            if (a == b) continue;
            // Status and the rest are tested apart: an employee who only goes from idle to working
            // sets employeeStatus and not people, while a change to both sets both.
            if (!snapshotSameStatus(a, b)) out |= P::employeeStatus;
            if (snapshotPerson(a) != snapshotPerson(b)) out |= P::people;
        }
    }
    if (before.departments != after.departments) out |= P::departments;
    if (before.tasks != after.tasks) out |= P::tasks;
    if (before.openInbox != after.openInbox) out |= P::inbox;
    if (before.updates != after.updates) out |= P::updates;
    if (before.routines != after.routines) out |= P::routines;
    if (before.repos != after.repos) out |= P::repos;
    if (before.spendToday != after.spendToday || before.spendMonth != after.spendMonth ||
        before.spendTodayByEmployee != after.spendTodayByEmployee)
        out |= P::spend;
    if (before.unreadNotifications != after.unreadNotifications) out |= P::notifications;
    return out;
}

// Ids of employees added, changed or gone: first the added and changed in the order of `after`,
// then the gone in the order of `before`. From A, B, C to A, C with C changed, the result is C, B.
// A mere change of order is not reported, as employees are matched by id.
std::vector<std::string> CompanySnapshot::changedEmployees(const CompanySnapshot& before,
                                                          const CompanySnapshot& after) {
    std::vector<std::string> out;
    const auto& was = before.employees;
    // Most deliveries keep the order: the same place is tried first.
    auto previous = [&](size_t i, const std::string& id) -> const Employee* {
        // Falls back to a search of the whole list when the place holds another id, as after a
        // removal further up.
        if (i < was.size() && was[i].id == id) return &was[i];
        for (const auto& e : was)
            if (e.id == id) return &e;
        return nullptr;
    };
    for (size_t i = 0; i < after.employees.size(); ++i) {
        const Employee& e = after.employees[i];
        const Employee* p = previous(i, e.id);
        // The whole employee is compared, so a change of status alone is enough.
        if (!p || *p != e) out.push_back(e.id);
    }
    for (const auto& e : was)
        if (!after.employee(e.id)) out.push_back(e.id);
    return out;
}

// Ids of items opened, changed or closed, matched through a map of the old items. From A, B, C to
// C, D, B with B changed, C is equal and dropped, D is new, B differs and A is left over: the
// result is D, B, A.
std::vector<std::string> CompanySnapshot::changedInbox(const CompanySnapshot& before, const CompanySnapshot& after) {
    std::unordered_map<std::string_view, const InboxItem*> was;
    was.reserve(before.openInbox.size());
    // The map's keys and pointers refer to `before`, which must not change while the map is in
    // use.
    for (const auto& i : before.openInbox) was.emplace(i.id, &i);
    std::vector<std::string> out;
    for (const auto& i : after.openInbox) {
        auto found = was.find(i.id);
        if (found == was.end()) {
            out.push_back(i.id);
            continue;
        }
        if (*found->second != i) out.push_back(i.id);
        // Erased whether it changed or not, so that the map ends up holding only the items missing
        // from `after`.
        was.erase(found);
    }
    // What is left was closed or removed, in the order it was in.
    for (const auto& i : before.openInbox)
        if (was.count(i.id)) out.push_back(i.id);
    return out;
}

const Employee* CompanySnapshot::employee(const std::optional<std::string>& id) const { return findById(employees, id); }
const Project* CompanySnapshot::project(const std::optional<std::string>& id) const { return findById(projects, id); }
const Department* CompanySnapshot::department(const std::optional<std::string>& id) const {
    return findById(departments, id);
}
const WorkTask* CompanySnapshot::task(const std::optional<std::string>& id) const { return findById(tasks, id); }

std::map<std::string, WorkspaceStats> WorkspaceStats::fetchAll(Connection& db) {
    std::map<std::string, WorkspaceStats> out;
    // The order of the parts matters here: the first one clears the map that the others fill.
    for (const auto& part : parts())
        part.read(db, out);
    return out;
}

// Each part after the first replaces only its own figures, so it can run again alone without
// disturbing the others. Each one also reads the list of workspaces again, at the cost of one
// query more per part.
std::vector<ObservedPart<std::map<std::string, WorkspaceStats>>> WorkspaceStats::parts() {
    using Map = std::map<std::string, WorkspaceStats>;
    return {
        {"workspaces",
         [](Connection& db, Map& out) {
             // Read first: the parts below fill the workspaces listed now.
             out.clear();
             // The id is set only here; an entry first created by another part has none until this
             // one runs again.
             forEachWorkspace(db, out, [](const std::string& id, WorkspaceStats& s) { s.companyId = id; });
         }},
        {"people",
         [](Connection& db, Map& out) {
             forEachWorkspace(db, out, [&](const std::string& id, WorkspaceStats& s) {
                 // Emptied and counted anew, because a repeated run meets the figures of the last
                 // one; otherwise people would appear twice and `working` would keep growing.
                 s.people.clear();
                 s.working = 0;
                 for (const auto& e : Q::employees(db, id, false)) {
                     s.people.push_back(Person{e.name, e.avatar, e.status});
                     if (e.status == EmployeeStatus::working) ++s.working;
                 }
             });
         }},
        {"projects",
         [](Connection& db, Map& out) {
             forEachWorkspace(db, out, [&](const std::string& id, WorkspaceStats& s) {
                 // Cleared for the same reason; the counts further down are assigned whole and
                 // need no reset.
                 s.projects.clear();
                 for (const auto& p : Q::projects(db, id))
                     s.projects.push_back(p.name);
             });
         }},
        {"tasks",
         [](Connection& db, Map& out) {
             forEachWorkspace(db, out,
                              [&](const std::string& id, WorkspaceStats& s) { s.openTasks = Q::openTaskCount(db, id); });
         }},
        {"decisions",
         [](Connection& db, Map& out) {
             forEachWorkspace(db, out,
                              [&](const std::string& id, WorkspaceStats& s) { s.decisions = Q::decisionCount(db, id); });
         }},
        {"lastActive",
         [](Connection& db, Map& out) {
             forEachWorkspace(db, out,
                              [&](const std::string& id, WorkspaceStats& s) { s.lastActive = Q::lastRunStart(db, id); });
         }},
    };
}

} // namespace didid
