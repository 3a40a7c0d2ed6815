/*
 * Accepts phone connections, gives each a session on a strand of its own, and keeps the record of
 * which are open. start() opens the listener, announces it and spawns the accept loop; the loop
 * hands each socket to accepted(), which files a peer and a session under a fresh id, and sessions
 * report back with that id. The fields guarded by mutex_ are shared between threads: methods
 * change them under the lock and call changed(), the advertiser and the store outside it. Sessions
 * are closed on their own executor. stop() empties the record first, so late reports from closing
 * sessions find no entry.
 */
#include "companion/CompanionServer.h"
#include "core/text/TextUtil.h"

#include "companion/CompanionPeer.h"
#include "core/ids/IDGen.h"
#include "core/util/Unicode.h"

#include <asio/post.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace didid {

namespace {

std::string firstCharacters(std::string_view text, size_t n) { return prefixCharacters(text, n); }

// The computer's pretty name (/etc/machine-info), else its host name.
std::string computerName() {
    // When the file is absent the first getline fails, and the host name is tried next.
    std::ifstream info("/etc/machine-info");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("PRETTY_HOSTNAME=", 0) != 0) continue;
        // The key with its equals sign is 16 characters long, so the value starts at index 16.
        std::string v = line.substr(16);
        // Strips one matching pair of quotes: "Den" in quotes becomes Den. The size check keeps a
        // lone quote character from counting as both ends of a pair.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        if (!v.empty()) return v;
    }
    // The buffer is zeroed and its last byte is withheld from gethostname, so the name ends in a
    // zero even when it was cut short.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
    return "Computer";
}

// substr clamps the length, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

} // namespace

CompanionServer::Options CompanionServer::optionsFromEnvironment(std::filesystem::path directory) {
    Options o;
    o.directory = std::move(directory);
    const char* on = std::getenv("DIDID_COMPANION");
    // getenv gives null for an unset variable, hence the check before comparing. Values such as
    // "true" leave this off.
    o.enabledByEnvironment = on && std::string_view(on) == "1";
    const char* name = std::getenv("DIDID_COMPANION_NAME");
    // A variable that is set but empty counts as set: the name is then empty and computerName() is
    // not asked.
    o.serverName = name ? std::string(name) : computerName();
    o.fixedCode = PairingWindows::fixedCodeFrom(std::getenv("DIDID_COMPANION_TEST_CODE"));
#ifdef DIDID_VERSION
    // Without the macro the default from Options stays.
    o.appVersion = DIDID_VERSION;
#endif
    return o;
}

std::shared_ptr<CompanionServer> CompanionServer::create(Runtime& runtime, std::shared_ptr<CompanionBridge> bridge,
                                                         std::unique_ptr<CompanionAdvertiser> advertiser,
                                                         Options options) {
    // The server must be owned by a shared_ptr: listen() and accepted() hand out weak_from_this(),
    // and revoke() calls shared_from_this().
    return std::make_shared<CompanionServer>(runtime, std::move(bridge), std::move(advertiser), std::move(options));
}

// The initializers depend on the declaration order of the members: options_ is filled before
// store_ and windows_, which read their directory, fixed code and limits from it. A null
// advertiser is replaced by the silent one, so later calls need no null check.
CompanionServer::CompanionServer(Runtime& runtime, std::shared_ptr<CompanionBridge> bridge,
                                 std::unique_ptr<CompanionAdvertiser> advertiser, Options options)
    : runtime_(runtime), bridge_(std::move(bridge)),
      advertiser_(advertiser ? std::move(advertiser) : makeSilentAdvertiser()), options_(std::move(options)),
      store_(options_.directory, runtime.clock()), windows_(runtime.clock(), options_.fixedCode, options_.pairingLimits),
      tracker_(std::make_shared<LiveTracker>(runtime)) {
    if (auto e = store_.lastError()) runtime_.report("companion store", *e);
}

CompanionServer::~CompanionServer() {
    MutexLock lock(mutex_);
    // The close is posted to the listener's strand and the lambda holds its own reference, so the
    // listener outlives this object. The accept loop has only a weak reference to the server and
    // ends when it finds it gone.
    if (listener_ && listenerStrand_) asio::post(*listenerStrand_, [l = listener_] { l->close(); });
}

bool CompanionServer::isEnabled() const {
    // A stored value wins in both directions: a stored false keeps the server off even when the
    // environment says "1". The environment counts only when there is no reader or it returns
    // nothing.
    if (options_.readSwitch)
        if (auto stored = options_.readSwitch()) return *stored;
    return options_.enabledByEnvironment;
}

