#pragma once

// User-perceived characters (extended grapheme clusters) of UTF-8 text, counted without
// splitting the text into pieces.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

// The first `n` characters (the whole text when it has no more).
std::string firstCharacters(std::string_view text, size_t n);
// The last `n` characters (the whole text when it has no more).
std::string lastCharacters(std::string_view text, size_t n);

struct CharacterCut {
    // Bytes of the first `n` characters.
    size_t bytes = 0;
    // Characters after them; nothing when the text has at most `n`.
    std::optional<size_t> rest;
};
CharacterCut cutAfterCharacters(std::string_view text, size_t n);

} // namespace didid
