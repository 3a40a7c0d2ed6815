#pragma once

// The past-tense phrase of one tool call, as the desktop shows it in the chat, the live
// activity lines and the composer: "Searched the web", "Messaged Sam", "Edited Report.md".
// The phone has its own, shorter table (LinkToolPhrase).

#include "core/model/Apps.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace didid {

struct ToolPhrase {
    std::string text;
    // Shown after the phrase, quieter: the command, pattern, query, subject or note.
    std::optional<std::string> detail;
    // The detail is code-like (shell commands, search patterns).
    bool mono = false;
    // File tools only: the verb alone and the full path, for a file chip.
    std::optional<std::string> verb;
    std::optional<std::string> path;

    // Who and what the phrase may name: people by employee id, and the workspace's
    // connected apps in their order.
    struct Names {
        std::function<std::optional<std::string>(const std::string&)> person;
        std::span<const AppConnection> apps;
    };

    // `name` as the agent tool reported it, `input` the tool's input as JSON text.
    static ToolPhrase make(std::string_view name, std::string_view input, const Names& names);
    // "Read", "Read image" or "Read PDF" by the path's extension.
    static std::string readVerb(const std::optional<std::string>& path);
    // A label draws the verb and a file chip only when both are present.
    bool hasFileChip() const { return verb && path; }

    bool operator==(const ToolPhrase&) const = default;
};

} // namespace didid
