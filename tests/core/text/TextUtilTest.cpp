/*
 * Runs the UTF-8 text helpers over small tables of input and expected output. The trims differ in
 * the set of characters they take off the ends, while the counting, cutting and finding helpers
 * work in user-perceived characters, so a letter with its accent or a joined emoji is kept or
 * dropped whole. Counts are in characters, but byte limits and find offsets are in bytes. The
 * large inputs check that the same results hold for tens of megabytes.
 */
#include "core/text/TextUtil.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(TextUtil, Trimmed) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b \n", "a b"},
        {"\u00a0\u2003word\u3000\n", "word"}, // no-break, em and ideographic spaces
        {"\xff x \xff", "\xff x \xff"},        // invalid bytes are no white space
        {"\u00e9", "\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << c.in;
}

TEST(TextUtil, EachTrimRemovesExactlyTheCharactersItNames) {
    struct Case {
        std::string in, spacesAndTabs, ascii, unicode, keepingLineBreaks;
    } cases[] = {
        {"", "", "", "", ""},
        {" \t a b \t ", "a b", "a b", "a b", "a b"},
        {"\n a \r\n", "\n a \r\n", "a", "a", "\n a \r\n"},
        {"\v\fa\f\v", "\v\fa\f\v", "a", "a", "\v\fa\f\v"},
        // No-break, em and ideographic spaces; NEL, line and paragraph separators.
        {"\u00a0\u2003a\u3000", "\u00a0\u2003a\u3000", "\u00a0\u2003a\u3000", "a", "a"},
        {"\u0085a\u2028\u2029", "\u0085a\u2028\u2029", "\u0085a\u2028\u2029", "a", "\u0085a\u2028\u2029"},
        {"\t\u00a0\n", "\u00a0\n", "\u00a0", "", "\n"},
        // Invalid bytes are kept, and a broken sequence stops the trim.
        {" \xff x \xff ", "\xff x \xff", "\xff x \xff", "\xff x \xff", "\xff x \xff"},
        {"\xc2 ", "\xc2", "\xc2", "\xc2", "\xc2"},
        {" \u00e9 ", "\u00e9", "\u00e9", "\u00e9", "\u00e9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmedSpacesAndTabs(c.in), c.spacesAndTabs) << c.in;
        EXPECT_EQ(trimmedAsciiWhitespace(c.in), c.ascii) << c.in;
        EXPECT_EQ(trimmedBytes(c.in, asciiWhitespace), c.ascii) << c.in;
        EXPECT_EQ(trimmed(c.in), c.unicode) << c.in;
        EXPECT_EQ(trimmedKeepingLineBreaks(c.in), c.keepingLineBreaks) << c.in;
    }
}

TEST(TextUtil, TrimmedBytesIsAViewOfTheGivenSet) {
    std::string text = "--a-b--";
    auto view = trimmedBytes(text, "-");
    EXPECT_EQ(view, "a-b");
    // The result points into the caller's string, two bytes in, and owns nothing, so it must not
    // outlive that string.
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_EQ(trimmedBytes("---", "-"), "");
    EXPECT_EQ(trimmedBytes("\n\r a\n", asciiLineBreaks), " a");
    EXPECT_EQ(trimmedBytes(" \t a\t", spacesAndTabs), "a");
}

// The two accented capitals keep their bytes, as only A to Z are mapped.
TEST(TextUtil, AsciiLowercasedLeavesOtherBytesAlone) {
    EXPECT_EQ(asciiLowercased("AbC-\u00c9\u0130Z"), "abc-\u00c9\u0130z");
}

// The character limit and the byte limit apply together, and the stricter one wins. "a" plus the
// family emoji is 1 + 18 = 19 bytes, so a limit of 18 leaves just "a" rather than part of the
// emoji.
TEST(TextUtil, PrefixKeepsWholeCharactersWithinBothLimits) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, 18 bytes
    const std::string accent = "e\u0301";                                      // one character, 3 bytes
    struct Case {
        std::string text;
        size_t chars, bytes;
        std::string out;
    } cases[] = {
        {"hello", 10, 100, "hello"},
        {"hello", 3, 100, "hel"},
        {"hello", 10, 2, "he"},
        {"hello", 0, 100, ""},
        {accent + accent + "x", 2, 100, accent + accent},
        {accent + "x", 1, 100, accent},
        {accent + "x", 5, 2, ""}, // the first character alone is over the byte limit
        {"a" + family + "b", 2, 100, "a" + family},
        {"a" + family + "b", 2, 18, "a"},
        {"\r\nx", 1, 100, "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(prefixCharacters(c.text, c.chars, c.bytes), c.out) << c.text;
    // Without a third argument only the character count limits the result.
    EXPECT_EQ(prefixCharacters("abc", 2), "ab");
}

// Regional indicators pair up from the start of their run, so a cut from the end must not split a
// pair: of "x" and two flags, the last one character is the whole second flag.
TEST(TextUtil, SuffixKeepsWholeCharacters) {
    const std::string flag = "\U0001F1E9\U0001F1EA"; // one character of two scalars
    struct Case {
        std::string text;
        size_t chars;
        std::string out;
    } cases[] = {
        {"hello", 10, "hello"},
        {"hello", 2, "lo"},
        {"hello", 0, ""},
        {"x" + flag + flag, 1, flag},
        {"x" + flag + flag, 2, flag + flag},
        {"xe\u0301", 1, "e\u0301"},
    };
    for (const auto& c : cases) EXPECT_EQ(suffixCharacters(c.text, c.chars), c.out) << c.text;
}

TEST(TextUtil, LongTextIsCutWithoutReadingItAll) {
    // A large text; only the limit's worth is split into characters.
    std::string big(50'000'000, 'a');
    EXPECT_EQ(prefixCharacters(big, 5).size(), 5u);
    EXPECT_EQ(suffixCharacters(big, 5).size(), 5u);
}

TEST(TextUtil, CountsAndFindsWholeCharacters) {
    const std::string family = "\U0001F469\u200D\U0001F467"; // one character
    struct Case {
        std::string text;
        size_t count;
    } counts[] = {{"", 0}, {"abc", 3}, {"e\u0301e", 2}, {family + family, 2}, {"\r\n", 1}};
    for (const auto& c : counts) {
        EXPECT_EQ(characterCount(c.text), c.count) << c.text;
        EXPECT_FALSE(hasMoreCharacters(c.text, c.count)) << c.text;
        // Zero is left out because count is unsigned and zero minus one would wrap to the largest
        // value.
        if (c.count) EXPECT_TRUE(hasMoreCharacters(c.text, c.count - 1)) << c.text;
    }
    struct Find {
        std::string text, character;
        size_t from, at;
    } finds[] = {
        {"why?", "?", 0, 3},
        // A mark carrying a combining accent is another character.
        {"a?\u0301 b?", "?", 0, 6},
        {"a?\u0301", "?", 0, std::string::npos},
        {"?a?", "?", 1, 2},
        {"e\u0301", "e", 0, std::string::npos},
        {"", "?", 0, std::string::npos},
    };
    for (const auto& f : finds) EXPECT_EQ(findCharacter(f.text, f.character, f.from), f.at) << f.text;
}

TEST(TextUtil, HugeTextIsMeasuredOnlyAsFarAsAsked) {
    std::string big = "e\u0301" + std::string(64 * 1024 * 1024, 'a');
    EXPECT_TRUE(hasMoreCharacters(big, 100'000));
    EXPECT_EQ(prefixCharacters(big, 3), "e\u0301aa");
    EXPECT_EQ(findCharacter(big, "?"), std::string::npos);
    big.back() = '?';
    // The start offset skips the accented first letter, and the match is the very last byte, so
    // the search has to cross the whole text.
    EXPECT_EQ(findCharacter(big, "?", 10), big.size() - 1);
}
