#pragma once

// The nine tools with which an employee's agent drives its own agent browser: open a
// page or search, read it as a text snapshot with element references, click, type,
// press a key, scroll, go back, take a screenshot, close it.

#include "mcp/ToolDefinition.h"

#include <vector>

namespace didid::BrowserTools {

const std::vector<ToolDefinition>& all();

// The caller's display name for its browser: its employee record's name, "Employee"
// when that cannot be read.
asio::awaitable<std::string> employeeName(CallContext ctx);

} // namespace didid::BrowserTools
