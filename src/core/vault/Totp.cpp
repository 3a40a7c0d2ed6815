/*
 * Turns the setup text of an authenticator into a TOTP and computes its codes. parse() trims the
 * text and sends URIs to parseUri(), while other text is read as a bare key; both ways decode the
 * secret through base32(). code() and remaining() count from the same wholeSeconds(), so a code
 * and its countdown change at the same instant.
 */
#include "core/vault/Totp.h"

#include "core/text/TextUtil.h"
#include "core/util/CryptoLib.h"

#include <charconv>
#include <map>
#include <stdexcept>

namespace didid {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cut-off or non-hex escape fails the whole text. "%41" gives 4 * 16 + 1 = 65, an "A"; "+" stays
// a plus, not a space.
std::optional<std::string> percentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<int64_t> decimal(std::string_view s) {
    if (s.starts_with("+")) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Requiring the end to be reached turns away "30s"; ec catches values beyond int64_t.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<TOTP> parseUri(std::string_view text) {
    auto sep = text.find("://");
    auto rest = text.substr(sep + 3);
    auto hostEnd = rest.find_first_of("/?#");
    if (asciiLowercased(rest.substr(0, hostEnd)) != "totp") return std::nullopt;

    auto q = rest.find('?');
    std::string_view query;
    if (q != std::string_view::npos) {
        query = rest.substr(q + 1);
        query = query.substr(0, query.find('#'));
    }
    std::map<std::string, std::string> params; // first occurrence wins
    while (!query.empty()) {
        auto amp = query.find('&');
        auto item = query.substr(0, amp);
        // Without a further "&" the query must be emptied here: npos + 1 wraps to 0, and the loop
        // would read the same item forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        auto eq = item.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or
        // value.
        auto name = percentDecode(item.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                  : percentDecode(item.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        params.try_emplace(asciiLowercased(*name), std::move(*value));
    }

    auto secret = params.find("secret");
    if (secret == params.end()) return std::nullopt;
    auto key = TOTP::base32(secret->second);
    if (!key) return std::nullopt;

    TOTP totp{.secret = std::move(*key)};
    // A setting that is unreadable or out of range is skipped and the default stays: digits=9
    // still gives 6.
    if (auto it = params.find("digits"); it != params.end())
        if (auto d = decimal(it->second); d && *d >= 6 && *d <= 8) totp.digits = int(*d);
    // At least 1, because code() and remaining() divide by the period.
    if (auto it = params.find("period"); it != params.end())
        if (auto p = decimal(it->second); p && *p >= 1) totp.period = *p;
    if (auto it = params.find("algorithm"); it != params.end())
        if (auto a = fromString<TOTP::Algorithm>(asciiLowercased(it->second))) totp.algorithm = *a;
    return totp;
}

const EVP_MD* digest(TOTP::Algorithm a) {
    switch (a) {
    case TOTP::Algorithm::sha1:
        return cryptoLib().EVP_sha1();
    case TOTP::Algorithm::sha256:
        return cryptoLib().EVP_sha256();
    case TOTP::Algorithm::sha512:
        return cryptoLib().EVP_sha512();
    }
    return cryptoLib().EVP_sha1();
}

// Times before the epoch count as 0; a negative value cast to unsigned would become a huge
// counter.
uint64_t wholeSeconds(Timestamp at) {
    auto ms = toMillis(at);
    return ms <= 0 ? 0 : uint64_t(ms / 1000);
}

} // namespace

std::optional<std::vector<uint8_t>> TOTP::base32(std::string_view text) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    bool any = false;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '=') continue;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        auto index = alphabet.find(c);
        if (index == std::string_view::npos) return std::nullopt;
        any = true;
        // Each character adds 5 bits, and a byte leaves once 8 are waiting. "MY" is 12 and 24: the
        // buffer holds 408 in 10 bits, gives 408 >> 2 = 102, and the 2 bits left over are dropped.
        buffer = (buffer << 5) | uint32_t(index);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((buffer >> bits) & 0xFF));
        }
    }
    if (!any) return std::nullopt;
    return out;
}

std::optional<TOTP> TOTP::parse(std::string_view setup) {
    auto text = trimmedBytes(setup, asciiWhitespace);
    if (asciiLowercased(text).starts_with("otpauth://")) return parseUri(text);
    auto key = base32(text);
    // Plain words can be valid base32 too: "hello" decodes to 3 bytes, and the minimum turns it
    // away.
    if (!key || key->size() < 10) return std::nullopt;
    return TOTP{.secret = std::move(*key)};
}

std::string TOTP::code(Timestamp at) const {
    uint64_t counter = wholeSeconds(at) / uint64_t(period);
    uint8_t message[8];
    for (int i = 7; i >= 0; --i) {
        message[i] = uint8_t(counter & 0xFF);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    static const uint8_t empty = 0;
    if (!cryptoLib().HMAC(digest(algorithm), secret.empty() ? &empty : secret.data(), int(secret.size()), message,
              sizeof message, mac, &macLength))
        throw std::runtime_error("HMAC failed");
    // The last byte's low 4 bits pick the start, at most 15, so the four bytes end by index 18,
    // within even SHA-1's 20. Masking the top bit keeps the value below 2^31.
    unsigned offset = mac[macLength - 1] & 0x0F;
    uint32_t value = (uint32_t(mac[offset] & 0x7F) << 24) | (uint32_t(mac[offset + 1]) << 16) |
                     (uint32_t(mac[offset + 2]) << 8) | uint32_t(mac[offset + 3]);
    uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    auto text = std::to_string(value % modulus);
    // Puts back leading zeros: 1234005678 % 1000000 is 5678, which becomes "005678".
    if (int(text.size()) < digits) text.insert(0, size_t(digits) - text.size(), '0');
    return text;
}

// With a period of 30, second 59 leaves 30 - 29 = 1, and second 60 starts a new step with 30, so
// the result is never 0.
int64_t TOTP::remaining(Timestamp at) const {
    return period - int64_t(wholeSeconds(at) % uint64_t(period));
}

} // namespace didid
