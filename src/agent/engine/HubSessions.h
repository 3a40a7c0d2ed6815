/*
 * Lets the dispatcher work with employee sessions through the DispatchSessions interface, sharing
 * ownership of the hub behind it.
 */
#pragma once

#include "agent/dispatch/DispatchSessions.h"
#include "agent/session/SessionHub.h"

#include <memory>

namespace didid {

// The dispatcher's view of the session hub.
class HubSessions final : public DispatchSessions {
public:
    explicit HubSessions(std::shared_ptr<SessionHub> hub) : hub_(std::move(hub)) {}

    // Ids are taken by value: a suspended coroutine would otherwise keep references to arguments
    // that may be gone.
    asio::awaitable<bool> takeover(std::string employeeId) override;
    asio::awaitable<int> activeRuns(std::string employeeId) override;
    asio::awaitable<bool> runWake(std::string employeeId) override;
    asio::awaitable<void> runChat(std::string employeeId, std::string sessionId) override;
    asio::awaitable<void> enforceWarmLimit() override;

private:
    std::shared_ptr<SessionHub> hub_;
};

} // namespace didid
