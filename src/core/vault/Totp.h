#pragma once

#include "core/record/Enum.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A time-based one-time password setup (RFC 6238 over the truncation of RFC 4226).
struct TOTP {
    enum class Algorithm { sha1, sha256, sha512 };

    std::vector<uint8_t> secret;
    int digits = 6;
    int64_t period = 30;
    Algorithm algorithm = Algorithm::sha1;

    // An otpauth://totp URI or a bare base32 key of at least 10 bytes; nothing when the
    // text is neither.
    static std::optional<TOTP> parse(std::string_view setup);
    // RFC 4648 base32, case-insensitive, ignoring " ", "-" and "=".
    static std::optional<std::vector<uint8_t>> base32(std::string_view text);

    // The code for the moment: exactly `digits` decimal digits.
    std::string code(Timestamp at) const;
    // Whole seconds until the code for the moment expires, 1 to `period`.
    int64_t remaining(Timestamp at) const;

    bool operator==(const TOTP&) const = default;
};

DIDID_ENUM_CASES(TOTP::Algorithm, {TOTP::Algorithm::sha1, "sha1"}, {TOTP::Algorithm::sha256, "sha256"},
                 {TOTP::Algorithm::sha512, "sha512"});

} // namespace didid
