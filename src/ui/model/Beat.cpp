/*
 * Counts milliseconds on a clock started at first use and tells how long remains to the next step.
 */
#include "ui/model/Beat.h"

#include <QElapsedTimer>

#include <algorithm>

namespace didid::beat {

int64_t now() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

int until(int everyMs) {
    everyMs = std::max(everyMs, 1);
    // At 100 ms with a step of 66 this gives 32; exactly on a multiple it gives the whole step,
    // not 0.
    return everyMs - static_cast<int>(now() % everyMs);
}

} // namespace didid::beat
