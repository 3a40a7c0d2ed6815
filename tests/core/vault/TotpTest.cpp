/*
 * Checks one-time codes computed from a shared key and a time, and the parsing that builds such a
 * generator from pasted text. Base32 text becomes the key bytes, and parse adds digits, period and
 * algorithm, from a URI or from defaults. After that, code and remaining depend on those values
 * and the time passed in, so the tests need no clock.
 */
#include "core/vault/Totp.h"

#include <gtest/gtest.h>

using namespace didid;

namespace {

std::vector<uint8_t> ascii(std::string_view s) {
    return {s.begin(), s.end()};
}
// Takes whole seconds; tests that need a fraction call fromMillis themselves.
Timestamp at(int64_t seconds) {
    return fromMillis(seconds * 1000);
}

} // namespace

TEST(TOTP, Rfc6238TestVectors) {
    // The keys repeat the digits 1234567890 to 20, 32 and 64 bytes, the output size of each hash.
    // A single key for all three would not reproduce the RFC's codes.
    const TOTP sha1{ascii("12345678901234567890"), 8, 30, TOTP::Algorithm::sha1};
    const TOTP sha256{ascii("12345678901234567890123456789012"), 8, 30, TOTP::Algorithm::sha256};
    const TOTP sha512{ascii("1234567890123456789012345678901234567890123456789012345678901234"), 8, 30,
                      TOTP::Algorithm::sha512};
    struct Case {
        // The last row, 20000000000 seconds, does not fit in 32 bits.
        int64_t t;
        const char *c1, *c256, *c512;
    } cases[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(sha1.code(at(c.t)), c.c1);
        EXPECT_EQ(sha256.code(at(c.t)), c.c256);
        EXPECT_EQ(sha512.code(at(c.t)), c.c512);
    }
    // A fraction of a second does not move the step; 6 digits keep the leading zero.
    EXPECT_EQ(sha1.code(fromMillis(1111111109'999)), "07081804");
    // Shorter codes are the last digits of the same number: 07081804 gives 7081804, 081804 and 04.
    EXPECT_EQ((TOTP{sha1.secret, 6, 30, TOTP::Algorithm::sha1}.code(at(1111111109))), "081804");
    EXPECT_EQ((TOTP{sha1.secret, 7, 30, TOTP::Algorithm::sha1}.code(at(1111111109))), "7081804");
    EXPECT_EQ((TOTP{sha1.secret, 2, 30, TOTP::Algorithm::sha1}.code(at(1111111109))), "04");
}

TEST(TOTP, RemainingCountsDownToTheStepBoundary) {
    TOTP t{ascii("k"), 6, 30, TOTP::Algorithm::sha1};
    // On a boundary the whole new step remains, so the result is 30 and not 0.
    EXPECT_EQ(t.remaining(at(60)), 30);
    EXPECT_EQ(t.remaining(at(61)), 29);
    // The fraction is dropped, not rounded: second 89 is 29 seconds into its step, and 30 - 29 =
    // 1.
    EXPECT_EQ(t.remaining(fromMillis(89'999)), 1);
    EXPECT_EQ((TOTP{ascii("k"), 6, 1, TOTP::Algorithm::sha1}.remaining(at(12345))), 1);
}

TEST(TOTP, Base32) {
    EXPECT_EQ(TOTP::base32("GEZDGNBVGY3TQOJQ"), ascii("1234567890"));
    EXPECT_EQ(TOTP::base32("gezd-gnbv gy3t-qojq=="), ascii("1234567890"));
    // Seven characters carry 35 bits, which is four bytes and 3 bits over.
    EXPECT_EQ(TOTP::base32("MZXW6YQ"), ascii("foob")); // leftover bits dropped
    // Five bits do not fill a byte, yet the text is valid, so the result is an empty key and not a
    // failure.
    EXPECT_EQ(TOTP::base32("A"), std::vector<uint8_t>{});
    for (auto bad : {"", " - =", "GEZ1", "GEZ8", "GE\tZD", "GEZ!"})
        EXPECT_FALSE(TOTP::base32(bad)) << bad;
}

TEST(TOTP, ParsesBareKeys) {
    auto t = TOTP::parse("  gezd gnbv-gy3t qojq==\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (TOTP{ascii("1234567890"), 6, 30, TOTP::Algorithm::sha1}));
    // 15 characters hold 75 bits. A bare key of 9 bytes is refused, while the 10 bytes above are
    // accepted.
    EXPECT_FALSE(TOTP::parse("GEZDGNBVGY3TQOJ"));  // 15 characters: 9 bytes
    EXPECT_FALSE(TOTP::parse("GEZDGNBVGY3TQOJ0")); // a digit outside 2-7
    EXPECT_FALSE(TOTP::parse(""));
}

// Scheme, type and parameter names are read without regard to case, and the first secret wins.
// Digits, period and algorithm each fall back to their default when unusable, so
// digits=10&period=0 gives 6 and 30. A bad or absent secret, or the hotp type, rejects the whole
// URI.
TEST(TOTP, ParsesOtpauthUris) {
    const auto key = ascii("1234567890");
    struct Case {
        const char* uri;
        std::optional<TOTP> want;
    } cases[] = {
        {"otpauth://totp/Acme:ada?secret=GEZDGNBVGY3TQOJQ&issuer=Acme",
         TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"OTPAUTH://TOTP/x?SECRET=GEZDGNBVGY3TQOJQ&digits=8&period=60&algorithm=SHA256",
         TOTP{key, 8, 60, TOTP::Algorithm::sha256}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&algorithm=sha512&digits=7",
         TOTP{key, 7, 30, TOTP::Algorithm::sha512}},
        {"otpauth://totp/x?secret=A", TOTP{{}, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&secret=MZXW6YQ", TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZD%20GNBVGY3TQOJQ", TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=10&period=0",
         TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=5&period=-5",
         TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&digits=six&period=abc&algorithm=md5",
         TOTP{key, 6, 30, TOTP::Algorithm::sha1}},
        {"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ&period=86400", TOTP{key, 6, 86400, TOTP::Algorithm::sha1}},
        {"otpauth://hotp/x?secret=GEZDGNBVGY3TQOJQ&counter=1", std::nullopt},
        {"otpauth://totp/x?issuer=Acme", std::nullopt},
        {"otpauth://totp/x?secret=GEZ1", std::nullopt},
        {"otpauth://totp/x?secret=%ZZ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(TOTP::parse(c.uri), c.want);
    }
}

TEST(TOTP, AlgorithmTexts) {
    EXPECT_EQ(toString(TOTP::Algorithm::sha256), "sha256");
    EXPECT_EQ(fromString<TOTP::Algorithm>("sha512"), TOTP::Algorithm::sha512);
}
