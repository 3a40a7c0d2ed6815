/*
 * Pins down how single values pass between C++ types, JSON and database rows, and which input is
 * refused. Most checks convert a value and compare it with an exact text or number, or send it
 * there and back. Bad dates and bad base64 give an empty result from the plain functions, while
 * the codecs throw. The last tests go through a whole record, where the error has to name the
 * field and damaged text must still be writable.
 */
#include "core/record/Codec.h"

#include "core/model/Memory.h"

#include <gtest/gtest.h>

using namespace didid;

TEST(DbDate, FormatAndParse) {
    auto t = fromMillis(1'700'000'000'123);
    EXPECT_EQ(formatDbDate(t), "2023-11-14 22:13:20.123");
    EXPECT_EQ(formatDbDate(fromMillis(0)), "1970-01-01 00:00:00.000");
    EXPECT_EQ(parseDbDate("2023-11-14 22:13:20.123"), t);
    EXPECT_EQ(parseDbDate("2023-11-14T22:13:20.123Z"), t);
    // Digits past the milliseconds are cut, not rounded: .1239 reads as .123.
    EXPECT_EQ(parseDbDate("2023-11-14 22:13:20.1239"), t);
    // Missing seconds count as zero, so the result is 20,123 ms below the first value.
    EXPECT_EQ(parseDbDate("2023-11-14 22:13"), fromMillis(1'699'999'980'000));
    // Covers empty text, a month and a day that do not exist, a dot with no digits after it, and
    // extra text before or after the date.
    for (const char* bad : {"", "2023-13-01", "2023-02-30 00:00", "2023-11-14 22:13:20.", "x2023-11-14",
                            "2023-11-14 22:13:20.123 extra"})
        EXPECT_FALSE(parseDbDate(bad)) << bad;
}

TEST(Codec, JsonNumbersMustBeFinite) {
    // JSON has no way to write infinity or NaN, so encoding must fail rather than produce text
    // that cannot be parsed.
    EXPECT_THROW(Codec<double>::toJson(std::numeric_limits<double>::infinity()), EncodingError);
    EXPECT_THROW(Codec<double>::toJson(std::nan("")), EncodingError);
}

TEST(Codec, IntegersAcceptIntegralFloatsOnly) {
    EXPECT_EQ(Codec<int>::fromJson(Json(5.0)), 5);
    EXPECT_THROW(Codec<int>::fromJson(Json(5.5)), CodecFailure);
    // Text is not converted, even when it holds only digits.
    EXPECT_THROW(Codec<int>::fromJson(Json("5")), CodecFailure);
}

