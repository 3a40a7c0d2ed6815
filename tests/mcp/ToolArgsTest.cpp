/*
 * Pins down how loosely typed tool arguments become C++ values, since agents send numbers as text,
 * flags as words and lists as comma-separated strings. Each getter looks up a key and converts
 * what it finds; a missing or unusable value comes back as nullopt, an empty list or "{}", and
 * only `require` throws. Most tests wrap a single value under the key "k" and compare the result.
 * The last test covers the other direction, how a tool's text result turns into MCP content,
 * images included.
 */
#include "mcp/ToolDefinition.h"

#include <gtest/gtest.h>

#include <date/date.h>

#include <cstdlib>

using namespace didid;
using Json = nlohmann::json;

namespace {

ToolArgs one(Json value) { return ToolArgs(Json{{"k", std::move(value)}}); }

// Runs with TZ set, restoring it afterwards.
struct ZoneScope {
    explicit ZoneScope(const char* tz) {
        // Copied into a string because the pointer from `getenv` may not survive the `setenv`
        // below.
        if (const char* old = std::getenv("TZ")) saved = old;
        ::setenv("TZ", tz, 1);
    }
    // A variable that was unset before is removed again rather than left empty, as the two can
    // mean different zones.
    ~ZoneScope() {
        if (saved) ::setenv("TZ", saved->c_str(), 1);
        else ::unsetenv("TZ");
    }
    std::optional<std::string> saved;
};

} // namespace

// `string` turns scalars into text and treats "" as missing, but keeps surrounding spaces.
// `require` trims as well, so text made only of white space counts as missing.
TEST(ToolArgs, StringAndRequire) {
    EXPECT_EQ(one(42).string("k"), "42");
    EXPECT_EQ(one(3.5).string("k"), "3.5");
    EXPECT_EQ(one(2.0).string("k"), "2");
    EXPECT_EQ(one(true).string("k"), "1");
    EXPECT_EQ(one("").string("k"), std::nullopt);
    EXPECT_EQ(one(" a ").string("k"), " a ");
    EXPECT_EQ(one(Json::array()).string("k"), std::nullopt);
    EXPECT_EQ(ToolArgs().string("k"), std::nullopt);

    EXPECT_EQ(one("  hello \n").require("k"), "hello");
    // Unicode white space counts too.
    EXPECT_EQ(one("\xC2\xA0hi\xE2\x80\x83").require("k"), "hi");
    // An object counts as missing too: `require` reports one error for everything that yields no
    // usable text.
    for (Json blank : {Json(" \n\t "), Json(""), Json(nullptr), Json::object()}) {
        try {
            one(blank).require("k");
            ADD_FAILURE() << blank;
        } catch (const OfficeError& e) {
            EXPECT_EQ(e.kind(), OfficeError::Kind::invalid);
            EXPECT_EQ(e.message(), "Missing required argument \"k\".");
        }
    }
}

TEST(ToolArgs, Boolean) {
    struct Case {
        Json value;
        std::optional<bool> expected;
    };
    // Numbers count only as 0 or 1, so 2 gives nothing. Unrecognised text such as "maybe" gives
    // false rather than nullopt, so a caller's default does not apply to it.
    for (const auto& c : std::vector<Case>{{true, true}, {false, false}, {1, true}, {0, false}, {2, std::nullopt},
                                           {"YES", true}, {"no", false}, {"maybe", false}, {"", false}, {"1", true},
                                           {Json::array(), std::nullopt}}) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(one(c.value).boolean("k"), c.expected);
    }
    EXPECT_EQ(ToolArgs().boolean("k"), std::nullopt);
}

TEST(ToolArgs, Integer) {
    struct Case {
        Json value;
        std::optional<int64_t> expected;
    };
    // Text has to be a whole integer, with no spaces or fraction, while a JSON fraction is cut
    // toward zero: -7.9 gives -7. The double 9223372036854775808.0 is 2^63, one past INT64_MAX;
    // since INT64_MAX itself rounds up to it as a double, the range check has to exclude that
    // value.
    for (const auto& c : std::vector<Case>{
             {"+7", 7},
             {" 7", std::nullopt},
             {"7.0", std::nullopt},
             {"12345678901234567890", std::nullopt},
             {"-9223372036854775808", INT64_MIN},
             {"9223372036854775807", INT64_MAX},
             {"-", std::nullopt},
             {7.9, 7},
             {-7.9, -7},
             {1e300, std::nullopt},
             {9223372036854775808.0, std::nullopt},
             {true, 1},
             {uint64_t(18446744073709551615u), std::nullopt},
             {Json::object(), std::nullopt},
         }) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(one(c.value).integer("k"), c.expected);
    }
}

