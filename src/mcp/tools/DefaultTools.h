#pragma once

#include "mcp/ToolDefinition.h"

#include <vector>

namespace didid {

// The tools the office's MCP server offers, in list order: the office tools, the browser
// tools, the vault tools and the app tools.
std::vector<ToolDefinition> defaultTools();

} // namespace didid
