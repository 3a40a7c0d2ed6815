#pragma once

#include "core/text/ErrorText.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// A failure of background work that nobody awaited: a routine, recovery, a worktree,
// bookkeeping after a run. The engine turns these into the CEO's notifications; every
// one is also written to standard error.
struct BackgroundError {
    // Which work failed, e.g. "routine", "recovery", "session.bookkeeping".
    std::string where;
    std::string message;
    Timestamp at{};
    std::optional<std::string> companyId;
    std::optional<std::string> employeeId;
    // Where the CEO acts on it, when somewhere does (a didid:// link).
    std::optional<std::string> deeplink;
};

class ErrorFeed {
public:
    using Subscriber = std::function<void(const BackgroundError&)>;

    // Subscribers run on the reporting thread, without the feed's lock held.
    uint64_t subscribe(Subscriber s);
    void unsubscribe(uint64_t id);
    void report(BackgroundError error);
    // The most recent reports (at most 100), oldest first.
    std::vector<BackgroundError> recent() const;

private:
    mutable Mutex mutex_;
    uint64_t nextId_ GUARDED_BY(mutex_) = 1;
    std::vector<std::pair<uint64_t, Subscriber>> subscribers_ GUARDED_BY(mutex_);
    std::vector<BackgroundError> recent_ GUARDED_BY(mutex_);
};

} // namespace didid
