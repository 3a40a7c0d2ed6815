/*
 * Maps each issued token to its caller behind one mutex, so tokens can be issued, changed, revoked
 * and resolved from several threads. A token starts without a run, gets or loses one through
 * setRun, and stops resolving once revoked. The hash mixes the same five fields that equality
 * compares, so equal callers hash alike.
 */
#include "agent/session/TokenRegistry.h"

#include "core/ids/IDGen.h"

namespace didid {

std::size_t hashValue(const CallerInfo& caller) {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    std::hash<std::string> text;
    mix(text(caller.employeeId));
    mix(text(caller.companyId));
    for (auto* field : {&caller.runId, &caller.sessionId, &caller.projectId}) {
        // Presence is mixed in besides the text, so an absent id and an empty one feed the hash
        // differently.
        mix(field->has_value());
        if (*field) mix(text(**field));
    }
    return h;
}

std::string MemoryTokenRegistry::issue(const std::string& employeeId, const std::string& companyId,
                                       const std::optional<std::string>& sessionId,
                                       const std::optional<std::string>& projectId) {
    std::string token = IDGen::token(24);
    CallerInfo caller{employeeId, companyId, std::nullopt, sessionId, projectId};
    MutexLock lock(mutex_);
    callers_.insert_or_assign(token, std::move(caller));
    return token;
}

void MemoryTokenRegistry::setRun(const std::string& token, const std::optional<std::string>& runId) {
    MutexLock lock(mutex_);
    if (auto it = callers_.find(token); it != callers_.end()) it->second.runId = runId;
}

void MemoryTokenRegistry::revoke(const std::string& token) {
    MutexLock lock(mutex_);
    callers_.erase(token);
}

std::optional<CallerInfo> MemoryTokenRegistry::lookup(const std::string& token) const {
    MutexLock lock(mutex_);
    auto it = callers_.find(token);
    if (it == callers_.end()) return std::nullopt;
    // A copy made under the lock: a later setRun or revoke does not change it.
    return it->second;
}

size_t MemoryTokenRegistry::count() const {
    MutexLock lock(mutex_);
    return callers_.size();
}

} // namespace didid
