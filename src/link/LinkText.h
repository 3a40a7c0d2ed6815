#pragma once

// Display helpers that the computer and the phone share: readable link labels in
// Markdown, past-tense phrases for tool calls, the attachment note of a chat message, and
// the picture style of a workspace.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid {

struct LinkUrl;

namespace PrettyLinks {
// The host values of the label rules.
inline constexpr std::string_view documentsHost = "docs.google.com";
inline constexpr std::string_view driveHost = "drive.google.com";
inline constexpr std::string_view gitHubHost = "github.com";

// Rewrites bare URLs, autolinks and self-labelled links outside code into Markdown links
// with short labels; everything else is left byte for byte.
std::string markdown(std::string_view text);
// A short label for a parsed URL.
std::string label(const LinkUrl& url);
} // namespace PrettyLinks

struct LinkToolPhrase {
    std::string text;
    std::optional<std::string> detail;
    bool mono = false;
    std::optional<std::string> path;
    std::string symbol;

    // `name` as the agent tool reports it, `input` its JSON text, `personName` a lookup from
    // employee id to display name.
    static LinkToolPhrase make(std::string_view name, std::string_view input,
                               const std::function<std::optional<std::string>(const std::string&)>& personName);
    bool operator==(const LinkToolPhrase&) const = default;
};

namespace LinkAttachmentNote {
inline constexpr std::string_view hint = "(Files above are attached \u2014 read them with the Read tool.)";
std::string compose(std::string_view text, const std::vector<std::string>& paths);
struct Parts {
    std::string text;
    std::vector<std::string> paths;
    bool operator==(const Parts&) const = default;
};
Parts split(std::string_view message);
} // namespace LinkAttachmentNote

namespace WorkspaceIcon {
inline constexpr std::string_view styles[] = {"loops", "triangles"};
std::string_view style(std::string_view workspaceId);
} // namespace WorkspaceIcon

} // namespace didid