void CompanionServer::setEnabled(bool on) {
    // Stored before acting, so the choice is kept even when no port can be opened.
    if (options_.writeSwitch) options_.writeSwitch(on);
    if (on) start();
    else stop();
}

void CompanionServer::startIfEnabled() {
    if (isEnabled()) start();
}

void CompanionServer::start() {
    {
        MutexLock lock(mutex_);
        // Starting twice is harmless: with a listener in place neither the tracker nor the port is
        // touched again.
        if (listener_) return;
    }
    if (options_.liveFeed) {
        std::vector<LiveTracker::OpenRun> running;
        try {
            // Read before the tracker starts, so turns already under way are known to it. A
            // failure here is reported but does not keep the phones out.
            if (options_.openRuns) running = options_.openRuns();
        } catch (...) {
            runtime_.report("companion live tracker"); // starts with no running turns
        }
        tracker_->start(options_.liveFeed, running);
    }
    listen(options_.preferredPort);
}

// Opens the port, publishes the new state, then announces it and starts accepting. The listener is
// built without the lock, so two starts can both get this far; the check under the lock lets one
// of them through.
void CompanionServer::listen(uint16_t port) {
    auto strand = runtime_.makeStrand();
    std::shared_ptr<LinkListener> listener;
    try {
        listener = std::make_shared<LinkListener>(strand, options_.bindAddress, port);
    } catch (const std::system_error& e) {
        // A preferred port that is taken is swapped for port 0, which lets the system pick a free
        // one. The port != 0 test limits this to one retry; other errors are recorded in
        // lastError_.
        if (port != 0 && e.code().value() == EADDRINUSE) return listen(0);
        {
            MutexLock lock(mutex_);
            running_ = false;
            lastError_ = std::string(openPortFailureText) + e.code().message();
        }
        changed();
        return;
    }
    // Asked from the listener because after a request for port 0 the real number is known only
    // once bound. This is the number announced and put in the pairing payload.
    const uint16_t bound = listener->port();
    {
        MutexLock lock(mutex_);
        if (listener_) { // another start won the race
            listener->close();
            return;
        }
        listener_ = listener;
        listenerStrand_ = strand;
        running_ = true;
        port_ = bound;
        lastError_.reset();
    }
    changed();
    // Both the advertiser's callback and the accept loop get a weak reference, so neither keeps
    // the server alive.
    std::weak_ptr<CompanionServer> weak = weak_from_this();
    advertiser_->advertise(options_.serverName, std::string(LinkProtocol::serviceType), bound,
                           {{"id", serverId()}, {"v", std::to_string(LinkProtocol::version)}, {"fp", fingerprint()}},
                           [weak](std::optional<std::string> name) {
                               if (auto self = weak.lock()) {
                                   {
                                       MutexLock lock(self->mutex_);
                                       self->advertisedName_ = std::move(name);
                                   }
                                   self->changed();
                               }
                           });
    runtime_.spawn(strand, acceptLoop(weak, listener), "companion listener");
}

// Static and given a weak reference on purpose: the server is locked only between waits. A strong
// reference held across accept or sleep would keep the server alive for as long as the loop waits.
asio::awaitable<void> CompanionServer::acceptLoop(std::weak_ptr<CompanionServer> weak,
                                                  std::shared_ptr<LinkListener> listener) {
    auto pause = acceptRetryFirst;
    bool failing = false;
    for (;;) {
        // Each phone gets a strand of its own: one busy phone never holds up another.
        std::optional<Strand> sessionStrand;
        {
            auto self = weak.lock();
            if (!self) co_return;
            sessionStrand = self->runtime_.makeStrand();
        }
        std::shared_ptr<LinkSocket> socket;
        std::error_code error;
        try {
            socket = co_await listener->accept(*sessionStrand);
        } catch (const std::system_error& e) {
            error = e.code();
        }
        // Locked afresh, since the server may have gone during the wait. A socket accepted in that
        // moment has no owner and is cancelled.
        auto self = weak.lock();
        if (!self) {
            if (socket) socket->cancel();
            co_return;
        }
        if (error) {
            if (!self->acceptFailed(listener, error)) co_return; // closed by stop()
            // The scheduler is fetched while the server is still held, then the server is let go
            // before sleeping, so a pause of up to five seconds does not delay its destruction.
            auto scheduler = self->runtime_.sharedScheduler();
            self.reset();
            co_await scheduler->sleep(pause);
            // Successive failures wait 100, 200, 400, 800, 1600 and 3200 ms, then 5000 ms each
            // time, as 6400 is capped. One successful accept sets the pause back to 100.
            pause = std::min(pause * 2, acceptRetryLast);
            failing = true;
            continue;
        }
        if (failing) self->acceptRecovered();
        failing = false;
        pause = acceptRetryFirst;
        self->accepted(std::move(socket));
    }
}

