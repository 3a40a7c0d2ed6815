/*
 * Defines the employee record together with its enums, their stored and displayed texts, and the
 * field list for the record layer. New employees are meant to pass through make, which takes the
 * caller's choices in Init and fills in the derived members. After that the members are plain
 * public data, and nothing here keeps them in step: changing kind does not update canHire, and
 * changing name does not update slug.
 */
#pragma once

#include "core/model/Avatar.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class EmployeeKind { chiefOfStaff, manager, ic };
enum class EmployeeStatus { offline, idle, queued, working, waitingOnHuman, blocked, error, paused };
// Two switches in the source file depend on these values, one for the label and one for the mode
// string. A new profile needs a case in both, and an entry in the case table below.
enum class PermissionProfile { intern, staff, senior, trusted };
enum class ApprovalRoute { human, manager };

// The strings here repeat the enumerator names and are separate from what label returns:
// chiefOfStaff pairs with "chiefOfStaff" here but is shown as "Chief of Staff". A new enumerator
// needs an entry in this table as well as a label.
DIDID_ENUM_CASES(EmployeeKind, {EmployeeKind::chiefOfStaff, "chiefOfStaff"}, {EmployeeKind::manager, "manager"},
                 {EmployeeKind::ic, "ic"});
DIDID_ENUM_CASES(EmployeeStatus, {EmployeeStatus::offline, "offline"}, {EmployeeStatus::idle, "idle"},
                 {EmployeeStatus::queued, "queued"}, {EmployeeStatus::working, "working"},
                 {EmployeeStatus::waitingOnHuman, "waitingOnHuman"}, {EmployeeStatus::blocked, "blocked"},
                 {EmployeeStatus::error, "error"}, {EmployeeStatus::paused, "paused"});
DIDID_ENUM_CASES(PermissionProfile, {PermissionProfile::intern, "intern"}, {PermissionProfile::staff, "staff"},
                 {PermissionProfile::senior, "senior"}, {PermissionProfile::trusted, "trusted"});
DIDID_ENUM_CASES(ApprovalRoute, {ApprovalRoute::human, "human"}, {ApprovalRoute::manager, "manager"});

std::string_view label(EmployeeKind kind);
std::string_view label(EmployeeStatus status);
// Looks at the momentary work status only. Whether someone is still employed is answered by
// Employee::isActiveEmployee, which ignores the status.
bool isActive(EmployeeStatus status);
std::string_view label(PermissionProfile profile);
std::string_view divozoPermissionMode(PermissionProfile profile);

// One employee of a workspace. Optional members distinguish "not set" from an empty or zero value,
// so a budget of 0 is not the same as no budget.
struct Employee {
    std::string id;
    std::string companyId;
    std::optional<std::string> departmentId;
    std::string name;
    // Derived from the name once, in make; a later rename leaves it as it was.
    std::string slug;
    Avatar avatar;
    std::string title;
    std::optional<std::string> roleTemplateId;
    std::optional<std::string> reportsToId;
    EmployeeKind kind = EmployeeKind::ic;
    std::string personaMD;
    std::string provider;
    std::string model;
    // Unlike model, which is a plain string, this can be absent, and make passes the absence on
    // unchanged.
    std::optional<std::string> effort;
    bool fastMode = false;
    PermissionProfile permissionProfile = PermissionProfile::staff;
    ApprovalRoute approvalRoute = ApprovalRoute::human;
    // The default suits an individual contributor. make sets this and directLineToCEO from the
    // kind, so a default-constructed Employee whose kind is changed by hand keeps false in both.
    bool canHire = false;
    bool directLineToCEO = false;
    // Neither budget is part of Init, so both start out empty and have to be set after make.
    std::optional<double> dailyBudgetUSD;
    std::optional<double> monthlyBudgetUSD;
    std::string workspacePath;
    std::optional<std::string> defaultRepoId;
    EmployeeStatus status = EmployeeStatus::idle;
    std::optional<std::string> statusReason;
    std::optional<std::string> statusLine;
    // A plain member with no setter behind it: code that changes status must also update this
    // stamp.
    Timestamp statusChangedAt{};
    std::optional<WorkingHours> workingHours;
    bool pinned = false;
    int64_t sort = 0;
    Timestamp hiredAt{};
    // Empty while the person is employed. Setting it is what turns isActiveEmployee false; the
    // other members stay as they are.
    std::optional<Timestamp> firedAt;

    // What the caller decides about a new employee. Being an aggregate, it can be filled by
    // designated initialisers, which must follow the declaration order, so reordering members can
    // break callers.
    struct Init {
        std::string id;
        std::string companyId;
        std::string name;
        std::string title;
        EmployeeKind kind = EmployeeKind::ic;
        std::optional<std::string> reportsToId;
        std::optional<std::string> departmentId;
        std::string personaMD;
        std::string model;
        std::optional<std::string> effort;
        PermissionProfile permissionProfile = PermissionProfile::staff;
        ApprovalRoute approvalRoute = ApprovalRoute::human;
        Avatar avatar;
        std::string workspacePath;
        std::optional<std::string> roleTemplateId;
    };
    // The designated initialiser: fills the slug, provider, kind-dependent rights and
    // the time stamps from `clock`.
    static Employee make(Init init, const Clock& clock = systemClock());

    bool operator==(const Employee&) const = default;

    // Returns the first space-separated word of the name, or the name itself when it holds nothing
    // but spaces.
    std::string firstName() const;
    // Tests only whether a firing time exists, so a time in the future already counts as fired.
    bool isActiveEmployee() const { return !firedAt.has_value(); }
};

// Describes the record by name, table and fields. The entries cover all the members above, so a
// new member needs an entry here too, or it will be compared by operator== yet missing from the
// list.
template <> struct RecordInfo<Employee> {
    static constexpr std::string_view name = "Employee";
    static constexpr std::string_view table = "employee";
    static constexpr auto fields = fieldList(
        field("id", &Employee::id), field("companyId", &Employee::companyId),
        field("departmentId", &Employee::departmentId), field("name", &Employee::name),
        field("slug", &Employee::slug), field("avatar", &Employee::avatar), field("title", &Employee::title),
        field("roleTemplateId", &Employee::roleTemplateId), field("reportsToId", &Employee::reportsToId),
        field("kind", &Employee::kind), field("personaMD", &Employee::personaMD),
        field("provider", &Employee::provider), field("model", &Employee::model), field("effort", &Employee::effort),
        field("fastMode", &Employee::fastMode), field("permissionProfile", &Employee::permissionProfile),
        field("approvalRoute", &Employee::approvalRoute), field("canHire", &Employee::canHire),
        field("directLineToCEO", &Employee::directLineToCEO), field("dailyBudgetUSD", &Employee::dailyBudgetUSD),
        field("monthlyBudgetUSD", &Employee::monthlyBudgetUSD), field("workspacePath", &Employee::workspacePath),
        field("defaultRepoId", &Employee::defaultRepoId), field("status", &Employee::status),
        field("statusReason", &Employee::statusReason), field("statusLine", &Employee::statusLine),
        field("statusChangedAt", &Employee::statusChangedAt), field("workingHours", &Employee::workingHours),
        field("pinned", &Employee::pinned), field("sort", &Employee::sort), field("hiredAt", &Employee::hiredAt),
        field("firedAt", &Employee::firedAt));
};

} // namespace didid
