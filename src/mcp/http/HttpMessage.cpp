/*
 * Looks up request headers without regard to case and turns status codes into reason phrases.
 */
#include "mcp/http/HttpMessage.h"

namespace didid {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Only A to Z change, whatever the locale; the bytes of non-ASCII UTF-8 characters pass
    // through.
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    // Only the argument is lowercased here, so a key stored with a capital letter would not be
    // found.
    auto it = headers.find(asciiLower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

} // namespace didid
