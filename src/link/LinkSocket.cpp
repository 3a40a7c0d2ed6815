/*
 * Sends and receives frames over TCP with asio coroutines, each connection's socket, write queue
 * and cancelled flag being worked on through one strand. Outgoing frames go from send() into a
 * queue that write completion handlers drain, while receive() reads a prefix, checks it and then
 * reads the payload. A connection made by outgoing() needs start() before frames can flow; one
 * from accept() is already connected, so start() only sets its options. Cancelling sets the flag
 * before it closes the socket, and the flag turns the resulting asio errors into
 * LinkError::closed.
 */
#include "link/LinkSocket.h"

#include "link/LinkMessages.h"

#include <asio/connect.hpp>
#include <asio/dispatch.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace didid {

namespace linkdetail {
// The callback holds the Deadline weakly, so it cannot keep it alive, and firing after the wait
// has gone does nothing. `passed` is set before `abandon` runs, because abandoning makes the
// awaited operation fail and linkWithTimeout then reads `passed` to report timedOut instead of
// that failure.
std::shared_ptr<Deadline> armDeadline(Scheduler& scheduler, std::chrono::milliseconds duration,
                                      asio::any_io_executor executor, std::function<void()> abandon) {
    auto d = std::make_shared<Deadline>();
    std::weak_ptr<Deadline> weak = d;
    d->timer = scheduler.after(duration, std::move(executor), [weak, abandon = std::move(abandon)] {
        auto self = weak.lock();
        if (!self) return;
        self->passed = true;
        if (abandon) abandon();
    });
    return d;
}
} // namespace linkdetail

struct LinkSocket::Impl {
    asio::any_io_executor strand;
    // Null for accepted sockets; start() uses it only when `outgoing` is set.
    Scheduler* scheduler = nullptr;
    asio::ip::tcp::socket socket;
    std::string host;
    uint16_t port = 0;
    bool outgoing = false;
    // Frames waiting to be written, each with what runs once it is; the front one is being
    // written.
    std::deque<std::pair<Bytes, std::function<void()>>> queue;
    // Never reset once set. readExactly() keeps a reference to it, so a cancel during a pending
    // read is seen when the read fails.
    bool cancelled = false;

    explicit Impl(asio::any_io_executor ex) : strand(ex), socket(ex) {}

    void applyOptions() {
        // Option errors are dropped, so a connection goes on without them. On an idle connection a
        // vanished peer is noticed after about 15 + 3 * 5 = 30 seconds.
        std::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        socket.set_option(asio::socket_base::keep_alive(true), ignored);
        int fd = socket.native_handle();
        int idle = 15, interval = 5, count = 3;
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    }

    // async_write does not copy the bytes, so the front entry stays queued until its write
    // completes; the deque leaves it in place while send() appends behind it. Runs on the strand.
    static void writeNext(std::shared_ptr<LinkSocket> self) {
        auto& impl = *self->impl_;
        if (impl.queue.empty() || impl.cancelled) return;
        asio::async_write(impl.socket, asio::buffer(impl.queue.front().first),
                          [self](std::error_code ec, size_t) {
                              auto& i = *self->impl_;
                              std::function<void()> written;
                              // cancel() may have emptied the queue while the write was pending,
                              // so a front entry is not certain here.
                              if (!i.queue.empty()) {
                                  written = std::move(i.queue.front().second);
                                  i.queue.pop_front();
                              }
                              if (ec) {
                                  // The connection failed; the next receive reports it.
                                  i.queue.clear();
                                  return;
                              }
                              if (written) written();
                              writeNext(self);
                          });
    }
};

LinkSocket::LinkSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined where Impl is a complete type, which unique_ptr needs to delete it.
LinkSocket::~LinkSocket() = default;

