#pragma once

#include <asio/awaitable.hpp>

#include <string>

namespace didid {

// What the dispatcher asks of the employees' agent sessions. Every call is awaited and
// none holds the dispatcher's strand while the session works.
class DispatchSessions {
public:
    virtual ~DispatchSessions() = default;
    // Whether the CEO has taken the employee's session over in a terminal (creates the
    // session when it has none).
    virtual asio::awaitable<bool> takeover(std::string employeeId) = 0;
    // Turns under way in the employee's conversations; 0 when it has no session yet
    // (none is created).
    virtual asio::awaitable<int> activeRuns(std::string employeeId) = 0;
    // One office wake; true when it was taken up (see AgentSession::runWake).
    virtual asio::awaitable<bool> runWake(std::string employeeId) = 0;
    // A chat turn for the CEO's unread messages of a chat session.
    virtual asio::awaitable<void> runChat(std::string employeeId, std::string sessionId) = 0;
    virtual asio::awaitable<void> enforceWarmLimit() = 0;
};

} // namespace didid
