/*
 * Shortens a token count for display. shortTokens picks the unit by size, and scaled divides by
 * it, prints one decimal and drops a zero one.
 */
#include "ui/shared/TokenText.h"

#include <charconv>

namespace didid {

namespace token_text_short {
namespace {

std::string scaled(int64_t count, double unit, char suffix) {
    // One decimal and a point whatever the locale; a whole number drops its ".0".
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(count) / unit,
                             std::chars_format::fixed, 1)
                   .ptr;
    std::string out(buffer, end);
    out += suffix;
    const std::string zero = std::string(".0") + suffix;
    for (size_t at = 0; (at = out.find(zero, at)) != std::string::npos;)
        out.replace(at, zero.size(), std::string(1, suffix));
    return out;
}

} // namespace
} // namespace token_text_short

// The unit is chosen before rounding, so 999,999 stays in thousands and reads 1000k, not 1M. Below
// 1,000, negatives included, the digits are printed in full.
std::string shortTokens(int64_t count) {
    if (count >= 1'000'000) return token_text_short::scaled(count, 1'000'000.0, 'M');
    if (count >= 1'000) return token_text_short::scaled(count, 1'000.0, 'k');
    return std::to_string(count);
}

} // namespace didid
