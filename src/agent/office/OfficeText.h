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
// A title is a line, and reaches a commit message: bound in code points as names are.
inline constexpr size_t lineCodePointLimit = 4 * lineLimit;
// Names of departments, people, projects, docs, routines and logins: one row's worth,
// and in code points too, so marks stacked on a few characters cannot make it long.
inline constexpr size_t nameLimit = 100;
inline constexpr size_t nameCodePointLimit = 4 * nameLimit;

// Throws invalid when `text` is longer than `bodyLimit` (`lineLimit`) characters; `what`
// names the text in the error ("message", "subject" …). Reads at most the limit's worth.
void requireBody(std::string_view text, std::string_view what);
void requireLine(std::string_view text, std::string_view what);
inline void requireBody(const std::string& text, std::string_view what) { requireBody(std::string_view(text), what); }
inline void requireLine(const std::string& text, std::string_view what) { requireLine(std::string_view(text), what); }
// A name as stored: hidden characters out (a line break or other control character
// becomes a space, direction overrides and invisible characters go), runs of spaces made
// one, white space trimmed. Throws invalid when nothing is left ("The <what> can't be
// empty.") or when longer than `nameLimit` characters or `nameCodePointLimit` code points.
std::string name(std::string_view text, std::string_view what);
inline std::string name(const std::string& text, std::string_view what) { return name(std::string_view(text), what); }
std::optional<std::string> name(const std::optional<std::string>& text, std::string_view what);
// The same for a text that may be empty (a job title).
std::string label(std::string_view text, std::string_view what);
// A title as stored: control characters (C0, DEL, C1) become spaces, the other hidden
// characters (format and tag characters) go, white space trimmed; a title reaches commit
// messages and terminals. A line break stays: the CEO may type a title on two lines, and
// pages show its first. Throws invalid past `lineCodePointLimit` code points.
std::string title(std::string_view text);
inline std::string title(const std::string& text) { return title(std::string_view(text)); }
// A pull request's title as title() keeps it, at most `lineLimit` characters, and not
// empty: it is shown in the CEO's approval and handed to gh on its command line.
std::string pullRequestTitle(std::string_view text);
// Nothing to check when the text is absent.
void requireBody(const std::optional<std::string>& text, std::string_view what);
void requireLine(const std::optional<std::string>& text, std::string_view what);

} // namespace didid::officetext
