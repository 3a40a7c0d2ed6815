/*
 * Drives one phone connection on the computer's side, from socket start to close. run() performs
 * the clear handshake, which derives the keys of the sealed channel, then reads one frame at a
 * time, hands its call to the handler and queues the reply. Replies and pushes share one outgoing
 * queue: bodies may be built on another executor, but sealing and writing happen in queue order.
 * Queue, channel and pairing state have no lock, so the methods that touch them must run on the
 * session's strand.
 */
#include "link/LinkServerSession.h"

#include <asio/post.hpp>

namespace didid {

// The scheduler is kept by reference, so it must outlive the session.
LinkServerSession::LinkServerSession(std::shared_ptr<LinkSocket> socket, Scheduler& scheduler, LinkIdentity identity,
                                     Options options, std::shared_ptr<LinkCallHandler> handler)
    : socket_(std::move(socket)), scheduler_(scheduler), identity_(std::move(identity)), options_(std::move(options)),
      handler_(std::move(handler)) {}

asio::awaitable<void> LinkServerSession::run() {
    // Holds the session alive across every suspension below, up to the final close(). It requires
    // that a shared_ptr already owns the session.
    auto self = shared_from_this();
    std::weak_ptr<LinkSocket> weakSocket = socket_;
    auto abandon = [weakSocket] {
        if (auto s = weakSocket.lock()) s->cancel();
    };
    try {
        co_await linkWithTimeout<void>(scheduler_, startTimeout, socket_->start(), abandon);
        co_await handshake();
        while (!closed_) {
            Bytes frame;
            // paired_ is read again for each frame, so a handler that calls markPaired() changes
            // the limit and deadline of the very next receive. The idle deadline covers only the
            // wait for a frame, not the time spent answering a call.
            if (paired_) {
                frame = co_await socket_->receive(size_t(LinkProtocol::maxFrameBytes));
            } else if (options_.unpairedIdleTimeout.count() > 0) {
                frame = co_await linkWithTimeout<Bytes>(scheduler_, options_.unpairedIdleTimeout,
                                                        socket_->receive(unpairedFrameLimit), abandon);
            } else {
                frame = co_await socket_->receive(unpairedFrameLimit);
            }
            co_await handleFrame(std::move(frame));
        }
    } catch (...) {
        // Failed handshakes and bad frames end the connection without a word to the phone.
    }
    // Reached after a normal end of the loop and after an exception alike; if the session was
    // already closed, this does nothing.
    close();
}

asio::awaitable<void> LinkServerSession::handshake() {
    std::weak_ptr<LinkSocket> weakSocket = socket_;
    awaitingHello_ = true;
    Bytes helloBytes = co_await linkWithTimeout<Bytes>(scheduler_, helloTimeout, socket_->receive(helloFrameLimit),
                                                       [weakSocket] {
                                                           if (auto s = weakSocket.lock()) s->cancel();
                                                       });
    awaitingHello_ = false;
    ClientHello hello;
    try {
        hello = LinkCoding::decode<ClientHello>(helloBytes);
    } catch (const LinkDecodingError&) {
        throw LinkError::handshake("bad hello");
    }
    // Keys of the wrong length stop here, before the handler is asked about them or any key is
    // derived: a 31-byte key ends the handshake with no reply.
    if (hello.staticKey.size() != 32 || hello.ephemeralKey.size() != 32) throw LinkError::handshake("bad hello");

    const bool known = handler_->knows(hello.staticKey);
    LinkIdentity ephemeral;
    ServerHello reply{LinkProtocol::version, options_.serverId,  options_.serverName, identity_.publicKey(),
                      ephemeral.publicKey(), LinkHandshake::randomNonce(16), known};
    // Encoded once, because the transcript must cover the very bytes that were sent.
    const std::string sent = LinkCoding::encode(reply);
    const auto sentBytes = std::span(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    socket_->send(sentBytes);
    // The phone always gets the computer's hello, and with it its version, before a close.
    if (hello.v != LinkProtocol::version) throw LinkError::handshake("version " + std::to_string(hello.v));

    auto transcript = LinkHandshake::transcript(helloBytes, sentBytes);
    auto keys = LinkHandshake::serverKeys(identity_, ephemeral, hello.staticKey, hello.ephemeralKey, transcript);
    // Until the channel exists, enqueue() drops whatever it is given, so no push can slip in
    // between the two clear hellos.
    channel_.emplace(keys, false);
    clientKey_ = hello.staticKey;
    clientDeviceId_ = hello.deviceId;
    paired_ = known;
    channel_->setMaxPayload(paired_ ? size_t(LinkProtocol::maxFrameBytes) : unpairedFrameLimit);
}

asio::awaitable<void> LinkServerSession::handleFrame(Bytes sealed) {
    if (!channel_) throw LinkError::closed();
    Bytes plain = channel_->open(sealed); // a failure ends the session, with no reply
    std::optional<LinkFrame> frame;
    try {
        frame = LinkCoding::decode<LinkFrame>(plain);
    } catch (const LinkDecodingError&) {
        // An undecodable frame does not end the session. If a call id can still be read from it,
        // that call gets a failure reply; otherwise the frame is dropped.
        if (auto id = linkCallEnvelopeId(plain)) sendReply(*id, LinkReply::fail(std::string(unknownCallText)));
        co_return;
    }
    auto* call = std::get_if<LinkFrame::call>(&frame->value);
    if (!call) co_return; // replies and pushes from a phone are ignored
    LinkReply reply;
    // Only errors derived from std::exception become replies; anything else passes up to run() and
    // ends the session.
    try {
        reply = co_await handler_->handle(*this, std::move(call->body));
    } catch (const std::exception& e) {
        reply = LinkReply::fail(e.what());
    }
    sendReply(call->id, std::move(reply));
}

namespace {

// The body of a frame ready to be sealed, or nothing with the reason when it cannot be
// encoded or would not fit in a frame. Needs no session state: runs on any thread.
std::optional<Bytes> sessionFrameBody(const LinkFrame& frame, const char** why) {
    std::string payload;
    try {
        payload = LinkCoding::encode(frame);
    } catch (const std::exception&) {
        // The reason is told through `why`.
        *why = LinkServerSession::unencodableReplyText.data();
        return std::nullopt;
    }
    // The receiver of a compressed body expands it to at most the frame limit, so no
    // payload above that limit is sent, however well it compresses.
    if (payload.size() > size_t(LinkProtocol::maxFrameBytes)) {
        *why = LinkServerSession::oversizeReplyText.data();
        return std::nullopt;
    }
    Bytes body;
    try {
        body = SecureChannel::body(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    } catch (const std::exception&) {
        // The reason is told through `why`.
        *why = LinkServerSession::unencodableReplyText.data();
        return std::nullopt;
    }
    // A frame the phone's socket would refuse would end the connection: never sent.
    if (body.size() + SecureChannel::sealOverhead > size_t(LinkProtocol::maxFrameBytes)) {
        *why = LinkServerSession::oversizeReplyText.data();
        return std::nullopt;
    }
    return body;
}

} // namespace

void LinkServerSession::send(LinkFrame frame) {
    enqueue(
        [frame = std::move(frame)] {
            const char* why = nullptr;
            return sessionFrameBody(frame, &why); // a push that cannot go is dropped
        },
        false);
}

void LinkServerSession::push(LinkPush push, std::function<void()> done) {
    enqueue(
        [frame = LinkFrame{LinkFrame::push{std::move(push)}}] {
            const char* why = nullptr;
            return sessionFrameBody(frame, &why);
        },
        false, std::move(done));
}

void LinkServerSession::sendReply(int64_t id, LinkReply reply) {
    enqueue(
        [id, reply = std::move(reply)]() mutable {
            const char* why = nullptr;
            auto body = sessionFrameBody(LinkFrame{LinkFrame::reply{id, std::move(reply)}}, &why);
            // The first attempt has consumed the reply, so the second needs only the id and the
            // reason. If that fails too, the empty body makes flush() close the session.
            if (!body && why) body = sessionFrameBody(LinkFrame{LinkFrame::reply{id, LinkReply::fail(why)}}, &why);
            return body;
        },
        true);
}

void LinkServerSession::enqueue(std::function<std::optional<Bytes>()> make, bool closeWhenUnsent,
                                std::function<void()> done) {
    // Frames refused here are dropped silently and their `done` never runs.
    if (closed_ || !channel_) return;
    auto item = std::make_shared<Outgoing>();
    item->closeWhenUnsent = closeWhenUnsent;
    item->done = std::move(done);
    // The place in the queue is taken before the body is built, which fixes the sending order
    // however long each encoding takes.
    outgoing_.push_back(item);
    if (!options_.encoder) {
        item->body = make();
        item->ready = true;
        flush();
        return;
    }
    // The encoder runs only `make`, which uses nothing but its own captures. The result is posted
    // back so that the item and the queue are touched on the session's executor alone; `self`
    // keeps the session alive meanwhile.
    asio::post(options_.encoder, [self = shared_from_this(), item, make = std::move(make)] {
        auto body = make();
        asio::post(self->executor(), [self, item, body = std::move(body)]() mutable {
            item->body = std::move(body);
            item->ready = true;
            self->flush();
        });
    });
}

void LinkServerSession::flush() {
    // Stops at the first item still being encoded. With A, B and C queued and B and C ready first,
    // nothing leaves; once A is ready, one pass sends A, B, C.
    while (!outgoing_.empty() && outgoing_.front()->ready) {
        auto item = std::move(outgoing_.front());
        // Removed before any callback runs, so a `done` that pushes again and re-enters flush()
        // does not meet this item twice.
        outgoing_.pop_front();
        if (closed_ || !channel_) {
            outgoing_.clear();
            return;
        }
        std::optional<Bytes> sealed;
        if (item->body) sealed = channel_->sealBody(*item->body, size_t(LinkProtocol::maxFrameBytes));
        if (sealed) {
            socket_->send(*sealed, std::move(item->done));
        } else {
            // A dropped push still reports `done`, so a stream waiting on it can go on. After a
            // close() here, the next pass finds closed_ set and clears the rest of the queue.
            if (item->closeWhenUnsent) close();
            else if (item->done) item->done();
        }
    }
}

void LinkServerSession::markPaired() {
    paired_ = true;
    // The receive limit in run() follows paired_, while the channel keeps its own payload limit,
    // so both must change together. Before the handshake there is no channel yet, and handshake()
    // later sets both from the handler's answer.
    if (channel_) channel_->setMaxPayload(size_t(LinkProtocol::maxFrameBytes));
}

void LinkServerSession::markUnpaired() {
    paired_ = false;
    if (channel_) channel_->setMaxPayload(unpairedFrameLimit);
}

void LinkServerSession::close() {
    // The atomic exchange lets only the first caller through, so the handler hears of the end
    // once. closed_ is already true by then, so anything the handler tries to send from closed()
    // is dropped.
    if (closed_.exchange(true)) return;
    socket_->cancel();
    handler_->closed(*this);
}

} // namespace didid
