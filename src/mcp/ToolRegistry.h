#pragma once

// The tools one MCP server offers, in list order and by name; each says whether it only
// reads the office.

#include "mcp/ToolDefinition.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class ToolRegistry {
public:
    // How the agent tool names this server's tools: the prefix and the tool's name.
    static constexpr std::string_view agentPrefix = "mcp__didid__";

    // Two tools of one name are a programming error: the program stops.
    explicit ToolRegistry(std::vector<ToolDefinition> tools);

    const std::vector<ToolDefinition>& ordered() const { return ordered_; }
    // By exact name; null when there is none.
    const ToolDefinition* find(std::string_view name) const;

    // Whether `agentToolName` is exactly one of these tools as the agent tool names it
    // ("mcp__didid__" + a registered name), not merely something with that prefix.
    bool isOwnTool(std::string_view agentToolName) const;
    // Whether the tool only reads; takes the bare name or the agent tool's name. Unknown
    // tools count as writing.
    bool isReadOnly(std::string_view toolName) const;

private:
    std::vector<ToolDefinition> ordered_;
    std::map<std::string, size_t, std::less<>> byName_;
};

} // namespace didid
