#include "mcp/http/LocalHTTPServer.h"

#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <map>

#include <sys/socket.h>

namespace didid {

namespace {

using asio::ip::tcp;

// What a connection waits for from its peer; each has its own deadline.
enum class PeerWait { none, idle, head, body, linger };

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket s, Scheduler& sch) : socket(std::move(s)), scheduler(sch) {}
    tcp::socket socket;
    Scheduler& scheduler;

    // The deadline, touched only on the connection's strand (where its timer fires too).
    PeerWait wait = PeerWait::none;
    Scheduler::Duration limit{0};
    Timestamp lastProgress{};
    Timestamp armedAt{};
    std::shared_ptr<TimerHandle> timer;

    // Starts the deadline of `w` unless that one is already running: the head and idle
    // deadlines count from when their wait began, whatever arrives meanwhile.
    void expect(PeerWait w, Scheduler::Duration d) {
        if (wait == w) return;
        quiet();
        wait = w;
        limit = d;
        lastProgress = scheduler.now();
        arm(d);
    }
    // Body bytes arrived: the body's deadline counts from now. The timer itself is moved
    // only now and then; when it fires early it waits out the rest.
    void progress() {
        if (wait != PeerWait::body) return;
        lastProgress = scheduler.now();
        if (lastProgress - armedAt >= limit / 8) {
            if (timer) timer->cancel();
            arm(limit);
        }
    }
    // Nothing is awaited from the peer (its request is being answered).
    void quiet() {
        if (timer) timer->cancel();
        timer.reset();
        wait = PeerWait::none;
    }

    void arm(Scheduler::Duration d) {
        armedAt = scheduler.now();
        std::weak_ptr<Connection> weak = weak_from_this();
        timer = scheduler.after(d, socket.get_executor(), [weak] {
            if (auto c = weak.lock()) c->due();
        });
    }
    void due() {
        if (wait == PeerWait::none) return;
        if (wait == PeerWait::body) {
            // Re-armed lazily rather than on every read.
            auto quietFor = scheduler.now() - lastProgress;
            if (quietFor < limit) {
                arm(std::min(limit, limit - std::chrono::duration_cast<Scheduler::Duration>(quietFor)));
                return;
            }
        }
        timer.reset();
        wait = PeerWait::none;
        // The pending read ends with an error and the connection's coroutine winds up.
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }
};

bool isDescriptorShortage(const asio::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec == asio::error::no_memory || ec == std::errc::too_many_files_open_in_system;
}

