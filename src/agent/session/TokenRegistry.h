#pragma once

// The bearer tokens that tell the MCP server which agent process is calling.

#include "core/util/ThreadSafety.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace didid {

// Who an MCP call with a given token comes from.
struct CallerInfo {
    std::string employeeId;
    std::string companyId;
    std::optional<std::string> runId;
    std::optional<std::string> sessionId;
    std::optional<std::string> projectId;
    bool operator==(const CallerInfo&) const = default;
};

std::size_t hashValue(const CallerInfo& caller);

// The bearer tokens of agent processes. Shared with the MCP server's threads.
class TokenRegistry {
public:
    virtual ~TokenRegistry() = default;
    virtual std::string issue(const std::string& employeeId, const std::string& companyId,
                              const std::optional<std::string>& sessionId,
                              const std::optional<std::string>& projectId) = 0;
    // Attaches a run to a registered token; an unknown token is ignored.
    virtual void setRun(const std::string& token, const std::optional<std::string>& runId) = 0;
    // An unknown token is ignored.
    virtual void revoke(const std::string& token) = 0;
    virtual std::optional<CallerInfo> lookup(const std::string& token) const = 0;
};

// Tokens of 24 random bytes (32 URL-safe characters), kept only in memory under a lock
// that is held for one map access and nothing else.
class MemoryTokenRegistry final : public TokenRegistry {
public:
    std::string issue(const std::string& employeeId, const std::string& companyId,
                      const std::optional<std::string>& sessionId,
                      const std::optional<std::string>& projectId) override;
    void setRun(const std::string& token, const std::optional<std::string>& runId) override;
    void revoke(const std::string& token) override;
    std::optional<CallerInfo> lookup(const std::string& token) const override;
    size_t count() const;

private:
    mutable Mutex mutex_;
    std::unordered_map<std::string, CallerInfo> callers_ GUARDED_BY(mutex_);
};

} // namespace didid

template <> struct std::hash<didid::CallerInfo> {
    std::size_t operator()(const didid::CallerInfo& c) const { return didid::hashValue(c); }
};
