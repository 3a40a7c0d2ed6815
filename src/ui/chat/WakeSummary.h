#pragma once

// A wake prompt, or a message from the CEO, read back into what the chat shows of it: the
// CEO's own words, the message lines with their senders and subjects, and the answer lines.
// The reading is forgiving: any text gives a summary; lines of no known shape are passed over.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct WakeSummary {
    struct Entry {
        // Random, new on every parse.
        std::string id;
        // The speech act as written ("REQUEST", "DONE"); empty when none.
        std::string act;
        // The sender without the details in brackets; empty without " from ".
        std::string from;
        // From the "Subject: " line right below; empty when there is none.
        std::string subject;
        // The task key named after "re ".
        std::optional<std::string> task;
        bool operator==(const Entry&) const = default;
    };

    std::string ceoText;
    std::vector<Entry> messages;
    // Each answer line whole.
    std::vector<std::string> answers;
    // The hand-over note before a wake after the previous conversation was archived.
    std::optional<std::string> preamble;

    static WakeSummary parse(std::string_view text);

    // The collapsed wake line: "Ops Lead: Done: OPS-5 Rotate the backups  +1".
    std::string title() const;
    // The opened wake line: one row per message, then one per answer.
    std::vector<std::string> rows() const;
    // Whether a wake line is shown at all.
    bool hasLine() const { return !messages.empty() || !answers.empty(); }
};

} // namespace didid
