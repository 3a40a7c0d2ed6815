#pragma once

// The tour's time during a scene run. The tour's stage poses come from its clock and its
// carousel turns on its timers; on real time a slow machine pictures whatever moment the
// run happens to reach. Here time stands still while the run looks and photographs, and
// moves only through `play`, which fires every timer at its own moment, so a picture taken
// after a set play shows the same moment on any machine. Main thread only.

#include "ui/model/Ports.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace didid::SnapshotDriver {

class StageTime final : public UiTimers, public std::enable_shared_from_this<StageTime> {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit StageTime(Time start = std::chrono::steady_clock::now()) : now_(start) {}

    Time now() const { return now_; }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) override;

    // Moves time on by `span` at the pace of `pace` (a step of `step` each time its real
    // timer of `pause` fires, by default `step` itself, so views have frames in between),
    // then calls `done`.
    void play(std::chrono::milliseconds span, std::shared_ptr<UiTimers> pace, QObject* context, std::function<void()> done,
              std::chrono::milliseconds step = std::chrono::milliseconds(16),
              std::optional<std::chrono::milliseconds> pause = std::nullopt);
    // Moves time to `to` at once, each timer due by then fired at its own moment.
    void advanceTo(Time to);

private:
    struct Due {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> f;
    };
    void step(Time end, std::shared_ptr<UiTimers> pace, QObject* context, std::function<void()> done,
              std::chrono::milliseconds least, std::chrono::milliseconds pause);

    Time now_;
    // Ordered by moment, then by when asked.
    std::multimap<Time, Due> due_;
};

} // namespace didid::SnapshotDriver
