#pragma once

// One phone connection as the companion server sees it: answers the session's calls
// (pairing, ping, unpairing, subscribing, the office calls through the bridge), holds
// the phone's rights and runs its push streams (workspace state, workspace list, live
// activity, browsers and their frames, a transcript, notifications). Everything but the
// atomics and the live buffer runs on the session's strand; nothing is sent under a lock.

#include "companion/CompanionBridge.h"
#include "companion/CompanionStore.h"
#include "companion/LiveTracker.h"
#include "core/runtime/Runtime.h"
#include "link/LinkServerSession.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    // Pauses of the streams after a value handled (at most four snapshots and one
    // workspace list a second; a snapshot is handled once written, so a slow phone has at
    // most one on its way) and the polls of the browser list and of a watched browser.
    static constexpr std::chrono::milliseconds snapshotPause{250};
    static constexpr std::chrono::milliseconds workspacesPause{1000};
    static constexpr std::chrono::milliseconds browsersPoll{1000};
    static constexpr std::chrono::milliseconds framesPoll{250};
    // Events a transcript read gives at most; a full batch means more are waiting.
    static constexpr size_t transcriptBatch = 500;
    // Encoded events one transcript push may carry; more go in further pushes.
    static constexpr size_t transcriptPushBytes = 6 * 1024 * 1024;

    CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server, CompanionStore& store,
                  std::shared_ptr<CompanionBridge> bridge, std::shared_ptr<LiveTracker> tracker, LinkServerInfo info);
    ~CompanionPeer() override;
    // The session this peer answers for (set once, before it runs).
    void bind(const std::shared_ptr<LinkServerSession>& session) {
        session_ = session;
        strand_ = session->executor();
    }

    bool knows(const Bytes& staticKey) override;
    asio::awaitable<LinkReply> handle(LinkServerSession& session, LinkCall call) override;
    void closed(LinkServerSession& session) override;

    // The phone was forgotten: from now on it may only pair again. Call on the strand.
    void dropRights(LinkServerSession& session);
    // Drops them when this session serves that device; whether it did.
    bool dropRightsOf(const std::string& deviceId, LinkServerSession& session);

    const std::string& id() const { return id_; }
    bool paired() const { return paired_; }
    // The hello came with a key that is not paired, and the phone has not paired since.
    bool awaitsPairing() const { return greeted_ && !paired_; }

private:
    struct TranscriptWatch;

    asio::awaitable<LinkReply> pair(LinkServerSession& session, const LinkPairRequest& request);
    asio::awaitable<void> announce(LinkServerSession& session);
    asio::awaitable<LinkReply> subscribe(std::optional<std::string> workspaceId);
    asio::awaitable<LinkReply> transcript(LinkCall::transcript call);
    void startLive();
    void stopLive();
    // On the session's strand: sends the waiting live events the phone may see.
    void relayLive();

    // The push streams, each under its key; starting one under a key stops the old one.
    void startTask(const std::string& key, std::function<void()> stop);
    void stopTask(const std::string& key);
    void stopTasks();
    bool hasTask(const std::string& key) const { return tasks_.count(key) > 0; }
    void send(LinkPush push);
    void observeSnapshot(const std::optional<std::string>& workspace);
    // Calls `sent` once the push is written (at once when there is nothing to push).
    void pushSnapshot(LinkSnapshot snapshot, std::function<void()> sent);
    void observeWorkspaces();
    void observeBrowsers();
    void pushBrowsers(std::vector<LinkBrowser> list);
    void watchBrowser(const std::optional<std::string>& employeeId);
    void startNotifications();
    void pushNotifications(const std::vector<LinkNotification>& list);
    static asio::awaitable<void> browserPoll(std::weak_ptr<CompanionPeer> weak, std::shared_ptr<std::atomic<bool>> stop);
    static asio::awaitable<void> framePoll(std::weak_ptr<CompanionPeer> weak, std::string employeeId,
                                           std::shared_ptr<std::atomic<bool>> stop);
    static asio::awaitable<void> transcriptStep(std::weak_ptr<CompanionPeer> weak, std::shared_ptr<TranscriptWatch> watch,
                                                CompanionBridge::TranscriptState value, std::function<void(bool)> done);

    const std::string id_;
    Runtime& runtime_;
    std::weak_ptr<CompanionServer> server_;
    CompanionStore& store_;
    std::shared_ptr<CompanionBridge> bridge_;
    std::shared_ptr<LiveTracker> tracker_;
    const LinkServerInfo info_;
    std::weak_ptr<LinkServerSession> session_;
    asio::any_io_executor strand_;
    // Notifications created up to then are never pushed.
    const Timestamp connectedAt_;

    std::optional<PairedDevice> device_;
    bool announced_ = false;
    int pairAttempts_ = 0;
    std::optional<std::string> workspace_;
    // The employees of the snapshot last given to the phone: the live filter.
    std::set<std::string> employees_;
    std::optional<LinkSnapshot> lastSnapshot_;
    // The workspace list the phone has (from `home` or the last push).
    std::optional<std::vector<LinkWorkspace>> lastWorkspaces_;
    std::optional<std::vector<LinkBrowser>> lastBrowsers_;
    std::set<std::string> pushedNotifications_;
    std::map<std::string, std::function<void()>> tasks_;
    std::atomic<bool> paired_{false};
    std::atomic<bool> greeted_{false};

    Mutex liveMutex_;
    std::optional<uint64_t> liveListener_ GUARDED_BY(liveMutex_);
    std::deque<LinkLive> live_ GUARDED_BY(liveMutex_);
};

} // namespace didid
