#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace didid {

// One line of Markdown as plain text: heading and quote markers, one bullet marker,
// and bold and code marks removed; spaces and tabs trimmed.
std::string plainMarkdown(std::string_view line);

// The first line (split at every kind of line break) whose plain form is not empty, as
// that plain form; empty when there is none.
std::string firstPlainLine(std::string_view text);

// The first non-empty line of a Markdown text as plain text, cut to its first
// sentence when that sentence is long enough, then to at most `max` characters
// (grapheme clusters) at a word boundary with "…" appended when it was longer.
std::string headline(std::string_view text, size_t max);

} // namespace didid
