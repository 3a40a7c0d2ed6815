#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace didid::symbols {

// The icon font every symbol is drawn in (Debian's fonts-material-design-icons-iconfont).
inline constexpr std::string_view fontFamily = "Material Icons";
// Drawn for a name without a mapping, so a gap shows on screen.
inline constexpr char32_t fallbackCodepoint = 0xf1c0; // help_center

// The icon-font codepoint of a platform symbol name ("sun.max.fill"), none when unmapped.
std::optional<char32_t> codepoint(std::string_view name);
// Every mapped name, sorted.
std::vector<std::string_view> names();

} // namespace didid::symbols
