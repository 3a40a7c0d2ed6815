#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid {

// One complete HTTP/1.x request as the loopback server hands it to its handler.
struct HTTPRequest {
    // "GET", "POST", ... as llhttp names it.
    std::string method;
    // The request target exactly as sent: query included, not percent-decoded.
    std::string path;
    // Names lowercased; a repeated name keeps its last value.
    std::map<std::string, std::string> headers;
    std::string body;
    int versionMajor = 1;
    int versionMinor = 1;

    // Looks the name up without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HTTPResponse {
    int status = 200;
    // Written in order and in their own letter case. Never "Content-Length" or
    // "Connection": the server adds those.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The standard reason phrase of a status ("OK", "Not Found"); "Unknown" for others.
std::string_view reasonPhrase(int status);

// ASCII lowercase.
std::string asciiLower(std::string_view text);

} // namespace didid
