#include "agent/session/SessionHub.h"

#include <algorithm>
#include <thread>

namespace didid {

std::shared_ptr<AgentSession> SessionHub::session(const std::string& employeeId) {
    std::lock_guard lock(mutex_);
    auto& s = sessions_[employeeId];
    if (!s) s = AgentSession::make(employeeId, env_);
    return s;
}

std::shared_ptr<AgentSession> SessionHub::existing(const std::string& employeeId) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(employeeId);
    return it == sessions_.end() ? nullptr : it->second;
}

void SessionHub::enforceWarmLimit() {
    int64_t limit = env_.currentSettings().maxWarmProcesses;
    std::vector<std::shared_ptr<AgentSession>> current;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : sessions_) current.push_back(s);
    }
    std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> candidates;
    for (auto& s : current) {
        auto warm = s->warmConversations();
        candidates.insert(candidates.end(), warm.begin(), warm.end());
    }
    if (int64_t(candidates.size()) <= limit) return;
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.second < b.second; });
    size_t excess = candidates.size() - size_t(std::max<int64_t>(limit, 0));
    // A candidate that started a turn meanwhile keeps its process and is not replaced.
    for (size_t i = 0; i < excess; ++i) candidates[i].first->expireWarm();
}

void SessionHub::stopAll() {
    std::vector<std::shared_ptr<AgentSession>> current;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : sessions_) current.push_back(s);
    }
    std::vector<std::thread> workers;
    for (auto& s : current) workers.emplace_back([s] { s->stop(); });
    for (auto& t : workers) t.join();
}

} // namespace didid
