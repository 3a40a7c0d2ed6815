#pragma once

// One phone connection as the companion server sees it: answers the session's calls
// (pairing, ping, unpairing, subscribing, the office calls through the bridge) and holds
// the phone's rights. Everything but the atomics runs on the session's strand.

#include "companion/CompanionBridge.h"
#include "companion/CompanionStore.h"
#include "core/runtime/Runtime.h"
#include "link/LinkServerSession.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class CompanionServer;

class CompanionPeer : public LinkCallHandler, public std::enable_shared_from_this<CompanionPeer> {
public:
    static constexpr int maxPairAttempts = 5;
    static constexpr std::string_view tooManyAttemptsText = "Too many attempts. Reconnect and try again.";
    static constexpr std::string_view pairFirstText = "Pair this phone with your Mac first.";

    CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server, CompanionStore& store,
                  std::shared_ptr<CompanionBridge> bridge, LinkServerInfo info);

    bool knows(const Bytes& staticKey) override;
    asio::awaitable<LinkReply> handle(LinkServerSession& session, LinkCall call) override;
    void closed(LinkServerSession& session) override;

    // The phone was forgotten: from now on it may only pair again. Call on the strand.
    void dropRights(LinkServerSession& session);

    const std::string& id() const { return id_; }
    bool paired() const { return paired_; }

private:
    asio::awaitable<LinkReply> pair(LinkServerSession& session, const LinkPairRequest& request);
    asio::awaitable<void> announce(LinkServerSession& session);

    const std::string id_;
    Runtime& runtime_;
    std::weak_ptr<CompanionServer> server_;
    CompanionStore& store_;
    std::shared_ptr<CompanionBridge> bridge_;
    const LinkServerInfo info_;

    std::optional<PairedDevice> device_;
    bool announced_ = false;
    int pairAttempts_ = 0;
    std::optional<std::string> workspace_;
    std::atomic<bool> paired_{false};
};

} // namespace didid
