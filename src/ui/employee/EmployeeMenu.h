#pragma once

// The employee page's actions menu as plain values: which rows it shows for an employee,
// their titles, symbols and marks, and what the page's own figures and choices are (the
// open-task count of the Tasks row, the colour of the header's status word, whom "Open someone
// alongside" opens). Plain C++ so that every rule is tested without a window.

#include "ui/model/CompanySnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct EmployeeMenuRow {
    enum class Kind { section, tab, separator, action };
    // What a row does when clicked (tab rows pick `tab`).
    enum class Action { none, pick, pause, resume, pin, unpin, split, hire, manager, reveal, fire };

    Kind kind = Kind::action;
    Action action = Action::none;
    std::string title;
    std::string symbol;
    std::optional<std::string> detail;
    bool selected = false;
    bool destructive = false;
    // The figure at the end of a tab row, only when 1 or more.
    std::optional<int> count;
    std::string tab;

    bool operator==(const EmployeeMenuRow&) const = default;
};

std::string_view actionName(EmployeeMenuRow::Action action);
std::optional<EmployeeMenuRow::Action> menuActionNamed(std::string_view name);

namespace employee_page {

// The employee's tasks the Tasks row counts: assigned to them, open and past the backlog
// (to do, in progress, in review, blocked), in `projectId` or in no project.
int openTaskCount(const CompanySnapshot& snap, const std::string& employeeId,
                  const std::optional<std::string>& projectId);

// The first other employee in the snapshot's order, whom "Open someone alongside" opens.
std::optional<std::string> alongside(const CompanySnapshot& snap, const std::string& employeeId);

// The rows of the menu, top to bottom; `tasks` is the Tasks row's count.
std::vector<EmployeeMenuRow> menuRows(const Employee& employee, const CompanySnapshot& snap, std::string_view tab,
                                      std::optional<int> tasks, bool compact);

// Whether the header's status word takes the status colour (offline and idle stay in the
// neutral style).
bool statusColoured(EmployeeStatus status);

} // namespace employee_page
} // namespace didid
