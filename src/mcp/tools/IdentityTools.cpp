/*
 * Answers an agent's questions about its place in the company and changes departments on its
 * behalf. Each handler takes what it needs from the arguments, runs the database or service work
 * through offload and returns plain text for the agent to read. Lookups build an OrgSnapshot from
 * the company's employees or ask the service for ready text, while changes go through the service
 * with the caller passed along. Refusals leave as exceptions, but whoami answers "Unknown" when
 * the employee or company isn't found.
 */
#include "agent/office/OfficeService.h"
#include "core/util/Random.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"

namespace didid::officetools {

namespace {

// The id stands in brackets because other tools take ids as arguments. With ", " between, the
// result reads "Ann [e1], Designer"; with a space it reads "Ann [e1] Designer", which suits lists
// that are already separated by "; ".
std::string person(const Employee& e, std::string_view between) { return e.name + " [" + e.id + "]" + std::string(between) + e.title; }

std::string people(const std::vector<Employee>& list) {
    if (list.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += "; ";
        out += person(list[i], " ");
    }
    return out;
}

} // namespace

std::map<std::string, std::string> employeeNames(Connection& db, const std::string& company) {
    std::map<std::string, std::string> names;
    // True here, where the org snapshots pass false: a task can still name someone who has left,
    // and without an entry its text would show the bare id.
    for (auto& e : Q::employees(db, company, true)) names[e.id] = e.name;
    return names;
}

Result whoami(CallContext ctx, ToolArgs) {
    // Capturing by reference works because the coroutine frame owns ctx and stays alive until the
    // awaited work has finished.
    co_return co_await offload(ctx.runtime(), [&] {
        return ctx.db().read([&](Connection& db) -> std::string {
            auto me = Q::byId<Employee>(db, ctx.info.employeeId);
            if (!me) return "Unknown";
            auto company = Q::byId<Company>(db, me->companyId);
            if (!company) return "Unknown";
            OrgSnapshot org(Q::employees(db, me->companyId, false));
            std::string text = "You: " + person(*me, ", ") + " on the " + company->name + " team";
            if (ctx.info.projectId)
                if (auto project = Q::projectIn(db, *ctx.info.projectId, me->companyId)) {
                    text += " \u00b7 project " + project->name;
                    if (project->path) text += " (" + *project->path + ")";
                }
            const Employee* manager = org.manager(me->id);
            // No manager in the snapshot means the top of the chart, so the human CEO is named
            // instead.
            text += "\nManager: " + (manager ? person(*manager, ", ") : std::string("the CEO (human)"));
            text += "\nDirect reports: " + people(org.reports(me->id));
            text += "\nPeers: " + people(org.peers(me->id));
            text += std::string("\nCan message the CEO directly: ") +
                    (OrgPolicy::canAskHuman(me->id, org) ? "yes" : "no (go through your manager)");
            return text;
        });
    });
}

} // namespace didid::officetools

namespace didid::officetools {

Result readOrgChart(CallContext ctx, ToolArgs args) {
    int64_t depth = args.integer("depth").value_or(5);
    co_return co_await offload(ctx.runtime(), [&] {
        return ctx.service().orgChartText(ctx.info.companyId, ctx.info.employeeId, depth);
    });
}

Result createDepartment(CallContext ctx, ToolArgs args) {
    // Permission is settled before the name is read, so a caller without the right is refused
    // whatever the arguments hold. A caller missing from the snapshot gives a null `me` and is
    // refused too.
    bool mayOrganize = co_await offload(ctx.runtime(), [&] {
        return ctx.db().read([&](Connection& db) {
            OrgSnapshot org(Q::employees(db, ctx.info.companyId, false));
            const Employee* me = org.find(ctx.info.employeeId);
            return me && (me->kind == EmployeeKind::chiefOfStaff || org.isManager(me->id));
        });
    });
    if (!mayOrganize)
        throw OfficeError::denied(
            "Only the Chief of Staff and managers organize departments. Suggest it to your manager.");
    std::string name = args.require("name");
    // A random hue in 0...1.
    uint64_t bits = 0;
    secureRandom().fill(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&bits), sizeof bits));
    // The shift keeps the top 53 bits, as many as a double holds exactly. Dividing by 2^53 - 1
    // lets both ends occur: all zeros give 0.0, all ones give 1.0.
    double hue = double(bits >> 11) / double((uint64_t(1) << 53) - 1);
    auto head = args.string("head_id");
    std::string purpose = args.string("purpose").value_or("");
    auto department = co_await offload(ctx.runtime(), [&] {
        // The caller goes along, so a head from outside its reporting line is refused.
        return ctx.service().createDepartment(ctx.info.companyId, name, "folder", hue, head, purpose, ctx.caller);
    });
    co_return "Department " + department.name + " [" + department.id + "] is ready.";
}

Result assignDepartment(CallContext ctx, ToolArgs args) {
    std::string employee = args.require("employee_id");
    auto department = args.string("department_id");
    co_await offload(ctx.runtime(), [&] { ctx.service().assignDepartment(ctx.caller, employee, department); });
    co_return "Done.";
}

} // namespace didid::officetools