std::string responseHead(const HTTPResponse& response, int versionMinor, bool keepAlive) {
    std::string head = fmt::format("HTTP/1.{} {} {}\r\n", versionMinor == 0 ? 0 : 1, response.status,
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
    Shared(Runtime& rt, Handler h, HttpLimits l, HeadCheck c)
        : runtime(rt), handler(std::move(h)), headCheck(std::move(c)), limits(l),
          acceptor(asio::make_strand(rt.io())), slotFreed(acceptor.get_executor()) {}

    Runtime& runtime;
    Handler handler;
    HeadCheck headCheck;
    HttpLimits limits;
    tcp::acceptor acceptor;
    // Wakes the accept loop while it waits for a free slot; on the acceptor's strand.
    asio::steady_timer slotFreed;
    std::atomic<bool> stopped{false};
    std::atomic<int> boundPort{-1};
    // The listening descriptor, for stop() to end the listening from any thread.
    std::atomic<int> listenFd{-1};
    std::atomic<size_t> waitsAtCap{0};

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
        {
            MutexLock lock(mutex);
            connections.erase(id);
        }
        asio::post(acceptor.get_executor(), [self = shared_from_this()] { self->slotFreed.cancel(); });
    }
    size_t open() const {
        MutexLock lock(mutex);
        return connections.size();
    }

    asio::awaitable<void> acceptLoop() {
        auto self = shared_from_this();
        for (;;) {
            // At the cap further peers wait in the listen queue. untrack() wakes this wait
            // from the same strand, so a slot freed before the wait began is not missed.
            while (!stopped && open() >= std::max<size_t>(limits.maxConnections, 1)) {
                ++waitsAtCap;
                slotFreed.expires_at(asio::steady_timer::time_point::max());
                asio::error_code ignored;
                co_await slotFreed.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            }
            if (stopped) co_return;
            asio::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(runtime.io()),
                                                                  asio::redirect_error(asio::use_awaitable, ec));
            if (stopped) co_return;
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                // The peer still waits in the queue and the listener stays readable: an
                // immediate retry fails again at once, so wait for descriptors to free up.
                if (isDescriptorShortage(ec)) co_await runtime.scheduler().sleep(limits.acceptBackoff);
                continue;
            }
            auto connection = std::make_shared<Connection>(std::move(socket), runtime.scheduler());
            uint64_t id = track(connection);
            auto ex = connection->socket.get_executor();
            asio::co_spawn(ex, serve(self, connection, id), asio::detached);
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

    // Answers a request refused on its head and closes. The body the client may still be
    // sending is read and dropped for a short while first: closing on unread bytes resets
    // the connection, and the client could lose the answer with it.
    asio::awaitable<void> refuse(Connection& c, const HTTPRequest& head, const HTTPResponse& answer) {
        asio::error_code ec;
        std::string text = responseHead(answer, head.versionMinor, false);
        if (head.method != "HEAD") text += answer.body;
        co_await writeText(c, text, ec);
        if (ec) co_return;
        c.socket.shutdown(tcp::socket::shutdown_send, ec);
        c.expect(PeerWait::linger, limits.lingerTimeout);
        std::array<char, 4096> sink;
        for (;;) {
            size_t n = co_await c.socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            if (ec || n == 0) break;
        }
    }

    // One connection: parse a request, await its answer, write it, then the next one.
    // Nothing is read while a request is being handled, so answers keep request order.
    static asio::awaitable<void> serve(std::shared_ptr<Shared> self, std::shared_ptr<Connection> c, uint64_t id) {
        if (self->stopped) {
            closeNow(*c);
            self->untrack(id);
            co_return;
        }
        const HttpLimits& limits = self->limits;
        RequestParser parser(limits);
        std::string pending;
        std::array<char, 16 * 1024> buffer;
        bool continueSent = false;
        asio::error_code ec;
        using S = RequestParser::Status;
        using P = RequestParser::Phase;
        for (;;) {
            if (pending.empty()) {
                P phase = parser.phase();
                if (phase == P::between) c->expect(PeerWait::idle, limits.idleTimeout);
                else if (phase == P::head) c->expect(PeerWait::head, limits.headTimeout);
                else c->expect(PeerWait::body, limits.bodyIdleTimeout);
                size_t n = co_await c->socket.async_read_some(asio::buffer(buffer),
                                                              asio::redirect_error(asio::use_awaitable, ec));
                if (ec || n == 0) break;
                if (phase == P::body) c->progress();
                pending.assign(buffer.data(), n);
            }
            auto result = parser.feed(pending);
            pending.erase(0, result.consumed);
            if (result.status == S::needMore) continue;
            if (result.status == S::head) {
                if (self->headCheck) {
                    if (auto answer = self->headCheck(parser.head())) {
                        co_await self->refuse(*c, parser.head(), *answer);
                        break;
                    }
                }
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
            c->quiet();
            HTTPRequest request = parser.take();
            bool keepAlive = parser.keepAlive();
            bool headOnly = request.method == "HEAD";
            int versionMinor = request.versionMinor;
            HTTPResponse response;
            try {
                // Off the connection's strand: other connections never wait for it.
                response = co_await asio::co_spawn(self->runtime.executor(), self->handler(std::move(request)),
                                                   asio::use_awaitable);
            } catch (...) {
                self->runtime.report("mcp.http");
                response = HTTPResponse{500, {}, {}};
            }
            if (self->stopped) break;
            std::string head = responseHead(response, versionMinor, keepAlive);
            // A HEAD answer carries the length its GET would have, and no body.
            std::array<asio::const_buffer, 2> parts{asio::buffer(head),
                                                    asio::buffer(response.body.data(), headOnly ? 0 : response.body.size())};
            co_await asio::async_write(c->socket, parts, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            if (!keepAlive) {
                closeAfterAnswer(*c);
                break;
            }
        }
        c->quiet();
        closeNow(*c);
        self->untrack(id);
    }
};

LocalHTTPServer::LocalHTTPServer(Runtime& runtime, Handler handler, HttpLimits limits, HeadCheck headCheck)
    : shared_(std::make_shared<Shared>(runtime, std::move(handler), limits, std::move(headCheck))) {}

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
    s.listenFd = s.acceptor.native_handle();
    asio::co_spawn(s.acceptor.get_executor(), s.acceptLoop(), asio::detached);
    return port;
}

void LocalHTTPServer::stop() {
    auto& s = *shared_;
    if (s.stopped.exchange(true)) return;
    // The listener stops taking peers before this returns, however long its strand takes to
    // run the close below: shutting a listening socket's reading side ends the listening at
    // once and resets the peers still queued. The descriptor stays open until that close.
    if (int fd = s.listenFd.exchange(-1); fd >= 0) ::shutdown(fd, SHUT_RD);
    // Each socket is closed on its own strand, where its reads and writes run.
    asio::post(s.acceptor.get_executor(), [self = shared_] {
        asio::error_code ignored;
        self->acceptor.close(ignored);
        self->slotFreed.cancel();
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
    return shared_->open();
}

size_t LocalHTTPServer::waitsAtCap() const { return shared_->waitsAtCap; }

} // namespace didid
