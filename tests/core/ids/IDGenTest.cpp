/*
 * Checks the text layout of generated identifiers, the timestamp at the front of version 7 ones,
 * the alphabet of tokens, and the reduction of titles to slugs. Passing the time in lets the
 * expected prefixes be written out exactly.
 */
#include "core/ids/IDGen.h"

#include <gtest/gtest.h>
#include <regex>

using namespace didid;

TEST(IDGen, MakeLaysOutVersion7) {
    static const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(std::regex_match(IDGen::make(std::chrono::system_clock::now()), shape));
}

TEST(IDGen, MakeWritesMillisecondsBigEndian) {
    // The first twelve hex digits are a 48-bit millisecond count, followed by the version digit,
    // so 15 characters with dashes cover both. Fractions are cut, not rounded: 0.9999 s gives 999,
    // which is 03e7. Times before the epoch count as zero.
    struct Case {
        std::chrono::system_clock::time_point at;
        std::string prefix;
    } cases[] = {
        {std::chrono::system_clock::time_point{}, "00000000-0000-7"},
        {std::chrono::system_clock::time_point{} - std::chrono::seconds(5), "00000000-0000-7"},
        {std::chrono::system_clock::time_point{duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(0.9999))},
         "00000000-03e7-7"},
        {std::chrono::system_clock::time_point{std::chrono::milliseconds(0x0123456789AB)}, "01234567-89ab-7"},
    };
    for (const auto& c : cases) EXPECT_EQ(IDGen::make(c.at).substr(0, 15), c.prefix);
}

TEST(IDGen, IdentifiersSortInTimeOrder) {
    auto t = std::chrono::system_clock::time_point{std::chrono::milliseconds(1'700'000'000'000)};
    SeededRandom r(1);
    for (int i = 0; i < 100; ++i) EXPECT_LT(IDGen::make(t, r), IDGen::make(t + std::chrono::milliseconds(1), r));
    // Thirteen characters hold just the timestamp, so they agree although the random part moves on
    // between calls.
    EXPECT_EQ(IDGen::make(t, r).substr(0, 13), IDGen::make(t, r).substr(0, 13));
}

TEST(IDGen, UuidIsVersion4) {
    static const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(IDGen::uuid(), shape));
    EXPECT_NE(IDGen::uuid(), IDGen::uuid());
}

TEST(IDGen, TokenLengthAndAlphabet) {
    EXPECT_EQ(IDGen::token(0), "");
    // Unpadded base64 carries six bits a character: 16 bytes are 128 bits and need 22 characters,
    // 24 bytes need exactly 32.
    EXPECT_EQ(IDGen::token(16).size(), 22u);
    EXPECT_EQ(IDGen::token(24).size(), 32u);
    for (int i = 0; i < 300; ++i) {
        auto t = IDGen::token(size_t(i % 40));
        EXPECT_EQ(t.find_first_of("+/="), std::string::npos) << t;
    }
}

TEST(Slug, Table) {
    // Runs of other characters become one dash, and the result is cut at 48. In the last case the
    // cut falls after the dash, so a trailing dash remains.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Chief of Staff", "chief-of-staff"},
        {"  Hello, World!  ", "hello-world"},
        {"Caf\u00e9 D\u00e9j\u00e0", "caf-d-j"},
        {"R&D / Ops", "r-d-ops"},
        {"", "untitled"},
        {"    ", "untitled"},
        {"!!!", "untitled"},
        {"\u0418\u0432\u0430\u043d", "untitled"},
        {"\u3084\u307e\u3060", "untitled"},
        {"a -- b", "a-b"},
        {"\u212Aelvin", "kelvin"},
        {"Ops Bot \u00c9clair", "ops-bot-clair"},
        {std::string(60, 'A'), std::string(48, 'a')},
        {std::string(47, 'a') + " b", std::string(47, 'a') + "-"},
    };
    for (const auto& c : cases) EXPECT_EQ(slugified(c.in), c.out) << c.in;
}
