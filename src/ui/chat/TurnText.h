#pragma once

// The words a chat turn shows around the agent's own text: the footer under a finished
// turn, the day separator, the empty conversation, the caption of a queued message and the
// opened form of a tool call (its input pretty-printed, its output capped so a huge output
// costs no stall). Plain functions, so each wording is tested without a window.

#include "core/model/RunEvent.h"
#include "core/util/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace didid::TurnText {

// What Retry sends to the employee after a failed turn.
inline constexpr std::string_view retryMessage = "Your last turn failed \u2014 please pick up where you left off.";
// The most of a tool's output a tool row shows.
inline constexpr size_t outputCap = 64 * 1024;

struct Footer {
    bool failed = false;
    // Failed: "This turn didn't finish. " and the first line of the result; else the
    // start time and the result's cost and duration joined by " · ", or "Stopped".
    std::string text;
    bool operator==(const Footer&) const = default;
};

// `locale` as userLocale() names it; the time is shown in the local zone.
Footer footer(const RunEvent& result, Timestamp start, const std::string& locale);
// The start time in the locale's short time style ("3:04 PM").
std::string shortTime(Timestamp at, const std::string& locale);
// "Today", "Yesterday", else the weekday, month and day without a year ("Wednesday, Mar 4").
std::string dayLabel(Timestamp date, Timestamp now, const std::string& locale);
// Whether two moments fall on the same local calendar day.
bool sameDay(Timestamp a, Timestamp b);

std::string emptyTitle(const std::string& firstName, bool chat);
std::string emptyExplanation(const std::string& firstName, bool chat);
// Under a queued bubble: "Sending…", or who reads it after the current step while the
// conversation runs.
std::string queuedCaption(const std::string& firstName, bool live);

// A tool's JSON input as the opened row shows it: "$ command" for a command with at most
// two other keys, pretty JSON with sorted keys otherwise, the raw text when not JSON.
std::string prettyInput(std::string_view raw);
// The output as shown: "(no output)" when empty; beyond `cap` bytes (cut at a character
// boundary) the rest is told as "…N more characters".
std::string cappedOutput(std::string_view text, size_t cap = outputCap);

} // namespace didid::TurnText