std::shared_ptr<LinkSocket> LinkSocket::outgoing(asio::any_io_executor strand, Scheduler& scheduler, std::string host,
                                                 uint16_t port) {
    auto impl = std::make_unique<Impl>(strand);
    impl->scheduler = &scheduler;
    impl->host = std::move(host);
    impl->port = port;
    impl->outgoing = true;
    return std::make_shared<LinkSocket>(std::move(impl));
}

asio::any_io_executor LinkSocket::executor() const { return impl_->strand; }

namespace {
// A numeric address connects directly, without the resolver; a name is resolved and its endpoints
// are tried in turn until one accepts. `keep` holds the owner of `socket` alive for as long as
// this coroutine is suspended.
asio::awaitable<void> connectTo(std::shared_ptr<LinkSocket> keep, asio::ip::tcp::socket& socket, std::string host,
                                uint16_t port) {
    (void)keep;
    std::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        co_await socket.async_connect(asio::ip::tcp::endpoint(address, port), asio::use_awaitable);
        co_return;
    }
    asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    auto endpoints = co_await resolver.async_resolve(host, std::to_string(port), asio::use_awaitable);
    co_await asio::async_connect(socket, endpoints, asio::use_awaitable);
}
} // namespace

asio::awaitable<void> LinkSocket::start() {
    auto self = shared_from_this();
    if (impl_->outgoing) {
        if (impl_->cancelled) throw LinkError::closed();
        try {
            // The timeout callback holds the socket weakly, so an armed timer does not prolong its
            // life.
            co_await linkWithTimeout<void>(*impl_->scheduler, connectTimeout,
                                           connectTo(self, impl_->socket, impl_->host, impl_->port),
                                           [weak = std::weak_ptr<LinkSocket>(self)] {
                                               if (auto s = weak.lock()) s->cancel();
                                           });
        } catch (const std::system_error& e) {
            // An abort after cancel() is reported as closed; other connection errors pass through
            // unchanged.
            if (impl_->cancelled && e.code() == asio::error::operation_aborted) throw LinkError::closed();
            throw;
        }
    }
    impl_->applyOptions();
}

// The payload is copied behind its prefix before anything is dispatched, so the caller's span need
// only last for this call. A payload of 300 bytes gets the prefix 00 00 01 2C.
void LinkSocket::send(std::span<const uint8_t> payload, std::function<void()> written) {
    Bytes frame;
    frame.reserve(payload.size() + 4);
    const uint32_t n = uint32_t(payload.size());
    frame.push_back(uint8_t(n >> 24));
    frame.push_back(uint8_t(n >> 16));
    frame.push_back(uint8_t(n >> 8));
    frame.push_back(uint8_t(n));
    frame.insert(frame.end(), payload.begin(), payload.end());
    auto self = shared_from_this();
    asio::dispatch(impl_->strand, [self, frame = std::move(frame), written = std::move(written)]() mutable {
        auto& impl = *self->impl_;
        if (impl.cancelled) return;
        impl.queue.emplace_back(std::move(frame), std::move(written));
        // A longer queue means a write is under way, and its completion handler moves on to this
        // frame.
        if (impl.queue.size() == 1) Impl::writeNext(self);
    });
}

size_t linkFrameLength(std::span<const uint8_t, 4> prefix, size_t limit) {
    limit = std::min(limit, size_t(LinkProtocol::maxFrameBytes));
    // The casts come before the shifts because a bare uint8_t would be promoted to signed int. The
    // bytes 00 01 00 00 give 65536.
    const uint32_t n = uint32_t(prefix[0]) << 24 | uint32_t(prefix[1]) << 16 | uint32_t(prefix[2]) << 8 | prefix[3];
    if (n == 0 || n > limit) throw LinkError::badFrame("size " + std::to_string(n));
    return n;
}

asio::awaitable<Bytes> LinkSocket::receive() { return receive(size_t(LinkProtocol::maxFrameBytes)); }

