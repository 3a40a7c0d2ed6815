/*
 * Decides which pages a stored login belongs to and whether a password may be filled there. Typed
 * text is trimmed, lower-cased, split as an address and reduced to a bare host, and only hosts
 * that pass the site check are kept. Matching compares a page's host with those sites on label
 * boundaries, after adding the sign-in hosts of the known identity providers. The scheme check is
 * separate from matching, so a caller that fills passwords needs both answers.
 */
#include "core/vault/SiteMatch.h"

#include "core/text/TextUtil.h"

#include <algorithm>
#include <utility>

namespace didid::VaultSites {

namespace {

struct SignInRow {
    std::string_view domain;
    std::vector<std::string_view> hosts;
};

// Site domains of the big identity providers and the hosts their users sign in on.
const std::vector<SignInRow>& signInDomains() {
    // Built once. The views stay valid because they point at string literals.
    static const std::vector<SignInRow> rows = {
        {"google.com", {"accounts.google.com"}},
        {"gmail.com", {"accounts.google.com"}},
        {"googlemail.com", {"accounts.google.com"}},
        {"youtube.com", {"accounts.google.com"}},
        {"hotmail.com", {"login.live.com"}},
        {"outlook.com", {"login.live.com", "login.microsoftonline.com"}},
        {"live.com", {"login.live.com", "login.microsoftonline.com"}},
        {"office.com", {"login.microsoftonline.com", "login.live.com"}},
        {"microsoft.com", {"login.microsoftonline.com", "login.live.com"}},
        {"microsoft365.com", {"login.microsoftonline.com", "login.live.com"}},
        {"icloud.com", {"appleid.apple.com", "idmsa.apple.com"}},
        {"atlassian.net", {"id.atlassian.com"}},
        {"atlassian.com", {"id.atlassian.com"}},
        {"bitbucket.org", {"id.atlassian.com"}},
        {"x.com", {"twitter.com"}},
        {"twitter.com", {"x.com"}},
    };
    return rows;
}

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Returns a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
    // ASCII white space and line breaks, plus the no-break space and the line and
    // paragraph separators a paste may bring along.
    auto strip = [&](bool front) {
        for (;;) {
            if (s.empty()) return;
            if (front) {
                if (isAsciiSpace(s.front())) {
                    s.remove_prefix(1);
                    continue;
                }
                // Multi-byte spaces are compared as whole sequences, since a single byte proves
                // nothing: A0 also ends "à" (C3 A0).
                if (s.starts_with("\xC2\xA0") || s.starts_with("\xC2\x85")) {
                    s.remove_prefix(2);
                    continue;
                }
                if (s.starts_with("\xE2\x80\xA8") || s.starts_with("\xE2\x80\xA9")) {
                    s.remove_prefix(3);
                    continue;
                }
            } else {
                if (isAsciiSpace(s.back())) {
                    s.remove_suffix(1);
                    continue;
                }
                if (s.ends_with("\xC2\xA0") || s.ends_with("\xC2\x85")) {
                    s.remove_suffix(2);
                    continue;
                }
                if (s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9")) {
                    s.remove_suffix(3);
                    continue;
                }
            }
            return;
        }
    };
    strip(true);
    strip(false);
    return s;
}

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s.front())) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// ASCII only, so a host with other letters passes only in its "xn--" form.
bool validHost(std::string_view h) {
    return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_';
    });
}

bool validIpv6(std::string_view h) {
    return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
}

// Removes one prefix and is case-sensitive, so callers lower-case the host first.
std::string withoutWww(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// What a site may be: "localhost", or a host with a dot between non-empty labels. Checked
// on the host as kept (after "www." is gone), so "www.com" is not the site "com" and
// "www." not an empty site, either of which would match hosts of every owner.
bool usableSite(std::string_view host) {
    if (host == "localhost") return true;
    return host.find('.') != std::string_view::npos && !host.starts_with('.') && !host.ends_with('.') &&
           host.find("..") == std::string_view::npos;
}

} // namespace

