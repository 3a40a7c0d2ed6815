#pragma once

// A small HTTP/1.1 server on 127.0.0.1 only. Every complete request goes to one
// asynchronous handler; requests of one connection are answered one at a time, in order,
// while different connections are served at once. Connections run as coroutines on the
// runtime's I/O context, so a handler that waits (for the CEO, for a slow tool) holds no
// thread and delays nobody else. Any local program can connect: a peer that stalls is cut
// off by the deadlines of HttpLimits (timed by the runtime's scheduler), and the number
// of connections is capped. A handler's own time is never limited.

#include "mcp/http/HttpMessage.h"
#include "mcp/http/RequestParser.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace didid {

class Runtime;

class LocalHTTPServer {
public:
    // Called for every request, concurrently for different connections; must not fail.
    using Handler = std::function<asio::awaitable<HTTPResponse>(HTTPRequest)>;
    // Asked on the connection's strand, once the head of a request with a body is in and
    // before that body is read; must not block. An answer given here goes out at once,
    // the handler never sees the request, and the connection then closes.
    using HeadCheck = std::function<std::optional<HTTPResponse>(const HTTPRequest& head)>;

    LocalHTTPServer(Runtime& runtime, Handler handler, HttpLimits limits = {}, HeadCheck headCheck = {});
    // Stops.
    ~LocalHTTPServer();
    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    // Binds 127.0.0.1 on `preferredPort`, or on a port the system picks when that fails;
    // returns the port bound. Throws std::system_error when both binds fail. Call once.
    int start(int preferredPort);
    // Closes the listener and every open connection; a handler that finishes later has
    // nobody left to answer. Once it returns the port takes no new peer, even while the
    // I/O threads are busy. Never fails; later calls do nothing.
    void stop();
    std::optional<int> port() const;
    // Connections open now.
    size_t connectionCount() const;
    // How often the server has stopped taking peers because the cap was reached: once it
    // has with the cap's connections open, a peer arriving now waits in the listen queue.
    size_t waitsAtCap() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace didid
