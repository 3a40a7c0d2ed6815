#include "link/LinkPairing.h"

#include "core/util/Base64.h"
#include "core/util/Random.h"
#include "core/util/Unicode.h"
#include "link/LinkUrl.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdio>

namespace didid {

std::string base64URL(std::span<const uint8_t> bytes) { return base64UrlEncode(bytes); }

// A 32-byte key is 43 characters without padding, so one "=" is added to reach 44, the multiple of
// four that standard Base64 works in.
std::optional<Bytes> dataFromBase64URL(std::string_view text) {
    std::string s(text);
    for (auto& c : s) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (s.size() % 4) s += '=';
    return base64Decode(s);
}

std::string LinkPairingPayload::url() const {
    std::string hostList;
    // The comma goes before every host except the first, so one host gives no comma and an empty
    // list leaves "h=" with nothing after it.
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (i) hostList += ',';
        hostList += percentEncodeComponent(hosts[i]);
    }
    return "didid://pair?v=1&id=" + percentEncodeComponent(serverId) + "&n=" + percentEncodeComponent(serverName) +
           "&k=" + base64URL(publicKey) + "&s=" + percentEncodeComponent(secret) + "&h=" +
           hostList + "&p=" + std::to_string(port);
}

std::optional<LinkPairingPayload> LinkPairingPayload::fromUrl(std::string_view text) {
    auto url = LinkUrl::parse(text);
    if (!url || url->scheme != "didid" || url->host != "pair") return std::nullopt;
    auto items = url->queryItems();
    if (!items) return std::nullopt;
    auto item = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [n, v] : *items)
            if (n == name) return v; // the first item wins, even without a value
        return std::nullopt;
    };
    LinkPairingPayload p;
    auto id = item("id");
    auto k = item("k");
    auto s = item("s");
    auto port = item("p");
    if (!id || !k || !s || !port) return std::nullopt;
    auto key = dataFromBase64URL(*k);
    if (!key || key->size() != 32) return std::nullopt;
    std::string_view digits = *port;
    // "+8080" is read as 8080, while a lone "+" leaves no digits and is refused by the next check.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too big for unsigned shows up in ec; 65536 still fits there and is stopped by the
    // range test, so the cast to uint16_t below loses nothing.
    if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
    p.serverId = *id;
    p.publicKey = std::move(*key);
    p.secret = *s;
    p.port = uint16_t(value);
    // The name is the one text field that may be missing without the link being refused.
    p.serverName = item("n").value_or("Mac");
    if (auto h = item("h")) {
        size_t start = 0;
        // The test is <= so that text ending in a comma gets one last, empty part. Empty parts are
        // dropped: "a,,b," yields a and b.
        while (start <= h->size()) {
            auto comma = h->find(',', start);
            auto part = h->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!part.empty()) p.hosts.push_back(part);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return p;
}

std::optional<LinkPairingPayload> LinkPairingPayload::fromString(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return fromUrl(text);
}

namespace LinkPairingCode {

std::string make() {
    // Rejection sampling keeps every code equally likely.
    constexpr uint32_t range = 1'000'000;
    // UINT32_MAX % range is 967295, so limit is 4294000000. Draws from there up are repeated;
    // kept, they would make the codes 000000 to 967295 slightly likelier than the rest.
    constexpr uint32_t limit = UINT32_MAX - (UINT32_MAX % range);
    uint32_t v = 0;
    do {
        std::array<uint8_t, 4> b{};
        secureRandom().fill(b);
        // Widening each byte before the shift keeps the arithmetic unsigned, so a high top byte
        // can't reach the sign bit of an int.
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    } while (v >= limit);
    char buf[8];
    // Zero padding keeps small values at six digits: 42 becomes "000042". With the terminator that
    // fills seven of the eight bytes.
    std::snprintf(buf, sizeof buf, "%06u", v % range);
    return buf;
}

// Spaces, dashes and letters drop out, so "123-456" becomes "123456". Digits of other scripts are
// kept as they are, not converted to ASCII.
std::string normalize(std::string_view text) {
    std::vector<char32_t> kept;
    for (char32_t c : toScalars(text)) {
        auto type = u_charType(UChar32(c));
        if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) kept.push_back(c);
    }
    return fromScalars(kept);
}

std::string display(std::string_view text) {
    auto n = normalize(text);
    auto scalars = toScalars(n);
    // Counts code points, not bytes, so six non-ASCII digits are split in the middle too.
    if (scalars.size() != length) return n;
    return fromScalars({scalars.begin(), scalars.begin() + 3}) + " " + fromScalars({scalars.begin() + 3, scalars.end()});
}

} // namespace LinkPairingCode

} // namespace didid
