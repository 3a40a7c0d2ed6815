/*
 * Builds an org chart from employee records and answers, from that chart alone, who may message,
 * delegate to, review or hire. The constructor first settles which records count, then groups
 * their ids under each present manager, and the walks up and down the chart read those two maps.
 * Upward walks go through managerId and downward ones through reportIds, so a missing manager is
 * treated alike in both. The rules in OrgPolicy keep no state: each looks people up in the
 * snapshot it is given and returns at the first condition that settles the answer.
 */
#include "core/policy/OrgPolicy.h"

#include "core/model/Task.h"
#include "core/util/Unicode.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace didid {

namespace {

bool isAscii(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names order by code point of their canonical form; UTF-8 bytes compare in that order.
std::string nameKey(const std::string& name) { return isAscii(name) ? name : nfc(name); }

// reportIds returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<std::string> noIds;

} // namespace

OrgSnapshot::OrgSnapshot(const std::vector<Employee>& input) {
    // Index of the last occurrence of each id: a later record with the same id replaces
    // the earlier one, which must then not be listed as well.
    std::unordered_map<std::string_view, size_t> lastIndex;
    // Fired records are skipped before indexing, so a fired record never displaces a present one
    // with the same id, even when it comes later in the input.
    for (size_t i = 0; i < input.size(); ++i)
        if (!input[i].firedAt) lastIndex[input[i].id] = i;

    employees.reserve(lastIndex.size());
    // This map must be complete before the lists are built, because the loop below asks it whether
    // each manager is present, and a manager may come after their reports in the input.
    for (const auto& [id, index] : lastIndex) employees.emplace(input[index].id, input[index]);

    struct Entry {
        int64_t sort;
        std::string name;
        size_t index;
    };
    std::map<std::optional<std::string>, std::vector<Entry>, std::less<>> lists;
    for (size_t i = 0; i < input.size(); ++i) {
        const Employee& e = input[i];
        // The firedAt test has to come first: an id with only fired records is not in lastIndex,
        // and at() would throw for it.
        if (e.firedAt || lastIndex.at(e.id) != i) continue;
        std::optional<std::string> key;
        // The key stays empty when the manager is absent, which files the employee under the top
        // level. Members of a reporting loop all have a present manager, so none of them is listed
        // there.
        if (e.reportsToId && employees.contains(*e.reportsToId)) key = e.reportsToId;
        lists[std::move(key)].push_back({e.sort, nameKey(e.name), i});
    }
    for (auto& [key, entries] : lists) {
        // Sort number decides first, then name: (0, "Zoe") comes before (1, "Bo"). Full ties keep
        // their input order.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.sort, a.name) < std::tie(b.sort, b.name);
        });
        auto& ids = reportsIndex[key];
        ids.reserve(entries.size());
        for (const auto& entry : entries) ids.push_back(input[entry.index].id);
    }
}

const Employee* OrgSnapshot::find(std::string_view id) const {
    auto it = employees.find(id);
    // The pointer refers into the snapshot's own map, so it must not be used after the snapshot is
    // gone.
    return it == employees.end() ? nullptr : &it->second;
}

std::optional<std::string> OrgSnapshot::managerId(std::string_view id) const {
    const Employee* e = find(id);
    if (!e || !e->reportsToId || !find(*e->reportsToId)) return std::nullopt;
    return e->reportsToId;
}

const Employee* OrgSnapshot::manager(std::string_view id) const {
    auto m = managerId(id);
    return m ? find(*m) : nullptr;
}

const std::vector<std::string>& OrgSnapshot::reportIds(std::optional<std::string_view> managerId) const {
    // The map's transparent comparison lets a string_view key be looked up without building a
    // string.
    auto it = reportsIndex.find(managerId);
    return it == reportsIndex.end() ? noIds : it->second;
}

// Every id must belong to a present employee, since the result of find is dereferenced unchecked.
// Ids taken from reportsIndex or chainIds meet this.
std::vector<Employee> OrgSnapshot::records(const std::vector<std::string>& ids) const {
    std::vector<Employee> out;
    out.reserve(ids.size());
    for (const auto& id : ids) out.push_back(*find(id));
    return out;
}

std::vector<Employee> OrgSnapshot::reports(const std::optional<std::string>& managerId) const {
    return records(reportIds(managerId ? std::optional<std::string_view>(*managerId) : std::nullopt));
}

