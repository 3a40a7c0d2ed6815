/*
 * Builds identifiers by filling bytes from a RandomSource, setting the bits a UUID fixes and
 * encoding the result as text, and separately reduces free text to a short ASCII slug.
 */
#include "core/ids/IDGen.h"

#include "core/util/Base64.h"
#include "core/util/Unicode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace didid {

namespace {
std::string formatUuid(const std::array<uint8_t, 16>& b) {
    std::string hex = hexEncode(b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}
} // namespace

std::string IDGen::make(std::chrono::system_clock::time_point now, RandomSource& random) {
    using namespace std::chrono;
    double ms = duration<double>(now.time_since_epoch()).count() * 1000.0;
    uint64_t count = ms < 0 ? 0 : static_cast<uint64_t>(ms);
    std::array<uint8_t, 16> b{};
    // Highest byte first, so that the text sorts by millisecond: a count of 0x0102 gives b[4] = 1
    // and b[5] = 2. Within one millisecond the order is random.
    for (int i = 0; i < 6; ++i) b[size_t(i)] = uint8_t((count >> (8 * (5 - i))) & 0xFF);
    random.fill(std::span(b).subspan(6));
    // The low four bits stay random: 0xAB becomes 0x7B.
    b[6] = uint8_t((b[6] & 0x0F) | 0x70);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    return formatUuid(b);
}

std::string IDGen::uuid(RandomSource& random) {
    std::array<uint8_t, 16> b{};
    random.fill(b);
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    return formatUuid(b);
}

std::string IDGen::token(size_t bytes, RandomSource& random) {
    std::vector<uint8_t> b(bytes);
    if (bytes > 0) random.fill(b);
    return base64UrlEncode(b);
}

std::string slugified(std::string_view text) {
    std::string out;
    bool lastDash = false;
    for (char32_t c : toScalars(lowercased(text))) {
        bool asciiAlnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (asciiAlnum) {
            out += static_cast<char>(c);
            lastDash = false;
        } else if (!lastDash && !out.empty()) {
            // A run of other characters gives one dash, and none at the start: " A, b!" ends as
            // "a-b".
            out += '-';
            lastDash = true;
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.empty()) return "untitled";
    // Only ASCII was appended, so the cut cannot split a character.
    if (out.size() > 48) out.resize(48);
    return out;
}

} // namespace didid
