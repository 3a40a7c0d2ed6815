/*
 * Prepares the texts of an inbox item for display and compares its options with an answer. The
 * functions keep no state and depend only on their arguments; input that fits no special form
 * comes back whole, at most trimmed and normalised.
 */
#include "ui/decisions/InboxText.h"

#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <nlohmann/json.hpp>

namespace didid {

namespace {

constexpr std::string_view kInboxEllipsis = "\u2026";

// Strips ellipses from both ends, so a shortened title can still match the start of the full body.
std::string inboxTitleCore(std::string_view title) {
    while (title.starts_with(kInboxEllipsis)) title.remove_prefix(kInboxEllipsis.size());
    while (title.ends_with(kInboxEllipsis)) title.remove_suffix(kInboxEllipsis.size());
    return std::string(title);
}

} // namespace

std::string inboxBody(std::string_view body, std::string_view title) {
    // Compared in canonical form, so a title typed with composed accents still matches.
    std::string b = nfc(trimmed(body));
    std::string t = nfc(inboxTitleCore(title));
    // A short title could match the opening words of a sentence by chance, so the body is kept
    // whole.
    if (characterCount(t) < 12) return b;
    for (const std::string& prefix : {"**" + t + "**", "__" + t + "__", t})
        if (b.starts_with(prefix)) return trimmed(std::string_view(b).substr(prefix.size()));
    // Looks for a bold lead-in before the title. The limit counts the opening asterisks: in
    // "**Decision**: " the marker is found after 10 characters, well within 23, and the 4 skipped
    // are the closing "**: ".
    size_t marker = b.find("**: ");
    if (marker == std::string::npos || characterCount(std::string_view(b).substr(0, marker)) > 23) return b;
    std::string_view rest = std::string_view(b).substr(marker + 4);
    if (!rest.starts_with(t)) return b;
    return trimmed(rest.substr(t.size()));
}

std::optional<std::string> inboxInputPreview(const std::optional<std::string>& inputJSON) {
    if (!inputJSON || inputJSON->empty()) return std::nullopt;
    // With exceptions turned off, a parse failure gives a discarded value, and the input is shown
    // unchanged.
    auto parsed = nlohmann::json::parse(*inputJSON, nullptr, false);
    if (parsed.is_discarded()) return *inputJSON;
    if (parsed.is_object()) {
        auto command = parsed.find("command");
        // For example, command "ls" with description "List files" gives "ls", a blank line and "#
        // List files". A command that is not a string falls through to the pretty-printer.
        if (command != parsed.end() && command->is_string()) {
            std::string text = command->get<std::string>();
            auto description = parsed.find("description");
            if (description != parsed.end() && description->is_string())
                text += "\n\n# " + description->get<std::string>();
            return text;
        }
    }
    try {
        // Object keys come out sorted; slashes are never escaped.
        return parsed.dump(2);
    } catch (const nlohmann::json::exception&) {
        // Not JSON after all: shown as it came.
        return *inputJSON;
    }
}

bool inboxOptionMatches(std::string_view option, const std::optional<std::string>& answer) {
    if (!answer) return false;
    std::string o = lowercased(trimmed(option));
    std::string a = lowercased(trimmed(*answer));
    // Every answer starts with an empty string, so a blank option would otherwise match all of
    // them.
    if (o.empty()) return false;
    return a == o || a.starts_with(o);
}

// Only the space character separates words. For "  Nora Pike" the word starts at 2 and ends at 6,
// which gives "Nora".
std::string inboxFirstName(std::string_view name) {
    size_t i = 0;
    while (i < name.size() && name[i] == ' ') ++i;
    if (i == name.size()) return std::string(name);
    size_t end = name.find(' ', i);
    return std::string(name.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

} // namespace didid
