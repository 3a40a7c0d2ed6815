#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace didid {

// White space and line breaks (Unicode white space) removed at both ends.
std::string trimmed(std::string_view text);

// Spaces and tabs (only) removed at both ends.
std::string trimmedSpacesAndTabs(std::string_view text);

// ASCII letters A–Z lowered; every other byte unchanged (no locale, no Unicode mapping).
std::string asciiLowercased(std::string_view text);

// The longest start of `text` of at most `maxChars` user-perceived characters (extended
// grapheme clusters) and at most `maxBytes` bytes; never splits a character. Only the
// kept part is split into characters, so the cost follows the limits, not the text.
std::string prefixCharacters(std::string_view text, size_t maxChars,
                             size_t maxBytes = std::numeric_limits<size_t>::max());

// The last `maxChars` user-perceived characters of `text`; never splits a character.
std::string suffixCharacters(std::string_view text, size_t maxChars);

} // namespace didid
