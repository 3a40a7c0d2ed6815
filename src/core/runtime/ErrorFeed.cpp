/*
 * Passes background failures on to standard error, a short history and the subscribers. One mutex
 * guards the ids, the history and the subscriber list. report() records under that lock but calls
 * out after releasing it.
 */
#include "core/runtime/ErrorFeed.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace didid {

uint64_t ErrorFeed::subscribe(Subscriber s) {
    MutexLock lock(mutex_);
    uint64_t id = nextId_++;
    subscribers_.emplace_back(id, std::move(s));
    return id;
}

void ErrorFeed::unsubscribe(uint64_t id) {
    MutexLock lock(mutex_);
    std::erase_if(subscribers_, [id](const auto& p) { return p.first == id; });
}

void ErrorFeed::report(BackgroundError error) {
    std::fprintf(stderr, "didid: %s failed: %s\n", error.where.c_str(), error.message.c_str());
    std::vector<Subscriber> targets;
    {
        MutexLock lock(mutex_);
        recent_.push_back(error);
        if (recent_.size() > 100) recent_.erase(recent_.begin());
        // Copied so that a subscriber may call back into the feed without deadlock; one
        // unsubscribed meanwhile can still get this report.
        for (auto& [id, s] : subscribers_) targets.push_back(s);
    }
    for (auto& s : targets) {
        try {
            s(error);
        } catch (...) {
            // A subscriber that fails must not hide the report from the others.
            std::fprintf(stderr, "didid: error feed subscriber failed: %s\n", describeCurrentException().c_str());
        }
    }
}

std::vector<BackgroundError> ErrorFeed::recent() const {
    MutexLock lock(mutex_);
    return recent_;
}

} // namespace didid
