/*
 * Joins the four tool families into one new vector that the caller owns, keeping the order within
 * each family.
 */
#include "mcp/tools/DefaultTools.h"

#include "mcp/tools/AppTools.h"
#include "mcp/tools/BrowserTools.h"
#include "mcp/tools/DididTools.h"
#include "mcp/tools/VaultTools.h"

namespace didid {

std::vector<ToolDefinition> defaultTools() {
    std::vector<ToolDefinition> tools;
    // The order of this list is the order of the result.
    for (const auto* family : {&DididTools::all(), &BrowserTools::all(), &VaultTools::all(), &AppTools::all()})
        tools.insert(tools.end(), family->begin(), family->end());
    return tools;
}

} // namespace didid
