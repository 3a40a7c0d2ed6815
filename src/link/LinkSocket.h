#pragma once

// One TCP connection carrying length-prefixed frames: a 4-byte big-endian length (1 to
// 16 MiB) and that many payload bytes. Knows nothing of encryption or JSON.

#include "core/record/Value.h"
#include "core/runtime/Scheduler.h"
#include "link/LinkError.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace didid {

// The payload length a frame's 4-byte big-endian prefix announces; LinkError::badFrame
// ("size N") for 0 or anything above `limit` (at most the link's frame limit).
size_t linkFrameLength(std::span<const uint8_t, 4> prefix, size_t limit);

// Every member is called on the socket's executor (a strand) except send() and cancel(),
// which may be called from anywhere and keep their order.
class LinkSocket : public std::enable_shared_from_this<LinkSocket> {
public:
    // The longest a connection may take to be set up.
    static constexpr std::chrono::milliseconds connectTimeout{8000};

    // An unstarted connection to host:port.
    static std::shared_ptr<LinkSocket> outgoing(asio::any_io_executor strand, Scheduler& scheduler, std::string host,
                                                uint16_t port);
    ~LinkSocket();

    // Connects (outgoing; at most connectTimeout) and applies the link's socket options:
    // no delay, keep-alive idle 15 s, interval 5 s, count 3. Accepted sockets are ready.
    asio::awaitable<void> start();
    // Queues one frame; never fails here (a write error shows at the next receive).
    // `written`, when given, runs on the socket's strand once the frame has been written
    // (not when the write failed or the socket was cancelled).
    void send(std::span<const uint8_t> payload, std::function<void()> written = {});
    // The next frame's payload. A prefix of 0 or above `limit` (at most the link's frame
    // limit) fails with badFrame("size N"); a stream that ends fails with closed.
    asio::awaitable<Bytes> receive(size_t limit);
    asio::awaitable<Bytes> receive();
    // Ends the connection; pending reads fail.
    void cancel();

    // The peer's address as text (IPv4-mapped addresses unmapped).
    std::optional<std::string> remoteHost() const;
    // The address actually reached; nothing for an IPv6 link-local address.
    std::optional<std::pair<std::string, uint16_t>> resolvedAddress() const;

    asio::any_io_executor executor() const;

    struct Impl;
    explicit LinkSocket(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Listens for link connections (loopback in tests; port 0 picks a free port).
class LinkListener {
public:
    // Binds and listens; throws std::system_error when the address cannot be had.
    LinkListener(asio::any_io_executor executor, const std::string& address, uint16_t port);
    ~LinkListener();
    uint16_t port() const;
    // The next connection, its socket working on `strand`.
    asio::awaitable<std::shared_ptr<LinkSocket>> accept(asio::any_io_executor strand);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs `op` against a deadline from `scheduler`. When the deadline passes first, `abandon`
// runs (it ends whatever `op` waits on, usually by cancelling the socket) and the wait
// fails with LinkError::timedOut; an error of `op` itself is rethrown unchanged.
template <class T>
asio::awaitable<T> linkWithTimeout(Scheduler& scheduler, std::chrono::milliseconds duration, asio::awaitable<T> op,
                                   std::function<void()> abandon);

namespace linkdetail {
struct Deadline {
    std::atomic<bool> passed{false};
    std::shared_ptr<TimerHandle> timer;
};
std::shared_ptr<Deadline> armDeadline(Scheduler& scheduler, std::chrono::milliseconds duration,
                                      asio::any_io_executor executor, std::function<void()> abandon);
} // namespace linkdetail

template <class T>
asio::awaitable<T> linkWithTimeout(Scheduler& scheduler, std::chrono::milliseconds duration, asio::awaitable<T> op,
                                   std::function<void()> abandon) {
    auto ex = co_await asio::this_coro::executor;
    auto deadline = linkdetail::armDeadline(scheduler, duration, ex, std::move(abandon));
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(op);
            deadline->timer->cancel();
            if (deadline->passed) throw LinkError::timedOut();
        } else {
            T value = co_await std::move(op);
            deadline->timer->cancel();
            if (deadline->passed) throw LinkError::timedOut();
            co_return value;
        }
    } catch (...) {
        deadline->timer->cancel();
        if (deadline->passed) throw LinkError::timedOut();
        throw;
    }
}

} // namespace didid
