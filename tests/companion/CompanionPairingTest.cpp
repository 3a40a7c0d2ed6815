#include "companion/CompanionPairing.h"

#include "link/LinkPairing.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace didid {
namespace {

LinkPairRequest withCode(std::string code) { return LinkPairRequest{std::nullopt, std::move(code), "P", "M"}; }
LinkPairRequest withSecret(std::string secret, std::optional<std::string> code = std::nullopt) {
    return LinkPairRequest{std::move(secret), std::move(code), "P", "M"};
}
std::string wrong(const std::string& code) { return code == "000000" ? "111111" : "000000"; }

class Pairing : public ::testing::Test {
protected:
    ManualClock clock{fromMillis(1'800'000'000'000)};
    const std::optional<std::string> here = std::string("10.0.0.9");
};

TEST_F(Pairing, NoWindowOrAnExpiredOneIsRefused) {
    PairingWindows windows(clock);
    auto refusal = windows.check(withCode("123456"), here);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, PairingRefusal::noWindowText);
    EXPECT_FALSE(windows.window()); // nothing opened on demand without a test code

    auto w = windows.open();
    clock.advance(PairingWindows::lifetime);
    EXPECT_EQ(windows.check(withCode(w.code), here)->message, PairingRefusal::noWindowText);
    // current() replaces an expired window.
    EXPECT_NE(windows.current()->secret, w.secret);
}

TEST_F(Pairing, SecretOrCodeMatchAndTheWindowIsConsumed) {
    PairingWindows windows(clock);
    auto w = windows.open();
    // A wrong secret is not rescued by a right code, and counts.
    EXPECT_EQ(windows.check(withSecret("nope", w.code), here)->message, PairingRefusal::secretMismatchText);
    EXPECT_EQ(windows.window()->failures, 1);
    // The code is normalised (spaces, other numerals) before the comparison.
    auto spaced = w.code.substr(0, 3) + " " + w.code.substr(3);
    EXPECT_FALSE(windows.check(withCode(spaced), here));
    // The same code again no longer works: a fresh window took its place.
    EXPECT_EQ(windows.check(withCode(w.code), here)->message, PairingRefusal::codeMismatchText);
    auto next = *windows.window();
    EXPECT_FALSE(windows.check(withSecret(next.secret), here));
    EXPECT_EQ(windows.check(withSecret(next.secret), here)->message, PairingRefusal::secretMismatchText);
    // A request with neither is a code mismatch.
    EXPECT_EQ(windows.check(LinkPairRequest{}, here)->message, PairingRefusal::codeMismatchText);
}

TEST_F(Pairing, FiveFailuresRotateTheCodeButNotTheExpiry) {
    PairingWindows windows(clock);
    auto w = windows.open();
    clock.advance(100s);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(windows.check(withCode(wrong(w.code)), std::to_string(i)));
    EXPECT_EQ(windows.window()->code, w.code);
    EXPECT_TRUE(windows.check(withCode(wrong(w.code)), std::string("5")));
    auto rotated = *windows.window();
    EXPECT_NE(rotated.secret, w.secret);
    EXPECT_EQ(rotated.failures, 0);
    EXPECT_EQ(rotated.expiresAt, w.expiresAt); // guessing does not buy time
    EXPECT_TRUE(windows.check(withSecret(w.secret), std::string("6")));

    // Four failures and then the right code pairs.
    auto fresh = windows.open();
    for (int i = 0; i < 4; ++i) windows.check(withCode(wrong(fresh.code)), std::to_string(10 + i));
    EXPECT_FALSE(windows.check(withCode(fresh.code), std::string("20")));
}

TEST_F(Pairing, ManyFailuresClosePairingUntilTheCeoOpensItAgain) {
    PairingWindows::Limits limits;
    limits.failuresPerWindow = 12;
    PairingWindows windows(clock, std::nullopt, limits);
    windows.open();
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(windows.check(withSecret("guess" + std::to_string(i)), "10.0.0." + std::to_string(i)));
    EXPECT_FALSE(windows.window());
    EXPECT_EQ(windows.check(withSecret("x"), here)->message, PairingRefusal::noWindowText);
    auto reopened = windows.open();
    EXPECT_FALSE(windows.check(withSecret(reopened.secret), here));
}

