#pragma once

// Texts a conversation derives from agent events. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

// The short present-tense phrase of a tool call for the employee's status line, or
// nothing for a tool without one. `input` is the tool input as JSON text.
std::optional<std::string> statusLine(const std::string& tool, const std::string& input);

// A tool result as a run event stores it: whole when it has at most `limit` characters,
// otherwise its first `limit` characters, a line feed and "…[truncated N chars]". Only
// the bytes are measured when they cannot exceed the limit.
std::string boundedToolResult(const std::string& content, int64_t limit);

} // namespace didid
