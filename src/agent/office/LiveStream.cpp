#include "agent/office/LiveStream.h"

#include <algorithm>

namespace didid {

std::unique_ptr<LiveStream> LiveStream::open(const std::shared_ptr<LiveFeed>& feed, size_t capacity) {
    auto state = std::make_shared<State>();
    state->capacity = capacity == 0 ? 1 : capacity;
    // The subscriber holds the buffer, not the stream: a send that copied the subscriber
    // list just before close() still lands safely.
    uint64_t id = feed->subscribe([state](const LiveEvent& event) {
        std::function<void()> ready;
        {
            MutexLock lock(state->mutex);
            if (state->buffer.size() >= state->capacity) {
                // Streamed text gives way first: a lost turn start or end would leave the
                // reader thinking a turn runs (or not) until the next one.
                auto& b = state->buffer;
                auto text = std::find_if(b.begin(), b.end(), [](const LiveEvent& e) { return e.as<LiveEvent::PartialText>(); });
                b.erase(text == b.end() ? b.begin() : text);
                ++state->dropped;
            }
            if (state->buffer.empty()) ready = state->ready;
            state->buffer.push_back(event);
        }
        if (ready) ready();
    });
    return std::unique_ptr<LiveStream>(new LiveStream(feed, std::move(state), id));
}

LiveStream::~LiveStream() { close(); }

void LiveStream::close() {
    if (!open_) return;
    open_ = false;
    if (auto feed = feed_.lock()) feed->unsubscribe(id_);
}

std::optional<LiveEvent> LiveStream::next() {
    MutexLock lock(state_->mutex);
    if (state_->buffer.empty()) return std::nullopt;
    LiveEvent e = std::move(state_->buffer.front());
    state_->buffer.pop_front();
    return e;
}

std::vector<LiveEvent> LiveStream::drain() {
    MutexLock lock(state_->mutex);
    std::vector<LiveEvent> out(std::make_move_iterator(state_->buffer.begin()),
                               std::make_move_iterator(state_->buffer.end()));
    state_->buffer.clear();
    return out;
}

void LiveStream::onReady(std::function<void()> ready) {
    MutexLock lock(state_->mutex);
    state_->ready = std::move(ready);
}

size_t LiveStream::dropped() const {
    MutexLock lock(state_->mutex);
    return state_->dropped;
}

} // namespace didid
