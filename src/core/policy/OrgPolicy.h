#pragma once

#include "core/model/Employee.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace didid {

struct WorkTask;

// The org chart of one workspace at one moment, built from its employee records. Only
// employees who have not been fired are in it; one whose manager is fired or unknown is
// top level.
struct OrgSnapshot {
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::unordered_map<std::string, Employee, IdHash, std::equal_to<>> employees;
    // Direct reports by manager id (absent = top level), ordered by sort then name.
    std::map<std::optional<std::string>, std::vector<std::string>, std::less<>> reportsIndex;

    OrgSnapshot() = default;
    explicit OrgSnapshot(const std::vector<Employee>& employees);

    // The present employee with that id, or null.
    const Employee* find(std::string_view id) const;
    const Employee* operator[](const std::optional<std::string>& id) const { return id ? find(*id) : nullptr; }

    // The employee's manager when both are present.
    std::optional<std::string> managerId(std::string_view id) const;
    const Employee* manager(std::string_view id) const;

    // Direct reports of a manager in order; no id gives the top level.
    std::vector<Employee> reports(const std::optional<std::string>& managerId) const;
    std::vector<Employee> topLevel() const { return reports(std::nullopt); }
    // The managers above the employee, nearest first; a reporting loop ends the walk.
    std::vector<Employee> chain(std::string_view id) const;
    size_t depth(std::string_view id) const;
    bool isAncestor(std::string_view ancestorId, std::string_view id) const;
    // Those sharing the employee's manager (or the top level), without the employee.
    std::vector<Employee> peers(std::string_view id) const;
    // Everyone below the employee at any depth, each once.
    std::vector<Employee> subtree(std::string_view id) const;
    // A chief of staff or manager, or an individual contributor with direct reports.
    bool isManager(std::string_view id) const;

    // The ids under a key of reportsIndex; empty when the key has none.
    const std::vector<std::string>& reportIds(std::optional<std::string_view> managerId) const;
    std::vector<std::string> chainIds(std::string_view id) const;
    std::vector<std::string> subtreeIds(std::string_view id) const;

private:
    std::vector<Employee> records(const std::vector<std::string>& ids) const;
};

// The answer of a rule: allowed, or refused with a sentence the agent is shown unchanged.
class PolicyDecision {
public:
    static PolicyDecision allow() { return PolicyDecision(true, {}); }
    static PolicyDecision deny(std::string reason) { return PolicyDecision(false, std::move(reason)); }

    bool isAllowed() const { return allowed_; }
    // The refusal text; empty when allowed.
    const std::string& reason() const { return reason_; }

    bool operator==(const PolicyDecision& other) const {
        return allowed_ == other.allowed_ && (allowed_ || reason_ == other.reason_);
    }

private:
    PolicyDecision(bool allowed, std::string reason) : allowed_(allowed), reason_(std::move(reason)) {}
    bool allowed_;
    std::string reason_;
};

// Who may talk to whom and act on whose work. Stateless rules over a snapshot.
namespace OrgPolicy {
PolicyDecision canMessage(std::string_view from, std::string_view to, const OrgSnapshot& org);
PolicyDecision canDelegate(std::string_view from, std::string_view to, const OrgSnapshot& org);
bool canAskHuman(std::string_view employeeId, const OrgSnapshot& org);
bool canUpdateTask(std::string_view actor, const WorkTask& task, const OrgSnapshot& org);
bool canReview(std::string_view actor, const WorkTask& task, const OrgSnapshot& org);
bool canHire(std::string_view employeeId, const OrgSnapshot& org);
bool reparentCreatesCycle(std::string_view employeeId, const std::optional<std::string>& newManagerId,
                          const OrgSnapshot& org);
// The employee's own id and the ids of everyone below it.
std::set<std::string> teamIds(std::string_view employeeId, const OrgSnapshot& org);
} // namespace OrgPolicy

} // namespace didid
