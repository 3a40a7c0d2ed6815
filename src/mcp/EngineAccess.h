#pragma once

#include "mcp/ToolDefinition.h"

#include <memory>

namespace didid {

class OfficeEngine;

// What the MCP host and its tools use of the office engine. The host keeps the engine's
// parts, never the engine: it asks the engine for a pull request only while it exists.
McpEngine mcpEngineFor(const std::shared_ptr<OfficeEngine>& engine);

} // namespace didid
