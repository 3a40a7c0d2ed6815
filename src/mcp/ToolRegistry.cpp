/*
 * Keeps the tools in list order and maps each name to its position there. Lookups return pointers
 * into that list, and isOwnTool() and isReadOnly() both rest on find().
 */
#include "mcp/ToolRegistry.h"

#include <cstdio>
#include <cstdlib>

namespace didid {

ToolRegistry::ToolRegistry(std::vector<ToolDefinition> tools) : ordered_(std::move(tools)) {
    for (size_t i = 0; i < ordered_.size(); ++i) {
        if (!byName_.emplace(ordered_[i].name, i).second) {
            std::fprintf(stderr, "didid: two MCP tools are named %s\n", ordered_[i].name.c_str());
            std::abort();
        }
    }
}

const ToolDefinition* ToolRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &ordered_[it->second];
}

bool ToolRegistry::isOwnTool(std::string_view agentToolName) const {
    if (!agentToolName.starts_with(agentPrefix)) return false;
    return find(agentToolName.substr(agentPrefix.size())) != nullptr;
}

bool ToolRegistry::isReadOnly(std::string_view toolName) const {
    const ToolDefinition* tool = find(toolName);
    // The name is tried as given first; the prefix is cut off only when that finds nothing.
    if (!tool && toolName.starts_with(agentPrefix)) tool = find(toolName.substr(agentPrefix.size()));
    return tool && tool->readOnly();
}

} // namespace didid
