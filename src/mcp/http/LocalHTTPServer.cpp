#include "mcp/http/LocalHTTPServer.h"

#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <map>

namespace didid {

namespace {

using asio::ip::tcp;

struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
};

std::string responseHead(const HTTPResponse& response, const HTTPRequest& request, bool keepAlive) {
    std::string head = fmt::format("HTTP/1.{} {} {}\r\n", request.versionMinor == 0 ? 0 : 1, response.status,
                                   reasonPhrase(response.status));
    for (const auto& [name, value] : response.headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += fmt::format("Content-Length: {}\r\n", response.body.size());
    if (!keepAlive) head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// The answers the server gives on its own, before any handler: always closing.
std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

struct LocalHTTPServer::Shared : std::enable_shared_from_this<Shared> {
    Shared(Runtime& rt, Handler h, HttpLimits l)
        : runtime(rt), handler(std::move(h)), limits(l), acceptor(asio::make_strand(rt.io())) {}

    Runtime& runtime;
    Handler handler;
    HttpLimits limits;
    tcp::acceptor acceptor;
    std::atomic<bool> stopped{false};
    std::atomic<int> boundPort{-1};

    mutable Mutex mutex;
    uint64_t nextId GUARDED_BY(mutex) = 1;
    std::map<uint64_t, std::weak_ptr<Connection>> connections GUARDED_BY(mutex);

    uint64_t track(const std::shared_ptr<Connection>& c) {
        MutexLock lock(mutex);
        uint64_t id = nextId++;
        connections[id] = c;
        return id;
    }
    void untrack(uint64_t id) {
        MutexLock lock(mutex);
        connections.erase(id);
    }

    asio::awaitable<void> acceptLoop() {
        auto self = shared_from_this();
        for (;;) {
            asio::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(runtime.io()),
                                                                  asio::redirect_error(asio::use_awaitable, ec));
            if (stopped) co_return;
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                // Out of descriptors and the like: keep listening.
                continue;
            }
            auto connection = std::make_shared<Connection>(std::move(socket));
            auto ex = connection->socket.get_executor();
            asio::co_spawn(ex, serve(self, connection), asio::detached);
        }
    }

    static asio::awaitable<void> writeText(Connection& c, std::string_view text, asio::error_code& ec) {
        co_await asio::async_write(c.socket, asio::buffer(text.data(), text.size()),
                                   asio::redirect_error(asio::use_awaitable, ec));
    }

    static void closeNow(Connection& c) {
        asio::error_code ignored;
        c.socket.shutdown(tcp::socket::shutdown_both, ignored);
        c.socket.close(ignored);
    }
    // After a final answer: the client still reads what was sent.
    static void closeAfterAnswer(Connection& c) {
        asio::error_code ignored;
        c.socket.shutdown(tcp::socket::shutdown_send, ignored);
        c.socket.close(ignored);
    }

    // One connection: parse a request, await its answer, write it, then the next one.
    // Nothing is read while a request is being handled, so answers keep request order.
    static asio::awaitable<void> serve(std::shared_ptr<Shared> self, std::shared_ptr<Connection> c) {
        uint64_t id = self->track(c);
        if (self->stopped) {
            closeNow(*c);
            self->untrack(id);
            co_return;
        }
        RequestParser parser(self->limits);
        std::string pending;
        std::array<char, 16 * 1024> buffer;
        bool continueSent = false;
        asio::error_code ec;
        for (;;) {
            if (pending.empty()) {
                size_t n = co_await c->socket.async_read_some(asio::buffer(buffer),
                                                              asio::redirect_error(asio::use_awaitable, ec));
                if (ec || n == 0) break;
                pending.assign(buffer.data(), n);
            }
            auto result = parser.feed(pending);
            pending.erase(0, result.consumed);
            using S = RequestParser::Status;
            if (result.status == S::needMore) {
                if (parser.expectsContinue() && !continueSent) {
                    continueSent = true;
                    co_await writeText(*c, kContinue, ec);
                    if (ec) break;
                }
                continue;
            }
            if (result.status == S::malformed || result.status == S::headTooLarge) {
                co_await writeText(*c, result.status == S::malformed ? kBadRequest : kHeadTooLarge, ec);
                closeAfterAnswer(*c);
                break;
            }
            if (result.status == S::bodyTooLarge) break;

            continueSent = false;
            HTTPRequest request = parser.take();
            bool keepAlive = parser.keepAlive();
            HTTPResponse response;
            try {
                // Off the connection's strand: other connections never wait for it.
                response = co_await asio::co_spawn(self->runtime.executor(), self->handler(request),
                                                   asio::use_awaitable);
            } catch (...) {
                self->runtime.report("mcp.http");
                response = HTTPResponse{500, {}, {}};
            }
            if (self->stopped) break;
            std::string head = responseHead(response, request, keepAlive);
            std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(response.body)};
            co_await asio::async_write(c->socket, parts, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            if (!keepAlive) {
                closeAfterAnswer(*c);
                break;
            }
        }
        closeNow(*c);
        self->untrack(id);
    }
};

LocalHTTPServer::LocalHTTPServer(Runtime& runtime, Handler handler, HttpLimits limits)
    : shared_(std::make_shared<Shared>(runtime, std::move(handler), limits)) {}

LocalHTTPServer::~LocalHTTPServer() { stop(); }

int LocalHTTPServer::start(int preferredPort) {
    auto& s = *shared_;
    auto loopback = asio::ip::make_address_v4("127.0.0.1");
    auto bind = [&](int port, asio::error_code& ec) {
        asio::error_code ignored;
        if (s.acceptor.is_open()) s.acceptor.close(ignored);
        s.acceptor.open(tcp::v4(), ec);
        if (ec) return;
        s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (ec) return;
        s.acceptor.bind(tcp::endpoint(loopback, static_cast<unsigned short>(port)), ec);
        if (ec) return;
        s.acceptor.listen(64, ec);
    };
    asio::error_code ec;
    if (preferredPort > 0 && preferredPort <= 65535) bind(preferredPort, ec);
    else ec = asio::error::invalid_argument;
    if (ec) {
        ec.clear();
        bind(0, ec);
        if (ec) {
            asio::error_code ignored;
            s.acceptor.close(ignored);
            throw std::system_error(ec, "Could not listen on 127.0.0.1");
        }
    }
    asio::error_code portError;
    auto local = s.acceptor.local_endpoint(portError);
    int port = portError ? 0 : local.port();
    s.boundPort = port;
    asio::co_spawn(s.acceptor.get_executor(), s.acceptLoop(), asio::detached);
    return port;
}

void LocalHTTPServer::stop() {
    auto& s = *shared_;
    if (s.stopped.exchange(true)) return;
    // Each socket is closed on its own strand, where its reads and writes run.
    asio::post(s.acceptor.get_executor(), [self = shared_] {
        asio::error_code ignored;
        self->acceptor.close(ignored);
    });
    std::vector<std::shared_ptr<Connection>> open;
    {
        MutexLock lock(s.mutex);
        for (auto& [id, weak] : s.connections)
            if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open) asio::post(c->socket.get_executor(), [c] { Shared::closeNow(*c); });
}

std::optional<int> LocalHTTPServer::port() const {
    int p = shared_->boundPort;
    if (p < 0) return std::nullopt;
    return p;
}

size_t LocalHTTPServer::connectionCount() const {
    MutexLock lock(shared_->mutex);
    return shared_->connections.size();
}

} // namespace didid
