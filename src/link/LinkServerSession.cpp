#include "link/LinkServerSession.h"

namespace didid {

LinkServerSession::LinkServerSession(std::shared_ptr<LinkSocket> socket, Scheduler& scheduler, LinkIdentity identity,
                                     Options options, std::shared_ptr<LinkCallHandler> handler)
    : socket_(std::move(socket)), scheduler_(scheduler), identity_(std::move(identity)), options_(std::move(options)),
      handler_(std::move(handler)) {}

asio::awaitable<void> LinkServerSession::run() {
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
    if (hello.staticKey.size() != 32 || hello.ephemeralKey.size() != 32) throw LinkError::handshake("bad hello");

    const bool known = handler_->knows(hello.staticKey);
    LinkIdentity ephemeral;
    ServerHello reply{LinkProtocol::version, options_.serverId,  options_.serverName, identity_.publicKey(),
                      ephemeral.publicKey(), LinkHandshake::randomNonce(16), known};
    const std::string sent = LinkCoding::encode(reply);
    const auto sentBytes = std::span(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    socket_->send(sentBytes);
    // The phone always gets the computer's hello, and with it its version, before a close.
    if (hello.v != LinkProtocol::version) throw LinkError::handshake("version " + std::to_string(hello.v));

    auto transcript = LinkHandshake::transcript(helloBytes, sentBytes);
    auto keys = LinkHandshake::serverKeys(identity_, ephemeral, hello.staticKey, hello.ephemeralKey, transcript);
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
        if (auto id = linkCallEnvelopeId(plain)) sendReply(*id, LinkReply::fail(std::string(unknownCallText)));
        co_return;
    }
    auto* call = std::get_if<LinkFrame::call>(&frame->value);
    if (!call) co_return; // replies and pushes from a phone are ignored
    LinkReply reply;
    try {
        reply = co_await handler_->handle(*this, std::move(call->body));
    } catch (const std::exception& e) {
        reply = LinkReply::fail(e.what());
    }
    sendReply(call->id, std::move(reply));
}

std::optional<Bytes> LinkServerSession::sealFrame(const LinkFrame& frame, const char** why) {
    std::string payload;
    try {
        payload = LinkCoding::encode(frame);
    } catch (const std::exception&) {
        *why = unencodableReplyText.data();
        return std::nullopt;
    }
    // The receiver of a compressed body expands it to at most the frame limit, so no
    // payload above that limit is sent, however well it compresses.
    if (payload.size() > size_t(LinkProtocol::maxFrameBytes)) {
        *why = oversizeReplyText.data();
        return std::nullopt;
    }
    try {
        // A frame the phone's socket would refuse would end the connection: never sent.
        auto sealed = channel_->sealWithin(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()),
                                           size_t(LinkProtocol::maxFrameBytes));
        if (!sealed) *why = oversizeReplyText.data();
        return sealed;
    } catch (const std::exception&) {
        *why = unencodableReplyText.data();
        return std::nullopt;
    }
}

void LinkServerSession::send(const LinkFrame& frame) {
    if (closed_ || !channel_) return;
    const char* why = nullptr;
    auto sealed = sealFrame(frame, &why);
    if (sealed) socket_->send(*sealed); // a push that cannot go is dropped
}

void LinkServerSession::sendReply(int64_t id, LinkReply reply) {
    if (closed_ || !channel_) return;
    const char* why = nullptr;
    auto sealed = sealFrame(LinkFrame{LinkFrame::reply{id, std::move(reply)}}, &why);
    if (!sealed && why) sealed = sealFrame(LinkFrame{LinkFrame::reply{id, LinkReply::fail(why)}}, &why);
    if (sealed) socket_->send(*sealed);
    else close();
}

void LinkServerSession::markPaired() {
    paired_ = true;
    if (channel_) channel_->setMaxPayload(size_t(LinkProtocol::maxFrameBytes));
}

void LinkServerSession::markUnpaired() {
    paired_ = false;
    if (channel_) channel_->setMaxPayload(unpairedFrameLimit);
}

void LinkServerSession::close() {
    if (closed_.exchange(true)) return;
    socket_->cancel();
    handler_->closed(*this);
}

} // namespace didid
