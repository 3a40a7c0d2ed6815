/*
 * Stands in for a set of handlers by refusing each call with the same error, before any argument
 * is looked at.
 */
#include "mcp/tools/OfficeHandlers.h"

// The tools whose office operations are still to come.

namespace didid::officetools {

namespace {
[[noreturn]] void notYet() { throw OfficeError::invalid("This office tool is not available yet."); }
} // namespace

// The co_return after the throw is never reached, but it makes the function a coroutine. The error
// therefore surfaces when the result is awaited, as with a working handler.
Result readOrgChart(CallContext, ToolArgs) { notYet(); co_return ""; }
Result createDepartment(CallContext, ToolArgs) { notYet(); co_return ""; }
Result assignDepartment(CallContext, ToolArgs) { notYet(); co_return ""; }
Result escalate(CallContext, ToolArgs) { notYet(); co_return ""; }
Result askHuman(CallContext, ToolArgs) { notYet(); co_return ""; }
Result requestApproval(CallContext, ToolArgs) { notYet(); co_return ""; }
Result decideApproval(CallContext, ToolArgs) { notYet(); co_return ""; }
Result hireRequest(CallContext, ToolArgs) { notYet(); co_return ""; }
Result openPullRequest(CallContext, ToolArgs) { notYet(); co_return ""; }
Result approve(CallContext, ToolArgs) { notYet(); co_return ""; }

} // namespace didid::officetools
