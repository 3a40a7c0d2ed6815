#pragma once

// The inputs of the office's organisation operations: a complete hire, and a decision
// on an inbox item.

#include "core/model/Avatar.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Theme.h"
#include "core/templates/TeamPresets.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace didid {

// Everything needed to hire one person.
struct HireSpec {
    std::string companyId;
    std::string name;
    std::string title;
    std::optional<std::string> templateId;
    EmployeeKind kind = EmployeeKind::ic;
    // None: the person reports to the CEO.
    std::optional<std::string> reportsToId;
    std::optional<std::string> departmentId;
    std::string persona;
    std::string model;
    std::optional<std::string> effort;
    PermissionProfile profile = PermissionProfile::senior;
    ApprovalRoute approvalRoute = ApprovalRoute::human;
    Avatar avatar;
    std::optional<double> dailyBudgetUSD;
    std::optional<double> monthlyBudgetUSD;
    std::optional<std::string> defaultRepoId;
    std::optional<WorkingHours> workingHours;
    // The hire request (inbox item id) this hire answers.
    std::optional<std::string> fromHireRequest;
    // Stored with the hire in its transaction, so a refused grant leaves nobody hired.
    // Fast mode only where the model offers it.
    bool fastMode = false;
    std::set<std::string> apps;
    std::set<std::string> logins;
};

// The apps of a team's hires, by seat key.
using SeatApps = std::map<std::string, std::set<std::string>>;

// Everything a new workspace starts with, stored in one transaction: its Chief of Staff
// with their settings and apps, its first project and its first hires with their apps.
struct CompanySetup {
    std::string name;
    std::string mission;
    SpaceTheme theme;
    // None: one of the role's suggested names.
    std::optional<std::string> cosName;
    std::string cosModel;
    std::optional<std::string> cosEffort;
    // Kept only when the model offers fast mode.
    bool cosFast = false;
    std::set<std::string> cosApps;
    std::string firstProject;
    std::optional<std::string> projectPath;
    // No seats: no first hires.
    TeamPreset team;
    // The apps of the first hires, by seat key.
    SeatApps seatApps;
};

// An edit of an employee's profile: each field that is set is applied to the stored row
// inside the write, so whatever else changed since the caller read it (the status a turn
// set, another edit) stays. Status and run fields are the sessions' and never edited.
struct EmployeeChange {
    std::optional<std::string> name;
    std::optional<std::string> title;
    std::optional<Avatar> avatar;
    std::optional<std::string> personaMD;
    std::optional<std::string> model;
    std::optional<std::optional<std::string>> effort;
    std::optional<bool> fastMode;
    std::optional<PermissionProfile> permissionProfile;
    std::optional<ApprovalRoute> approvalRoute;
    std::optional<bool> canHire;
    std::optional<bool> directLineToCEO;
    std::optional<std::optional<double>> dailyBudgetUSD;
    std::optional<std::optional<double>> monthlyBudgetUSD;
    std::optional<std::optional<std::string>> departmentId;
    std::optional<std::optional<std::string>> reportsToId;
    std::optional<std::optional<std::string>> defaultRepoId;
    std::optional<std::optional<WorkingHours>> workingHours;
    std::optional<bool> pinned;
    std::optional<int64_t> sort;
};

// An edit of a department, applied field by field like EmployeeChange.
struct DepartmentChange {
    std::optional<std::string> name;
    std::optional<std::string> icon;
    std::optional<double> hue;
    std::optional<std::optional<std::string>> headEmployeeId;
    std::optional<std::optional<std::string>> parentDepartmentId;
    std::optional<std::string> purpose;
    std::optional<int64_t> sort;
};

// An edit of a workspace, applied field by field like EmployeeChange. Task numbering and
// archiving are the office's own.
struct CompanyChange {
    std::optional<std::string> name;
    std::optional<std::string> mission;
    std::optional<SpaceTheme> theme;
    std::optional<std::optional<double>> dailyBudgetUSD;
    std::optional<std::optional<double>> monthlyBudgetUSD;
    std::optional<CompanySettings> settings;
    // One limit alone, applied to the stored settings after `settings`, so the others
    // stay as stored.
    std::optional<int64_t> hopCap;
    std::optional<int64_t> sort;
};

// An edit of a repository's worktree settings, applied field by field like EmployeeChange.
struct RepoChange {
    std::optional<std::vector<std::string>> preservePatterns;
    std::optional<std::optional<std::string>> setupScript;
    std::optional<bool> prRequiresApproval;
};

// An edit of a project, applied field by field like EmployeeChange. The slug (its docs
// folder), the repository link and archiving are the office's own.
struct ProjectChange {
    std::optional<std::string> name;
    std::optional<std::optional<std::string>> path;
    // Set to none: the workspace's theme applies again.
    std::optional<std::optional<SpaceTheme>> theme;
    std::optional<std::string> notes;
    std::optional<int64_t> sort;
};

// Sets `into` when the change carries a value for it.
template <class T> void applyChange(T& into, const std::optional<T>& value) {
    if (value) into = *value;
}

// A decision on one inbox item.
struct InboxDecision {
    struct Approve {
        std::optional<std::string> note;
        // For a permission item: a standing grant for every later call of the tool.
        bool always = false;
        bool operator==(const Approve&) const = default;
    };
    struct Deny {
        std::optional<std::string> note;
        bool operator==(const Deny&) const = default;
    };
    struct Answer {
        std::string text;
        bool operator==(const Answer&) const = default;
    };
    struct Dismiss {
        bool operator==(const Dismiss&) const = default;
    };
    using Value = std::variant<Approve, Deny, Answer, Dismiss>;
    Value value;

    static InboxDecision approve(std::optional<std::string> note = std::nullopt, bool always = false) {
        return {Approve{std::move(note), always}};
    }
    static InboxDecision deny(std::optional<std::string> note = std::nullopt) { return {Deny{std::move(note)}}; }
    static InboxDecision answer(std::string text) { return {Answer{std::move(text)}}; }
    static InboxDecision dismiss() { return {Dismiss{}}; }

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const InboxDecision&) const = default;
};

} // namespace didid
