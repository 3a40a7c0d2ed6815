#pragma once

#include "agent/session/AgentSession.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace didid {

// One agent session per employee for the application's life; keeps the number of warm
// agent processes within the limit and stops every session at quit.
class SessionHub {
public:
    explicit SessionHub(SessionEnvironment env) : env_(std::move(env)) {}

    std::shared_ptr<AgentSession> session(const std::string& employeeId);
    std::shared_ptr<AgentSession> existing(const std::string& employeeId) const;
    // Shuts down the least recently active idle processes beyond maxWarmProcesses.
    void enforceWarmLimit();
    // Stops every session, in parallel; returns when the last has stopped.
    void stopAll();

private:
    const SessionEnvironment env_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<AgentSession>> sessions_;
};

} // namespace didid
