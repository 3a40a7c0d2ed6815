#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace didid {

// Trimming: each removes the characters it names from both ends of `text` and keeps the
// rest byte for byte.

// Spaces and tabs (only).
std::string trimmedSpacesAndTabs(std::string_view text);

// ASCII white space: space, tab and the line breaks LF, VT, FF, CR.
std::string trimmedAsciiWhitespace(std::string_view text);

// The bytes of `set` (ASCII characters, e.g. asciiWhitespace). A view into `text`, for
// parsers that keep pointing into their input.
std::string_view trimmedBytes(std::string_view text, std::string_view set);
inline constexpr std::string_view spacesAndTabs = " \t";
inline constexpr std::string_view asciiWhitespace = " \t\n\v\f\r";
inline constexpr std::string_view asciiLineBreaks = "\n\v\f\r";

// Unicode white space, line breaks included. Invalid UTF-8 is never white space.
std::string trimmed(std::string_view text);

// Unicode white space other than line breaks (LF, VT, FF, CR, NEL, LS, PS): the tab and
// the space separators (space, no-break space, em space, ideographic space ...).
std::string trimmedKeepingLineBreaks(std::string_view text);

// ASCII letters A–Z lowered; every other byte unchanged (no locale, no Unicode mapping).
std::string asciiLowercased(std::string_view text);

// The longest start of `text` of at most `maxChars` user-perceived characters (extended
// grapheme clusters) and at most `maxBytes` bytes; never splits a character. Only the
// kept part is split into characters, so the cost follows the limits, not the text.
std::string prefixCharacters(std::string_view text, size_t maxChars,
                             size_t maxBytes = std::numeric_limits<size_t>::max());

// Whether `text` holds more than `count` characters; reads at most `count` + 1 of them.
bool hasMoreCharacters(std::string_view text, size_t count);

// The number of characters of `text`. Reads the whole text but keeps none of it.
size_t characterCount(std::string_view text);

// The byte offset of the first place at or after `from` where `character` stands as a whole
// character (not part of a longer one); npos when there is none. Only the places where its
// bytes occur are looked at.
size_t findCharacter(std::string_view text, std::string_view character, size_t from = 0);

// The last `maxChars` user-perceived characters of `text`; never splits a character.
std::string suffixCharacters(std::string_view text, size_t maxChars);

// What makes a name read otherwise than it is, or hides part of it, by Unicode category:
// control characters (C0, DEL, C1) and the line and paragraph separators; format
// characters (the marks, embeddings, overrides and isolates of the writing direction,
// "evil\u202etxt.exe" showing as "evilexe.txt", zero-width space, word joiner, soft hyphen,
// byte order mark, tags, prepended number signs ...); and what else draws nothing (the
// Hangul fillers, the combining grapheme joiner, variation selectors). The joiners
// (U+200C, U+200D) are kept between two visible characters, as scripts and emoji need.
bool hasHiddenCharacters(std::string_view text);
// `text` with control characters and separators as spaces, the other hidden characters
// dropped; invalid UTF-8 is kept as it is.
std::string withoutHiddenCharacters(std::string_view text);

} // namespace didid
