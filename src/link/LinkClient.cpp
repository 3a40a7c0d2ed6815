/*
 * Runs the calling side of an encrypted request and reply link. The public coroutines hop onto one
 * strand, where the pending calls, the push queue and the channel are kept without a lock.
 * Connecting exchanges hellos, derives the channel keys and starts a receive loop; a call made
 * before that throws the closed error. The loop opens each frame and hands a reply to the waiting
 * call with its id, or a push to the queue. The first failure or close ends the link for good,
 * failing the waiting calls and waking the push reader.
 */
#include "link/LinkClient.h"

#include "link/LinkAwait.h"

#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>

namespace didid {

// The meeting point of a suspended call and whatever settles it: a reply, the deadline or the end
// of the link.
struct LinkClient::Waiter {
    std::optional<LinkReply> reply;
    std::exception_ptr error;
    bool done = false;
    std::function<void()> wake;
    // The call's deadline; dropped once the call is answered or fails.
    std::shared_ptr<TimerHandle> deadline;

    // The first outcome wins. The wake-up only posts the resumption, and does nothing if the
    // caller has not suspended yet.
    void resolve(std::optional<LinkReply> r, std::exception_ptr e) {
        if (done) return;
        done = true;
        if (deadline) deadline->cancel();
        reply = std::move(r);
        error = std::move(e);
        linkdetail::wake(wake);
    }
};

// Nothing is opened until connect() starts the socket. The client must be owned by a shared_ptr,
// since its coroutines call shared_from_this().
std::shared_ptr<LinkClient> LinkClient::create(asio::any_io_executor strand, Scheduler& scheduler, std::string host,
                                               uint16_t port) {
    auto socket = LinkSocket::outgoing(strand, scheduler, std::move(host), port);
    return std::make_shared<LinkClient>(strand, scheduler, std::move(socket));
}

LinkClient::LinkClient(asio::any_io_executor strand, Scheduler& scheduler, std::shared_ptr<LinkSocket> socket)
    : strand_(std::move(strand)), scheduler_(scheduler), socket_(std::move(socket)) {}

// The owner ends the connection with close(); a destructor may run while the executors
// are going away, so it touches none of them.
LinkClient::~LinkClient() = default;

// The identity is copied only once this coroutine runs, so the caller must keep it alive until the
// awaited call has started.
asio::awaitable<ServerHello> LinkClient::connect(const LinkIdentity& identity, std::string deviceId,
                                                 std::optional<Bytes> pinnedServerKey,
                                                 std::chrono::milliseconds timeout) {
    co_return co_await asio::co_spawn(
        strand_, connectHere(identity, std::move(deviceId), std::move(pinnedServerKey), timeout), asio::use_awaitable);
}

asio::awaitable<LinkReply> LinkClient::call(LinkCall call, std::chrono::milliseconds timeout) {
    co_return co_await asio::co_spawn(strand_, callHere(std::move(call), timeout), asio::use_awaitable);
}

asio::awaitable<std::optional<LinkPush>> LinkClient::nextPush() {
    co_return co_await asio::co_spawn(strand_, nextPushHere(), asio::use_awaitable);
}

asio::awaitable<ServerHello> LinkClient::connectHere(LinkIdentity identity, std::string deviceId,
                                                     std::optional<Bytes> pinned, std::chrono::milliseconds timeout) {
    auto self = shared_from_this();
    std::weak_ptr<LinkSocket> weakSocket = socket_;
    auto abandon = [weakSocket] {
        if (auto s = weakSocket.lock()) s->cancel();
    };
    // The time limit is given afresh to the start and to the wait for the hello: with 10 s,
    // connecting can take almost 20 s.
    co_await linkWithTimeout<void>(scheduler_, timeout, socket_->start(), abandon);

    LinkIdentity ephemeral;
    ClientHello hello{LinkProtocol::version, std::move(deviceId), identity.publicKey(), ephemeral.publicKey(),
                      LinkHandshake::randomNonce(16)};
    // The transcript needs the exact bytes sent, so the encoded hello is kept and viewed rather
    // than encoded again.
    const std::string sent = LinkCoding::encode(hello);
    const auto sentBytes = std::span(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    socket_->send(sentBytes);

    Bytes received = co_await linkWithTimeout<Bytes>(scheduler_, timeout, socket_->receive(), abandon);
    ServerHello server;
    try {
        server = LinkCoding::decode<ServerHello>(received);
    } catch (const LinkDecodingError&) {
        throw LinkError::handshake("unexpected reply");
    }
    // The version is compared before the pinned key, so a mismatch asks for an update instead of
    // reporting a changed key.
    if (server.v > LinkProtocol::version) throw LinkError::handshake("update the Didid app on your phone");
    if (server.v < LinkProtocol::version) throw LinkError::handshake("update Didid on your Mac");
    if (pinned && *pinned != server.staticKey) throw LinkError::serverKeyChanged();

    auto transcript = LinkHandshake::transcript(sentBytes, received);
    auto keys = LinkHandshake::clientKeys(identity, ephemeral, server.staticKey, server.ephemeralKey, transcript);
    // The channel must exist before the loop starts, because handle() throws without one.
    channel_.emplace(keys, true);
    receiving_ = true;
    // The loop ends the link with its own failure (finish), so nothing reaches here.
    asio::co_spawn(strand_, receiveLoop(weak_from_this(), socket_), [](std::exception_ptr) {});
    co_return server;
}

// Holds the client weakly while waiting, so the loop alone does not keep it alive.
asio::awaitable<void> LinkClient::receiveLoop(std::weak_ptr<LinkClient> weak, std::shared_ptr<LinkSocket> socket) {
    for (;;) {
        std::exception_ptr failure;
        Bytes frame;
        try {
            frame = co_await socket->receive();
        } catch (...) {
            failure = std::current_exception();
        }
        auto self = weak.lock();
        if (!self) co_return;
        if (!failure) {
            // A frame that cannot be opened or decoded ends the whole link, not just one call.
            try {
                self->handle(frame);
                continue;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        self->finish(failure);
        co_return;
    }
}

void LinkClient::handle(std::span<const uint8_t> sealed) {
    if (!channel_) throw LinkError::closed();
    Bytes plain = channel_->open(sealed);
    LinkFrame frame = LinkCoding::decode<LinkFrame>(plain);
    if (auto* reply = std::get_if<LinkFrame::reply>(&frame.value)) {
        auto it = pending_.find(reply->id);
        if (it == pending_.end()) return; // late or unknown: dropped
        auto waiter = it->second;
        // Whoever takes the entry out settles the call; a deadline firing later finds nothing.
        pending_.erase(it);
        waiter->resolve(std::move(reply->body), nullptr);
    } else if (auto* push = std::get_if<LinkFrame::push>(&frame.value)) {
        deliverPush(std::move(push->value));
    }
}

void LinkClient::deliverPush(LinkPush push) {
    // Past the buffer limit the oldest pushes are lost, so a slow reader gets the newest ones.
    pushes_.push_back(std::move(push));
    while (pushes_.size() > pushBuffer) pushes_.pop_front();
    linkdetail::wake(pushReader_);
}

asio::awaitable<LinkReply> LinkClient::callHere(LinkCall call, std::chrono::milliseconds timeout) {
    auto self = shared_from_this();
    if (closed_ || !channel_) throw LinkError::closed();
    // There is no suspension from here to the send, so calls on the strand go out in the order
    // they were sealed.
    const int64_t id = nextId_++;
    const std::string payload = LinkCoding::encode(LinkFrame{LinkFrame::call{id, std::move(call)}});
    Bytes sealed = channel_->seal(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
    auto waiter = std::make_shared<Waiter>();
    // Registered before sending, so a reply always has an entry to find.
    pending_[id] = waiter;
    socket_->send(sealed);
    std::weak_ptr<LinkClient> weak = self;
    // If call 7 times out, its entry is erased and a reply 7 arriving later is dropped; the link
    // stays open.
    waiter->deadline = scheduler_.after(timeout, strand_, [weak, id] {
        auto client = weak.lock();
        if (!client) return;
        auto it = client->pending_.find(id);
        if (it == client->pending_.end()) return;
        auto w = it->second;
        client->pending_.erase(it);
        w->resolve(std::nullopt, std::make_exception_ptr(LinkError::timedOut()));
    });
    // A waiter already settled is never woken again, so suspending on it would hang.
    if (!waiter->done) co_await linkdetail::suspendInto(waiter->wake);
    if (waiter->error) std::rethrow_exception(waiter->error);
    LinkReply reply = std::move(*waiter->reply);
    if (auto* failure = std::get_if<LinkReply::failure>(&reply.value)) throw LinkError::server(failure->value);
    co_return reply;
}

// Buffered pushes are still handed out after the link closes; only then comes nullopt. The single
// wake-up slot allows one waiting reader at a time.
asio::awaitable<std::optional<LinkPush>> LinkClient::nextPushHere() {
    auto self = shared_from_this();
    for (;;) {
        if (!pushes_.empty()) {
            LinkPush p = std::move(pushes_.front());
            pushes_.pop_front();
            co_return p;
        }
        if (closed_) co_return std::nullopt;
        co_await linkdetail::suspendInto(pushReader_);
    }
}

void LinkClient::finish(std::exception_ptr error) {
    // Both the loop and close() can get here; the exchange lets only the first through.
    if (closed_.exchange(true)) return;
    socket_->cancel();
    std::exception_ptr reported = std::make_exception_ptr(LinkError::closed());
    try {
        if (error) std::rethrow_exception(error);
    } catch (const LinkError&) {
        // Kept: the link's own error reaches the waiters as it is.
        reported = error;
    } catch (...) {
        // Any other cause reaches the waiters as a closed link.
    }
    // The map is emptied before the waiters are settled, so their deadlines find no entry.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& [id, w] : waiting) w->resolve(std::nullopt, reported);
    linkdetail::wake(pushReader_);
}

void LinkClient::close() {
    auto self = shared_from_this();
    // Runs at once when already on the strand; otherwise close() may return before the link has
    // ended. The captured pointer keeps the client alive until then.
    asio::dispatch(strand_, [self] { self->finish(nullptr); });
}

std::optional<std::pair<std::string, uint16_t>> LinkClient::resolvedAddress() const { return socket_->resolvedAddress(); }

// False before connecting too, so it does not mean the link is up.
bool LinkClient::isClosed() const { return closed_; }

} // namespace didid
