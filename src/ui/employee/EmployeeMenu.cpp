/*
 * Turns an employee record and a snapshot into the rows of that employee's menu, and converts row
 * actions to text names and back. Everything is a free function without stored state, so the page
 * can build a fresh list at each change and compare it with the one it shows. An action leaves as
 * text through actionName when a row is displayed and returns through menuActionNamed when the row
 * is run; both read one table, which keeps the two directions in step.
 */
#include "ui/employee/EmployeeMenu.h"

#include "ui/shared/SidebarRules.h"

#include <array>

namespace didid {

namespace {

struct EmployeeMenuTab {
    const char* name;
    const char* symbol;
};
// The name serves both as the row's title and as its tab key. The page looks the same words up in
// its own tab table, so a spelling changed only here gives a row that is never marked selected and
// does nothing when picked.
constexpr std::array<EmployeeMenuTab, 5> kEmployeeMenuTabs = {{
    {"Chat", "bubble.left.and.text.bubble.right"},
    {"Terminal", "terminal"},
    {"Tasks", "checklist"},
    {"Memory", "brain"},
    {"Profile", "person.text.rectangle"},
}};

// A new action needs a pair here and a larger array size. An action left out of the table gets an
// empty name, and no text can then lead back to it.
constexpr std::array<std::pair<EmployeeMenuRow::Action, std::string_view>, 11> kEmployeeMenuActions = {{
    {EmployeeMenuRow::Action::none, ""},
    {EmployeeMenuRow::Action::pick, "pick"},
    {EmployeeMenuRow::Action::pause, "pause"},
    {EmployeeMenuRow::Action::resume, "resume"},
    {EmployeeMenuRow::Action::pin, "pin"},
    {EmployeeMenuRow::Action::unpin, "unpin"},
    {EmployeeMenuRow::Action::split, "split"},
    {EmployeeMenuRow::Action::hire, "hire"},
    {EmployeeMenuRow::Action::manager, "manager"},
    {EmployeeMenuRow::Action::reveal, "reveal"},
    {EmployeeMenuRow::Action::fire, "fire"},
}};

EmployeeMenuRow menuAction(EmployeeMenuRow::Action action, std::string title, const char* symbol,
                           std::optional<std::string> detail = std::nullopt) {
    EmployeeMenuRow row;
    row.kind = EmployeeMenuRow::Kind::action;
    row.action = action;
    row.title = std::move(title);
    row.symbol = symbol;
    row.detail = std::move(detail);
    return row;
}

EmployeeMenuRow menuSeparator() {
    EmployeeMenuRow row;
    row.kind = EmployeeMenuRow::Kind::separator;
    return row;
}

} // namespace

std::string_view actionName(EmployeeMenuRow::Action action) {
    for (const auto& [a, name] : kEmployeeMenuActions)
        if (a == action) return name;
    return {};
}

std::optional<EmployeeMenuRow::Action> menuActionNamed(std::string_view name) {
    // The table pairs none with an empty name, so without this test empty text would come back as
    // an action instead of nullopt.
    if (name.empty()) return std::nullopt;
    for (const auto& [a, n] : kEmployeeMenuActions)
        if (n == name) return a;
    return std::nullopt;
}

namespace employee_page {

int openTaskCount(const CompanySnapshot& snap, const std::string& employeeId,
                  const std::optional<std::string>& projectId) {
    int n = 0;
    for (const auto& t : snap.tasks) {
        if (t.assigneeId != employeeId) continue;
        // Both sides are optionals. With projectId "p1", a task in "p1" and one without a project
        // pass, and a task in "p2" is skipped; with no projectId, only tasks without a project
        // pass.
        if (t.projectId && t.projectId != projectId) continue;
        if (isOpen(t.status) && t.status != TaskStatus::backlog) ++n;
    }
    return n;
}

std::optional<std::string> alongside(const CompanySnapshot& snap, const std::string& employeeId) {
    for (const auto& e : snap.employees)
        if (e.id != employeeId) return e.id;
    return std::nullopt;
}

std::vector<EmployeeMenuRow> menuRows(const Employee& employee, const CompanySnapshot& snap, std::string_view tab,
                                      std::optional<int> tasks, bool compact) {
    using A = EmployeeMenuRow::Action;
    std::vector<EmployeeMenuRow> rows;
    EmployeeMenuRow section;
    section.kind = EmployeeMenuRow::Kind::section;
    section.title = "View";
    rows.push_back(section);
    for (const auto& t : kEmployeeMenuTabs) {
        EmployeeMenuRow row;
        row.kind = EmployeeMenuRow::Kind::tab;
        row.action = A::pick;
        row.title = t.name;
        row.symbol = t.symbol;
        row.tab = t.name;
        row.selected = tab == t.name;
        // Zero and nullopt both leave count empty, so the two give equal rows and the page sees no
        // change between them.
        if (row.tab == "Tasks" && tasks && *tasks >= 1) row.count = tasks;
        rows.push_back(std::move(row));
    }
    rows.push_back(menuSeparator());

    const std::string first = employee.firstName();
    if (shell::offersResume(employee.status))
        rows.push_back(menuAction(A::resume, "Resume " + first, "play.fill"));
    else
        rows.push_back(menuAction(A::pause, "Pause " + first, "pause.fill", "No new work until resumed"));
    if (employee.pinned)
        rows.push_back(menuAction(A::unpin, "Unpin from sidebar", "pin.slash"));
    else
        rows.push_back(menuAction(A::pin, "Pin to sidebar", "pin"));
    if (!compact) rows.push_back(menuAction(A::split, "Open someone alongside", "rectangle.split.2x1"));
    rows.push_back(menuAction(A::hire, "Hire a report for " + first, "person.badge.plus"));
    // A manager id that finds nobody in the snapshot gives no row.
    if (const Employee* manager = snap.employee(employee.reportsToId))
        rows.push_back(menuAction(A::manager, "Go to " + manager->firstName(), "arrow.up.forward", "Their manager"));
    rows.push_back(menuAction(A::reveal, "Reveal workspace in the file manager", "folder"));
    if (employee.kind != EmployeeKind::chiefOfStaff) {
        rows.push_back(menuSeparator());
        auto fire = menuAction(A::fire, "Fire " + first + "\u2026", "person.fill.xmark");
        fire.destructive = true;
        rows.push_back(std::move(fire));
    }
    return rows;
}

bool statusColoured(EmployeeStatus status) {
    return status != EmployeeStatus::offline && status != EmployeeStatus::idle;
}

} // namespace employee_page
} // namespace didid
