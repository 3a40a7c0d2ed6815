/*
 * Builds the wording around a chat turn from stored results, times and raw tool data. ICU formats
 * times and dates in the locale given, while the sentences themselves are fixed English. A footer
 * splits the result's text at its middle dots and puts the start time in place of the first piece.
 * Nothing is kept between calls except a per-thread cache of time formatters, and tool input that
 * is not JSON falls back to its raw text.
 */
#include "ui/chat/TurnText.h"

#include <QDate>
#include <QDateTime>

#include <nlohmann/json.hpp>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <vector>

namespace didid::TurnText {

namespace {

std::string turnTextIcu(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

QDate turnTextLocalDay(Timestamp t) { return QDateTime::fromMSecsSinceEpoch(toMillis(t)).toLocalTime().date(); }

// Splits at each spaced middle dot and returns at least one piece: text without a separator comes
// back whole, and empty text gives one empty piece.
std::vector<std::string> turnTextPieces(const std::string& text) {
    static const std::string sep = " \u00b7 ";
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        if (at == std::string::npos) {
            out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, at - from));
        from = at + sep.size();
    }
}

// The short time format of a locale, made once per thread (a formatter is not to be used by
// two threads at once): making one reads the locale's data, a quarter of a millisecond, and
// a page of a hundred turns has as many footers. Null when ICU has none.
const icu::DateFormat* turnTextShortTimeFormat(const std::string& locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> made;
    auto it = made.find(locale);
    // A null formatter is stored too, so a locale that ICU could not serve is not tried again on
    // this thread. The pointer returned stays owned by the map.
    if (it == made.end())
        it = made.emplace(locale, icu::DateFormat::createTimeInstance(icu::DateFormat::kShort,
                                                                      icu::Locale(locale.c_str())))
                 .first;
    return it->second.get();
}

} // namespace

std::string shortTime(Timestamp at, const std::string& locale) {
    const icu::DateFormat* fmt = turnTextShortTimeFormat(locale);
    if (!fmt) return {};
    icu::UnicodeString out;
    fmt->format(static_cast<UDate>(toMillis(at)), out);
    return turnTextIcu(out);
}

Footer footer(const RunEvent& result, Timestamp start, const std::string& locale) {
    // Failure is tested first, so an error whose text starts with "interrupted" still counts as
    // failed. Without a line break `find` gives npos and the whole text is the line.
    if (result.isError) {
        auto line = result.text.substr(0, result.text.find('\n'));
        return {true, "This turn didn't finish. " + line};
    }
    if (result.text.rfind("interrupted", 0) == 0) return {false, "Stopped"};
    std::string text = shortTime(start, locale);
    auto pieces = turnTextPieces(result.text);
    // Starts at 1 because the start time stands in for the first piece. For a turn begun at 3:04
    // PM, "done · 12 turns · $0.10 · 8s" becomes "3:04 PM · $0.10 · 8s".
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].find("turns") != std::string::npos) continue;
        text += " \u00b7 " + pieces[i];
    }
    return {false, text};
}

bool sameDay(Timestamp a, Timestamp b) { return turnTextLocalDay(a) == turnTextLocalDay(b); }

std::string dayLabel(Timestamp date, Timestamp now, const std::string& locale) {
    QDate day = turnTextLocalDay(date), today = turnTextLocalDay(now);
    if (day == today) return "Today";
    // Calendar days are compared, not elapsed hours: a turn from 23:59 seen at 00:01 is already
    // "Yesterday".
    if (day == today.addDays(-1)) return "Yesterday";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> fmt(
        icu::DateFormat::createInstanceForSkeleton(u"EEEEMMMd", icu::Locale(locale.c_str()), status));
    // Without an ICU formatter the day is still named, in a fixed order of weekday, month and day
    // instead of the locale's own.
    if (U_FAILURE(status) || !fmt) return day.toString(QStringLiteral("dddd, MMM d")).toStdString();
    icu::UnicodeString out;
    fmt->format(static_cast<UDate>(toMillis(date)), out);
    return turnTextIcu(out);
}

std::string emptyTitle(const std::string& firstName, bool chat) {
    return chat ? "A fresh chat with " + firstName : firstName + "\u2019s office";
}

std::string emptyExplanation(const std::string& firstName, bool chat) {
    if (chat)
        return "A separate conversation that runs alongside their work. Use it for side questions, quick jobs or a "
               "second line of thought.";
    return "Everything " + firstName +
           " does for this project shows up here: your messages, work from colleagues, and the tasks they pick up on "
           "their own.";
}

std::string queuedCaption(const std::string& firstName, bool live) {
    return live ? firstName + " reads this after the current step" : "Sending\u2026";
}

std::string prettyInput(std::string_view raw) {
    // Exceptions are switched off for parsing, so malformed input comes back as a discarded value
    // to test for.
    auto value = nlohmann::json::parse(raw, nullptr, false);
    if (value.is_discarded()) return std::string(raw);
    // {"command":"ls","timeout":5} shows as "$ ls", leaving the other key out. A command that is
    // not a string, or an object of four keys or more, goes on to the full JSON.
    if (value.is_object() && value.size() <= 3) {
        auto command = value.find("command");
        if (command != value.end() && command->is_string()) return "$ " + command->get<std::string>();
    }
    try {
        // Objects keep their keys sorted; forward slashes are never escaped.
        return value.dump(2);
    } catch (const nlohmann::json::exception&) {
        // Not JSON after all: shown as it came.
        return std::string(raw);
    }
}

std::string cappedOutput(std::string_view text, size_t cap) {
    if (text.empty()) return "(no output)";
    if (text.size() <= cap) return std::string(text);
    // The text is longer than `cap` here, so `text[cut]` is a valid read. With a cap of 4, "abcé"
    // (5 bytes) has the second byte of é at 4; the cut steps back to 3 and the result is "abc" and
    // "…1 more characters".
    size_t cut = cap;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes.
    size_t more = 0;
    for (size_t i = cut; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++more;
    return std::string(text.substr(0, cut)) + "\n\u2026" + std::to_string(more) + " more characters";
}

} // namespace didid::TurnText