TEST_F(Pairing, ClosedPairingStaysClosedWhenTheWindowIsRead) {
    PairingWindows::Limits limits;
    limits.failuresPerWindow = 6;
    PairingWindows windows(clock, std::nullopt, limits);
    auto w = windows.open();
    for (int i = 0; i < 6; ++i) windows.check(withCode(wrong(w.code)), "10.0.0." + std::to_string(i));
    ASSERT_FALSE(windows.window());
    // The settings pane reads the current window when it is shown, also once the last
    // one would have expired: that opens nothing.
    windows.current();
    EXPECT_FALSE(windows.window());
    clock.advance(PairingWindows::lifetime + 1s);
    windows.current();
    EXPECT_FALSE(windows.window());
    EXPECT_EQ(windows.check(withCode(w.code), here)->message, PairingRefusal::noWindowText);
    // The CEO asks for a new code.
    auto reopened = windows.open();
    EXPECT_FALSE(windows.check(withCode(reopened.code), here));
}

TEST_F(Pairing, TheTestCodeKeepsWorkingAfterItsWindowLapses) {
    PairingWindows windows(clock, std::string("123456"));
    EXPECT_FALSE(windows.check(withCode("123456"), here));
    clock.advance(PairingWindows::lifetime + 1s);
    EXPECT_FALSE(windows.check(withCode("123456"), here));
    EXPECT_EQ(windows.window()->expiresAt, clock.now() + PairingWindows::lifetime);
    // Lapsed again: a wrong code is a mismatch, not a missing window.
    clock.advance(PairingWindows::lifetime * 3);
    EXPECT_EQ(windows.check(withCode("654321"), here)->message, PairingRefusal::codeMismatchText);
    EXPECT_FALSE(windows.check(withCode("123456"), std::string("10.0.0.2")));
}

TEST_F(Pairing, AttemptsAreRateLimitedPerAddressAndOverall) {
    PairingWindows::Limits limits;
    limits.failuresPerCode = 1000;
    limits.failuresPerWindow = 1000;
    limits.attemptsPerAddress = 3;
    limits.attemptsOverall = 5;
    PairingWindows windows(clock, std::nullopt, limits);
    auto w = windows.open();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(windows.check(withCode(wrong(w.code)), here)->message, PairingRefusal::codeMismatchText);
    // Even the right code waits once this address used its attempts; nothing is counted.
    EXPECT_EQ(windows.check(withCode(w.code), here)->message, PairingRefusal::tooManyText);
    EXPECT_EQ(windows.window()->failures, 3);
    EXPECT_TRUE(windows.check(withCode(wrong(w.code)), std::string("10.0.0.1")));
    EXPECT_TRUE(windows.check(withCode(wrong(w.code)), std::string("10.0.0.2")));
    EXPECT_EQ(windows.check(withCode(w.code), std::string("10.0.0.3"))->message, PairingRefusal::tooManyText);
    clock.advance(limits.period);
    EXPECT_FALSE(windows.check(withCode(w.code), here));
}

TEST_F(Pairing, TheTestCodeIsUsedOnlyWhenSetAndValid) {
    EXPECT_FALSE(PairingWindows::fixedCodeFrom(nullptr));
    EXPECT_FALSE(PairingWindows::fixedCodeFrom("12345"));
    EXPECT_FALSE(PairingWindows::fixedCodeFrom("1234567"));
    EXPECT_EQ(PairingWindows::fixedCodeFrom(" 123 456 "), "123456");

    PairingWindows windows(clock, std::string("123456"));
    // The first attempt opens a window carrying the code; pairing keeps it.
    EXPECT_FALSE(windows.check(withCode("123456"), here));
    auto w = *windows.window();
    EXPECT_EQ(w.code, "123456");
    EXPECT_FALSE(windows.check(withCode("123456"), here));
    EXPECT_EQ(windows.window()->secret, w.secret);
    EXPECT_EQ(windows.open().code, "123456");
}

} // namespace
} // namespace didid
