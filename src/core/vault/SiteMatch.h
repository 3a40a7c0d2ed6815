#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// Sites of vault logins: lower-case host names without a leading "www.".
namespace VaultSites {

// One typed site to its host, or nothing when the text names no usable host.
std::optional<std::string> normalize(std::string_view text);
// A typed list (split at ",", " " and line feeds) to its distinct hosts, in typed order.
std::vector<std::string> parse(std::string_view text);
// Whether `host` equals `site` or is a subdomain of it.
bool within(std::string_view host, std::string_view site);
// The identity providers' sign-in hosts that the given sites send their users to and
// that the sites do not already cover, without repeats.
std::vector<std::string> signInHosts(const std::vector<std::string>& sites);
// Whether a page on `host` belongs to a login with these sites.
bool matches(const std::optional<std::string>& host, const std::vector<std::string>& sites);
// Whether a password may be filled into the page at `url`: https anywhere, http only on
// "localhost" and "127.0.0.1".
bool secure(const std::optional<std::string>& url);

// The parts of an absolute address this module reads.
struct UrlParts {
    std::string scheme; // as written
    std::string host;   // as written, brackets of an IPv6 literal removed
};
// Splits "scheme://[user@]host[:port][/path][?query][#fragment]"; nothing when the text
// is not of that form or the host is empty or holds characters a host cannot have.
std::optional<UrlParts> splitUrl(std::string_view text);

} // namespace VaultSites

} // namespace didid
