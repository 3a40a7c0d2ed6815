#pragma once

// The agent turns running now, in the phone's form, and the fan-out of live events to
// phone sessions. Streamed text is gathered for 50 ms after the first delta of a quiet
// spell; every other event first delivers the text gathered so far, so phones see text
// and tool calls in the order they happened. Deliveries run one at a time on the
// tracker's strand, with no lock held.
//
// A phone keeps only the last `textLimit` characters of a turn's text, so a gathered delta
// goes out as at most its last `textLimit` characters, and the table and the gathering
// hold little more (their text is cut back each time it passes 64 KiB): text streamed
// faster costs no more memory, and a piece of many megabytes is never copied whole.

#include "agent/session/LiveFeed.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"
#include "link/LinkRecords.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace didid {

class LiveTracker : public std::enable_shared_from_this<LiveTracker> {
public:
    static constexpr std::chrono::milliseconds coalescing{50};
    static constexpr size_t textLimit = 6000;
    static constexpr size_t toolInputLimit = 4000;

    struct OpenRun {
        std::string sessionId;
        std::string employeeId;
    };

    explicit LiveTracker(Runtime& runtime);
    ~LiveTracker();

    // Subscribes to the feed first, then takes the turns still running (runs not ended).
    void start(const std::shared_ptr<LiveFeed>& feed, const std::vector<OpenRun>& running);
    // Leaves the feed; the table stays.
    void stop();
    // One event of the feed (the subscription calls it; tests may too).
    void handle(const LiveEvent& event);

    std::vector<LinkLiveSession> current(const std::set<std::string>& employees) const;
    uint64_t addListener(std::function<void(const LinkLive&)> listener);
    void removeListener(uint64_t id);

private:
    struct Pending {
        std::string employeeId, sessionId, text;
    };
    LinkLiveSession& entry(const std::string& employeeId, const std::string& sessionId) REQUIRES(mutex_);
    void emit(LinkLive event);
    void flush();
    void sendText(Pending& pending);
    void send(const LinkLive& event);

    Runtime& runtime_;
    Strand strand_;
    mutable Mutex mutex_;
    std::map<std::string, LinkLiveSession> sessions_ GUARDED_BY(mutex_);
    std::map<uint64_t, std::function<void(const LinkLive&)>> listeners_ GUARDED_BY(mutex_);
    uint64_t nextListener_ GUARDED_BY(mutex_) = 1;
    std::vector<Pending> pending_ GUARDED_BY(mutex_);
    bool flushScheduled_ GUARDED_BY(mutex_) = false;
    std::weak_ptr<LiveFeed> feed_ GUARDED_BY(mutex_);
    uint64_t subscription_ GUARDED_BY(mutex_) = 0;
};

} // namespace didid
