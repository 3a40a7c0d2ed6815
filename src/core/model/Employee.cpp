/*
 * Holds the fixed texts for the employee enums, the factory for new employees and the first-name
 * helper. The text functions are plain switches that return views of string literals, so their
 * results never dangle. make copies what the caller chose and derives the rest: the slug from the
 * name, hiring and other rights from the kind, and the time stamps from the clock.
 */
#include "core/model/Employee.h"

#include "core/ids/IDGen.h"

namespace didid {

std::string_view label(EmployeeKind kind) {
    switch (kind) {
    case EmployeeKind::chiefOfStaff: return "Chief of Staff";
    case EmployeeKind::manager: return "Manager";
    case EmployeeKind::ic: return "Individual contributor";
    }
    // Reached only for a value outside the named enumerators. Without a default case, compilers
    // can warn when a new enumerator lacks a label.
    return {};
}

std::string_view label(EmployeeStatus status) {
    switch (status) {
    case EmployeeStatus::offline: return "Offline";
    case EmployeeStatus::idle: return "Idle";
    case EmployeeStatus::queued: return "Queued";
    case EmployeeStatus::working: return "Working";
    case EmployeeStatus::waitingOnHuman: return "Needs you";
    case EmployeeStatus::blocked: return "Blocked";
    case EmployeeStatus::error: return "Error";
    case EmployeeStatus::paused: return "Paused";
    }
    return {};
}

// Counts only work that is queued or running; waitingOnHuman and blocked are not active.
bool isActive(EmployeeStatus status) {
    return status == EmployeeStatus::queued || status == EmployeeStatus::working;
}

std::string_view label(PermissionProfile profile) {
    switch (profile) {
    case PermissionProfile::intern: return "Intern \u2014 asks before every action";
    case PermissionProfile::staff: return "Staff \u2014 may edit files, asks for commands";
    case PermissionProfile::senior: return "Senior \u2014 acts autonomously, risky actions checked";
    case PermissionProfile::trusted: return "Trusted \u2014 never asks (bypass permissions)";
    }
    return {};
}

// These are exact mode identifiers, separate from the display labels above, so rewording a label
// must not touch them.
std::string_view divozoPermissionMode(PermissionProfile profile) {
    switch (profile) {
    case PermissionProfile::intern: return "manual";
    case PermissionProfile::staff: return "acceptEdits";
    case PermissionProfile::senior: return "auto";
    case PermissionProfile::trusted: return "bypassPermissions";
    }
    return {};
}

Employee Employee::make(Init init, const Clock& clock) {
    Employee e;
    e.id = std::move(init.id);
    e.companyId = std::move(init.companyId);
    // Has to come before the next line, which moves the name away.
    e.slug = slugified(init.name);
    e.name = std::move(init.name);
    e.title = std::move(init.title);
    e.kind = init.kind;
    e.reportsToId = std::move(init.reportsToId);
    e.departmentId = std::move(init.departmentId);
    e.personaMD = std::move(init.personaMD);
    e.model = std::move(init.model);
    e.effort = std::move(init.effort);
    e.permissionProfile = init.permissionProfile;
    e.approvalRoute = init.approvalRoute;
    e.avatar = std::move(init.avatar);
    e.workspacePath = std::move(init.workspacePath);
    e.roleTemplateId = std::move(init.roleTemplateId);
    e.provider = "divozo-code";
    e.fastMode = false;
    // Managers and the chief of staff may hire. The direct line and the pin go to the chief of
    // staff alone.
    e.canHire = init.kind != EmployeeKind::ic;
    e.directLineToCEO = init.kind == EmployeeKind::chiefOfStaff;
    e.pinned = init.kind == EmployeeKind::chiefOfStaff;
    e.status = EmployeeStatus::idle;
    // The clock is read again for hiredAt, so the two stamps can differ slightly.
    e.statusChangedAt = clock.now();
    e.sort = 0;
    e.hiredAt = clock.now();
    return e;
}

std::string Employee::firstName() const {
    size_t pos = 0;
    while (pos < name.size() && name[pos] == ' ') ++pos;
    // An empty or all-space name is returned unchanged. Otherwise leading spaces are skipped, so "
    // Ada Lovelace" gives "Ada".
    if (pos == name.size()) return name;
    size_t end = name.find(' ', pos);
    return name.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

} // namespace didid
