#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace didid {

// One line of Markdown as plain text: heading and quote markers, one bullet marker,
// and bold and code marks removed; spaces and tabs trimmed.
std::string plainMarkdown(std::string_view line);

// The first non-empty line of a Markdown text as plain text, cut to its first
// sentence when that sentence is long enough, then to at most `max` characters
// (grapheme clusters) at a word boundary with "…" appended when it was longer.
std::string headline(std::string_view text, size_t max);

} // namespace didid