namespace {
// Returns exactly `n` bytes or throws; a stream that ends partway counts as closed too.
// `cancelled` is a reference because its value matters after the wait, not at the call.
asio::awaitable<Bytes> readExactly(asio::ip::tcp::socket& socket, const bool& cancelled, size_t n) {
    Bytes buf(n);
    std::error_code ec;
    try {
        co_await asio::async_read(socket, asio::buffer(buf), asio::use_awaitable);
    } catch (const std::system_error& e) {
        ec = e.code();
    }
    if (!ec) co_return buf;
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
        (ec == asio::error::operation_aborted && cancelled) || (ec == asio::error::bad_descriptor && cancelled))
        throw LinkError::closed();
    throw std::system_error(ec);
}
} // namespace

asio::awaitable<Bytes> LinkSocket::receive(size_t limit) {
    auto self = shared_from_this();
    if (impl_->cancelled) throw LinkError::closed();
    Bytes prefix = co_await readExactly(impl_->socket, impl_->cancelled, 4);
    // The length is checked before the payload buffer is allocated, so a bad prefix cannot cause a
    // huge allocation.
    const size_t n = linkFrameLength(std::span<const uint8_t, 4>(prefix.data(), 4), limit);
    co_return co_await readExactly(impl_->socket, impl_->cancelled, n);
}

void LinkSocket::cancel() {
    auto self = shared_from_this();
    asio::dispatch(impl_->strand, [self] {
        auto& impl = *self->impl_;
        // Must be set before the close, so that reads failing because of it are reported as
        // closed.
        impl.cancelled = true;
        impl.queue.clear();
        std::error_code ignored;
        impl.socket.shutdown(asio::socket_base::shutdown_both, ignored);
        impl.socket.close(ignored);
    });
}

namespace {
std::string addressText(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}
} // namespace

std::optional<std::string> LinkSocket::remoteHost() const {
    std::error_code ec;
    auto ep = impl_->socket.remote_endpoint(ec);
    if (!ec) return addressText(ep.address());
    // Without a connected peer, an outgoing socket still answers with the host it was given; an
    // accepted one has nothing to offer.
    if (impl_->outgoing) return impl_->host;
    return std::nullopt;
}

std::optional<std::pair<std::string, uint16_t>> LinkSocket::resolvedAddress() const {
    std::error_code ec;
    auto ep = impl_->socket.remote_endpoint(ec);
    if (ec) return std::nullopt;
    auto text = addressText(ep.address());
    // A link-local address has meaning only together with a local interface.
    if (ep.address().is_v6() && text.starts_with("fe80")) return std::nullopt;
    return std::make_pair(text, ep.port());
}

// ---------------------------------------------------------------- listener

struct LinkListener::Impl {
    asio::ip::tcp::acceptor acceptor;
    explicit Impl(asio::any_io_executor ex) : acceptor(ex) {}
};

// `address` must be numeric, since make_address does not resolve names.
LinkListener::LinkListener(asio::any_io_executor executor, const std::string& address, uint16_t port)
    : impl_(std::make_unique<Impl>(executor)) {
    asio::ip::tcp::endpoint ep(asio::ip::make_address(address), port);
    impl_->acceptor.open(ep.protocol());
    // Has to precede bind() to let the port be taken again while old connections linger in
    // TIME_WAIT.
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
}

LinkListener::~LinkListener() = default;

uint16_t LinkListener::port() const { return impl_->acceptor.local_endpoint().port(); }

// The socket is built on `strand`, so its later handlers run there, while this coroutine resumes
// on its caller's executor.
asio::awaitable<std::shared_ptr<LinkSocket>> LinkListener::accept(asio::any_io_executor strand) {
    auto impl = std::make_unique<LinkSocket::Impl>(strand);
    co_await impl_->acceptor.async_accept(impl->socket, asio::use_awaitable);
    co_return std::make_shared<LinkSocket>(std::move(impl));
}

// A pending accept() ends with an operation_aborted error.
void LinkListener::close() {
    std::error_code ignored;
    impl_->acceptor.close(ignored);
}

} // namespace didid
