/*
 * Forwards the dispatcher's calls to the employee's session, looked up in the hub at each call.
 */
#include "agent/engine/HubSessions.h"

namespace didid {

asio::awaitable<bool> HubSessions::takeover(std::string employeeId) {
    co_return hub_->session(employeeId)->takeover();
}

asio::awaitable<int> HubSessions::activeRuns(std::string employeeId) {
    // A missing session is an ordinary answer here and counts as zero active runs.
    auto session = hub_->existing(employeeId);
    co_return session ? session->activeRuns() : 0;
}

asio::awaitable<bool> HubSessions::runWake(std::string employeeId) {
    auto session = hub_->session(employeeId);
    co_return co_await session->runWake();
}

asio::awaitable<void> HubSessions::runChat(std::string employeeId, std::string sessionId) {
    auto session = hub_->session(employeeId);
    co_await session->runChat(std::move(sessionId));
}

asio::awaitable<void> HubSessions::enforceWarmLimit() { co_await hub_->enforceWarmLimit(); }

} // namespace didid
