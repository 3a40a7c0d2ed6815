#include "ui/screenshot/StageTime.h"

#include <algorithm>

namespace didid::SnapshotDriver {

void StageTime::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) {
    due_.emplace(now_ + std::max(delay, std::chrono::milliseconds(0)), Due{context, context != nullptr, std::move(f)});
}

void StageTime::advanceTo(Time to) {
    // A timer asked for while firing is fired too when it falls due by `to`.
    while (!due_.empty() && due_.begin()->first <= to) {
        auto node = due_.extract(due_.begin());
        now_ = std::max(now_, node.key());
        auto& d = node.mapped();
        if (d.hadContext && !d.context) continue;
        d.f();
    }
    now_ = std::max(now_, to);
}

void StageTime::play(std::chrono::milliseconds span, std::shared_ptr<UiTimers> pace, QObject* context, std::function<void()> done,
                     std::chrono::milliseconds least, std::optional<std::chrono::milliseconds> pause) {
    step(now_ + span, std::move(pace), context, std::move(done), least, pause.value_or(least));
}

void StageTime::step(Time end, std::shared_ptr<UiTimers> pace, QObject* context, std::function<void()> done,
                     std::chrono::milliseconds least, std::chrono::milliseconds pause) {
    auto self = shared_from_this();
    auto& timers = *pace;
    // One step of stage time per turn of the real timer, however late it fires: the view
    // draws the stage at most a step behind, where a busy machine's long gaps would have
    // left it far behind the moment pictured.
    timers.after(pause, context, [self, end, pace, context, done = std::move(done), least, pause]() mutable {
        self->advanceTo(std::min(end, self->now_ + least));
        if (self->now_ >= end) return done();
        self->step(end, pace, context, std::move(done), least, pause);
    });
}

} // namespace didid::SnapshotDriver