// Cuts from the outside in: scheme, then authority, then user part, then host and port. The port
// must be digits or empty and is checked but not returned.
std::optional<UrlParts> splitUrl(std::string_view text) {
    auto sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    UrlParts parts;
    parts.scheme = std::string(text.substr(0, sep));
    if (!validScheme(parts.scheme)) return std::nullopt;
    auto rest = text.substr(sep + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host, port;
    // An IPv6 literal contains colons itself, so the port can only be looked for after the closing
    // bracket.
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        if (!validIpv6(host)) return std::nullopt;
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (!validHost(host)) return std::nullopt;
    }
    if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    parts.host = std::string(host);
    return parts;
}

std::optional<std::string> normalize(std::string_view text) {
    auto s = asciiLowercased(trim(text));
    if (s.empty()) return std::nullopt;
    // A bare host is given a scheme so that it takes the same path as a full address, and a port
    // or path typed after it is dropped.
    if (s.find("://") == std::string::npos) s = "https://" + s;
    auto url = splitUrl(s);
    if (!url) return std::nullopt;
    auto host = withoutWww(std::move(url->host));
    if (!usableSite(host)) return std::nullopt;
    return host;
}

std::vector<std::string> parse(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Ends once start passes the size, so the last piece is handled even without a separator after
    // it. ", " yields an empty piece between the two separators, which is skipped. A carriage
    // return is no separator, but normalize() trims it off the piece.
    while (start <= text.size()) {
        auto end = text.find_first_of(", \n", start);
        if (end == std::string_view::npos) end = text.size();
        auto piece = text.substr(start, end - start);
        if (!piece.empty())
            if (auto host = normalize(piece); host && std::find(out.begin(), out.end(), *host) == out.end())
                out.push_back(std::move(*host));
        start = end + 1;
    }
    return out;
}

bool within(std::string_view host, std::string_view site) {
    if (host == site) return true;
    // The character before the suffix must be a dot. For site "example.com" (11 characters),
    // "a.example.com" has a dot at index 13 - 11 - 1 = 1 and matches; "notexample.com" has "t" at
    // index 2 and does not.
    return host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.';
}

// The result follows the order of the sites and then of the table. For "live.com" it is only
// "login.microsoftonline.com", because "login.live.com" already lies within the site.
std::vector<std::string> signInHosts(const std::vector<std::string>& sites) {
    std::vector<std::string> out;
    for (const auto& site : sites) {
        for (const auto& row : signInDomains()) {
            // Tested with the site as the host, so "mail.google.com" also brings in the sign-in
            // host of "google.com".
            if (!within(site, row.domain)) continue;
            for (auto host : row.hosts) {
                bool covered =
                    std::any_of(sites.begin(), sites.end(), [&](const auto& s) { return within(host, s); });
                if (covered || std::find(out.begin(), out.end(), host) != out.end()) continue;
                out.emplace_back(host);
            }
        }
    }
    return out;
}

// A login for "gmail.com" also matches "accounts.google.com" through the added hosts, but not
// "mail.google.com". Added hosts are not expanded again.
bool matches(const std::optional<std::string>& host, const std::vector<std::string>& sites) {
    if (!host || host->empty()) return false;
    auto h = withoutWww(asciiLowercased(*host));
    if (h.empty()) return false;
    // Sites stored before they were checked as they are now are skipped when unusable.
    std::vector<std::string> candidates;
    for (const auto& s : sites)
        if (usableSite(s)) candidates.push_back(s);
    // Computed from the usable sites alone, so a skipped entry cannot bring in sign-in hosts
    // either.
    auto extra = signInHosts(candidates);
    candidates.insert(candidates.end(), extra.begin(), extra.end());
    return std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return within(h, c); });
}

// The scheme is compared as written, so it has to be lower case to pass. For https the host is not
// examined.
bool secure(const std::optional<std::string>& url) {
    if (!url) return false;
    auto colon = url->find(':');
    if (colon == std::string::npos || !validScheme(std::string_view(*url).substr(0, colon))) return false;
    auto scheme = std::string_view(*url).substr(0, colon);
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    auto parts = splitUrl(*url);
    return parts && (parts->host == "localhost" || parts->host == "127.0.0.1");
}

} // namespace didid::VaultSites
