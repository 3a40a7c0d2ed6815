#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid {

// A URL reference parsed by RFC 3986; every part kept as written (percent-encoded).
struct LinkUrl {
    std::string text;
    std::optional<std::string> scheme;
    // Present when the reference has an authority ("//" after the scheme or at the start).
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Nothing when the text is not a URI reference by RFC 3986.
    static std::optional<LinkUrl> parse(std::string_view text);
    // The host as a name (brackets of an IP literal removed); nothing when absent or empty.
    std::optional<std::string> hostName() const;
    std::string decodedPath() const;
    // The query's items in order: name and value, percent-decoded; "+" stays "+"; an item
    // without "=" has no value. Nothing when an item does not decode.
    std::optional<std::vector<std::pair<std::string, std::optional<std::string>>>> queryItems() const;
};

// Percent-decodes; nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);
// Percent-encodes everything but unreserved characters (for query values).
std::string percentEncodeComponent(std::string_view text);

} // namespace didid
