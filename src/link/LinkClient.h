#pragma once

// The phone's end of the link: connects, runs the client half of the handshake, checks
// the computer's key against a pinned one, then offers numbered calls with replies and a
// stream of pushes. The computer never uses it; it is the reference peer of the protocol.

#include "link/LinkCrypto.h"
#include "link/LinkMessages.h"
#include "link/LinkSocket.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace didid {

class LinkClient : public std::enable_shared_from_this<LinkClient> {
public:
    // The newest pushes kept for a reader that falls behind.
    static constexpr size_t pushBuffer = 1000;

    // A client for host:port whose state lives on `strand`.
    static std::shared_ptr<LinkClient> create(asio::any_io_executor strand, Scheduler& scheduler, std::string host,
                                              uint16_t port);
    ~LinkClient();

    // Connects and shakes hands; the server hello on success. A failure leaves the
    // client unconnected for its owner to close.
    asio::awaitable<ServerHello> connect(const LinkIdentity& identity, std::string deviceId,
                                         std::optional<Bytes> pinnedServerKey, std::chrono::milliseconds timeout);
    // Sends one call and waits for its reply; a `failure` reply throws LinkError::server.
    asio::awaitable<LinkReply> call(LinkCall call, std::chrono::milliseconds timeout);
    // The next push, or nothing once the client has finished and the buffer is empty.
    asio::awaitable<std::optional<LinkPush>> nextPush();
    // Ends the client (every owner calls it when done); idempotent.
    void close();

    std::optional<std::pair<std::string, uint16_t>> resolvedAddress() const;
    bool isClosed() const;

    // Test hooks: the raw socket and channel, to send what a faulty phone would.
    std::shared_ptr<LinkSocket> socketForTesting() const { return socket_; }
    SecureChannel* channelForTesting() { return channel_ ? &*channel_ : nullptr; }

    struct Waiter;
    LinkClient(asio::any_io_executor strand, Scheduler& scheduler, std::shared_ptr<LinkSocket> socket);

private:
    asio::awaitable<ServerHello> connectHere(LinkIdentity identity, std::string deviceId,
                                             std::optional<Bytes> pinned, std::chrono::milliseconds timeout);
    asio::awaitable<LinkReply> callHere(LinkCall call, std::chrono::milliseconds timeout);
    asio::awaitable<std::optional<LinkPush>> nextPushHere();
    static asio::awaitable<void> receiveLoop(std::weak_ptr<LinkClient> weak, std::shared_ptr<LinkSocket> socket);
    void handle(std::span<const uint8_t> frame);
    void finish(std::exception_ptr error);
    void deliverPush(LinkPush push);

    asio::any_io_executor strand_;
    Scheduler& scheduler_;
    std::shared_ptr<LinkSocket> socket_;
    std::optional<SecureChannel> channel_;
    int64_t nextId_ = 1;
    std::map<int64_t, std::shared_ptr<Waiter>> pending_;
    std::atomic<bool> closed_{false};
    bool receiving_ = false;
    std::deque<LinkPush> pushes_;
    std::function<void()> pushReader_;
};

} // namespace didid
