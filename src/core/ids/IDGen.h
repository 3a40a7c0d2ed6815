#pragma once

#include "core/util/Random.h"

#include <chrono>
#include <string>
#include <string_view>

namespace didid {

namespace IDGen {
// Time-ordered record identifier (UUID version 7 layout, lowercase).
std::string make(std::chrono::system_clock::time_point now, RandomSource& random = secureRandom());
// Random UUID (version 4), lowercase.
std::string uuid(RandomSource& random = secureRandom());
// URL-safe Base64 of `bytes` random bytes, without padding.
std::string token(size_t bytes, RandomSource& random = secureRandom());
} // namespace IDGen

// Lowercase ASCII letters and digits joined by "-", at most 48 characters, "untitled"
// when nothing is left.
std::string slugified(std::string_view text);

} // namespace didid
