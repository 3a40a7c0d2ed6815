#include "ui/bridge/LiveBridge.h"

namespace didid {

LiveBridge::LiveBridge(const std::shared_ptr<LiveFeed>& feed, std::shared_ptr<MainAnchor> anchor, Batch onBatch)
    : shared_(std::make_shared<Shared>()) {
    shared_->stream = LiveStream::open(feed);
    shared_->onBatch = std::move(onBatch);
    stream_ = shared_->stream.get();
    std::weak_ptr<Shared> weak = shared_;
    auto* self = this;
    shared_->stream->onReady([weak, anchor, self] {
        anchor->post([weak, self] {
            // Runs on the interface's thread, where the bridge is destroyed: a live
            // `Shared` means the bridge is still there.
            auto shared = weak.lock();
            if (!shared) return;
            auto events = shared->stream->drain();
            ++self->drains_;
            if (!events.empty()) shared->onBatch(events);
        });
    });
}

LiveBridge::~LiveBridge() {
    shared_->stream->close();
    shared_.reset();
}

} // namespace didid