TEST(Codec, NumbersOutsideTheTypeAreRefusedNotWrapped) {
    EXPECT_EQ(Codec<int64_t>::fromJson(Json::parse("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(Codec<int64_t>::fromJson(Json::parse("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(Codec<int>::fromJson(Json::parse("-2147483648.0")), INT32_MIN);
    // The first two integers exceed INT64_MAX, the second by just one. The last is 2^63 as a
    // double, the same double INT64_MAX rounds to, so a plain "not greater than" check in floating
    // point would let it through.
    for (const char* text : {"18446744073709551615", "9223372036854775808", "1e300", "-1e300",
                             "9223372036854775808.0"})
        EXPECT_THROW(Codec<int64_t>::fromJson(Json::parse(text)), CodecFailure) << text;
    // Both sides of the 32-bit range are missed by one. The last text is 2^32, which would wrap to
    // 0 if it were narrowed without a check.
    for (const char* text : {"2147483648", "-2147483649", "2147483648.0", "4294967296"})
        EXPECT_THROW(Codec<int>::fromJson(Json::parse(text)), CodecFailure) << text;
    EXPECT_THROW(Codec<uint8_t>::fromJson(Json::parse("-1")), CodecFailure);
    EXPECT_THROW(Codec<Timestamp>::fromJson(Json::parse("18446744073709551615")), CodecFailure);
    EXPECT_THROW(Codec<Timestamp>::fromJson(Json::parse("1e300")), CodecFailure);
    // The fraction of a millisecond is dropped.
    EXPECT_EQ(Codec<Timestamp>::fromJson(Json::parse("1700000000123.4")), fromMillis(1'700'000'000'123));
}

TEST(Codec, BytesAreBase64InJsonAndBlobInRows) {
    Bytes b{0, 1, 2, 250};
    // The bytes 0, 1, 2 fill one group, AAEC. The lone 250 gives "+g" and two padding signs.
    EXPECT_EQ(Codec<Bytes>::toJson(b), Json("AAEC+g=="));
    EXPECT_EQ(Codec<Bytes>::fromJson(Json("AAEC+g==")), b);
    EXPECT_THROW(Codec<Bytes>::fromJson(Json("!!")), CodecFailure);
    EXPECT_EQ(std::get<Bytes>(Codec<Bytes>::toDb(b)), b);
}

TEST(Base64, RoundTripsAndRejects) {
    // Lengths 0 to 39 reach each remainder of division by three, and so each amount of padding,
    // with empty input included.
    for (size_t n = 0; n < 40; ++n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
        EXPECT_EQ(base64Decode(base64Encode(b)), b);
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(b)), b);
    }
    // A length that is not a multiple of four, then padding with data after it. The single
    // character below carries six bits, too few for a byte.
    EXPECT_FALSE(base64Decode("abc"));
    EXPECT_FALSE(base64Decode("ab=c"));
    EXPECT_FALSE(base64UrlDecode("a"));
}

TEST(CodecFaults, TimestampsNoRowCanHoldAreRefusedFromJson) {
    // A time past the year 9999 (or before 0000) was accepted from JSON but written as a
    // row that could never be read back.
    struct Case {
        std::string json;
        bool accepted;
    } cases[] = {
        {"-62167219200000", true},       // 0000-01-01 00:00:00.000
        {"253402300799999", true},       // 9999-12-31 23:59:59.999
        {"-62167219200001", false},      {"253402300800000", false},
        {"253402300800000.0", false},    {"-9223372036854775808", false},
        {"9223372036854775807", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.accepted) {
            EXPECT_THROW(Codec<Timestamp>::fromJson(Json::parse(c.json)), CodecFailure);
            continue;
        }
        Timestamp t = Codec<Timestamp>::fromJson(Json::parse(c.json));
        // An accepted limit must also survive being written to a row and read back.
        EXPECT_EQ(Codec<Timestamp>::fromDb(Codec<Timestamp>::toDb(t)), t);
    }
    // Whole records: refused with a DecodingError naming the field.
    Json memory = Json::parse(toJsonText(MemoryEntry{}));
    // The record is a default one encoded to JSON, so this field is the only thing wrong with it.
    // The value lies above the last accepted 253402300799999.
    memory["createdAt"] = 300000000000000;
    try {
        fromJson<MemoryEntry>(memory);
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.field(), "createdAt");
    }
}

TEST(CodecFaults, TextFromARowIsMadeValidUtf8) {
    // A row written by something else may hold bytes that are not UTF-8; the record must
    // still be writable as JSON.
    EXPECT_EQ(Codec<std::string>::fromDb(std::string("ok \xC3\xA9")), "ok \xC3\xA9");
    // The single bad byte becomes the three bytes of U+FFFD, and the text around it is kept.
    EXPECT_EQ(Codec<std::string>::fromDb(std::string("bad \xFF!")), "bad \xEF\xBF\xBD!");
    Row row = encodeRow(MemoryEntry{});
    // An overlong form of "/" followed by an encoded surrogate. Both have the shape of multi-byte
    // characters, yet UTF-8 forbids them.
    row.set("body", std::string("\xC0\xAF\xED\xA0\x80"));
    auto entry = decodeRow<MemoryEntry>(row);
    EXPECT_NO_THROW(toJsonText(entry));
}
