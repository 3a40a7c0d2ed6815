// Token counts in short.

#include "ui/shared/TokenText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace didid::test {
namespace {

// Checks the short form of token counts, first against a table of plain, thousand and million
// values, then under a locale with a decimal comma.
TEST(ShortTokens, Table) {
    struct TokenCase {
        int64_t count;
        std::string text;
    };
    // The unit is chosen before rounding: 999960 is below a million, so it is 999.96 thousand,
    // rounds to 1000.0 and reads "1000k", not "1M". A zero after the point is dropped.
    for (const auto& c : std::vector<TokenCase>{{0, "0"},
                                                {850, "850"},
                                                {999, "999"},
                                                {1000, "1k"},
                                                {1234, "1.2k"},
                                                {1500, "1.5k"},
                                                {2000, "2k"},
                                                {45230, "45.2k"},
                                                {200000, "200k"},
                                                {999960, "1000k"},
                                                {999999, "1000k"},
                                                {1000000, "1M"},
                                                {1234567, "1.2M"},
                                                {2345678, "2.3M"},
                                                {10000000, "10M"}})
        EXPECT_EQ(shortTokens(c.count), c.text) << c.count;
}

// A desktop in a language that writes a decimal comma still reads 45.2k.
TEST(ShortTokens, PointWhateverTheLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the next setlocale call may overwrite what the pointer leads
    // to.
    std::string saved = before ? before : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    auto text = shortTokens(45230);
    // The locale belongs to the whole process, so it is put back before the check, ahead of any
    // other test.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "45.2k");
}

} // namespace
} // namespace didid::test
