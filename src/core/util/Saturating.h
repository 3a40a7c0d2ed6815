#pragma once

#include <cstdint>
#include <limits>

namespace didid {

// a + b, held at the nearest limit instead of overflowing: counts that come from outside
// (token totals an agent reports, line numbers in a diff) are summed with this.
constexpr int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

} // namespace didid
