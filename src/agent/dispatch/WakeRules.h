#pragma once

#include "core/db/Connection.h"

#include <optional>
#include <string>

namespace didid {

// How urgently an employee needs an office turn, read from its office inbox (the unread
// messages outside chat sessions) and its answers not yet handed back. Stateless reads in
// the caller's database access.
namespace WakeRules {

// An unread office message that is not an inform, or an answer not yet handed back.
bool hasWork(Connection& db, const std::string& employeeId);
// The first that holds: 0 an unread CEO message; 1 an answer waiting; 2 a request from
// the employee's manager; 3 a done report; 4 anything else.
int priority(Connection& db, const std::string& employeeId);
// The project the next office turn is about: that of the first actionable message (the
// CEO's first), through its task when it has none, else of the first answer's task.
std::optional<std::string> focusProject(Connection& db, const std::string& employeeId);

} // namespace WakeRules

} // namespace didid
