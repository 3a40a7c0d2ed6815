/*
 * Gives the handlers one signature, so a tool definition can take any of them: a call's context
 * and arguments go in, and an awaitable text comes out. Both parameters are passed by value
 * because a handler is a coroutine; its frame then owns them across suspensions, where a reference
 * to a temporary would dangle. Refusals travel as exceptions, not as result text.
 */
#pragma once

// The handlers of the office tools, one per tool; the catalogue pairs them with their
// texts.

#include "mcp/ToolDefinition.h"

#include <map>
#include <string>

namespace didid {
// Declared only, since employeeNames takes it by reference; includers of this header needn't pull
// in the database code.
class Connection;
}

namespace didid::officetools {

using Result = asio::awaitable<std::string>;

Result whoami(CallContext ctx, ToolArgs args);
Result readOrgChart(CallContext ctx, ToolArgs args);
Result createDepartment(CallContext ctx, ToolArgs args);
Result assignDepartment(CallContext ctx, ToolArgs args);

Result sendMessage(CallContext ctx, ToolArgs args);
Result readInbox(CallContext ctx, ToolArgs args);
Result postUpdate(CallContext ctx, ToolArgs args);
Result setStatus(CallContext ctx, ToolArgs args);

Result createTask(CallContext ctx, ToolArgs args);
Result updateTask(CallContext ctx, ToolArgs args);
Result getTask(CallContext ctx, ToolArgs args);
Result listTasks(CallContext ctx, ToolArgs args);
Result commentTask(CallContext ctx, ToolArgs args);

Result delegateTask(CallContext ctx, ToolArgs args);
Result reportDone(CallContext ctx, ToolArgs args);
Result reviewTask(CallContext ctx, ToolArgs args);
Result openPullRequest(CallContext ctx, ToolArgs args);

Result escalate(CallContext ctx, ToolArgs args);
Result askHuman(CallContext ctx, ToolArgs args);
Result requestApproval(CallContext ctx, ToolArgs args);
Result decideApproval(CallContext ctx, ToolArgs args);
Result hireRequest(CallContext ctx, ToolArgs args);

Result remember(CallContext ctx, ToolArgs args);
Result recall(CallContext ctx, ToolArgs args);
Result forget(CallContext ctx, ToolArgs args);
Result scheduleFollowup(CallContext ctx, ToolArgs args);

// Answers the agent tool's permission prompt with JSON. decideApproval is the one that settles an
// approval item.
Result approve(CallContext ctx, ToolArgs args);

// Employee ids of the workspace (fired ones included) to names.
std::map<std::string, std::string> employeeNames(Connection& db, const std::string& company);

} // namespace didid::officetools
