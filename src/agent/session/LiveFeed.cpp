/*
 * Passes each event to the subscribers in the order they subscribed, from a list copied under the
 * lock and called after its release.
 */
#include "agent/session/LiveFeed.h"

namespace didid {

uint64_t LiveFeed::subscribe(Subscriber subscriber) {
    MutexLock lock(mutex_);
    uint64_t id = next_++;
    auto entry = std::make_shared<Entry>();
    entry->call = std::move(subscriber);
    subscribers_[id] = std::move(entry);
    return id;
}

void LiveFeed::unsubscribe(uint64_t id) {
    MutexLock lock(mutex_);
    if (auto it = subscribers_.find(id); it != subscribers_.end()) {
        // Erasing alone would not reach a send() that has already copied this entry; the cleared
        // flag makes its loop skip a subscriber not yet reached.
        it->second->active = false;
        subscribers_.erase(it);
    }
}

void LiveFeed::send(const LiveEvent& event) {
    std::vector<std::shared_ptr<Entry>> current;
    {
        MutexLock lock(mutex_);
        current.reserve(subscribers_.size());
        for (auto& [id, s] : subscribers_) current.push_back(s);
    }
    // Called without the lock: a subscriber may subscribe, unsubscribe or send.
    for (auto& s : current)
        if (s->active) s->call(event);
}

} // namespace didid
