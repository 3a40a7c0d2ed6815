#pragma once

// The interface's beat: one clock for the pulses' steps and the ends of streams' rests, so
// work that lands on a multiple of the pulses' step is drawn in their frame, not in one of
// its own. Main thread only.

#include <cstdint>

namespace didid::beat {

// The pulses' step: about 15 a second.
inline constexpr int kPulseStepMs = 66;

// Milliseconds since the clock started (at its first use).
int64_t now();
// Milliseconds (1 to `everyMs`) to the next multiple of `everyMs` on the clock.
int until(int everyMs);

} // namespace didid::beat
