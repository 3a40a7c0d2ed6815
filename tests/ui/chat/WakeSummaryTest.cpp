// Wake prompts and CEO messages read back into summaries, and the wake line's texts.

#include "ui/chat/WakeSummary.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Checks how WakeSummary::parse splits a prompt into CEO words, hand-over note, messages and
// answers, and how title(), rows() and hasLine() word the result. This sample serves on its own
// and as the tail of longer texts, so its two messages recur in the expected counts. Two
// parameterized suites cover the text before the tag and single message lines. The title table
// skips parsing and fills summaries by hand.
const std::string wakePromptSample = "<didid-wake time=\"Tue 4 Mar 09:00\">\n"
                              "## New messages (2)\n"
                              "[msg 01a1] DONE from Ops Lead (Operations, your report, id 12) \u00b7 re OPS-5\n"
                              "Subject: Done: OPS-5 Rotate the backups\n"
                              "All done, details in the task.\n"
                              "[msg 01a2] REQUEST from Didid (office system)\n"
                              "Subject: Routine: Daily brief\n"
                              "</didid-wake>";

TEST(WakeSummaryParse, TheOfficesWakePrompt) {
    auto s = WakeSummary::parse(wakePromptSample);
    EXPECT_EQ(s.ceoText, "");
    EXPECT_FALSE(s.preamble);
    EXPECT_TRUE(s.answers.empty());
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].act, "DONE");
    EXPECT_EQ(s.messages[0].from, "Ops Lead");
    EXPECT_EQ(s.messages[0].subject, "Done: OPS-5 Rotate the backups");
    EXPECT_EQ(s.messages[0].task, std::optional<std::string>("OPS-5"));
    EXPECT_EQ(s.messages[1].act, "REQUEST");
    EXPECT_EQ(s.messages[1].from, "Didid");
    EXPECT_EQ(s.messages[1].subject, "Routine: Daily brief");
    EXPECT_FALSE(s.messages[1].task);
    // Ids differ within one summary and also between two parses of the same text, so they can't be
    // used to match messages across parses.
    EXPECT_NE(s.messages[0].id, s.messages[1].id);
    EXPECT_NE(WakeSummary::parse(wakePromptSample).messages[0].id, s.messages[0].id);
    // The first message supplies sender and subject; the other one is only counted, as +1 after
    // two spaces.
    EXPECT_EQ(s.title(), "Ops Lead: Done: OPS-5 Rotate the backups  +1");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"Ops Lead \u2014 Done: OPS-5 Rotate the backups",
                                                   "Didid \u2014 Routine: Daily brief"}));
}

