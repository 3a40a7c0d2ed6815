/*
 * Keeps one agent session per employee id, made on first request, and carries out the two
 * operations that span all sessions. The registry is guarded by a mutex; the long operations copy
 * it through all() and await the sessions with the lock released. Both run on the hub's strand
 * through a raw pointer to the hub, so the hub must outlive them.
 */
#include "agent/session/SessionHub.h"

#include "agent/session/Async.h"
#include "agent/session/CommitBatcher.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace didid {

// The strand is made from env_, not from the moved-from parameter, so env_ must stay declared
// before strand_ and its runtime must be set.
SessionHub::SessionHub(SessionEnvironment env) : env_(std::move(env)), strand_(env_.runtime->makeStrand()) {}

std::shared_ptr<AgentSession> SessionHub::session(const std::string& employeeId) {
    MutexLock lock(mutex_);
    auto& s = sessions_[employeeId];
    // Made under the lock, so two threads asking for the same new employee get the same session.
    if (!s) s = AgentSession::make(employeeId, env_);
    return s;
}

std::shared_ptr<AgentSession> SessionHub::existing(const std::string& employeeId) const {
    MutexLock lock(mutex_);
    auto it = sessions_.find(employeeId);
    return it == sessions_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AgentSession>> SessionHub::all() const {
    MutexLock lock(mutex_);
    std::vector<std::shared_ptr<AgentSession>> out;
    out.reserve(sessions_.size());
    for (auto& [id, s] : sessions_) out.push_back(s);
    return out;
}

asio::awaitable<void> SessionHub::enforceWarmLimit() {
    co_await asio::co_spawn(
        strand_,
        [](const SessionHub* hub) -> asio::awaitable<void> {
            co_await asio::post(asio::use_awaitable);
            // Read anew at each call. A negative setting counts as 0, which also keeps the
            // conversion to size_t below valid.
            int64_t limit = std::max<int64_t>(hub->env_.currentSettings().maxWarmProcesses, 0);
            std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> candidates;
            for (auto& s : hub->all()) {
                auto warm = s->warmConversations();
                candidates.insert(candidates.end(), warm.begin(), warm.end());
            }
            if (int64_t(candidates.size()) <= limit) co_return;
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](auto& a, auto& b) { return a.second < b.second; });
            // With 5 warm conversations and a limit of 3 this is 2: the two with the oldest
            // timestamps. The return above keeps the subtraction from wrapping.
            size_t excess = candidates.size() - size_t(limit);
            // Each is checked again on its own strand: one that started a turn keeps it.
            for (size_t i = 0; i < excess; ++i) co_await candidates[i].first->expireWarm();
        }(this),
        asio::use_awaitable);
}

asio::awaitable<void> SessionHub::stopAll() {
    co_await asio::co_spawn(
        strand_,
        [](const SessionHub* hub) -> asio::awaitable<void> {
            co_await asio::post(asio::use_awaitable);
            // Rows waiting for the next shared commit go now; the sessions' stops wait for them.
            if (hub->env_.batcher) hub->env_.batcher->stop();
            std::vector<std::pair<asio::any_io_executor, asio::awaitable<void>>> work;
            for (auto& s : hub->all()) work.emplace_back(s->strand(), s->stop());
            co_await awaitAll(std::move(work), [env = hub->env_](std::exception_ptr e) {
                try {
                    // Rethrown to make it the exception being handled, which is what report()
                    // describes when it gets no message.
                    std::rethrow_exception(e);
                } catch (...) {
                    env.report("session.stop", "");
                }
            });
        }(this),
        asio::use_awaitable);
}

} // namespace didid
