/*
 * Splits the text that woke an employee into a hand-over note, the CEO's words, incoming messages
 * and answers, and words the last two as a title and rows. Parsing works from the front: the note
 * is taken off, what stands before the wake tag becomes the head, and the rest is scanned line by
 * line under the "## " heading last seen. Text that matches none of the markers gives an empty
 * summary, not an error.
 */
#include "ui/chat/WakeSummary.h"

#include "core/ids/IDGen.h"
#include "core/text/TextUtil.h"

namespace didid {

namespace wake_summary_parse {
namespace {

constexpr std::string_view wakeTag = "<didid-wake";
constexpr std::string_view ceoSays = "The CEO says:\n";
constexpr std::string_view handOver = "(Your previous conversation";

// Searches from the start after each removal, so a piece formed by joining the two sides goes as
// well. `piece` must not be empty: an empty one is found every time and the loop would not end.
std::string withoutEvery(std::string text, std::string_view piece) {
    for (size_t at; (at = text.find(piece)) != std::string::npos;)
        text.erase(at, piece.size());
    return text;
}

// The lines are views into `body` and last only as long as its text. An empty body gives one empty
// line.
std::vector<std::string_view> linesOf(std::string_view body) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t nl; (nl = body.find('\n', start)) != std::string_view::npos; start = nl + 1)
        lines.push_back(body.substr(start, nl - start));
    lines.push_back(body.substr(start));
    return lines;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first "re KEY-123" in `rest`, without its "re ".
std::optional<std::string> taskKey(std::string_view rest) {
    // A "re " without capitals, a dash and digits after it is passed over: "re the plan re APP-7"
    // gives "APP-7".
    for (size_t p = rest.find("re "); p != std::string_view::npos; p = rest.find("re ", p + 1)) {
        size_t j = p + 3;
        size_t letters = j;
        while (j < rest.size() && isUpper(rest[j]))
            ++j;
        if (j == letters || j >= rest.size() || rest[j] != '-') continue;
        size_t digits = ++j;
        while (j < rest.size() && isDigit(rest[j]))
            ++j;
        if (j == digits) continue;
        return std::string(rest.substr(p + 3, j - p - 3));
    }
    return std::nullopt;
}

// From "[msg 12] request from Ana (Design) re APP-7" it takes the act "request", the sender "Ana"
// and the task "APP-7". The subject is read from the line after, when that starts with "Subject:
// ".
WakeSummary::Entry entryOf(std::string_view line, std::optional<std::string_view> next) {
    WakeSummary::Entry entry;
    std::string_view rest = line;
    if (auto close = line.find(']'); close != std::string_view::npos && close + 1 < line.size())
        rest = line.substr(close + 1);
    rest = trimmedBytes(rest, spacesAndTabs);

    entry.act = std::string(rest.substr(0, rest.find(' ')));
    if (auto from = rest.find(" from "); from != std::string_view::npos) {
        std::string_view who = rest.substr(from + 6);
        if (auto bracket = who.find(" ("); bracket != std::string_view::npos)
            who = who.substr(0, bracket);
        else if (auto dot = who.find(" \u00b7"); dot != std::string_view::npos)
            who = who.substr(0, dot);
        entry.from = std::string(who);
    }
    entry.task = taskKey(rest);
    if (next && next->starts_with("Subject: ")) entry.subject = std::string(next->substr(9));
    // The id is made afresh, so parsing the same text twice gives entries with different ids.
    entry.id = IDGen::uuid();
    return entry;
}

} // namespace
} // namespace wake_summary_parse

WakeSummary WakeSummary::parse(std::string_view text) {
    using namespace wake_summary_parse;
    WakeSummary summary;
    // The hand-over note stands before the CEO's words too: it is taken off first, so that
    // a message after an archived conversation keeps them.
    if (text.starts_with(handOver))
        if (auto says = text.find(ceoSays); says != std::string_view::npos) {
            summary.preamble = trimmed(text.substr(0, says));
            // The text keeps "The CEO says:" at its front, since the branches below recognise the
            // CEO's words by it when there is no wake tag.
            text = text.substr(says);
        }
    std::string head;
    std::string_view body = text;
    // Without a tag `body` stays the whole text, so message lines are still found. A text starting
    // with "/" is kept exactly as typed, untrimmed.
    if (auto tag = text.find(wakeTag); tag != std::string_view::npos) {
        head = trimmed(withoutEvery(std::string(text.substr(0, tag)), ceoSays));
        body = text.substr(tag);
    } else if (text.starts_with("/")) {
        head = std::string(text);
    } else if (text.starts_with(ceoSays)) {
        head = trimmed(text.substr(ceoSays.size()));
    }
    // A note followed by the wake tag but no CEO words arrives here as the head; it must not pass
    // for something the CEO said.
    if (head.starts_with(handOver))
        summary.preamble = std::move(head);
    else
        summary.ceoText = std::move(head);

    auto lines = linesOf(body);
    std::string_view section;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.starts_with("## ")) {
            section = line;
        } else if (line.starts_with("[msg ")) {
            // A message line is recognised under any heading, whereas an answer counts only under
            // "## Answers".
            std::optional<std::string_view> next;
            if (i + 1 < lines.size()) next = lines[i + 1];
            summary.messages.push_back(entryOf(line, next));
        } else if (section.starts_with("## Answers") && line.starts_with("[")) {
            summary.answers.emplace_back(line);
        }
    }
    return summary;
}

std::string WakeSummary::title() const {
    if (!messages.empty()) {
        const Entry& first = messages.front();
        std::string out = (first.from.empty() ? std::string("A message") : first.from) + ": " + first.subject;
        size_t total = messages.size() + answers.size();
        // The first message is spelled out, so only the others are counted: two messages and one
        // answer end in "+2".
        if (total >= 2) out += "  +" + std::to_string(total - 1);
        return out;
    }
    if (answers.size() == 1) return "You answered a request";
    return "You answered " + std::to_string(answers.size()) + " requests";
}

// Messages come before answers, whatever their order in the text.
std::vector<std::string> WakeSummary::rows() const {
    std::vector<std::string> out;
    out.reserve(messages.size() + answers.size());
    for (const auto& m : messages)
        out.push_back((m.from.empty() ? std::string("Someone") : m.from) + " \u2014 " + m.subject);
    for (const auto& a : answers)
        out.push_back(a);
    return out;
}

} // namespace didid