bool CompanionServer::acceptFailed(const std::shared_ptr<LinkListener>& listener, const std::error_code& error) {
    {
        MutexLock lock(mutex_);
        // Compares the listener itself instead of testing for null: after a stop() and a new
        // start() another listener is in place, and the old loop must end without writing its
        // error over the new state.
        if (listener_ != listener) return false;
        lastError_ = std::string(acceptFailureText) + error.message();
    }
    changed();
    return true;
}

void CompanionServer::acceptRecovered() {
    {
        MutexLock lock(mutex_);
        if (!lastError_) return;
        lastError_.reset();
    }
    changed();
}

// Builds the peer and the session, which need each other: the session takes the peer in its
// constructor, and bind() then gives the peer its session. The id ties both to the entry in
// peers_.
void CompanionServer::accepted(std::shared_ptr<LinkSocket> socket) {
    const std::string id = IDGen::uuid();
    auto peer = std::make_shared<CompanionPeer>(id, runtime_, weak_from_this(), store_, bridge_, tracker_, info());
    LinkServerSession::Options sessionOptions{serverId(), options_.serverName, unpairedIdleTimeout,
                                              runtime_.blockingPool().get_executor()};
    auto session = std::make_shared<LinkServerSession>(socket, runtime_.scheduler(), store_.identity(), sessionOptions,
                                                       peer);
    peer->bind(session);
    auto address = socket->remoteHost();
    {
        MutexLock lock(mutex_);
        // stop() may have run since the accept. It closes just the sessions it finds in peers_, so
        // one added now would be missed; the socket is cancelled and the session never run.
        if (!listener_) {
            socket->cancel();
            return;
        }
        // Filed before the session runs, because unpairedArrived() and peerConnected() ignore ids
        // that are not in peers_. The first accept gets sequence 1, and lower numbers are older.
        peers_[id] = Entry{peer, session, std::move(address), ++accepts_};
    }
    runtime_.spawn(session->executor(), session->run(), "companion session");
}

LinkServerInfo CompanionServer::info() const {
    return LinkServerInfo{serverId(), options_.serverName, options_.appVersion, LinkProtocol::version,
                          LinkFeature::allNames()};
}

void CompanionServer::stop() { stop(nullptr); }

void CompanionServer::stop(std::function<void()> done) {
    std::shared_ptr<LinkListener> listener;
    std::optional<Strand> strand;
    std::map<std::string, Entry> peers;
    {
        MutexLock lock(mutex_);
        listener = std::move(listener_);
        listener_.reset();
        strand = listenerStrand_;
        listenerStrand_.reset();
        running_ = false;
        port_.reset();
        advertisedName_.reset();
        // Taking the whole map leaves closing sessions without an entry: peerConnected() returns
        // early for them, and peerDisconnected() finds no device and does not touch the store.
        peers.swap(peers_);
        peerDevices_.clear();
    }
    advertiser_->withdraw();
    tracker_->stop();
    changed();
    if (listener && strand) asio::post(*strand, [listener] { listener->close(); });
    if (peers.empty()) {
        if (done) done();
        return;
    }
    // The last session to close runs `done`.
    auto finish = std::shared_ptr<void>(nullptr, [done = std::move(done)](void*) {
        if (done) done();
    });
    for (auto& [_, e] : peers) asio::post(e.session->executor(), [s = e.session, finish] { s->close(); });
}

CompanionServer::State CompanionServer::state() const {
    State s;
    // The store and the pairing windows are asked before mutex_ is taken, so their calls do not
    // run under it.
    s.devices = store_.devices();
    s.pairing = windows_.window();
    MutexLock lock(mutex_);
    s.running = running_;
    s.port = port_;
    // A set, so a phone with two open sessions appears once.
    for (const auto& [_, device] : peerDevices_) s.connected.insert(device);
    s.lastError = lastError_;
    s.advertisedName = advertisedName_;
    return s;
}

