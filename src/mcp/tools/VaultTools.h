#pragma once

// The tools through which an employee signs in with the CEO's vault logins without ever
// holding a secret: list the logins, fill a login into the open sign-in page, fill the
// current authenticator code.

#include "core/model/Vault.h"
#include "mcp/ToolDefinition.h"
#include "core/util/ThreadSafety.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace didid::VaultTools {

const std::vector<ToolDefinition>& all();

// A login by id, name (any case, spaces around ignored) or one of its sites (also a full
// address): the caller's granted logins first, then the workspace's; `second` tells
// whether it is granted to the caller. OfficeError denied when there is none.
asio::awaitable<std::pair<VaultItem, bool>> login(CallContext ctx, std::string name);

// Why a login must not be filled into the page at `url`, or nothing when it may.
std::optional<std::string> pageProblem(const VaultItem& item, const std::optional<std::string>& url);

// The page address of the caller's open browser, after the site and HTTPS checks.
asio::awaitable<std::string> page(CallContext ctx, VaultItem item);

// Returns when the caller may use the login now; asks the CEO when it must.
asio::awaitable<void> approve(CallContext ctx, VaultItem item, bool mine, std::string url);

// The CEO's approvals of ask-each-time logins, remembered for 300 seconds, in memory.
class RecentApprovals {
public:
    static constexpr std::chrono::seconds window{300};
    bool covers(const std::string& key, Timestamp now);
    void record(const std::string& key, Timestamp at);
    void clear();

private:
    Mutex lock_;
    std::map<std::string, Timestamp> at_ GUARDED_BY(lock_);
};
RecentApprovals& recentApprovals();

} // namespace didid::VaultTools