std::vector<std::string> OrgSnapshot::chainIds(std::string_view id) const {
    std::vector<std::string> out;
    // Seeding with the start keeps an employee out of their own chain. If A reports to B, B to C
    // and C to A, the chain of A is B, C and stops on reaching A again.
    std::unordered_set<std::string_view> seen{id};
    for (auto current = managerId(id); current; current = managerId(*current)) {
        if (seen.contains(*current)) break;
        out.push_back(*current);
        // The key must outlive the set: point it at the snapshot's own copy of the id.
        seen.insert(employees.find(*current)->first);
    }
    return out;
}

std::vector<Employee> OrgSnapshot::chain(std::string_view id) const { return records(chainIds(id)); }

size_t OrgSnapshot::depth(std::string_view id) const { return chainIds(id).size(); }

bool OrgSnapshot::isAncestor(std::string_view ancestorId, std::string_view id) const {
    auto ids = chainIds(id);
    return std::find(ids.begin(), ids.end(), ancestorId) != ids.end();
}

// An id without a present manager, an unknown one included, is compared with the top level.
std::vector<Employee> OrgSnapshot::peers(std::string_view id) const {
    auto m = managerId(id);
    std::vector<Employee> out;
    for (const auto& peer : reportIds(m ? std::optional<std::string_view>(*m) : std::nullopt))
        if (peer != id) out.push_back(*find(peer));
    return out;
}

// Walks down with an explicit stack, so the last sibling is expanded first: if A has reports B and
// C, and B has D, the result for A is C, B, D. The views on the stack point at strings held in
// reportsIndex, which the walk does not change.
std::vector<std::string> OrgSnapshot::subtreeIds(std::string_view id) const {
    std::vector<std::string_view> stack;
    for (const auto& r : reportIds(id)) stack.push_back(r);
    std::unordered_set<std::string_view> taken;
    std::vector<std::string> out;
    while (!stack.empty()) {
        std::string_view current = stack.back();
        stack.pop_back();
        // Without this check a reporting loop would keep the stack from ever emptying.
        if (!taken.insert(current).second) continue;
        out.emplace_back(current);
        for (const auto& r : reportIds(current)) stack.push_back(r);
    }
    return out;
}

std::vector<Employee> OrgSnapshot::subtree(std::string_view id) const { return records(subtreeIds(id)); }

bool OrgSnapshot::isManager(std::string_view id) const {
    const Employee* e = find(id);
    if (!e) return false;
    if (e->kind == EmployeeKind::chiefOfStaff || e->kind == EmployeeKind::manager) return true;
    return !reportIds(id).empty();
}

