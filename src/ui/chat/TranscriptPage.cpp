/*
 * Reads a conversation's events in increments and merges them into a page of at most `limit`
 * events. The reader remembers the last id it handed out, so its deliveries build on each other
 * and are to be taken in the order they were read. A whole delivery replaces the page, while a
 * later one is appended and the oldest events make room for it.
 */
#include "ui/chat/TranscriptPage.h"

#include "core/query/Q.h"
#include "core/query/QCompanion.h"

#include <iterator>

namespace didid {

bool TranscriptPage::take(TranscriptDelivery delivery, size_t limit, std::vector<RunEvent>* dropped) {
    if (delivery.whole) {
        // The reader asks for one row too many: with a limit of 300, 301 rows mean that older ones
        // exist, and the oldest is cut off here.
        hasEarlier = delivery.events.size() > limit;
        if (hasEarlier)
            delivery.events.erase(delivery.events.begin(),
                                  delivery.events.begin() + static_cast<std::ptrdiff_t>(delivery.events.size() - limit));
        events = std::move(delivery.events);
        return true;
    }
    int64_t last = events.empty() ? 0 : events.back().id.value_or(0);
    bool changed = false;
    for (auto& e : delivery.events) {
        // A delivery that overlaps what is held adds only what is newer.
        if (e.id.value_or(0) <= last) continue;
        last = e.id.value_or(0);
        events.push_back(std::move(e));
        changed = true;
    }
    if (events.size() > limit) {
        if (dropped)
            dropped->insert(dropped->end(), std::make_move_iterator(events.begin()),
                            std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(events.size() - limit)));
        // The hand-over above only moved from these events, so their emptied places still have to
        // go.
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() - limit));
        hasEarlier = true;
    }
    return changed;
}

TranscriptDelivery TranscriptReader::wholePage(Connection& c) {
    auto rows = session_ ? Q::transcript(c, employee_, session_, static_cast<int64_t>(limit_) + 1, std::nullopt)
                         : Q::officeTranscript(c, employee_, project_, static_cast<int64_t>(limit_) + 1);
    // An empty conversation stores 0, not an absent id, so the next read asks for events after 0
    // instead of the whole page.
    lastId_ = rows.empty() ? 0 : rows.back().id.value_or(0);
    return {true, std::move(rows)};
}

TranscriptDelivery TranscriptReader::read(Connection& c) {
    std::lock_guard lock(mutex_);
    if (!lastId_) return wholePage(c);
    auto rows = Q::runEventsAfter(c, employee_, session_, project_, *lastId_, static_cast<int64_t>(limit_) + 1);
    // More than a page arrived at once: the newest page is what counts.
    if (rows.size() > limit_) return wholePage(c);
    if (!rows.empty()) lastId_ = rows.back().id.value_or(*lastId_);
    return {false, std::move(rows)};
}

} // namespace didid
