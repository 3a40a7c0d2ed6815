#include "browser/BrowserAddress.h"

#include "core/text/TextUtil.h"
#include "core/util/CryptoLib.h"

#include <array>
#include <cctype>

namespace didid::BrowserAddress {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isUUID(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The 8-4-4-4-12 layout. Version and variant digits aren't looked at, so any hex in this
        // shape counts.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i])) return false;
    }
    return true;
}

} // namespace

std::string queryEncoded(std::string_view text) {
    static constexpr std::string_view allowed = "!$&'()*+,-./:;=?@_~";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // isalnum depends on the current locale, so the 0x80 test keeps UTF-8 bytes out: "é"
        // becomes "%C3%A9".
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
        else if (allowed.find(static_cast<char>(c)) != std::string_view::npos) out += static_cast<char>(c);
        else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string resolve(std::string_view raw, std::string_view searchHost) {
    auto text = trimmedBytes(raw, asciiWhitespace);
    if (text.find("://") != std::string_view::npos || text.starts_with("data:") || text.starts_with("about:"))
        return std::string(text);
    // "localhost:3000" has no dot and is searched for; "a.b c" has one, but its space makes it a
    // search too.
    if (text.find('.') == std::string_view::npos || text.find(' ') != std::string_view::npos)
        return "https://" + std::string(searchHost) + "/?q=" + queryEncoded(text);
    return "https://" + std::string(text);
}

bool openable(std::string_view url, bool mainFrame) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    // Schemes ignore case, so "HTTPS:" must pass as "https:" does.
    auto scheme = lower(url.substr(0, colon));
    if (scheme == "http" || scheme == "https" || scheme == "data") return true;
    if (scheme == "about") {
        auto rest = lower(url.substr(colon + 1));
        return rest == "blank" || (!mainFrame && rest == "srcdoc");
    }
    return !mainFrame && scheme == "blob";
}

std::string dataStoreID(std::string_view employeeId) {
    if (isUUID(employeeId)) return lower(employeeId);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    cryptoLib().EVP_Digest(employeeId.data(), employeeId.size(), digest.data(), &length, cryptoLib().EVP_sha256(), nullptr);
    // Only the first 16 digest bytes are used. Here the high half of byte 6 becomes version 5
    // (0xA7 gives 0x57); below, the top two bits of byte 8 become binary 10, the UUID variant
    // (0xFF gives 0xBF).
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace didid::BrowserAddress