TEST(ToolArgs, Number) {
    struct Case {
        Json value;
        std::optional<double> expected;
    };
    // The whole text must be a finite number: a unit, a leading space or "nan" makes it unusable.
    for (const auto& c : std::vector<Case>{{"2.5", 2.5},
                                           {"2.5kg", std::nullopt},
                                           {" 2.5", std::nullopt},
                                           {"", std::nullopt},
                                           {"1e3", 1000},
                                           {"nan", std::nullopt},
                                           {12.5, 12.5},
                                           {false, 0}}) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(one(c.value).number("k"), c.expected);
    }
    // The decimal point is "." whatever the process locale says.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // `old` is null when the German locale isn't installed; the two checks then run under the
    // current locale and nothing needs resetting.
    EXPECT_EQ(one("2.5").number("k"), 2.5);
    EXPECT_EQ(one("2,5").number("k"), std::nullopt);
    if (old) std::setlocale(LC_NUMERIC, "C");
}

TEST(ToolArgs, Strings) {
    using V = std::vector<std::string>;
    // Empty pieces are dropped before trimming, not after. So ",," adds nothing, while the piece "
    // " in the next line survives and is trimmed to "".
    EXPECT_EQ(one("a, b,,c").strings("k"), (V{"a", "b", "c"}));
    EXPECT_EQ(one("a, ,b").strings("k"), (V{"a", "", "b"}));
    // In an array, scalars become text and "" is kept; null and objects are skipped.
    EXPECT_EQ(one(Json::parse(R"(["x", 3, null, {}, ""])")).strings("k"), (V{"x", "3", ""}));
    EXPECT_EQ(one(5).strings("k"), V{});
    EXPECT_EQ(one("").strings("k"), V{});
    EXPECT_EQ(ToolArgs().strings("k"), V{});
}

TEST(ToolArgs, ObjectAndJson) {
    auto inner = one(Json{{"b", 1}, {"a", "x/y"}}).object("k");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->string("a"), "x/y");
    // Text that happens to contain JSON is not parsed into an object.
    EXPECT_FALSE(one("{\"a\":1}").object("k"));
    EXPECT_EQ(one(Json{{"b", 1}, {"a", "x/y"}}).json("k"), R"({"a":"x/y","b":1})");
    EXPECT_EQ(one(Json::array({1, "/"})).json("k"), R"([1,"/"])");
    EXPECT_EQ(one("text").json("k"), "{}");
    EXPECT_EQ(ToolArgs().json("k"), "{}");
}

TEST(ToolArgs, Dates) {
    // Set before any conversion, so the local forms below have a known offset.
    ZoneScope zone("Europe/Berlin");
    auto at = [](const char* text) { return one(text).date("k"); };
    // Builds the expected instant from calendar fields alone, independent of TZ.
    auto utc = [](int y, int mo, int d, int h, int mi) {
        return Timestamp(date::sys_days(date::year(y) / unsigned(mo) / unsigned(d)) + std::chrono::hours(h) + std::chrono::minutes(mi));
    };
    // A bare date is midnight UTC, not local midnight, which in Berlin would be 23:00 UTC the day
    // before.
    EXPECT_EQ(at("2025-03-01"), utc(2025, 3, 1, 0, 0));
    // Local forms: 09:30 in Berlin (UTC+1 in March) is 08:30 UTC.
    EXPECT_EQ(at("2025-03-01 09:30"), utc(2025, 3, 1, 8, 30));
    EXPECT_EQ(at("2025-03-01T09:30"), utc(2025, 3, 1, 8, 30));
    EXPECT_EQ(at("2025-03-01T09:30:00Z"), utc(2025, 3, 1, 9, 30));
    // The offset is subtracted: 09:30 at +02:00 is 07:30 UTC, and at -01:30 it is 11:00.
    EXPECT_EQ(at("2025-03-01T09:30:00+02:00"), utc(2025, 3, 1, 7, 30));
    EXPECT_EQ(at("2025-03-01T09:30:00-0130"), utc(2025, 3, 1, 11, 0));
    // Refused here: a day that doesn't exist, hour 25, a one-digit month, fractional seconds, and
    // seconds without a zone.
    for (const char* bad : {"March 1", "2025-02-30", "2025-03-01T09:30:00", "2025-03-01T09:30:00.5Z", "2025-03-01 25:00",
                            "2025-3-1", "tomorrow"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(at(bad));
    }
}

TEST(ToolDefinitionContent, ImageAndText) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    auto text = ToolDefinition::image(bytes, "image/png", "cap\x01tion");
    // The literal is split after each `\x01` that precedes a letter from a to f, because a hex
    // escape would otherwise swallow that letter.
    EXPECT_EQ(text, std::string("\x01" "didid-image\x01image/png\x01" "AQID\x01" "cap\x01tion"));
    // Only the first separators divide the fields, so a `\x01` inside the caption stays part of
    // it.
    EXPECT_EQ(ToolDefinition::content(text),
              Json::parse(R"([{"type":"image","data":"AQID","mimeType":"image/png"},{"type":"text","text":"cap\u0001tion"}])"));
    // The marker is there but one field is missing, so the whole string is passed on as plain
    // text.
    std::string broken = std::string("\x01" "didid-image\x01") + "only\x01one";
    EXPECT_EQ(ToolDefinition::content(broken), Json::array({{{"type", "text"}, {"text", broken}}}));
    EXPECT_EQ(ToolDefinition::content("plain"), Json::parse(R"([{"type":"text","text":"plain"}])"));
}
