// The inbox's text helpers: the body without a repeated title, the preview of a tool's
// input, the recommended option, and the sender's first name.

#include "ui/decisions/InboxText.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Runs the inbox's four text helpers over small tables or single calls, comparing each result with
// an exact string, optional or flag. The helpers take plain text and return plain text or a yes or
// no, so no item, database or window is needed. Most rows sit at an edge: blank or absent input, a
// length limit, letter case, or accents written in two ways. The tests are independent and can run
// in any order.
TEST(InboxTextTest, BodyDropsARepeatedTitleOnlyWhenItIsLongEnough) {
    struct Case {
        const char* body;
        const char* title;
        const char* want;
    };
    const Case cases[] = {
        {"Ship the release now", "Ship the release", "now"},
        {"**Ship the release** now", "Ship the release", "now"},
        {"__Ship the release__ now", "Ship the release", "now"},
        {"\n\n  **Ship the release**  now \n", "Ship the release", "now"},
        {"Ship the release now", "Ship the release\u2026", "now"},
        {"Ship the release now", "\u2026Ship the release", "now"},
        // 11 characters: never taken off; 12: taken off.
        {"Ship it now! Go", "Ship it now", "Ship it now! Go"},
        {"Ship it now! Go", "Ship it now!", "Go"},
        {"**Decision**: Ship the release today", "Ship the release", "today"},
        {"**Decision**: Hold the release today", "Ship the release", "**Decision**: Hold the release today"},
        // The lead-in's end may begin at character 23, not later.
        {"**Aaaaaaaaaaaaaaaaaaaaa**: Ship the release today", "Ship the release", "today"},
        {"**Aaaaaaaaaaaaaaaaaaaaaa**: Ship the release today", "Ship the release",
         "**Aaaaaaaaaaaaaaaaaaaaaa**: Ship the release today"},
        {"Only this", "Ship the release", "Only this"},
        {"  Ship the release  ", "Ship the release", ""},
        // A title in composed form matches a body written with a combining accent.
        {"Cafe\u0301 menu rollout done", "Caf\u00e9 menu rollout", "done"},
    };
    for (const Case& c : cases) EXPECT_EQ(inboxBody(c.body, c.title), c.want) << c.body << " / " << c.title;
}

TEST(InboxTextTest, InputPreviewShowsCommandsPrettyJsonOrTheTextAsIs) {
    struct Case {
        std::optional<std::string> input;
        std::optional<std::string> want;
    };
    // Absent and empty input both give no preview. A command that is a string is shown bare, with
    // a string description below it as a # line; the number 7 is ignored as a description. A
    // command that is a list falls back to indented JSON, with keys sorted (a before url) and
    // slashes left unescaped. Text that does not parse comes back unchanged.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {R"({"command":"git push origin fix/login-race","description":"Push the fix branch"})",
         "git push origin fix/login-race\n\n# Push the fix branch"},
        {R"({"command":"ls -la"})", "ls -la"},
        {R"({"command":"ls","description":7})", "ls"},
        {R"({"url":"https://e.com/a/b","a":1})", "{\n  \"a\": 1,\n  \"url\": \"https://e.com/a/b\"\n}"},
        {R"({"command":["ls"]})", "{\n  \"command\": [\n    \"ls\"\n  ]\n}"},
        {"not json {", "not json {"},
        {"[1,2]", "[\n  1,\n  2\n]"},
    };
    for (const Case& c : cases) EXPECT_EQ(inboxInputPreview(c.input), c.want) << c.input.value_or("(none)");
}

TEST(InboxTextTest, OptionMatchesWhenTheRecommendationStartsWithIt) {
    struct Case {
        const char* option;
        std::optional<std::string> answer;
        bool want;
    };
    // The direction matters: the answer must start with the option, so "Option B" does not pick
    // "Option B, cheaper". Both sides are compared trimmed and without regard to case, É included.
    // A blank option must be refused explicitly, since an empty string is a prefix of every
    // answer.
    const Case cases[] = {
        {"Option B", std::string("  option b, cheaper \n"), true},
        {"Option B", std::string("OPTION B"), true},
        {"Option B, cheaper", std::string("Option B"), false},
        {"", std::string("Option B"), false},
        {"  \n", std::string("  "), false},
        {"Option B", std::nullopt, false},
        {"\u00c9tape deux", std::string("\u00e9tape deux d'abord"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(inboxOptionMatches(c.option, c.answer), c.want) << c.option;
}

// Leading spaces are skipped before the first word is taken. A name of spaces only has no word and
// is returned as it came, not shortened to an empty string.
TEST(InboxTextTest, FirstNameIsTheFirstWord) {
    EXPECT_EQ(inboxFirstName("Ada Lovelace King"), "Ada");
    EXPECT_EQ(inboxFirstName("  Ben  "), "Ben");
    EXPECT_EQ(inboxFirstName("Didid"), "Didid");
    EXPECT_EQ(inboxFirstName("   "), "   ");
    EXPECT_EQ(inboxFirstName(""), "");
}

} // namespace
} // namespace didid
