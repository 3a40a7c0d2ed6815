/*
 * Splits a URL reference into its parts and converts text to and from percent-encoding.
 * LinkUrl::parse cuts pieces off in a fixed order (fragment, query, scheme, authority, path) and
 * checks the characters of each piece before storing it, so one bad piece rejects the whole text.
 * The stored parts stay encoded; hostName, decodedPath and queryItems decode on demand through
 * percentDecode. Because parse has already checked the escapes, their fallbacks matter for a
 * LinkUrl whose public fields were filled in some other way.
 */
#include "link/LinkUrl.h"

namespace didid {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default: return false;
    }
}
// Expects a character that passed isHex; percentDecode tests both digits before calling.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Every character is pchar-like (unreserved, sub-delims, escapes) or one of `extra`.
bool validPart(std::string_view s, std::string_view extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both digits must lie inside `s`: "%4" has size 2, so i + 2 >= 2 rejects it, while
            // "%41" passes.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool validHost(std::string_view h) {
    if (!h.empty() && h.front() == '[') {
        if (h.size() < 2 || h.back() != ']') return false;
        // No escapes are accepted between the brackets, which lets hostName return the inside
        // without decoding it.
        auto inner = h.substr(1, h.size() - 2);
        if (inner.empty()) return false;
        for (char c : inner)
            if (!(isHex(c) || c == ':' || c == '.' || isUnreserved(c) || isSubDelim(c))) return false;
        return true;
    }
    return validPart(h, "");
}

} // namespace

std::optional<LinkUrl> LinkUrl::parse(std::string_view text) {
    LinkUrl url;
    url.text = std::string(text);
    std::string_view rest = text;

    // Fragment and query first: they end the hierarchical part.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        // The fragment goes first, so a "?" after the "#" belongs to it: "a#b?c" has the fragment
        // "b?c" and no query.
        auto frag = rest.substr(hash + 1);
        if (!validPart(frag, ":@/?")) return std::nullopt;
        url.fragment = std::string(frag);
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        auto query = rest.substr(q + 1);
        if (!validPart(query, ":@/?")) return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, q);
    }
    // Scheme: letters, digits, "+", "-", "." before the first ":" that precedes any "/".
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // A colon after a slash is part of the path, so "a/b:c" has no scheme. Without a slash before
    // it the colon does end a scheme: "localhost:80" gives the scheme "localhost" and the path
    // "80".
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        auto scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;
        for (char c : scheme)
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
        url.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto end = rest.find('/');
        auto authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        // The last "@" ends the user info, and an earlier one fails validPart, so "a@b@c" is
        // rejected. The user info gets no field of its own and survives in `text`.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            if (!validPart(authority.substr(0, at), ":")) return std::nullopt;
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        size_t portColon = std::string_view::npos;
        if (!authority.empty() && authority.front() == '[') {
            // Colons inside the brackets belong to the address, so a port is accepted just after
            // the "]".
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != ':') return std::nullopt;
                portColon = close + 1;
            }
        } else {
            // With "a:b:80" the port is "80" and the host "a:b", which validHost then rejects for
            // its colon.
            portColon = authority.rfind(':');
        }
        if (portColon != std::string_view::npos) {
            auto port = authority.substr(portColon + 1);
            for (char c : port)
                if (!isDigit(c)) return std::nullopt;
            // An empty port is kept as present but empty: "//h:" gives the port "".
            url.port = std::string(port);
            host = authority.substr(0, portColon);
        }
        if (!validHost(host)) return std::nullopt;
        url.host = std::string(host);
    } else if (!url.scheme) {
        // A relative path may not have a ":" in its first segment (taken care of above).
    }
    if (!validPart(rest, ":@/")) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

// Dropping the first and last characters relies on validHost having demanded the closing bracket.
std::optional<std::string> LinkUrl::hostName() const {
    if (!host || host->empty()) return std::nullopt;
    std::string h = *host;
    if (h.front() == '[') return h.substr(1, h.size() - 2);
    auto decoded = percentDecode(h);
    return decoded ? *decoded : h;
}

// A decoded "%2F" looks like any other slash, so the result cannot be split back into the original
// segments.
std::string LinkUrl::decodedPath() const {
    auto d = percentDecode(path);
    return d ? *d : path;
}

// Items are separated before they are decoded, so an escaped "&" ("%26") stays inside its name or
// value.
std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> LinkUrl::queryItems() const {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    if (!query || query->empty()) return items;
    std::string_view q = *query;
    size_t start = 0;
    // The <= lets a trailing "&" produce one last empty item: "a&" gives "a" and "", both without
    // a value.
    while (start <= q.size()) {
        auto amp = q.find('&', start);
        auto item = q.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        auto eq = item.find('=');
        // Without an "=", `eq` is npos and the whole item becomes the name. The first "=" splits,
        // so "a=b=c" has the value "b=c".
        auto name = percentDecode(item.substr(0, eq));
        if (!name) return std::nullopt;
        std::optional<std::string> value;
        if (eq != std::string_view::npos) {
            value = percentDecode(item.substr(eq + 1));
            if (!value) return std::nullopt;
        }
        items.emplace_back(std::move(*name), std::move(value));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return items;
}

// "%41" becomes 4 * 16 + 1 = 65, "A". The resulting bytes are not checked as UTF-8, and "%00"
// yields a NUL inside the string.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percentEncodeComponent(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0..15 for bytes from 0x80 up; a signed char could
    // index `digits` with a negative number.
    for (unsigned char c : text) {
        if (isUnreserved(char(c))) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace didid
