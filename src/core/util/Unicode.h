#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace didid {

// Full default Unicode lowercase mapping, independent of the process locale.
std::string lowercased(std::string_view utf8);
// Full default Unicode uppercase mapping ("ß" becomes "SS"), independent of the process locale.
std::string uppercased(std::string_view utf8);
// NFC normalisation.
std::string nfc(std::string_view utf8);
// The Unicode scalar values of UTF-8 text; invalid bytes read as U+FFFD.
std::vector<char32_t> toScalars(std::string_view utf8);
std::string fromScalars(const std::vector<char32_t>& scalars);
// Extended grapheme clusters, each as its UTF-8 text.
std::vector<std::string> graphemes(std::string_view utf8);
// A letter of any script (general category L*).
bool isLetter(char32_t c);
bool isWhitespace(char32_t c);
// Valid UTF-8 with any invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

} // namespace didid
