#pragma once

// Small text helpers of the office operations. Lengths and cuts count characters as the
// user sees them (grapheme clusters), never bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace didid::officetext {

// The first `count` characters; only they are read.
std::string prefix(std::string_view text, size_t count);
// Whether the text holds more than `count` characters; reads at most `count` + 1.
bool longerThan(std::string_view text, size_t count);

// The longest texts an operation stores: far above any real message or title, low enough
// that one text cannot hold the database writer or flood a colleague's wake.
inline constexpr size_t bodyLimit = 100'000;
inline constexpr size_t lineLimit = 500;

// Throws invalid when `text` is longer than `bodyLimit` (`lineLimit`) characters; `what`
// names the text in the error ("message", "subject" …). Reads at most the limit's worth.
void requireBody(std::string_view text, std::string_view what);
void requireLine(std::string_view text, std::string_view what);
inline void requireBody(const std::string& text, std::string_view what) { requireBody(std::string_view(text), what); }
inline void requireLine(const std::string& text, std::string_view what) { requireLine(std::string_view(text), what); }
// Nothing to check when the text is absent.
void requireBody(const std::optional<std::string>& text, std::string_view what);
void requireLine(const std::optional<std::string>& text, std::string_view what);

} // namespace didid::officetext
