#pragma once

#include <cstddef>

namespace didid {

// The most characters an entry's text holds, whoever writes it (an agent, the CEO, a
// memory file).
inline constexpr std::size_t memoryTextLimit = 1000;

} // namespace didid
