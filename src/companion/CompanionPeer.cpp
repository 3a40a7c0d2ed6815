#include "companion/CompanionPeer.h"

#include "companion/CompanionServer.h"
#include "link/LinkRecords.h"

namespace didid {

CompanionPeer::CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server,
                             CompanionStore& store, std::shared_ptr<CompanionBridge> bridge,
                             std::shared_ptr<LiveTracker> tracker, LinkServerInfo info)
    : id_(std::move(id)), runtime_(runtime), server_(std::move(server)), store_(store), bridge_(std::move(bridge)),
      tracker_(std::move(tracker)), info_(std::move(info)) {}

CompanionPeer::~CompanionPeer() { stopLive(); }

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
        employees_.clear();
        if (subscription.home.snapshot)
            for (const auto& e : subscription.home.snapshot->employees) employees_.insert(e.id);
        if (tracker_) subscription.home.live = tracker_->current(employees_);
        startLive();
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
    employees_.clear();
    stopLive();
    paired_ = false;
    session.markUnpaired();
}

bool CompanionPeer::dropRightsOf(const std::string& deviceId, LinkServerSession& session) {
    if (!device_ || device_->id != deviceId) return false;
    dropRights(session);
    return true;
}

void CompanionPeer::startLive() {
    if (!tracker_) return;
    {
        MutexLock lock(liveMutex_);
        if (liveListener_) return;
    }
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    // Runs on the tracker's strand: only queues the event and wakes the session.
    const uint64_t id = tracker_->addListener([weak](const LinkLive& event) {
        auto self = weak.lock();
        if (!self) return;
        bool wake = false;
        {
            MutexLock lock(self->liveMutex_);
            wake = self->live_.empty();
            self->live_.push_back(event);
            while (self->live_.size() > liveBuffer) self->live_.pop_front();
        }
        auto session = self->session_.lock();
        if (wake && session) asio::post(session->executor(), [self] { self->relayLive(); });
    });
    MutexLock lock(liveMutex_);
    liveListener_ = id;
}

void CompanionPeer::stopLive() {
    std::optional<uint64_t> id;
    {
        MutexLock lock(liveMutex_);
        id.swap(liveListener_);
        live_.clear();
    }
    if (id && tracker_) tracker_->removeListener(*id);
}

void CompanionPeer::relayLive() {
    std::deque<LinkLive> events;
    {
        MutexLock lock(liveMutex_);
        events.swap(live_);
    }
    auto session = session_.lock();
    if (!session || !device_) return;
    auto follows = [&](const std::string& employee) { return employees_.count(employee) > 0; };
    for (auto& event : events) {
        bool pass = false;
        if (auto* m = std::get_if<LinkLive::message>(&event.value)) {
            pass = (m->from && follows(*m->from)) || (m->to && follows(*m->to));
        } else {
            std::visit(
                [&](const auto& c) {
                    if constexpr (requires { c.employeeId; }) pass = follows(c.employeeId);
                },
                event.value);
        }
        if (pass) session->push(LinkPush{LinkPush::live{std::move(event)}});
    }
}

void CompanionPeer::closed(LinkServerSession&) {
    stopLive();
    auto server = server_.lock();
    if (!server) return;
    // Stamps the phone's last-seen time: a disk write, off the I/O threads.
    asio::post(runtime_.blockingPool(), [server, id = id_] { server->peerDisconnected(id); });
}

} // namespace didid
