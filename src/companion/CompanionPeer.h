#pragma once

// One phone connection as the companion server sees it: answers the session's calls
// (pairing, ping, unpairing, subscribing, the office calls through the bridge) and holds
// the phone's rights. Everything but the atomics runs on the session's strand.

#include "companion/CompanionBridge.h"
#include "companion/CompanionStore.h"
#include "companion/LiveTracker.h"
#include "core/runtime/Runtime.h"
#include "link/LinkServerSession.h"

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <optional>
#include <string>

namespace didid {

class CompanionServer;

class CompanionPeer : public LinkCallHandler, public std::enable_shared_from_this<CompanionPeer> {
public:
    static constexpr int maxPairAttempts = 5;
    static constexpr std::string_view tooManyAttemptsText = "Too many attempts. Reconnect and try again.";
    static constexpr std::string_view pairFirstText = "Pair this phone with your Mac first.";
    // Live events waiting for the session; the oldest go when a phone falls behind.
    static constexpr size_t liveBuffer = 4000;

    CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server, CompanionStore& store,
                  std::shared_ptr<CompanionBridge> bridge, std::shared_ptr<LiveTracker> tracker, LinkServerInfo info);
    ~CompanionPeer() override;
    // The session this peer answers for (set once, before it runs).
    void bind(const std::shared_ptr<LinkServerSession>& session) { session_ = session; }

    bool knows(const Bytes& staticKey) override;
    asio::awaitable<LinkReply> handle(LinkServerSession& session, LinkCall call) override;
    void closed(LinkServerSession& session) override;

    // The phone was forgotten: from now on it may only pair again. Call on the strand.
    void dropRights(LinkServerSession& session);
    // Drops them when this session serves that device; whether it did.
    bool dropRightsOf(const std::string& deviceId, LinkServerSession& session);

    const std::string& id() const { return id_; }
    bool paired() const { return paired_; }

private:
    asio::awaitable<LinkReply> pair(LinkServerSession& session, const LinkPairRequest& request);
    asio::awaitable<void> announce(LinkServerSession& session);
    void startLive();
    void stopLive();
    // On the session's strand: sends the waiting live events the phone may see.
    void relayLive();

    const std::string id_;
    Runtime& runtime_;
    std::weak_ptr<CompanionServer> server_;
    CompanionStore& store_;
    std::shared_ptr<CompanionBridge> bridge_;
    std::shared_ptr<LiveTracker> tracker_;
    const LinkServerInfo info_;
    std::weak_ptr<LinkServerSession> session_;

    std::optional<PairedDevice> device_;
    bool announced_ = false;
    int pairAttempts_ = 0;
    std::optional<std::string> workspace_;
    // The employees of the snapshot last given to the phone: the live filter.
    std::set<std::string> employees_;
    std::atomic<bool> paired_{false};

    Mutex liveMutex_;
    std::optional<uint64_t> liveListener_ GUARDED_BY(liveMutex_);
    std::deque<LinkLive> live_ GUARDED_BY(liveMutex_);
};

} // namespace didid
