#pragma once

#include "core/util/Random.h"

#include <cstdint>
#include <span>

namespace didid {

// A new employee's avatar hue: a uniformly random number from 0 to 1, both ends included.
inline double randomHue(RandomSource& random = secureRandom()) {
    uint64_t bits = 0;
    random.fill(std::span(reinterpret_cast<uint8_t*>(&bits), sizeof bits));
    constexpr uint64_t top = (uint64_t(1) << 53) - 1;
    return double(bits & top) / double(top);
}

} // namespace didid
