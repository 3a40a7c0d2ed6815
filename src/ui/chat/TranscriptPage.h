#pragma once

// The loaded page of one conversation's run events, kept current without reading it
// whole again: the first read takes the newest `limit` events (and one more, to tell
// whether older ones exist); each later read takes only the events after the last one
// held and appends them, dropping the oldest beyond `limit`. Run events are only ever
// appended, so the merged page equals a fresh read. Plain values; the reads themselves
// run on the pool.

#include "core/db/Connection.h"
#include "core/model/RunEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// What one read hands over: the whole page, or the events after the last one held.
struct TranscriptDelivery {
    bool whole = false;
    std::vector<RunEvent> events;
    bool operator==(const TranscriptDelivery&) const = default;
};

struct TranscriptPage {
    std::vector<RunEvent> events;
    // Older events than the page holds exist.
    bool hasEarlier = false;

    // Takes a delivery; false when it changed nothing. `dropped` (when given) receives the
    // events of a delivery that were not whole that left the front of the page, oldest first.
    bool take(TranscriptDelivery delivery, size_t limit, std::vector<RunEvent>* dropped = nullptr);
};

// The reading side: which conversation, and the last event already read. One per
// observation; its reads run one after another on the pool.
class TranscriptReader {
public:
    TranscriptReader(std::string employee, std::optional<std::string> session, std::optional<std::string> project,
                     size_t limit)
        : employee_(std::move(employee)), session_(std::move(session)), project_(std::move(project)), limit_(limit) {}

    TranscriptDelivery read(Connection& c);

private:
    TranscriptDelivery wholePage(Connection& c);

    std::string employee_;
    std::optional<std::string> session_, project_;
    size_t limit_;
    std::mutex mutex_;
    // Absent until the whole page was read.
    std::optional<int64_t> lastId_;
};

} // namespace didid
