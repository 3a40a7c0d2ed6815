#pragma once

#include "agent/session/AgentSession.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace didid {

class Dispatcher;
class OfficeEngine;

// One employee's conversation taken over by the CEO, held by whoever runs the terminal.
// Handing it back (the takeover's MCP token dies, the takeover ends, the dispatcher looks
// at the employee again) happens exactly once: by handBack(), or, when nobody did, when
// the last owner lets go. A late hand-back of an older takeover leaves a newer one alone.
class TakeoverLease {
public:
    TakeoverLease(std::weak_ptr<OfficeEngine> engine, std::shared_ptr<AgentSession> session,
                  std::shared_ptr<Dispatcher> dispatcher, AgentSession::Takeover takeover);
    ~TakeoverLease();
    TakeoverLease(const TakeoverLease&) = delete;
    TakeoverLease& operator=(const TakeoverLease&) = delete;

    const std::string& employeeId() const { return session_->employeeId(); }
    const SessionRecord& record() const { return takeover_.record; }
    const LaunchSpec& spec() const { return takeover_.spec; }
    uint64_t generation() const { return takeover_.generation; }
    bool handedBack() const { return handedBack_.load(); }

    // The hand-back; later calls (and the release) do nothing.
    asio::awaitable<void> handBack();

private:
    static asio::awaitable<void> run(std::shared_ptr<AgentSession> session, std::shared_ptr<Dispatcher> dispatcher,
                                     uint64_t generation, std::string sessionId);

    std::weak_ptr<OfficeEngine> engine_;
    std::shared_ptr<AgentSession> session_;
    std::shared_ptr<Dispatcher> dispatcher_;
    AgentSession::Takeover takeover_;
    std::atomic<bool> handedBack_{false};
};

} // namespace didid
