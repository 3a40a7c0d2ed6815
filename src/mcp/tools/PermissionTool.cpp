#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/ToolQueries.h"
#include "core/runtime/Runtime.h"
#include "mcp/Offload.h"
#include "mcp/ToolRegistry.h"
#include "mcp/tools/OfficeHandlers.h"

namespace didid::officetools {

Result approve(CallContext ctx, ToolArgs args) {
    std::string toolName = args.string("tool_name").value_or("tool");
    std::string input = args.json("input");
    auto toolUseId = args.string("tool_use_id");
    nlohmann::json updatedInput = nlohmann::json::object();
    if (auto it = args.raw().find("input"); it != args.raw().end()) updatedInput = *it;

    PermissionDecision decision;
    // Only this server's own tools pass unasked: exactly "mcp__didid__" and one of its tool
    // names, never merely anything that starts that way.
    if (ctx.tools && ctx.tools->isOwnTool(toolName)) {
        decision = PermissionDecision::allow();
    } else {
        Timestamp asked = ctx.now();
        decision = co_await ctx.service().checkPermission(ctx.info.employeeId, ctx.info.runId, toolName, input,
                                                          toolUseId, ctx.engine->permissionTimeout);
        if (decision.isAllow()) {
            // An approval given while this call waited leaves a one-call grant for this very
            // input; this call is that one call, so the grant is spent here and cannot
            // allow the same action again later unasked.
            try {
                std::string digest = OfficeService::inputHash(input);
                co_await offload(ctx.runtime(), [&] {
                    ctx.db().write([&](Connection& db) {
                        Q::spendOnceGrantsSince(db, ctx.info.employeeId, toolName, digest, asked);
                    });
                });
            } catch (...) {
                ctx.runtime().report("mcp.approve", {}, ctx.info.companyId, ctx.info.employeeId);
            }
        }
    }
    nlohmann::json answer;
    if (decision.isAllow()) answer = {{"behavior", "allow"}, {"updatedInput", std::move(updatedInput)}};
    else answer = {{"behavior", "deny"}, {"message", decision.message}};
    co_return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace didid::officetools