namespace OrgPolicy {

PolicyDecision canMessage(std::string_view from, std::string_view to, const OrgSnapshot& org) {
    const Employee* sender = org.find(from);
    if (!sender) return PolicyDecision::deny("Unknown sender.");
    const Employee* recipient = org.find(to);
    if (!recipient)
        return PolicyDecision::deny("No active employee with id " + std::string(to) +
                                    ". Use read_org_chart to find colleagues.");
    if (from == to) return PolicyDecision::deny("You cannot message yourself.");
    if (sender->kind == EmployeeKind::chiefOfStaff || recipient->kind == EmployeeKind::chiefOfStaff)
        return PolicyDecision::allow();

    const auto senderManager = org.managerId(from);
    const auto recipientManager = org.managerId(to);
    if (senderManager == to) return PolicyDecision::allow();
    if (recipientManager == from) return PolicyDecision::allow();
    // Two top-level employees both have no manager, so they compare equal here and count as peers.
    if (senderManager == recipientManager) return PolicyDecision::allow();
    // Both departments must be set; two employees without one do not share a department.
    if (sender->departmentId && recipient->departmentId && *sender->departmentId == *recipient->departmentId)
        return PolicyDecision::allow();
    // Reaches downward at any depth. The upward direction is not covered by this line, so an
    // employee writing to their manager's manager needs one of the other rules.
    if (org.isAncestor(from, to)) return PolicyDecision::allow();
    if (org.isManager(from) && org.isManager(to)) return PolicyDecision::allow();

    std::string text = recipient->name + " is outside your reach in the org chart. ";
    if (const Employee* m = senderManager ? org.find(*senderManager) : nullptr)
        text += "Route it through your manager " + m->name + " (" + m->id + ").";
    else
        text += "Use escalate or ask_human instead.";
    return PolicyDecision::deny(std::move(text));
}

PolicyDecision canDelegate(std::string_view from, std::string_view to, const OrgSnapshot& org) {
    if (!org.find(from)) return PolicyDecision::deny("Unknown delegator.");
    const Employee* target = org.find(to);
    if (!target) return PolicyDecision::deny("No active employee with id " + std::string(to) + ".");
    // Delegating to oneself is allowed, even for someone without reports.
    if (from == to) return PolicyDecision::allow();
    // Only the direct manager passes: with A above B above C, A may delegate to B but not to C,
    // and is then shown the list of direct reports.
    if (org.managerId(to) == from) return PolicyDecision::allow();

    const auto& reports = org.reportIds(from);
    if (reports.empty())
        return PolicyDecision::deny(
            "You have no direct reports. Do the work yourself, or use hire_request / escalate to get help.");
    std::string list;
    for (const auto& id : reports) {
        if (!list.empty()) list += ", ";
        list += org.find(id)->name + " (" + id + ")";
    }
    return PolicyDecision::deny(target->name + " is not your direct report. Your direct reports: " + list +
                                ". Ask their manager instead.");
}

bool canAskHuman(std::string_view employeeId, const OrgSnapshot& org) {
    const Employee* e = org.find(employeeId);
    if (!e) return false;
    // Someone whose manager was fired counts as having none, and so may ask.
    if (!org.managerId(employeeId)) return true;
    return e->directLineToCEO || e->kind == EmployeeKind::chiefOfStaff;
}

namespace {
bool is(std::string_view actor, const std::optional<std::string>& id) { return id && *id == actor; }

// The assignee is not in their own chain, so this matches only managers above them. An assignee
// who is no longer present has an empty chain, and nobody matches.
bool inAssigneeChain(std::string_view actor, const WorkTask& task, const OrgSnapshot& org) {
    return task.assigneeId && org.isAncestor(actor, *task.assigneeId);
}

bool isPresentChiefOfStaff(std::string_view actor, const OrgSnapshot& org) {
    const Employee* e = org.find(actor);
    return e && e->kind == EmployeeKind::chiefOfStaff;
}
} // namespace

bool canUpdateTask(std::string_view actor, const WorkTask& task, const OrgSnapshot& org) {
    if (is(actor, task.assigneeId) || is(actor, task.creatorId) || is(actor, task.delegatedById)) return true;
    if (inAssigneeChain(actor, task, org)) return true;
    if (isPresentChiefOfStaff(actor, org)) return true;
    // Open to anyone on the team, but a fired or foreign actor is no one on the team.
    return !task.assigneeId && org.find(actor);
}

// Differs from canUpdateTask in that being the assignee gives no right by itself, and an
// unassigned task is not open to the whole team.
bool canReview(std::string_view actor, const WorkTask& task, const OrgSnapshot& org) {
    if (is(actor, task.delegatedById) || is(actor, task.creatorId)) return true;
    if (inAssigneeChain(actor, task, org)) return true;
    return isPresentChiefOfStaff(actor, org);
}

bool canHire(std::string_view employeeId, const OrgSnapshot& org) {
    const Employee* e = org.find(employeeId);
    if (!e) return false;
    if (e->canHire || e->kind == EmployeeKind::chiefOfStaff) return true;
    return org.isManager(employeeId);
}

// Expects the snapshot from before the change. With A above B above C, moving A under C is a cycle
// because the chain of C is B, A. Moving to the top level never makes one.
bool reparentCreatesCycle(std::string_view employeeId, const std::optional<std::string>& newManagerId,
                          const OrgSnapshot& org) {
    if (!newManagerId) return false;
    if (*newManagerId == employeeId) return true;
    return org.isAncestor(employeeId, *newManagerId);
}

std::set<std::string> teamIds(std::string_view employeeId, const OrgSnapshot& org) {
    auto ids = org.subtreeIds(employeeId);
    std::set<std::string> out(ids.begin(), ids.end());
    // Added separately because the walk starts from the reports; an unknown id therefore yields a
    // set holding just itself.
    out.emplace(employeeId);
    return out;
}

} // namespace OrgPolicy

} // namespace didid
