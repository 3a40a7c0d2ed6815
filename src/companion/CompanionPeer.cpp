#include "companion/CompanionPeer.h"

#include "companion/CompanionServer.h"
#include "link/LinkRecords.h"

namespace didid {

CompanionPeer::CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server,
                             CompanionStore& store, std::shared_ptr<CompanionBridge> bridge, LinkServerInfo info)
    : id_(std::move(id)), runtime_(runtime), server_(std::move(server)), store_(store), bridge_(std::move(bridge)),
      info_(std::move(info)) {}

bool CompanionPeer::knows(const Bytes& staticKey) {
    device_ = store_.device(staticKey);
    paired_ = device_.has_value();
    return paired_;
}

asio::awaitable<void> CompanionPeer::announce(LinkServerSession& session) {
    announced_ = true;
    auto server = server_.lock();
    if (!server) co_return;
    PairedDevice device = *device_;
    auto address = session.remoteHost();
    std::string id = id_;
    // Stamps the phone in companion.json: a disk write, off the I/O threads.
    co_await runtime_.offload([server, id, device, address] { server->peerConnected(id, device, address); });
}

asio::awaitable<LinkReply> CompanionPeer::handle(LinkServerSession& session, LinkCall call) {
    auto self = shared_from_this();
    if (device_ && !announced_) co_await announce(session);

    if (auto* p = std::get_if<LinkCall::pair>(&call.value)) co_return co_await pair(session, p->value);
    if (std::holds_alternative<LinkCall::ping>(call.value))
        co_return LinkReply{LinkReply::pong{LinkDate::fromTimestamp(runtime_.clock().now())}};
    if (!device_) co_return LinkReply::fail(std::string(pairFirstText));

    if (std::holds_alternative<LinkCall::unpair>(call.value)) {
        auto server = server_.lock();
        std::string deviceId = device_->id;
        dropRights(session);
        if (server) co_await runtime_.offload([server, deviceId] { server->revoke(deviceId, false); });
        co_return LinkReply{LinkReply::ok{}};
    }
    if (auto* s = std::get_if<LinkCall::subscribe>(&call.value)) {
        auto subscription = co_await bridge_->subscribe(s->workspaceId, info_);
        workspace_ = subscription.workspace;
        co_return LinkReply{LinkReply::home{std::move(subscription.home)}};
    }
    if (std::holds_alternative<LinkCall::unwatchTranscript>(call.value)) co_return LinkReply{LinkReply::ok{}};
    co_return co_await bridge_->handle(std::move(call), workspace_);
}

asio::awaitable<LinkReply> CompanionPeer::pair(LinkServerSession& session, const LinkPairRequest& request) {
    if (device_) co_return LinkReply{LinkReply::paired{info_}};
    if (++pairAttempts_ > maxPairAttempts) co_return LinkReply::fail(std::string(tooManyAttemptsText));
    auto server = server_.lock();
    if (!server) throw LinkError::closed();
    Bytes key = session.clientKey();
    std::string deviceId = session.clientDeviceId();
    auto address = session.remoteHost();
    auto outcome = co_await runtime_.offload(
        [server, request, key, deviceId, address] { return server->pair(request, key, deviceId, address); });
    if (auto* refusal = std::get_if<PairingRefusal>(&outcome)) co_return LinkReply::fail(refusal->message);
    device_ = std::get<PairedDevice>(outcome);
    paired_ = true;
    session.markPaired();
    co_await announce(session);
    co_return LinkReply{LinkReply::paired{info_}};
}

void CompanionPeer::dropRights(LinkServerSession& session) {
    device_.reset();
    announced_ = false;
    workspace_.reset();
    paired_ = false;
    session.markUnpaired();
}

void CompanionPeer::closed(LinkServerSession&) {
    auto server = server_.lock();
    if (!server) return;
    // Stamps the phone's last-seen time: a disk write, off the I/O threads.
    asio::post(runtime_.blockingPool(), [server, id = id_] { server->peerDisconnected(id); });
}

} // namespace didid
