// The words around a chat turn: footer, day separator, empty conversation, queue caption,
// a tool call's opened input and capped output, and the merging of a transcript page.

#include "ui/chat/TranscriptPage.h"
#include "ui/chat/TurnText.h"

#include <gtest/gtest.h>

#include <ctime>

namespace didid::test {
namespace {

// Checks the words around a chat turn and the merging of transcript deliveries, mostly through
// tables of input and expected result. The turn tests build a local wall-clock time or a result
// event and pass it to TurnText, with times and locale given as arguments so that the results
// don't hang on today's date. The merge test feeds runs of numbered events into one TranscriptPage
// and looks at the ids left at both ends.
Timestamp turnTextLocal(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2026 and 3 become 126 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // A negative value makes mktime work out daylight saving itself; a fixed 0 could move summer
    // times by an hour.
    tm.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::from_time_t(mktime(&tm)));
}

RunEvent turnTextResult(std::string text, bool error) {
    RunEvent e;
    e.kind = RunEventKind::result;
    e.text = std::move(text);
    e.isError = error;
    return e;
}

TEST(TurnText, FooterForEachKindOfResult) {
    Timestamp start = turnTextLocal(2026, 3, 4, 15, 4);
    // The expected time comes from the same function the footer is compared against, so the table
    // needn't spell out the locale's spacing or day-period marker. The check for 3:04 below keeps
    // a wrong shortTime from simply agreeing with itself.
    std::string time = TurnText::shortTime(start, "en_US");
    ASSERT_NE(time.find("3:04"), std::string::npos);
    struct Case {
        std::string text;
        bool error;
        TurnText::Footer want;
    };
    // Cost and duration survive from the text, while the outcome and turn count are dropped. The
    // error flag outranks the wording: "interrupted" without it reads "Stopped", with it the text
    // is quoted. A quoted error ends at its first line break, and errorMaxTurns without the flag
    // gets an ordinary footer.
    const Case cases[] = {
        {"success \u00b7 6 turns \u00b7 $0.0842 \u00b7 21.4s", false, {false, time + " \u00b7 $0.0842 \u00b7 21.4s"}},
        {"interrupted \u00b7 2 turns \u00b7 $0.01 \u00b7 3.0s", false, {false, "Stopped"}},
        {"interrupted \u00b7 2 turns", true, {true, "This turn didn't finish. interrupted \u00b7 2 turns"}},
        {"crashed: tool exited\nstack line", true, {true, "This turn didn't finish. crashed: tool exited"}},
        {"no separators here", false, {false, time}},
        {"errorMaxTurns \u00b7 40 turns \u00b7 $1.2000 \u00b7 99.0s", false, {false, time + " \u00b7 $1.2000 \u00b7 99.0s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TurnText::footer(turnTextResult(c.text, c.error), start, "en_US"), c.want);
    }
}

TEST(TurnText, DayLabels) {
    Timestamp now = turnTextLocal(2026, 3, 6, 9, 0);
    EXPECT_EQ(TurnText::dayLabel(turnTextLocal(2026, 3, 6, 0, 5), now, "en_US"), "Today");
    // Only 9 hours 5 minutes before now, yet "Yesterday": the label follows calendar days, not
    // spans of 24 hours.
    EXPECT_EQ(TurnText::dayLabel(turnTextLocal(2026, 3, 5, 23, 55), now, "en_US"), "Yesterday");
    EXPECT_EQ(TurnText::dayLabel(turnTextLocal(2026, 3, 4, 12, 0), now, "en_US"), "Wednesday, Mar 4");
    // These two lie 23 hours 58 minutes apart on one date; the next pair is two minutes apart
    // across midnight.
    EXPECT_TRUE(TurnText::sameDay(turnTextLocal(2026, 3, 4, 0, 1), turnTextLocal(2026, 3, 4, 23, 59)));
    EXPECT_FALSE(TurnText::sameDay(turnTextLocal(2026, 3, 4, 23, 59), turnTextLocal(2026, 3, 5, 0, 1)));
}

TEST(TurnText, EmptyConversationAndQueueCaption) {
    EXPECT_EQ(TurnText::emptyTitle("Ada", true), "A fresh chat with Ada");
    EXPECT_EQ(TurnText::emptyTitle("Ada", false), "Ada\u2019s office");
    EXPECT_EQ(TurnText::emptyExplanation("Ada", false),
              "Everything Ada does for this project shows up here: your messages, work from colleagues, and the tasks "
              "they pick up on their own.");
    EXPECT_EQ(TurnText::queuedCaption("Ada", false), "Sending\u2026");
    EXPECT_EQ(TurnText::queuedCaption("Ada", true), "Ada reads this after the current step");
}

TEST(TurnText, PrettyInput) {
    struct Case {
        std::string raw, want;
    };
    // A string command with only description and timeout beside it shrinks to a shell line. The
    // extra key x, or a command that is a number, brings back the full JSON so that nothing is
    // hidden. Keys come out sorted, slashes stay unescaped, and text that doesn't parse is
    // returned unchanged.
    const Case cases[] = {
        {R"({"command":"ls -la","description":"list","timeout":5})", "$ ls -la"},
        {R"({"command":"ls","description":"d","timeout":5,"x":1})",
         "{\n  \"command\": \"ls\",\n  \"description\": \"d\",\n  \"timeout\": 5,\n  \"x\": 1\n}"},
        {R"({"command":5})", "{\n  \"command\": 5\n}"},
        {R"({"b":"a/b","a":1})", "{\n  \"a\": 1,\n  \"b\": \"a/b\"\n}"},
        {"[1,2]", "[\n  1,\n  2\n]"},
        {"not json {", "not json {"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(TurnText::prettyInput(c.raw), c.want);
    }
}

TEST(TurnText, OutputIsCappedAtACharacterBoundary) {
    EXPECT_EQ(TurnText::cappedOutput(""), "(no output)");
    EXPECT_EQ(TurnText::cappedOutput("short"), "short");
    // The text must be longer than outputCap, or the unsigned subtraction below would wrap. Each x
    // is one byte, so here bytes left over equal characters left over.
    std::string big(5 * 1024 * 1024, 'x');
    auto shown = TurnText::cappedOutput(big);
    EXPECT_EQ(shown, std::string(TurnText::outputCap, 'x') + "\n\u2026" +
                         std::to_string(big.size() - TurnText::outputCap) + " more characters");
    // A cap inside "é" (two bytes) keeps the whole character out, and counts characters.
    EXPECT_EQ(TurnText::cappedOutput("ab\u00e9\u00e9", 3), "ab\n\u20262 more characters");
}

RunEvent turnTextEvent(int64_t id) {
    RunEvent e;
    e.id = id;
    e.text = std::to_string(id);
    return e;
}
// Both ends are included, so 1 to 4 gives four events, and a start above the end gives none.
std::vector<RunEvent> turnTextEvents(int64_t from, int64_t to) {
    std::vector<RunEvent> out;
    for (int64_t i = from; i <= to; ++i) out.push_back(turnTextEvent(i));
    return out;
}

TEST(TranscriptPageMerge, WholePagesAndIncrements) {
    struct Case {
        const char* name;
        std::vector<TranscriptDelivery> deliveries;
        size_t limit;
        int64_t first, last;
        bool earlier;
    };
    // The flag in each delivery marks a whole page. With limit 3, events 1 to 4 lose the oldest
    // and leave 2 to 4; the surplus event is what reveals that earlier ones exist. Increments
    // follow the same limit: 1 to 3 plus 4 to 5 leaves 3 to 5.
    const Case cases[] = {
        {"a page of limit+1 is full", {{true, turnTextEvents(1, 4)}}, 3, 2, 4, true},
        {"a page of limit is all", {{true, turnTextEvents(1, 3)}}, 3, 1, 3, false},
        {"increments append", {{true, turnTextEvents(1, 2)}, {false, turnTextEvents(3, 3)}}, 5, 1, 3, false},
        {"an overlap adds only what is newer", {{true, turnTextEvents(1, 3)}, {false, turnTextEvents(2, 4)}}, 5, 1, 4, false},
        {"beyond the limit the oldest go", {{true, turnTextEvents(1, 3)}, {false, turnTextEvents(4, 5)}}, 3, 3, 5, true},
        {"a whole page replaces", {{true, turnTextEvents(1, 3)}, {true, turnTextEvents(7, 8)}}, 3, 7, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptPage page;
        // The loop copies each delivery because the table is const; the move then empties only
        // that copy.
        for (auto d : c.deliveries) page.take(std::move(d), c.limit);
        ASSERT_FALSE(page.events.empty());
        EXPECT_EQ(*page.events.front().id, c.first);
        EXPECT_EQ(*page.events.back().id, c.last);
        EXPECT_EQ(page.hasEarlier, c.earlier);
    }
}

} // namespace
} // namespace didid::test
