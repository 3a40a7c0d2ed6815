/*
 * Holds the in-memory token registry, the live event broadcast and the default composing of chat
 * turns; the three share no state. A token is issued without a run, gets one through setRun(), and
 * answers lookups until it is revoked. The feed and the registry guard their maps with their own
 * locks, while the composer works on the connection its caller passes in.
 */
#include "agent/session/SessionServices.h"

#include "core/ids/IDGen.h"
#include "core/model/Message.h"
#include "core/query/Q.h"

namespace didid {

// ---- tokens

std::size_t hashValue(const CallerInfo& caller) {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    std::hash<std::string> text;
    mix(text(caller.employeeId));
    mix(text(caller.companyId));
    // Whether a field is present is mixed in before its text, so the same text in another field
    // gives another sequence: a run "a" alone mixes 1, hash, 0, 0 and a session "a" alone mixes 0,
    // 1, hash, 0.
    for (auto* field : {&caller.runId, &caller.sessionId, &caller.projectId}) {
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
    // Passing no run detaches the current one; the token itself stays registered.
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
    // A copy, so a later setRun() or revoke() does not change what the caller holds.
    return it->second;
}

size_t MemoryTokenRegistry::count() const {
    MutexLock lock(mutex_);
    return callers_.size();
}

// ---- live feed

uint64_t LiveFeed::subscribe(Subscriber subscriber) {
    MutexLock lock(mutex_);
    // Ids count up from 1 and are not handed out again, so a stale id cannot remove a later
    // subscriber.
    uint64_t id = next_++;
    auto entry = std::make_shared<Entry>();
    entry->call = std::move(subscriber);
    subscribers_[id] = std::move(entry);
    return id;
}

void LiveFeed::unsubscribe(uint64_t id) {
    MutexLock lock(mutex_);
    if (auto it = subscribers_.find(id); it != subscribers_.end()) {
        // A send() that copied the list earlier still holds this entry; the flag lets it skip the
        // subscriber if it has not reached it yet.
        it->second->active = false;
        subscribers_.erase(it);
    }
}

void LiveFeed::send(const LiveEvent& event) {
    std::vector<std::shared_ptr<Entry>> current;
    {
        MutexLock lock(mutex_);
        current.reserve(subscribers_.size());
        // The copies keep the entries alive once the lock is gone. One who subscribes during the
        // calls gets only later events.
        for (auto& [id, s] : subscribers_) current.push_back(s);
    }
    // Called without the lock: a subscriber may subscribe, unsubscribe or send.
    for (auto& s : current)
        if (s->active) s->call(event);
}

// ---- chat composing

std::vector<Message> WakeComposer::officeUnread(Connection& db, const std::string& employeeId) {
    return Q::officeUnread(db, employeeId);
}

std::optional<Wake> WakeComposer::composeChat(Connection& db, const std::string& employeeId,
                                              const std::optional<std::string>& sessionId, const std::string& runId,
                                              Timestamp now) {
    std::vector<Message> taken;
    if (sessionId) {
        taken = Q::unreadChat(db, employeeId, *sessionId);
    } else {
        // Messages from other senders are left out here and not marked below, so they stay unread
        // for an office turn.
        for (auto& m : officeUnread(db, employeeId))
            if (m.fromKind == ActorKind::human) taken.push_back(std::move(m));
    }
    if (taken.empty()) return std::nullopt;
    Wake wake;
    // A single "Command" goes through verbatim, without the heading. Together with another message
    // it is treated as ordinary text: "a" and "b" become "The CEO says:", a line break, "a", a
    // blank line, "b".
    if (taken.size() == 1 && taken.front().subject == "Command") {
        wake.text = taken.front().bodyMD;
    } else {
        wake.text = "The CEO says:\n";
        for (size_t i = 0; i < taken.size(); ++i) wake.text += (i ? "\n\n" : "") + taken[i].bodyMD;
    }
    wake.trigger = RunTrigger::human;
    wake.priority = 0;
    wake.hasHumanChat = true;
    // The first message decides the project for the whole turn, even when later ones name another.
    wake.projectId = taken.front().projectId;
    for (auto& m : taken) {
        // Marked on the connection they were read from, so a rollback of the caller's transaction
        // leaves them unread.
        Q::markDelivered(db, m.id, runId, now);
        wake.messageIds.push_back(m.id);
    }
    return wake;
}

} // namespace didid
