/*
 * Decides whether an agent may run a tool and answers in JSON, with a behavior of "allow" or
 * "deny". The server's own tools are allowed at once; for other names the handler awaits the
 * service's permission check, which is given a timeout. An allowed call gets its input back as
 * updatedInput, a denied one gets the reason.
 */
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "mcp/Offload.h"
#include "mcp/ToolRegistry.h"
#include "mcp/tools/OfficeHandlers.h"

namespace didid::officetools {

Result approve(CallContext ctx, ToolArgs args) {
    std::string toolName = args.string("tool_name").value_or("tool");
    std::string input = args.json("input");
    auto toolUseId = args.string("tool_use_id");
    // The input is kept twice: as text for the permission check and as a JSON value to return
    // unchanged. Without one, the answer carries an empty object.
    nlohmann::json updatedInput = nlohmann::json::object();
    if (auto it = args.raw().find("input"); it != args.raw().end()) updatedInput = *it;

    PermissionDecision decision;
    // Only this server's own tools pass unasked: exactly "mcp__didid__" and one of its tool
    // names, never merely anything that starts that way.
    if (ctx.tools && ctx.tools->isOwnTool(toolName)) {
        decision = PermissionDecision::allow();
    } else {
        decision = co_await ctx.service().checkPermission(ctx.info.employeeId, ctx.info.runId, toolName, input,
                                                          toolUseId, ctx.engine->permissionTimeout);
    }
    nlohmann::json answer;
    if (decision.isAllow()) answer = {{"behavior", "allow"}, {"updatedInput", std::move(updatedInput)}};
    else answer = {{"behavior", "deny"}, {"message", decision.message}};
    // One compact line. Strict handling throws on invalid UTF-8 where the other modes would
    // silently alter the text.
    co_return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace didid::officetools
