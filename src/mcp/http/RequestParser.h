#pragma once

// Incremental HTTP/1.x request parsing over llhttp with its lenient modes off: bytes go
// in as they arrive, complete requests come out one at a time.

#include "mcp/http/HttpMessage.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace didid {

struct HttpLimits {
    // Bodies up to this size are accepted; one byte more closes the connection.
    size_t maxBody = 8 * 1024 * 1024;
    // Request line plus headers.
    size_t maxHead = 64 * 1024;
};

class RequestParser {
public:
    enum class Status {
        // Every byte was taken; the request is not complete yet.
        needMore,
        // A complete request is ready (take()); `consumed` ends right after it.
        request,
        // Not valid HTTP/1.x: answer 400 and close.
        malformed,
        // Request line and headers beyond the limit: answer 431 and close.
        headTooLarge,
        // A body beyond the limit: close without an answer.
        bodyTooLarge,
    };
    struct Result {
        Status status = Status::needMore;
        size_t consumed = 0;
    };

    explicit RequestParser(HttpLimits limits = {});
    ~RequestParser();
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    // Parses from the start of `data`, stopping after the end of one request. After any
    // status but needMore and request the parser is finished and must not be fed again.
    Result feed(std::string_view data);

    // The request that feed() reported; its body buffer is handed over.
    HTTPRequest take();
    // Whether the connection stays open after the request taken last (HTTP rules:
    // HTTP/1.1 unless "Connection: close", HTTP/1.0 only with "keep-alive").
    bool keepAlive() const;
    // The headers of a request are in, it asked for "100-continue" and its body is still
    // to come.
    bool expectsContinue() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace didid
