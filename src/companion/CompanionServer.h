#pragma once

// The computer's end of the companion link: listens for phones (and announces itself on
// the local network), keeps the pairing window and the paired phones, runs one serial
// session per connection and tracks which paired phones are connected.

#include "companion/CompanionAdvertiser.h"
#include "companion/CompanionBridge.h"
#include "companion/CompanionPairing.h"
#include "companion/CompanionStore.h"
#include "companion/LiveTracker.h"
#include "core/runtime/Runtime.h"
#include "link/LinkPairing.h"
#include "link/LinkServerSession.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace didid {

class CompanionPeer;

class CompanionServer : public std::enable_shared_from_this<CompanionServer> {
public:
    // Phones that have not paired may hold only this many connections at once from one
    // address (counted once a hello shows a key the computer does not know; a newcomer
    // past that closes the oldest), and each is dropped after this long without a frame.
    // A paired phone is never counted nor refused.
    static constexpr size_t maxUnpairedSessions = 8;
    static constexpr std::chrono::milliseconds unpairedIdleTimeout{60'000};
    // Between the `revoked` push and the close, so the push can reach the phone.
    static constexpr std::chrono::milliseconds revokePause{300};

    // A failed accept (out of file descriptors, say) is retried after a pause that doubles
    // up to the last, while lastError tells why.
    static constexpr std::chrono::milliseconds acceptRetryFirst{100};
    static constexpr std::chrono::milliseconds acceptRetryLast{5'000};

    static constexpr std::string_view openPortFailureText = "Couldn't open a port for your phone: ";
    static constexpr std::string_view acceptFailureText = "Your phone can't reach this computer: ";

    struct Options {
        // Where companion.json lives (the application-support folder).
        std::filesystem::path directory;
        std::string serverName = "Computer";
        std::string appVersion = "dev";
        // DIDID_COMPANION_TEST_CODE, checked.
        std::optional<std::string> fixedCode;
        // DIDID_COMPANION is exactly "1": on unless the stored switch says otherwise.
        bool enabledByEnvironment = false;
        // The stored switch ("companion.enabled"); empty functions: none stored.
        std::function<std::optional<bool>()> readSwitch;
        std::function<void(bool)> writeSwitch;
        // Every interface for phones; tests listen on loopback.
        std::string bindAddress = "0.0.0.0";
        uint16_t preferredPort = LinkProtocol::preferredPort;
        PairingWindows::Limits pairingLimits;
        // The office's live feed and its turns still running, for the live tracker.
        std::shared_ptr<LiveFeed> liveFeed;
        std::function<std::vector<LiveTracker::OpenRun>()> openRuns;
    };

    // Options from the environment: DIDID_COMPANION, DIDID_COMPANION_NAME (else the host's
    // pretty name, else its host name), DIDID_COMPANION_TEST_CODE.
    static Options optionsFromEnvironment(std::filesystem::path directory);

    static std::shared_ptr<CompanionServer> create(Runtime& runtime, std::shared_ptr<CompanionBridge> bridge,
                                                   std::unique_ptr<CompanionAdvertiser> advertiser, Options options);
    CompanionServer(Runtime& runtime, std::shared_ptr<CompanionBridge> bridge,
                    std::unique_ptr<CompanionAdvertiser> advertiser, Options options);
    ~CompanionServer();

    Runtime& runtime() const { return runtime_; }
    bool isEnabled() const;
    void setEnabled(bool on);
    void startIfEnabled();
    void start();
    // Stops listening and closes every session; the store and the pairing window stay.
    void stop();
    // The same; `done` runs (on any thread) once every session open at the call has closed.
    void stop(std::function<void()> done);

    struct State {
        bool running = false;
        std::optional<uint16_t> port;
        std::vector<PairedDevice> devices;
        std::set<std::string> connected;
        std::optional<PairingWindow> pairing;
        std::optional<std::string> lastError;
        std::optional<std::string> advertisedName;
    };
    State state() const;
    std::string serverId() const { return store_.serverId(); }
    std::string fingerprint() const;
    const std::string& serverName() const { return options_.serverName; }
    CompanionStore& store() { return store_; }
    LiveTracker& tracker() { return *tracker_; }
    // Called after each successful pairing (never under the server's lock).
    void setOnPaired(std::function<void(const PairedDevice&)> callback);
    // Called, on any thread and never under the server's lock, after anything `state()`
    // reports may have changed: the listener, its errors, the paired phones, connections
    // and the pairing window.
    void setOnChange(std::function<void()> callback);
    size_t sessionCount() const;

    // Pairing.
    PairingWindow newPairingWindow();
    // Nothing while pairing is closed after too many failures.
    std::optional<PairingWindow> currentPairingWindow();
    std::optional<LinkPairingPayload> pairingPayload();
    static std::vector<std::string> localAddresses();
    std::variant<PairedDevice, PairingRefusal> pair(const LinkPairRequest& request, const Bytes& publicKey,
                                                    const std::string& deviceId, const std::optional<std::string>& address);

    // Forgets a paired phone. Every open session of it loses its rights at once; with
    // `notify` each is also sent `revoked` and closed shortly after.
    void revoke(const std::string& deviceId, bool notify);

    // Session bookkeeping (sessions call these; they may write companion.json).
    // A session's hello showed a key that is not paired: makes room among the unpaired
    // sessions of its address.
    void unpairedArrived(const std::string& peerId);
    void peerConnected(const std::string& peerId, const PairedDevice& device, const std::optional<std::string>& address);
    void peerDisconnected(const std::string& peerId);

private:
    struct Entry {
        std::shared_ptr<CompanionPeer> peer;
        std::shared_ptr<LinkServerSession> session;
        std::optional<std::string> address;
        uint64_t sequence = 0; // accept order
        bool evicted = false;
    };
    void listen(uint16_t port);
    static asio::awaitable<void> acceptLoop(std::weak_ptr<CompanionServer> weak, std::shared_ptr<LinkListener> listener);
    // Whether `listener` is still the one in use (not closed by stop()); records a failed
    // accept in lastError when it is.
    bool acceptFailed(const std::shared_ptr<LinkListener>& listener, const std::error_code& error);
    void acceptRecovered();
    void accepted(std::shared_ptr<LinkSocket> socket);
    LinkServerInfo info() const;

    Runtime& runtime_;
    std::shared_ptr<CompanionBridge> bridge_;
    std::unique_ptr<CompanionAdvertiser> advertiser_;
    const Options options_;
    CompanionStore store_;
    PairingWindows windows_;
    std::shared_ptr<LiveTracker> tracker_;

    mutable Mutex mutex_;
    std::shared_ptr<LinkListener> listener_ GUARDED_BY(mutex_);
    std::optional<Strand> listenerStrand_ GUARDED_BY(mutex_);
    bool running_ GUARDED_BY(mutex_) = false;
    std::optional<uint16_t> port_ GUARDED_BY(mutex_);
    std::optional<std::string> lastError_ GUARDED_BY(mutex_);
    std::optional<std::string> advertisedName_ GUARDED_BY(mutex_);
    std::map<std::string, Entry> peers_ GUARDED_BY(mutex_);
    uint64_t accepts_ GUARDED_BY(mutex_) = 0;
    std::map<std::string, std::string> peerDevices_ GUARDED_BY(mutex_);
    std::function<void(const PairedDevice&)> onPaired_ GUARDED_BY(mutex_);
    std::function<void()> onChange_ GUARDED_BY(mutex_);
    void changed();
};

} // namespace didid
