#include "core/text/Preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace didid;

namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

TEST(PlainMarkdown, StripsLineMarksBoldAndCode) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  ### Weekly plan  ", "Weekly plan"},
        {"> > quoted", "quoted"},
        {"> ## Plan", "Plan"},
        {"#42", "42"},
        {"- **Ship** the `build`", "Ship the build"},
        {"- - nested", "- nested"},
        {"***x***", "*x*"},
        {"_**_", ""},
        {"1. First step", "1. First step"},
        {"See [the docs](https://example.com/a_b)", "See [the docs](https://example.com/a_b)"},
        {"* item", "item"},
        {"+ item", "item"},
        {"-item", "-item"},
        {"-  two spaces", "two spaces"},
        {"# - item", "item"},
        {"- # heading", "# heading"},
        {"__init__ file", "init file"},
        {"*one* _two_", "*one* _two_"},
        // Tabs and Unicode space separators (no-break, ideographic) are trimmed.
        {"\t#\u00A0Title\u3000", "Title"},
        {"", ""},
        {" \t ", ""},
        {"#", ""},
        {"**", ""},
        // Line breaks are not spaces.
        {"\nx\n", "\nx\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainMarkdown(c.in), c.out) << "input: " << c.in;
}

TEST(Headline, TakesFirstNonEmptyPlainLine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\n\n## Status\nAll good", "Status"},
        {"#\n  \n**", ""},
        {"", ""},
        {"\r\n\r\n# Title\r\nBody", "Title"},
        {"\r# Title\rBody", "Title"},
        {"First\u2028Second", "First"},
        {"First\u2029Second", "First"},
        {"First\u0085Second", "First"},
        {"First\vSecond", "First"},
        {"First\fSecond", "First"},
        {"> \n- **Ship it**\nrest", "Ship it"},
    };
    for (const auto& c : cases) EXPECT_EQ(headline(c.in, 140), c.out) << "input: " << c.in;
}

TEST(Headline, SentenceCut) {
    const std::string thirtyEight = repeated("abcde fghi", 3) + "abcdefgh"; // 38 characters
    ASSERT_EQ(thirtyEight.size(), 38u);
    struct Case {
        std::string in, out;
    } cases[] = {
        // A "?" after 38 characters ends the headline there.
        {thirtyEight + "? And then more text.", thirtyEight + "?"},
        {"This is quite loud! And then more", "This is quite loud!"},
        // Twelve characters before the mark is enough, eleven is not.
        {"abcdefghijkl? rest", "abcdefghijkl?"},
        {"abcdefghijk? rest", "abcdefghijk? rest"},
        // An early "?" keeps the line whole and no ". " search follows.
        {"Why? Because the build broke. Fix it soon", "Why? Because the build broke. Fix it soon"},
        // Only the first ". " counts.
        {"Hi. This is a much longer sentence. And more after it",
         "Hi. This is a much longer sentence. And more after it"},
        // A full stop after 30 characters ends it; the space and the rest go.
        {repeated("abcde ", 5) + ". The rest", repeated("abcde ", 5) + "."},
        // A full stop without a following space is no sentence end.
        {"See version 1.2.3 for the details of it", "See version 1.2.3 for the details of it"},
        {"Released version 2.0.", "Released version 2.0."},
    };
    for (const auto& c : cases) EXPECT_EQ(headline(c.in, 140), c.out) << "input: " << c.in;
}

TEST(Headline, LengthCut) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {repeated("a", 140), 140, repeated("a", 140)},
        {repeated("a", 141), 140, repeated("a", 140) + "\u2026"},
        // The cut falls before the last space within the first `max` characters.
        {repeated("word ", 30), 140, repeated("word ", 28).substr(0, 139) + "\u2026"},
        {"aaaa bbbb cccc", 7, "aaaa\u2026"},
        {"aaaa bbbb", 9, "aaaa bbbb"},
        {"aaaa bbbbc", 9, "aaaa\u2026"},
        // A no-break space is not a word boundary for the cut.
        {"aaaa\u00A0bbbb", 6, "aaaa\u00A0b\u2026"},
        {"hello", 0, "\u2026"},
        {"", 0, ""},
        // The sentence cut comes first; a long first sentence is then cut to the limit.
        {"The first sentence is rather long indeed. Second", 20, "The first sentence\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(headline(c.in, c.max), c.out) << "input: " << c.in << " max " << c.max;
}

TEST(Headline, CountsUserPerceivedCharacters) {
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467"; // one grapheme, many bytes
    const std::string eAcute = "e\u0301";                                    // letter plus combining mark
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {repeated(family, 3), 3, repeated(family, 3)},
        {repeated(family, 3), 2, repeated(family, 2) + "\u2026"},
        {repeated(eAcute, 3), 2, repeated(eAcute, 2) + "\u2026"},
        {repeated(eAcute, 3), 3, repeated(eAcute, 3)},
        // Twelve combining-mark characters before "?" reach the sentence threshold.
        {repeated(eAcute, 12) + "? tail", 140, repeated(eAcute, 12) + "?"},
        {repeated(eAcute, 11) + "? tail", 140, repeated(eAcute, 11) + "? tail"},
    };
    for (const auto& c : cases) EXPECT_EQ(headline(c.in, c.max), c.out) << "input: " << c.in << " max " << c.max;
}

// A first line of many megabytes: only a window of it is split into characters, and a
// sentence mark far beyond the window still decides the headline.
TEST(Headline, HugeLineGivesTheSameHeadlineAsItsStart) {
    const std::string start = "This is the first sentence. " + repeated("word ", 40);
    const std::string filler = repeated("word ", 256 * 1024);
    // Without a "?" or "!", the first ". " ends it.
    EXPECT_EQ(headline(start + filler + "end", 140), "This is the first sentence.");
    // A "?" anywhere in the line wins over the ". ", and lies past the limit: the length cut.
    const std::string cut = headline(start + "?", 140);
    EXPECT_EQ(cut, start.substr(0, 137) + "\u2026");
    EXPECT_EQ(headline(start + filler + "?", 140), cut);
    EXPECT_EQ(headline(start + filler + "!\n# Next", 140), cut);
    EXPECT_EQ(headline(std::string(8 * 1024 * 1024, 'a'), 3), "aaa\u2026");
}
