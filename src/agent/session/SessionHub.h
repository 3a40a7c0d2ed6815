#pragma once

#include "agent/session/AgentSession.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>

#include <map>
#include <memory>
#include <string>

namespace didid {

// One agent session per employee for the application's life; keeps the number of warm
// agent processes within the limit and stops every session at quit. A serial worker: its
// two operations across all sessions run on its strand. The registry may be used from
// any thread and never suspends.
class SessionHub {
public:
    explicit SessionHub(SessionEnvironment env);

    std::shared_ptr<AgentSession> session(const std::string& employeeId);
    std::shared_ptr<AgentSession> existing(const std::string& employeeId) const;
    // Shuts down the least recently active idle processes beyond maxWarmProcesses; one
    // that started a turn meanwhile keeps its process and is not replaced.
    asio::awaitable<void> enforceWarmLimit();
    // Stops every session, in parallel; completes when the last has stopped.
    asio::awaitable<void> stopAll();

private:
    std::vector<std::shared_ptr<AgentSession>> all() const;

    const SessionEnvironment env_;
    const Strand strand_;
    mutable Mutex mutex_;
    std::map<std::string, std::shared_ptr<AgentSession>> sessions_ GUARDED_BY(mutex_);
};

} // namespace didid
