#pragma once

// The computer's end of one link connection: the handshake in clear, the sealed channel,
// one call read and answered at a time (every call gets exactly one reply), and pushes.
// What a call does is the owner's concern (LinkCallHandler); pairing rights, the session's
// announcements and subscriptions belong to the companion server above it.

#include "link/LinkCrypto.h"
#include "link/LinkMessages.h"
#include "link/LinkSocket.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class LinkServerSession;

class LinkCallHandler {
public:
    virtual ~LinkCallHandler() = default;
    // Whether a phone with this static key is already paired (the hello's `known`).
    virtual bool knows(const Bytes& staticKey) = 0;
    // Answers one decoded call; a thrown error becomes a `failure` reply with its text.
    // Runs on the session's strand; the session reads no further frame until it returns.
    virtual asio::awaitable<LinkReply> handle(LinkServerSession& session, LinkCall call) = 0;
    // The session ended (once, whatever the cause).
    virtual void closed(LinkServerSession&) {}
};

class LinkServerSession : public std::enable_shared_from_this<LinkServerSession> {
public:
    // Deadlines of the session.
    static constexpr std::chrono::milliseconds startTimeout{10'000};
    static constexpr std::chrono::milliseconds helloTimeout{10'000};
    // The clear hello and every frame before pairing are small (a hello, a pairing request,
    // a ping); larger frames from a phone that has not paired are refused as bad frames,
    // and a compressed body may not expand past the same bound.
    static constexpr size_t helloFrameLimit = 4096;
    static constexpr size_t unpairedFrameLimit = 8192;
    // The reply sent for a frame that carries a call id but does not decode.
    static constexpr std::string_view unknownCallText = "Update Didid on your Mac to use this from your phone.";
    // Replies that cannot be sent as they are become failures with these texts.
    static constexpr std::string_view unencodableReplyText = "Didid couldn't put that answer into a message for your phone.";
    static constexpr std::string_view oversizeReplyText = "That answer is too large to send to your phone.";

    struct Options {
        std::string serverId;
        std::string serverName;
        // How long a phone that has not paired may stay silent between frames; zero: no
        // deadline.
        std::chrono::milliseconds unpairedIdleTimeout{0};
        // Where outgoing frames are encoded and compressed, so a large one holds neither
        // the session's strand nor an I/O thread; frames still leave in the order sent.
        // Empty: on the session's strand.
        asio::any_io_executor encoder;
    };

    LinkServerSession(std::shared_ptr<LinkSocket> socket, Scheduler& scheduler, LinkIdentity identity, Options options,
                      std::shared_ptr<LinkCallHandler> handler);

    // The connection's whole life: start, handshake, then frames until the connection
    // ends; every failure closes the session. Runs on the socket's strand.
    asio::awaitable<void> run();
    // Seals and sends one frame, after every frame sent before it (best effort for pushes;
    // a frame that would pass the frame limit is not sent). Call on the session's strand.
    void send(LinkFrame frame);
    void push(LinkPush push) { send(LinkFrame{LinkFrame::push{std::move(push)}}); }
    // The same with `done`, run on the session's strand once the push is written to the
    // socket or was dropped (too large), so a stream can keep one push in flight. Not run
    // when the session ends first.
    void push(LinkPush push, std::function<void()> done);
    // Ends the session; idempotent.
    void close();

    // Lifts the limits for unpaired phones once the phone has paired.
    void markPaired();
    // Puts them back (the phone unpaired itself).
    void markUnpaired();
    bool paired() const { return paired_; }
    bool isClosed() const { return closed_; }
    // True from the moment the socket is ready until the phone's hello has arrived.
    bool awaitingHello() const { return awaitingHello_; }
    // From the phone's hello; empty before the handshake.
    const Bytes& clientKey() const { return clientKey_; }
    const std::string& clientDeviceId() const { return clientDeviceId_; }
    std::optional<std::string> remoteHost() const { return socket_->remoteHost(); }
    asio::any_io_executor executor() const { return socket_->executor(); }

private:
    asio::awaitable<void> handshake();
    asio::awaitable<void> handleFrame(Bytes sealed);
    void sendReply(int64_t id, LinkReply reply);
    // One frame on its way out: its body is made by `make` (on the encoder when there is
    // one), then it is sealed and written once every frame ahead of it has been.
    struct Outgoing {
        std::optional<Bytes> body;
        bool ready = false;
        // A reply that cannot go at all ends the session (the phone would wait for ever).
        bool closeWhenUnsent = false;
        // Runs once the frame is written or dropped.
        std::function<void()> done;
    };
    void enqueue(std::function<std::optional<Bytes>()> make, bool closeWhenUnsent, std::function<void()> done = {});
    void flush();

    std::shared_ptr<LinkSocket> socket_;
    Scheduler& scheduler_;
    LinkIdentity identity_;
    Options options_;
    std::shared_ptr<LinkCallHandler> handler_;
    std::optional<SecureChannel> channel_;
    Bytes clientKey_;
    std::string clientDeviceId_;
    bool paired_ = false;
    std::deque<std::shared_ptr<Outgoing>> outgoing_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> awaitingHello_{false};
};

} // namespace didid