std::string CompanionServer::fingerprint() const { return LinkIdentity::fingerprint(store_.identity().publicKey()); }

void CompanionServer::setOnPaired(std::function<void(const PairedDevice&)> callback) {
    MutexLock lock(mutex_);
    onPaired_ = std::move(callback);
}

void CompanionServer::setOnChange(std::function<void()> callback) {
    MutexLock lock(mutex_);
    onChange_ = std::move(callback);
}

void CompanionServer::changed() {
    std::function<void()> callback;
    {
        MutexLock lock(mutex_);
        // Copied under the lock and called after it is released, so the callback may itself call
        // state(), which takes the same lock.
        callback = onChange_;
    }
    if (callback) callback();
}

size_t CompanionServer::sessionCount() const {
    MutexLock lock(mutex_);
    return peers_.size();
}

PairingWindow CompanionServer::newPairingWindow() {
    auto window = windows_.open();
    changed();
    return window;
}

std::optional<PairingWindow> CompanionServer::currentPairingWindow() {
    // Looked at before current() is called, to tell a window that was already there from a new
    // one. A listener that asks again from its change callback sees the same secret both times and
    // causes no further change.
    auto before = windows_.window();
    auto window = windows_.current();
    // Only a window made just now is news: a reader asking on every change must not loop.
    if (window && (!before || before->secret != window->secret)) changed();
    return window;
}

std::optional<LinkPairingPayload> CompanionServer::pairingPayload() {
    std::optional<uint16_t> port;
    {
        MutexLock lock(mutex_);
        port = port_;
    }
    // Checked before asking for a window, so a server that is not listening neither opens a window
    // nor reports a change.
    if (!port) return std::nullopt;
    auto window = currentPairingWindow();
    if (!window) return std::nullopt;
    return LinkPairingPayload{serverId(), options_.serverName, store_.identity().publicKey(), window->secret,
                              localAddresses(), *port};
}

// Lists the IPv4 addresses a phone could try, the likeliest first and each once. Returns an empty
// list when the interfaces cannot be read.
std::vector<std::string> CompanionServer::localAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<std::string> preferred, others;
    for (auto* a = list; a; a = a->ifa_next) {
        // An interface may carry no address at all, hence the null check. Letting through AF_INET
        // alone also makes the sockaddr_in size passed below correct.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char host[NI_MAXHOST];
        // NI_NUMERICHOST returns the dotted address without a name lookup, which could block.
        if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        std::string address = host;
        // Link-local addresses, which a machine gives itself when no other was assigned.
        if (startsWith(address, "169.254.")) continue;
        std::string_view name = a->ifa_name ? a->ifa_name : "";
        // Container and virtual bridges are unreachable from a phone.
        if (startsWith(name, "docker") || startsWith(name, "veth") || startsWith(name, "virbr") ||
            startsWith(name, "br-"))
            continue;
        // Covers wireless names (wl) as well as wired ones. With tun0 listed before wlan0, the
        // address of wlan0 still comes first in the result.
        const bool wired = startsWith(name, "en") || startsWith(name, "eth") || startsWith(name, "wl");
        (wired ? preferred : others).push_back(address);
    }
    // The entries are freed only now, as `name` pointed into them; the addresses were copied into
    // strings.
    freeifaddrs(list);
    std::vector<std::string> out;
    for (auto* part : {&preferred, &others})
        for (auto& a : *part)
            if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    return out;
}

// Checks the request against the pairing window, stores the phone, then tells the listeners. A
// refused request leaves the store unchanged.
std::variant<PairedDevice, PairingRefusal> CompanionServer::pair(const LinkPairRequest& request, const Bytes& publicKey,
                                                                 const std::string& deviceId,
                                                                 const std::optional<std::string>& address) {
    if (auto refusal = windows_.check(request, address)) {
        changed(); // repeated failures close or replace the window
        return *refusal;
    }
    const auto now = runtime_.clock().now();
    PairedDevice device;
    // Text from the phone is cut before it is stored: 64 characters for the id, 60 for the name,
    // 40 for the model. An empty id gets a fresh UUID and an empty name a default, while an empty
    // model stays empty.
    device.id = deviceId.empty() ? IDGen::uuid() : firstCharacters(deviceId, 64);
    device.name = request.deviceName.empty() ? std::string("iPhone") : firstCharacters(request.deviceName, 60);
    device.model = firstCharacters(request.deviceModel, 40);
    device.publicKey = publicKey;
    device.pairedAt = now;
    device.lastSeenAt = now;
    device.lastAddress = address;
    store_.upsert(device);
    std::function<void(const PairedDevice&)> callback;
    {
        MutexLock lock(mutex_);
        callback = onPaired_;
    }
    changed();
    if (callback) callback(device);
    return device;
}

