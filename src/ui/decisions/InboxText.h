#pragma once

// Text helpers of an inbox item as the inbox and the chat's decision cards show it: the
// body without a repeated title, the preview of a tool call's input, whether an option is
// the sender's recommendation, and the sender's first name. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace didid {

// The body trimmed, without the title it repeats at its start (plain, bold, between
// underscores, or after a bold lead-in such as "**Decision**: "). Titles of 11 characters
// or fewer are never taken off.
std::string inboxBody(std::string_view body, std::string_view title);

// A tool call's JSON input as the CEO reads it: a shell command with its description as
// a comment, other JSON pretty-printed with sorted keys, other text as it is; nothing for
// a missing or empty input.
std::optional<std::string> inboxInputPreview(const std::optional<std::string>& inputJSON);

// Whether `answer` picks `option`: compared trimmed and lower-cased, equal, or the answer
// starts with the option ("Option B, because it is cheaper" picks "Option B").
bool inboxOptionMatches(std::string_view option, const std::optional<std::string>& answer);

// The first word of a name (split at spaces); the whole name when it has none.
std::string inboxFirstName(std::string_view name);

} // namespace didid
