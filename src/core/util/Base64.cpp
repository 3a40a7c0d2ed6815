/*
 * Converts bytes to Base64 and back, in the standard and the URL alphabet, and to hexadecimal.
 * Both decoders share one routine, where a flag picks the alphabet and the padding rule. It is
 * strict: a foreign character, an impossible length or stray trailing bits give nullopt, while
 * empty input gives an empty vector. The URL encoder rewrites the standard encoder's output.
 */
#include "core/util/Base64.h"

namespace didid {

namespace {
// The position of a character is its 6-bit value; valueOf must stay the exact inverse.
constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == (url ? '-' : '+')) return 62;
    if (c == (url ? '_' : '/')) return 63;
    return -1;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text, bool url) {
    if (!url) {
        if (text.size() % 4 != 0) return std::nullopt;
        // At most two "=" are taken off; a further one reaches valueOf and fails the decoding.
        size_t pad = 0;
        while (pad < 2 && text.size() > pad && text[text.size() - 1 - pad] == '=') ++pad;
        text.remove_suffix(pad);
    } else if (text.size() % 4 == 1) {
        // One leftover character carries 6 bits, too few for a byte. The URL form takes no "=" at
        // all.
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = valueOf(c, url);
        if (v < 0) return std::nullopt;
        // Older bits run off the top of `acc` harmlessly, since at most 12 are pending. "TWE="
        // gives 18 bits: two bytes, "Ma", and two zero bits; "TWF=" leaves 01 and is refused.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero for a canonical encoding.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}
} // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    // Every group of three bytes, even a partial one, takes four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kStd[(n >> 18) & 63];
        out += kStd[(n >> 12) & 63];
        out += kStd[(n >> 6) & 63];
        out += kStd[n & 63];
    }
    // One byte fills two characters, the second padded with zero bits: 0x4D becomes "TQ==".
    if (i + 1 == bytes.size()) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        out += kStd[(n >> 18) & 63];
        out += kStd[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += kStd[(n >> 18) & 63];
        out += kStd[(n >> 12) & 63];
        out += kStd[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) { return decode(text, false); }

std::string base64UrlEncode(std::span<const uint8_t> bytes) {
    std::string s = base64Encode(bytes);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Swaps the two characters that differ and drops the padding, as the URL decoder expects.
        if (c == '+') out += '-';
        else if (c == '/') out += '_';
        else if (c != '=') out += c;
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64UrlDecode(std::string_view text) { return decode(text, true); }

std::string hexEncode(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first, so each byte gives two lowercase digits: 0x0F is "0f".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace didid
