#pragma once

// Incremental HTTP/1.x request parsing over llhttp with its lenient modes off: bytes go
// in as they arrive, complete requests come out one at a time.

#include "mcp/http/HttpMessage.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

namespace didid {

struct HttpLimits {
    // Bodies up to this size are accepted; one byte more closes the connection.
    size_t maxBody = 8 * 1024 * 1024;
    // Request line plus headers.
    size_t maxHead = 64 * 1024;

    // The rest binds the server, not the parser. A peer that keeps the server waiting
    // past these deadlines is cut off, so an idle or stalled client pins nothing for long.
    // Connections served at once; further ones wait in the listen queue until one ends.
    size_t maxConnections = 128;
    // From the first byte of a request until its head is complete; more bytes do not
    // extend it.
    std::chrono::milliseconds headTimeout{10'000};
    // The longest pause within a body; each read of body bytes starts it again.
    std::chrono::milliseconds bodyIdleTimeout{30'000};
    // A connection with no request in progress: after its answer, or when it opens.
    std::chrono::milliseconds idleTimeout{60'000};
    // After a request was refused before its body, what still comes is read and dropped
    // for this long, so the client gets to read the answer before the connection closes.
    std::chrono::milliseconds lingerTimeout{2'000};
    // The pause before accepting again when the process runs short of descriptors.
    std::chrono::milliseconds acceptBackoff{250};
};

class RequestParser {
public:
    enum class Status {
        // Every byte was taken; the request is not complete yet.
        needMore,
        // A complete request is ready (take()); `consumed` ends right after it.
        request,
        // The head of a request with a body is in (head()); `consumed` ends right after
        // it and the body is still to be parsed: feed the rest to go on.
        head,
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
    // The method, target, version and headers of the request being read, once feed()
    // reported its head.
    const HTTPRequest& head() const;

    enum class Phase {
        // No byte of a request yet.
        between,
        // The request line and headers are coming.
        head,
        // The head is in; the body (if any) is coming.
        body,
    };
    Phase phase() const;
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
