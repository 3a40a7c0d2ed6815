#pragma once

// Token counts in short: 850, 2k, 45.2k, 1000k, 1M, 1.2M.

#include <cstdint>
#include <string>

namespace didid {

std::string shortTokens(int64_t count);

} // namespace didid
