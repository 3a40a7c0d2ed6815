#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"
#include "core/util/Random.h"

namespace didid::officetools {

namespace {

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
    for (auto& e : Q::employees(db, company, true)) names[e.id] = e.name;
    return names;
}

Result whoami(CallContext ctx, ToolArgs) {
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
