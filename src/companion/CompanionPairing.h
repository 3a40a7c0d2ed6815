#pragma once

// The pairing window a new phone must present (its QR secret or six-digit code), with the
// limits that keep the code from being guessed: five failures rotate the code and secret
// but keep the window's expiry; a total of failures closes pairing until the CEO opens a
// new window; attempts are rate-limited per address and overall.

#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"
#include "link/LinkMessages.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace didid {

struct PairingWindow {
    std::string code;
    std::string secret;
    Timestamp expiresAt{};
    int failures = 0;

    bool isExpired(Timestamp now) const { return expiresAt <= now; }
    bool operator==(const PairingWindow&) const = default;
};

struct PairingRefusal {
    static constexpr std::string_view noWindowText =
        "Open Didid on your Mac and go to Settings → Mobile to get a pairing code.";
    static constexpr std::string_view secretMismatchText = "That QR code has expired. Show a fresh one on your Mac.";
    static constexpr std::string_view codeMismatchText = "That code doesn't match. Check Settings → Mobile on your Mac.";
    static constexpr std::string_view tooManyText = "Too many pairing attempts. Wait a minute and try again.";

    std::string message;
    bool operator==(const PairingRefusal&) const = default;
};

class PairingWindows {
public:
    static constexpr std::chrono::seconds lifetime{600};

    struct Limits {
        // Failures against one code before it is replaced (the window keeps its expiry).
        int failuresPerCode = 5;
        // Failures, over every code of one window, after which pairing closes.
        int failuresPerWindow = 20;
        // Attempts allowed within `period`, from one address and from all addresses.
        int attemptsPerAddress = 10;
        int attemptsOverall = 30;
        std::chrono::milliseconds period{60'000};
    };

    // `fixedCode`: the test code (already checked to be six characters); every window
    // carries it, pairing does not replace the window, and an attempt opens one when none
    // is open or the last has expired.
    PairingWindows(const Clock& clock, std::optional<std::string> fixedCode, Limits limits);
    explicit PairingWindows(const Clock& clock, std::optional<std::string> fixedCode = std::nullopt)
        : PairingWindows(clock, std::move(fixedCode), Limits{}) {}

    // The CEO opens a fresh window (replacing any; closed pairing opens again).
    PairingWindow open();
    // The open window while it lasts, else a fresh one; nothing while pairing is closed
    // after too many failures (only open() opens it again).
    std::optional<PairingWindow> current();
    std::optional<PairingWindow> window() const;
    const std::optional<std::string>& fixedCode() const { return fixedCode_; }

    // Checks one pairing request from `address`: nothing when it matches (the window is
    // then consumed), else the refusal for the phone.
    std::optional<PairingRefusal> check(const LinkPairRequest& request, const std::optional<std::string>& address);

    // The test code from DIDID_COMPANION_TEST_CODE's value, when it normalises to six digits.
    static std::optional<std::string> fixedCodeFrom(const char* environmentValue);

private:
    PairingWindow fresh(Timestamp expiresAt) const;
    bool admit(const std::optional<std::string>& address) REQUIRES(mutex_);

    const Clock& clock_;
    const std::optional<std::string> fixedCode_;
    const Limits limits_;
    mutable Mutex mutex_;
    std::optional<PairingWindow> window_ GUARDED_BY(mutex_);
    int windowFailures_ GUARDED_BY(mutex_) = 0;
    bool closed_ GUARDED_BY(mutex_) = false;
    std::deque<Timestamp> attempts_ GUARDED_BY(mutex_);
    std::map<std::string, std::deque<Timestamp>> attemptsByAddress_ GUARDED_BY(mutex_);
};

} // namespace didid