// The message count defaults to 0, so cases without message lines leave it out.
struct HeadCase {
    const char* name;
    std::string text;
    std::string ceoText;
    std::optional<std::string> preamble;
    size_t messages = 0;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Failures then show the case name instead of raw bytes.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class WakeSummaryHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(WakeSummaryHead, Splits) {
    auto s = WakeSummary::parse(GetParam().text);
    EXPECT_EQ(s.ceoText, GetParam().ceoText);
    EXPECT_EQ(s.preamble, GetParam().preamble);
    EXPECT_EQ(s.messages.size(), GetParam().messages);
}

// A slash command keeps its spaces and line break, while words after the CEO prefix are trimmed.
// In the office's own form, the brackets in "(see PR)" don't end the hand-over note early, and the
// closing "(People mentioned: Theo)" stays with the CEO's words. Text with neither prefix nor
// slash yields no CEO words, though a message line in it still counts.
INSTANTIATE_TEST_SUITE_P(
    Texts, WakeSummaryHead,
    ::testing::Values(
        HeadCase{"slash command kept whole and untrimmed", "/review  the PR \n", "/review  the PR \n", std::nullopt},
        HeadCase{"CEO prefix without a tag", "The CEO says:\n  Ship it today.\n\n", "Ship it today.", std::nullopt},
        HeadCase{"plain text has no CEO words", "Just checking in", "", std::nullopt},
        HeadCase{"CEO words before the tag, prefix removed", "The CEO says:\nLook at this first.\n\n" + wakePromptSample,
                 "Look at this first.", std::nullopt, 2},
        HeadCase{"hand-over note before the tag, with the CEO's words after it",
                 "(Your previous conversation was archived.)\nThe CEO says:\nHi again\n" + wakePromptSample, "Hi again",
                 "(Your previous conversation was archived.)", 2},
        HeadCase{"hand-over note, the CEO's words and their notes, as the office writes them",
                 "(Your previous conversation was archived. Last thing you reported: Done (see PR).)\n\n"
                 "The CEO says:\nPair with @Theo on `a.swift`\n\n(People mentioned: Theo)\n\n" +
                     wakePromptSample,
                 "Pair with @Theo on `a.swift`\n\n(People mentioned: Theo)",
                 "(Your previous conversation was archived. Last thing you reported: Done (see PR).)", 2},
        HeadCase{"hand-over note alone before the tag", "(Your previous conversation was archived.)\n\n" + wakePromptSample,
                 "", "(Your previous conversation was archived.)", 2},
        HeadCase{"message lines count without a tag", "note\n[msg 7] INFORM from Sam\nSubject: Hello", "",
                 std::nullopt, 1}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique
        // within the suite. Case names must therefore still differ once spaces and punctuation
        // have become underscores.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

struct LineCase {
    const char* name;
    std::string line;
    std::string act;
    std::string from;
    std::optional<std::string> task;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class WakeSummaryMessageLine : public ::testing::TestWithParam<LineCase> {};

// The count is asserted first because indexing an empty vector would be undefined. Even a line
// with no sender or closing bracket has to give exactly one message.
TEST_P(WakeSummaryMessageLine, Reads) {
    auto s = WakeSummary::parse(GetParam().line);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].act, GetParam().act);
    EXPECT_EQ(s.messages[0].from, GetParam().from);
    EXPECT_EQ(s.messages[0].task, GetParam().task);
}

// An opening bracket takes precedence over a middle dot as the end of the sender, so "Ops · Lead
// (Operations)" keeps its dot. The key search is loose: "more ENG-42x" matches at the end of
// "more" and stops before the x, giving ENG-42. When nothing usable follows a closing bracket, the
// whole line is read, so its first word "[msg" becomes the act.
INSTANTIATE_TEST_SUITE_P(
    Lines, WakeSummaryMessageLine,
    ::testing::Values(
        LineCase{"bracket ends the sender before an earlier middle dot",
                 "[msg 1] DONE from Ops \u00b7 Lead (Operations) \u00b7 re OPS-5", "DONE", "Ops \u00b7 Lead", "OPS-5"},
        LineCase{"middle dot ends the sender without a bracket", "[msg 1] INFORM from Sam Lee \u00b7 re ENG-12", "INFORM",
                 "Sam Lee", "ENG-12"},
        LineCase{"everything after from is the sender", "[msg 1] ASK from Rita  ", "ASK", "Rita", std::nullopt},
        LineCase{"no from gives no sender", "[msg 1] REQUEST", "REQUEST", "", std::nullopt},
        LineCase{"lower-case key not taken", "[msg 1] DONE from A \u00b7 re ops-5", "DONE", "A", std::nullopt},
        LineCase{"first of two keys", "[msg 1] DONE from A \u00b7 re OPS-5 and re ENG-7", "DONE", "A", "OPS-5"},
        LineCase{"re need not be a word of its own", "[msg 1] DONE from A \u00b7 more ENG-42x", "DONE", "A", "ENG-42"},
        LineCase{"no closing bracket: the whole line", "[msg 1 DONE from Kim", "[msg", "Kim", std::nullopt},
        LineCase{"nothing after the bracket: the whole line", "[msg 1]", "[msg", "", std::nullopt},
        LineCase{"tabs and spaces trimmed after the bracket", "[msg 9]\t  NOTE from Jo", "NOTE", "Jo", std::nullopt}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(WakeSummaryParse, SectionsSubjectsAndAnswers) {
    // A subject counts directly below its message line; the blank line after message 2 leaves that
    // one empty. Messages are picked up in any of these sections, but answers only under headings
    // starting with "Answers", and there only from bracketed lines. So the message line, "body
    // line", the open task and "[x]" all stay out of the answers.
    auto s = WakeSummary::parse("<didid-wake>\n"
                                "## Answers to your requests\n"
                                "[approval 3] \"Push the fix\" \u2192 approved\n"
                                "[msg 2] DONE from Sam\n"
                                "\n"
                                "Subject: too far below\n"
                                "## Your open tasks\n"
                                "[OPS-5] Rotate the backups\n"
                                "[msg 3] ASK from Kim\n"
                                "Subject: Lunch?\n"
                                "## Answers again\n"
                                "[hire 4] \"Designer\" \u2192 declined\n"
                                "body line\n"
                                "## Notes\n"
                                "[x] not an answer\n");
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].subject, "");
    EXPECT_EQ(s.messages[1].subject, "Lunch?");
    EXPECT_EQ(s.answers, (std::vector<std::string>{"[approval 3] \"Push the fix\" \u2192 approved",
                                                   "[hire 4] \"Designer\" \u2192 declined"}));
}

struct TitleCase {
    size_t messages;
    bool emptySender;
    size_t answers;
    std::string title;
};

TEST(WakeSummaryTitle, Table) {
    // The number after the plus covers everything but the first message: three messages give +2,
    // and so does one message with two answers. With no message at all the title speaks of
    // answers, in singular or plural. An empty sender becomes "A message".
    for (const auto& c : std::vector<TitleCase>{
             {1, false, 0, "Sam: Hello"},
             {1, false, 2, "Sam: Hello  +2"},
             {3, false, 0, "Sam: Hello  +2"},
             {1, true, 0, "A message: Hello"},
             {0, false, 1, "You answered a request"},
             {0, false, 3, "You answered 3 requests"},
         }) {
        WakeSummary s;
        // The braces fill the message in field order: id, act, sender, subject, task.
        for (size_t i = 0; i < c.messages; ++i)
            s.messages.push_back({"id", "INFORM", c.emptySender ? "" : "Sam", "Hello", std::nullopt});
        for (size_t i = 0; i < c.answers; ++i)
            s.answers.push_back("[q " + std::to_string(i) + "]");
        EXPECT_EQ(s.title(), c.title) << c.messages << "/" << c.answers;
        // Every row has at least one message or answer, which is enough for a line to show.
        EXPECT_TRUE(s.hasLine());
    }
    WakeSummary someone;
    // Rows name an empty sender "Someone", unlike the title's "A message". Messages come before
    // answers, and answers are repeated as written.
    someone.messages.push_back({"id", "", "", "Hi", std::nullopt});
    someone.answers.push_back("[a 1] \"x\" \u2192 done");
    EXPECT_EQ(someone.rows(), (std::vector<std::string>{"Someone \u2014 Hi", "[a 1] \"x\" \u2192 done"}));
    // Plain text holds neither messages nor answers, so there is no line to show.
    EXPECT_FALSE(WakeSummary::parse("hello").hasLine());
}

} // namespace
} // namespace didid::test
