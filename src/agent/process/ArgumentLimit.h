#pragma once

#include <cstddef>

namespace didid {

// Linux refuses to start a program when one argument is longer than this many bytes
// (MAX_ARG_STRLEN, 32 pages, counting the terminating NUL). Prompts and diffs travel as
// single arguments, so they are held below it.
inline constexpr size_t maxArgumentBytes = 131072 - 1;

} // namespace didid
