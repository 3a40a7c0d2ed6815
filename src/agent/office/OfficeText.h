#pragma once

// Small text helpers of the office operations. Lengths and cuts count characters as the
// user sees them (grapheme clusters), never bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace didid::officetext {

// The first `count` characters.
std::string prefix(std::string_view text, size_t count);
size_t length(std::string_view text);
// White space and line breaks removed from both ends.
std::string trim(std::string_view text);

} // namespace didid::officetext
