#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

// One HTTP exchange with an outside service, over libcurl, which is opened with the first
// exchange (a start does not load it and the libraries it needs). Blocking: callers run it
// on the runtime's pool (Runtime::offload), never on an I/O thread or the interface thread.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::chrono::seconds timeout{60};
    // A larger answer is a transport failure, its body dropped.
    std::optional<size_t> maxBody;
};

struct HttpResponse {
    // 0 when the answer was not HTTP.
    long status = 0;
    std::string body;
};

// No network, a time-out, a refused connection: the transport's own failure.
class HttpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library the exchanges use.
inline constexpr const char* curlLibraryName = "libcurl.so.4";

// A library that cannot be loaded is a transport failure that names it.
HttpResponse performHttp(const HttpRequest& request, const std::string& library = curlLibraryName);

// Percent-encodes text as one path segment or query value (RFC 3986 unreserved kept).
std::string percentEncode(std::string_view text);

// True for an absolute http or https address with a host.
bool isWebURL(std::string_view text);

} // namespace didid