void CompanionServer::revoke(const std::string& deviceId, bool notify) {
    store_.remove(deviceId);
    std::vector<Entry> sessions;
    {
        MutexLock lock(mutex_);
        // Done at once, so state() stops listing the phone before its sessions end. When they do,
        // peerDisconnected() finds no device for them and does not touch the forgotten phone in
        // the store.
        std::erase_if(peerDevices_, [&](const auto& p) { return p.second == deviceId; });
        // Every session, also one of this phone that has not sent a frame yet (it holds
        // the device from its handshake but was never announced).
        for (const auto& [_, e] : peers_) sessions.push_back(e);
    }
    for (auto& e : sessions) {
        // Runs on the session's own executor. The copied entry keeps peer and session alive until
        // then, and `self` keeps the server alive for the scheduler call.
        asio::post(e.session->executor(), [e, deviceId, notify, self = shared_from_this()] {
            // Every session is asked, and one for which dropRightsOf() returns false is left as it
            // is. Without `notify` the rights are dropped but the session is not closed here.
            if (!e.peer->dropRightsOf(deviceId, *e.session) || !notify) return;
            e.session->push(LinkPush{LinkPush::revoked{}});
            self->runtime_.scheduler().after(revokePause, e.session->executor(), [s = e.session] { s->close(); });
        });
    }
    changed();
}

void CompanionServer::unpairedArrived(const std::string& peerId) {
    std::vector<std::shared_ptr<LinkServerSession>> victims;
    {
        MutexLock lock(mutex_);
        auto me = peers_.find(peerId);
        // The newcomer has already gone, or stop() has emptied the map.
        if (me == peers_.end()) return;
        std::vector<Entry*> waiting;
        // Counts the other unpaired sessions from the same address; two without a known address
        // compare equal and so share one group. Pointers into the map are fine because the lock is
        // held until the victims are picked.
        for (auto& [id, e] : peers_)
            if (id != peerId && !e.evicted && e.address == me->second.address && e.peer->awaitsPairing() &&
                !e.session->isClosed())
                waiting.push_back(&e);
        std::sort(waiting.begin(), waiting.end(), [](const Entry* a, const Entry* b) { return a->sequence < b->sequence; });
        // The newcomer stays; the oldest make room (an idle guesser cannot keep a phone out).
        for (size_t i = 0; waiting.size() - i >= maxUnpairedSessions; ++i) {
            // The close is only posted, so the entry stays in peers_ for a while. The mark keeps
            // the next newcomer from counting it again.
            waiting[i]->evicted = true;
            victims.push_back(waiting[i]->session);
        }
    }
    for (auto& s : victims) asio::post(s->executor(), [s] { s->close(); });
}

void CompanionServer::peerConnected(const std::string& peerId, const PairedDevice& device,
                                    const std::optional<std::string>& address) {
    {
        MutexLock lock(mutex_);
        if (!peers_.count(peerId)) return; // closed meanwhile
        peerDevices_[peerId] = device.id;
    }
    store_.touch(device.id, address);
    changed();
}

void CompanionServer::peerDisconnected(const std::string& peerId) {
    std::optional<std::string> device;
    bool last = false;
    {
        MutexLock lock(mutex_);
        peers_.erase(peerId);
        if (auto it = peerDevices_.find(peerId); it != peerDevices_.end()) {
            device = it->second;
            peerDevices_.erase(it);
            // A phone may hold several sessions. If one of two ends, the other still maps to the
            // same device and the store is left alone; when the second ends, the phone is touched,
            // without a new address.
            last = true;
            for (const auto& [_, other] : peerDevices_)
                if (other == *device) last = false;
        }
    }
    if (device && last) store_.touch(*device, std::nullopt);
    changed();
}

// Does nothing and never calls the name callback, so advertisedName stays empty while the server
// runs normally.
std::unique_ptr<CompanionAdvertiser> makeSilentAdvertiser() {
    class Silent final : public CompanionAdvertiser {
    public:
        void advertise(const std::string&, const std::string&, uint16_t, const std::map<std::string, std::string>&,
                       std::function<void(std::optional<std::string>)>) override {}
        void withdraw() override {}
    };
    return std::make_unique<Silent>();
}

} // namespace didid
