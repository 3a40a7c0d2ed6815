#pragma once

// The three tools through which an employee uses the outside apps the CEO connected and
// granted to it: list them, find an app's actions, run one.

#include "core/model/Apps.h"
#include "mcp/ToolDefinition.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::AppTools {

const std::vector<ToolDefinition>& all();
// The tools are listed only while a client exists and the caller has an app.
asio::awaitable<bool> visible(CallContext ctx);
// The caller's granted, active app by slug or display name; OfficeError denied otherwise.
asio::awaitable<AppConnection> app(CallContext ctx, std::string name);
// Whether an action only reads, by the verb after the app's prefix.
bool readsOnly(std::string_view slug, const std::optional<std::string>& app);
// The app whose action prefix begins the slug; the longest such prefix wins, so an
// action never runs with another app's account.
std::optional<AppConnection> appForAction(const std::vector<AppConnection>& apps, std::string_view upperSlug);

} // namespace didid::AppTools
