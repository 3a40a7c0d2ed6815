/*
 * Runs a CompanionServer on loopback TCP and talks to it as phones do, checking pairing,
 * reconnecting, live pushes, revoking, session limits, stopping and the on/off switch. The fixture
 * starts a server for each test; LinkClient connections go through hello, pairing and calls,
 * office calls end in FakeBridge, and announcements end in a log shared with RecordingAdvertiser.
 * Timers run on a ManualScheduler and fire when a test advances it, while network work runs on the
 * runtime's own threads. Tests therefore poll for an effect of another thread, such as an armed
 * timer, before they move time on or look at the result.
 */
#include "companion/CompanionPeer.h"
#include "companion/CompanionServer.h"

#include "link/LinkTestPeers.h"
#include "support/TempDir.h"

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace std::chrono_literals;

namespace didid {
namespace {

using linktest::await;
using linktest::RawPhone;

// Answers office calls with `ok` and records them with the workspace they came with.
class FakeBridge : public CompanionBridge {
public:
    // Echoes the requested workspace id, or "w1" when none is asked for, so a test can see which
    // id reached the bridge. The snapshot holds just employee "e1", which decides whose live
    // activity belongs to the workspace. No running turn is named here, so the "s0" entry a test
    // finds in the home comes from the server's openRuns.
    asio::awaitable<Subscription> subscribe(std::optional<std::string> workspaceId, LinkServerInfo info) override {
        LinkWorkspace w;
        w.id = workspaceId.value_or("w1");
        w.name = "Acme";
        w.theme = LinkTheme::defaultTheme();
        LinkSnapshot snapshot;
        LinkEmployee employee;
        employee.id = "e1";
        snapshot.employees.push_back(employee);
        co_return Subscription{LinkHome{std::move(info), {w}, snapshot, {}}, w.id};
    }
    asio::awaitable<LinkReply> handle(LinkCall call, std::optional<std::string> workspace) override {
        if (auto* chat = std::get_if<LinkCall::chat>(&call.value); chat && chat->text == "hold") {
            // Holds the session's thread, as a long encoding or read would.
            holding = true;
            gate.wait();
        }
        std::lock_guard lock(mutex);
        // An entry is the call's variant index, "@" and the workspace, with "-" for none. The
        // index shifts when call kinds are reordered, so tests should compare the part from "@"
        // on.
        calls.push_back(std::to_string(call.value.index()) + "@" + workspace.value_or("-"));
        co_return LinkReply{LinkReply::ok{}};
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    std::promise<void> release;
    // Made from release, so it must stay declared after it: members are initialised in declaration
    // order.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> holding{false};
};

// Writes what was announced into a log held by shared_ptr, because the server takes over the
// advertiser itself and the test still has to read the values afterwards.
class RecordingAdvertiser : public CompanionAdvertiser {
public:
    struct Log {
        std::mutex mutex;
        std::string name, type;
        uint16_t port = 0;
        std::map<std::string, std::string> txt;
        int withdrawn = 0;
    };
    explicit RecordingAdvertiser(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void advertise(const std::string& name, const std::string& type, uint16_t port,
                   const std::map<std::string, std::string>& txt,
                   std::function<void(std::optional<std::string>)> registered) override {
        {
            // The inner block frees this lock before registered runs, so the server's callback is
            // not called with the log locked.
            std::lock_guard lock(log_->mutex);
            log_->name = name;
            log_->type = type;
            log_->port = port;
            log_->txt = txt;
        }
        // Answers before advertise returns and with a changed name, so a test can tell the
        // registered name from the requested one: "Test computer" is reported back as "Test
        // computer (2)".
        registered(name + " (2)"); // as after a name collision
    }
    void withdraw() override {
        std::lock_guard lock(log_->mutex);
        ++log_->withdrawn;
    }

private:
    std::shared_ptr<Log> log_;
};

// Polls a condition that another thread will make true. The 20 s bound is real time and does not
// move the ManualScheduler, so waiting here fires no server timer.
template <class P> void eventually(P predicate, const char* what) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!predicate()) {
        // Throwing ends the whole test from inside a helper; a gtest ASSERT would return from the
        // helper alone and let the test go on with a false premise.
        if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error(std::string("never: ") + what);
        std::this_thread::yield();
    }
}

LinkCall pairWithCode(std::string code) {
    return LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, std::move(code), "Test phone", "Model"}}};
}
LinkCall pairWithSecret(std::string secret) {
    return LinkCall{LinkCall::pair{LinkPairRequest{std::move(secret), std::nullopt, "Test phone", "Model"}}};
}
// Differs from the given code whatever that is: "000000" gives "111111", and any other code gives
// "000000". A fixed wrong code could by chance be the right one.
std::string wrongCode(const std::string& code) { return code == "000000" ? "111111" : "000000"; }

// Holds one running server and the parts it shares with the test. Tests that need other options
// stop this server and put a new one in its place, with the same bridge, adverts and directory.
class Companion : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Takes the scheduler, so it must be declared after it.
    Runtime runtime{Runtime::Options{2, 2, scheduler}};
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
    std::shared_ptr<RecordingAdvertiser::Log> adverts = std::make_shared<RecordingAdvertiser::Log>();
    std::shared_ptr<CompanionServer> server;
    // The key connect uses by default. Repeated connections present the same key and device id,
    // which is how the server recognises the phone again.
    LinkIdentity phoneIdentity;

    std::shared_ptr<LiveFeed> feed = std::make_shared<LiveFeed>();

    CompanionServer::Options options() {
        CompanionServer::Options o;
        o.liveFeed = feed;
        // Two turns are already running, but just "e1" is in the bridge's snapshot, so a
        // subscriber should hear of "s0" and not of "s9".
        o.openRuns = [] { return std::vector<LiveTracker::OpenRun>{{"s0", "e1"}, {"s9", "e9"}}; };
        o.directory = dir / "support";
        o.serverName = "Test computer";
        o.bindAddress = "127.0.0.1";
        // Port 0 lets the system choose a free port, so tests cannot collide on one. The chosen
        // port is read back from the server's state.
        o.preferredPort = 0;
        return o;
    }
    // Does not stop a server already in the fixture; a test that calls this again stops the old
    // one first.
    void startServer(CompanionServer::Options o) {
        server = CompanionServer::create(runtime, bridge, std::make_unique<RecordingAdvertiser>(adverts), std::move(o));
        server->start();
    }
    void SetUp() override { startServer(options()); }
    // The order matters: the server stops while the runtime can still run its work, and the
    // references to server and scheduler are dropped after the runtime has shut down. Some tests
    // have already stopped the server, so stop has to bear a second call.
    void TearDown() override {
        if (server) server->stop();
        runtime.shutdown();
        server.reset();
        scheduler.reset();
    }

    // Valid while the server is listening; after stop the state has no port and this would
    // dereference an empty optional.
    uint16_t port() { return *server->state().port; }
    std::shared_ptr<LinkClient> phone() {
        return LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", port());
    }
    // Does the hello exchange and returns the server's answer, whose known flag tells whether this
    // phone is paired. The device id is "phone-1" whichever identity is passed, so another
    // identity means the same id with a different key. A pinned key is the one the server is
    // expected to have.
    ServerHello connect(const std::shared_ptr<LinkClient>& c, std::optional<Bytes> pinned = std::nullopt,
                        const LinkIdentity* identity = nullptr) {
        return await(runtime.executor(), c->connect(identity ? *identity : phoneIdentity, "phone-1", std::move(pinned), 5s));
    }
    LinkReply call(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        return await(runtime.executor(), c->call(std::move(call), 5s));
    }
    // Turns a refusal, which call throws as a LinkError, into its text. A call that was served
    // gives "(answered)", so comparing with an expected refusal fails with a readable difference.
    std::string failure(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        try {
            // The parameter hides the method of the same name, hence the explicit this.
            this->call(c, std::move(call));
        } catch (const LinkError& e) {
            return e.errorDescription();
        }
        return "(answered)";
    }
    // Pairs with the code of the live window and returns the client still connected. This uses the
    // window up, so a code read before calling this pairs no one afterwards.
    std::shared_ptr<LinkClient> pairedPhone() {
        auto code = server->currentPairingWindow()->code;
        auto c = phone();
        connect(c);
        EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(call(c, pairWithCode(code)).value));
        return c;
    }
    bool connected(const std::string& id) { return server->state().connected.count(id) > 0; }
};

TEST_F(Companion, PairWithTheCodeThenReconnectAsAKnownPhone) {
    std::vector<std::string> announced;
    std::mutex announcedMutex;
    server->setOnPaired([&](const PairedDevice& d) {
        // The callback may run on a runtime thread while the test reads the list, so both sides
        // take the lock.
        std::lock_guard lock(announcedMutex);
        announced.push_back(d.name);
    });
    auto window = server->newPairingWindow();
    auto code = window.code;
    auto c = phone();
    // Pins the server's real public key, as a phone would that already knows this computer.
    auto hello = connect(c, server->store().identity().publicKey());
    EXPECT_FALSE(hello.known);
    EXPECT_EQ(hello.serverId, server->serverId());
    EXPECT_EQ(hello.serverName, "Test computer");

    // Before pairing only pairing and ping are served.
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(c, LinkCall{LinkCall::ping{}}).value));
    EXPECT_EQ(failure(c, LinkCall{LinkCall::subscribe{}}), CompanionPeer::pairFirstText);
    // Even unpair is refused here, because an unpaired connection has nothing to give up.
    EXPECT_EQ(failure(c, LinkCall{LinkCall::unpair{}}), CompanionPeer::pairFirstText);
    EXPECT_EQ(failure(c, pairWithCode(wrongCode(code))), PairingRefusal::codeMismatchText);
    // Sends the code as "123 456" for "123456": spaces are dropped before the comparison, and the
    // wrong code just before has not used the window up.
    auto paired = call(c, pairWithCode(code.substr(0, 3) + " " + code.substr(3)));
    const auto& info = std::get<LinkReply::paired>(paired.value).value;
    EXPECT_EQ(info.id, server->serverId());
    EXPECT_EQ(info.protocolVersion, 1);
    EXPECT_TRUE(info.supports("models"));
    // Pairing again on a paired connection answers at once.
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(call(c, pairWithCode("999999")).value));

    auto state = server->state();
    ASSERT_EQ(state.devices.size(), 1u);
    EXPECT_EQ(state.devices[0].id, "phone-1");
    EXPECT_EQ(state.devices[0].name, "Test phone");
    EXPECT_EQ(state.devices[0].publicKey, phoneIdentity.publicKey());
    EXPECT_EQ(state.devices[0].lastAddress, "127.0.0.1");
    EXPECT_TRUE(connected("phone-1"));
    {
        std::lock_guard lock(announcedMutex);
        EXPECT_EQ(announced, std::vector<std::string>{"Test phone"});
    }
    // The code just used no longer pairs anyone.
    EXPECT_NE(server->state().pairing->secret, window.secret);

    // Calls reach the bridge with the subscribed workspace.
    auto home = call(c, LinkCall{LinkCall::subscribe{std::string("w7")}});
    EXPECT_EQ(std::get<LinkReply::home>(home.value).value.workspaces.at(0).id, "w7");
    EXPECT_EQ(std::get<LinkReply::home>(home.value).value.server.id, server->serverId());
    call(c, LinkCall{LinkCall::chat{"e", "hi", std::nullopt, std::nullopt, false}});
    {
        std::lock_guard lock(bridge->mutex);
        // The subscribe is not among the recorded calls, since FakeBridge records in handle alone;
        // the chat is the single entry.
        ASSERT_EQ(bridge->calls.size(), 1u);
        EXPECT_EQ(bridge->calls[0].substr(bridge->calls[0].find('@')), "@w7");
    }
    c->close();
    // The server learns of the close on its own threads, so the test waits before it reads
    // lastSeenAt.
    eventually([&] { return !connected("phone-1"); }, "disconnected");
    EXPECT_TRUE(server->state().devices[0].lastSeenAt);

    auto again = phone();
    // The stored key is enough: known is true at the hello and subscribe works without another
    // code.
    EXPECT_TRUE(connect(again, server->store().identity().publicKey()).known);
    EXPECT_TRUE(std::holds_alternative<LinkReply::home>(call(again, LinkCall{LinkCall::subscribe{}}).value));
    EXPECT_TRUE(connected("phone-1"));
}

// What a settings pane shows follows the server: each change of the pairing window, the
// paired phones and their connections is told, and asking for the live window is news
// only when it had to make one.
TEST_F(Companion, ChangesOfWhatTheStateReportsAreTold) {
    // Atomic because changes caused by a connection can be reported from runtime threads.
    std::atomic<int> told{0};
    server->setOnChange([&] { ++told; });
    auto count = [&] { return told.load(); };

    server->newPairingWindow();
    EXPECT_EQ(count(), 1) << "a new window";
    server->currentPairingWindow();
    EXPECT_EQ(count(), 1) << "the same live window is no news";

    int before = count();
    auto c = pairedPhone();
    // Pairing touches the window, the device list and the connections, so the number of notices is
    // left open and just an increase is checked.
    EXPECT_GT(count(), before) << "paired";
    eventually([&] { return connected("phone-1"); }, "connected");
    before = count();
    server->revoke("phone-1", true);
    EXPECT_GT(count(), before) << "revoked";
    eventually([&] { return !connected("phone-1"); }, "disconnected");

    before = count();
    server->stop();
    EXPECT_GT(count(), before) << "stopped";
    EXPECT_FALSE(server->state().running);
    // The callback refers to a local counter that is gone by the time TearDown calls stop again,
    // so it has to be removed before the test returns.
    server->setOnChange(nullptr);
}

TEST_F(Companion, LiveActivityOfTheFollowedWorkspaceIsPushedCoalesced) {
    auto c = pairedPhone();
    auto home = std::get<LinkReply::home>(call(c, LinkCall{LinkCall::subscribe{}}).value).value;
    // Turns already running when the server started, of this workspace's people only.
    ASSERT_EQ(home.live.size(), 1u);
    EXPECT_EQ(home.live[0].sessionId, "s0");

    // Of these events three pushes should come out: the turn start, "Hel" and "lo" joined as
    // "Hello", and the message from "e9" to "e1", which counts because one end is in the
    // workspace. The text of "e9" and the message from "e9" to "e8" concern no one there and are
    // dropped.
    feed->send(LiveEvent{LiveEvent::TurnStarted{"e1", "s1"}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "Hel"}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "lo"}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e9", "s9", "elsewhere"}});
    feed->send(LiveEvent{LiveEvent::MessageSent{"c2", std::string("e9"), std::string("e1"), SpeechAct::inform}});
    feed->send(LiveEvent{LiveEvent::MessageSent{"c2", std::string("e9"), std::string("e8"), SpeechAct::inform}});
    // Nothing waits but the text gathering; the message comes after the text before it.
    // The browser list after subscribing (empty here) comes too; only live pushes count.
    auto next = [&] {
        for (;;) {
            auto push = await(runtime.executor(), c->nextPush());
            // value() throws if the connection has closed, so a missing push ends the test instead
            // of reading an empty optional.
            if (auto* live = std::get_if<LinkPush::live>(&push.value().value)) return live->value;
            EXPECT_TRUE(std::holds_alternative<LinkPush::browsers>(push->value));
        }
    };
    EXPECT_TRUE(std::holds_alternative<LinkLive::turnStarted>(next().value));
    // Arrives without moving the scheduler: the message that follows pushes the gathered text out
    // first, which keeps the order of events.
    auto text = next();
    EXPECT_EQ(std::get<LinkLive::text>(text.value).delta, "Hello");
    auto message = next();
    EXPECT_EQ(std::get<LinkLive::message>(message.value).from, "e9");
    // The text still gathering goes out when its 50 ms have passed.
    // The tracker sets its gathering timer as the text arrives.
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "!"}});
    // No later event pushes this text out, so without the advance the next wait would not end with
    // it.
    scheduler->advance(LiveTracker::coalescing);
    EXPECT_EQ(std::get<LinkLive::text>(next().value).delta, "!");
    // After unpairing nothing more arrives: the next push is the close.
    call(c, LinkCall{LinkCall::unpair{}});
    // Sent after the unpair was answered. If the session still followed the feed, this would be
    // the next push and the final check for an empty result would fail.
    feed->send(LiveEvent{LiveEvent::TurnEnded{"e1", "s1"}});
    c->close();
    EXPECT_FALSE(await(runtime.executor(), c->nextPush()));
}

TEST_F(Companion, PairWithThePairingLink) {
    auto payload = server->pairingPayload();
    ASSERT_TRUE(payload);
    // What the phone reads from the QR code.
    auto read = LinkPairingPayload::fromUrl(payload->url());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serverId, server->serverId());
    EXPECT_EQ(read->port, port());
    EXPECT_EQ(read->secret, server->state().pairing->secret);
    auto c = LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", read->port);
    connect(c, read->publicKey); // pins the key from the QR code
    // One wrong secret counts as a failure but leaves the window as it is, so the right secret
    // still pairs on the next line.
    EXPECT_EQ(failure(c, pairWithSecret(read->secret + "x")), PairingRefusal::secretMismatchText);
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(call(c, pairWithSecret(read->secret)).value));
    // A second phone cannot reuse the QR code.
    LinkIdentity other;
    auto d = phone();
    // Presents the paired phone's id with another key. A connection taken for the paired phone
    // would have its pairing request answered at once, so the refusal below also shows that the id
    // alone gives no rights.
    connect(d, std::nullopt, &other);
    EXPECT_EQ(failure(d, pairWithSecret(read->secret)), PairingRefusal::secretMismatchText);
}

TEST_F(Companion, PairingClosedByGuessingGivesNoPairingLinkUntilANewCode) {
    // The limits are given when a server is created, so the fixture's server is replaced by one
    // that closes pairing after two failures.
    server->stop();
    auto o = options();
    o.pairingLimits.failuresPerWindow = 2;
    startServer(o);
    auto window = server->newPairingWindow();
    auto c = phone();
    connect(c);
    for (int i = 0; i < 2; ++i) failure(c, pairWithCode(wrongCode(window.code)));
    EXPECT_FALSE(server->pairingPayload());
    EXPECT_FALSE(server->state().pairing);
    // Asking for a new window is what opens pairing again.
    server->newPairingWindow();
    EXPECT_TRUE(server->pairingPayload());
}

TEST_F(Companion, TheSixthAttemptOnAConnectionIsRefusedWithoutAskingTheServer) {
    auto window = server->newPairingWindow();
    auto c = phone();
    connect(c);
    // Five wrong codes reach two limits at once: the window's code is rotated, and this connection
    // has used up its attempts.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failure(c, pairWithCode(wrongCode(window.code))), PairingRefusal::codeMismatchText);
    // The fifth failure rotated the code.
    auto rotated = *server->state().pairing;
    EXPECT_NE(rotated.secret, window.secret);
    EXPECT_EQ(rotated.failures, 0);
    // The rotated code is the right one, so this refusal can only come from the connection's own
    // limit.
    EXPECT_EQ(failure(c, pairWithCode(rotated.code)), CompanionPeer::tooManyAttemptsText);
    EXPECT_EQ(server->state().pairing, rotated); // not counted against the window
    EXPECT_TRUE(server->state().devices.empty());
    // A new connection starts again.
    auto d = phone();
    connect(d);
    // The same code pairs from a new connection, which shows that the attempts are counted for
    // each connection.
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(call(d, pairWithCode(rotated.code)).value));
}

TEST_F(Companion, UnpairingEndsTheRightsOfTheOpenConnectionAtOnce) {
    auto c = pairedPhone();
    EXPECT_TRUE(std::holds_alternative<LinkReply::home>(call(c, LinkCall{LinkCall::subscribe{}}).value));
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::unpair{}}).value));
    // Checked with no wait in between: the rights must be gone by the time the unpair is answered.
    EXPECT_EQ(failure(c, LinkCall{LinkCall::subscribe{}}), CompanionPeer::pairFirstText);
    EXPECT_EQ(failure(c, LinkCall{LinkCall::chat{"e", "hi", std::nullopt, std::nullopt, false}}),
              CompanionPeer::pairFirstText);
    EXPECT_TRUE(server->state().devices.empty());
    EXPECT_FALSE(connected("phone-1"));
    // The connection stays open for pairing again.
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(c, LinkCall{LinkCall::ping{}}).value));
    c->close();
    auto again = phone();
    EXPECT_FALSE(connect(again).known);
}

TEST_F(Companion, RevokingWithNoticeSendsRevokedThenClosesAfterAPause) {
    auto c = pairedPhone();
    auto second = phone(); // a second connection of the same phone
    EXPECT_TRUE(connect(second).known);
    // A known phone is announced with its first frame. Waiting for the reply makes sure the server
    // counts this session before the revoke.
    call(second, LinkCall{LinkCall::ping{}});
    server->revoke("phone-1", true);
    for (auto& p : {c, second}) {
        auto push = await(runtime.executor(), p->nextPush());
        ASSERT_TRUE(push);
        EXPECT_TRUE(std::holds_alternative<LinkPush::revoked>(push->value));
    }
    // The connections close once the pause has passed.
    eventually([&] { return scheduler->pending() == 2; }, "two close timers");
    scheduler->advance(CompanionServer::revokePause - 1ms);
    // One millisecond short of the pause the connection must still be open, which leaves the phone
    // time to read the notice.
    EXPECT_FALSE(c->isClosed());
    scheduler->advance(1ms);
    eventually([&] { return c->isClosed() && second->isClosed(); }, "closed");
    eventually([&] { return server->sessionCount() == 0; }, "sessions gone");
    EXPECT_TRUE(server->state().devices.empty());
    // Revoking an unknown id changes nothing and sends nothing.
    server->revoke("nobody", true);
}

TEST_F(Companion, ForgettingAPhoneEndsTheRightsOfSessionsNotYetAnnounced) {
    pairedPhone()->close();
    auto quiet = phone();
    EXPECT_TRUE(connect(quiet).known); // known, but no frame sent yet
    // Waits until the first connection is gone, so the session left is the one that has not sent a
    // frame.
    eventually([&] { return server->sessionCount() == 1; }, "one session");
    // Revoked without notice: the connection is still there to answer, but its next call is
    // refused like that of an unpaired phone.
    server->revoke("phone-1", false);
    EXPECT_EQ(failure(quiet, LinkCall{LinkCall::subscribe{}}), CompanionPeer::pairFirstText);
}

TEST_F(Companion, APhoneStaysConnectedWhileAnyOfItsSessionsIsOpen) {
    auto c = pairedPhone();
    auto second = phone();
    EXPECT_TRUE(connect(second).known);
    // A known phone is announced with its first frame.
    call(second, LinkCall{LinkCall::ping{}});
    c->close();
    eventually([&] { return server->sessionCount() == 1; }, "one session left");
    EXPECT_TRUE(connected("phone-1"));
    second->close();
    eventually([&] { return !connected("phone-1"); }, "disconnected");
}

TEST_F(Companion, UnpairedConnectionsHaveAnIdleDeadline) {
    {
        auto c = phone();
        connect(c);
        // The only armed timer is the unpaired session's idle deadline.
        eventually([&] { return scheduler->pending() == 1; }, "idle deadline");
        // Stops 1 ms before the deadline, so the ping comes at the last moment. Had it not
        // restarted the deadline, one more millisecond would drop the phone.
        scheduler->advance(CompanionServer::unpairedIdleTimeout - 1ms);
        EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(c, LinkCall{LinkCall::ping{}}).value));
        // The ping restarted the deadline.
        eventually([&] { return scheduler->pending() == 1; }, "idle deadline again");
        // The phone goes a full timeout after the ping, which is twice the timeout less 1 ms after
        // it connected.
        scheduler->advance(CompanionServer::unpairedIdleTimeout);
        eventually([&] { return c->isClosed(); }, "idle phone dropped");
        eventually([&] { return server->sessionCount() == 0; }, "session gone");
    }
}

// A phone that is not paired, connecting from a chosen loopback address and sending its
// hello with blocking calls.
class AddressedPhone {
public:
    AddressedPhone(const std::string& from, uint16_t port) : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        // Binding before connecting fixes the source address the server sees; port 0 leaves the
        // port to the system.
        socket_.bind({asio::ip::make_address(from), 0});
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        // A bound on a wait that should end at once, so a fault fails instead of hanging.
        timeval limit{20, 0};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    void hello() {
        // A fresh identity on each call, so the server cannot know this phone.
        LinkIdentity identity, ephemeral;
        const std::string text = LinkCoding::encode(
            ClientHello{1, "phone-x", identity.publicKey(), ephemeral.publicKey(), LinkHandshake::randomNonce(16)});
        const uint32_t n = uint32_t(text.size());
        // A frame is its length in four bytes, highest first, and then the body: 300 bytes are
        // announced as 0, 0, 1, 44.
        const uint8_t prefix[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        asio::write(socket_, asio::buffer(prefix));
        asio::write(socket_, asio::buffer(text));
        // Reading the server's hello also makes sure that the server has handled this phone's
        // hello before the test goes on.
        EXPECT_FALSE(LinkCoding::decode<ServerHello>(frame()).known);
    }
    // True when the computer ended the connection.
    bool closedByPeer() {
        try {
            frame();
            return false;
        } catch (const std::system_error& e) {
            return e.code() == asio::error::eof || e.code() == asio::error::connection_reset;
        }
    }

private:
    Bytes frame() {
        uint8_t prefix[4];
        asio::read(socket_, asio::buffer(prefix));
        // Reverses the prefix: 0, 0, 1, 44 gives 256 + 44 = 300. Each of the shifted bytes is
        // widened first, because a byte of 128 or more shifted by 24 would not fit a 32-bit int.
        Bytes body(size_t(prefix[0]) << 24 | size_t(prefix[1]) << 16 | size_t(prefix[2]) << 8 | prefix[3]);
        asio::read(socket_, asio::buffer(body));
        return body;
    }
    // Must come before the socket, which is built on it and has to be destroyed first.
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

TEST_F(Companion, IdleConnectionsKeepNoPhoneOut) {
    // Connections that never say hello are not unpaired phones yet.
    std::vector<std::unique_ptr<RawPhone>> idle;
    // Goes two past the limit for unpaired phones. The exact count after each one shows that none
    // was closed to make room.
    for (size_t i = 0; i < CompanionServer::maxUnpairedSessions + 2; ++i) {
        idle.push_back(std::make_unique<RawPhone>(runtime, *scheduler, port()));
        eventually([&] { return server->sessionCount() == i + 1; }, "session registered");
    }
    // A new phone pairs, and comes back as a known phone.
    pairedPhone()->close();
    auto again = phone();
    EXPECT_TRUE(connect(again).known);
    EXPECT_TRUE(std::holds_alternative<LinkReply::home>(call(again, LinkCall{LinkCall::subscribe{}}).value));
}

TEST_F(Companion, ANewUnpairedPhoneClosesTheOldestOfItsAddress) {
    std::vector<std::unique_ptr<RawPhone>> phones;
    for (size_t i = 0; i < CompanionServer::maxUnpairedSessions; ++i) {
        phones.push_back(std::make_unique<RawPhone>(runtime, *scheduler, port()));
        phones.back()->handshake();
    }
    // Another address has a limit of its own.
    AddressedPhone elsewhere("127.0.0.2", port());
    elsewhere.hello();
    auto newcomer = phone();
    LinkIdentity newcomerIdentity;
    connect(newcomer, std::nullopt, &newcomerIdentity);
    EXPECT_TRUE(phones.front()->closedByPeer());
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(newcomer, LinkCall{LinkCall::ping{}}).value));
    // Only the oldest went: the phone from the other address stays too.
    eventually([&] { return server->sessionCount() == CompanionServer::maxUnpairedSessions + 1; }, "oldest gone");
    // The rest are still there: the next oldest answers a ping.
    phones[1]->sendJson(LinkCoding::encode(LinkFrame{LinkFrame::call{1, LinkCall{LinkCall::ping{}}}}));
    EXPECT_TRUE(std::holds_alternative<LinkFrame::reply>(phones[1]->receiveFrame().value));
    // A paired phone comes in whatever waits.
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(
        call(newcomer, pairWithCode(server->currentPairingWindow()->code)).value));
}

TEST_F(Companion, StopClosesSessionsAndKeepsPairings) {
    auto c = pairedPhone();
    // Kept to show that stopping leaves the open window as it was, with its secret, expiry and
    // failures.
    auto window = server->state().pairing;
    server->stop();
    eventually([&] { return c->isClosed(); }, "closed");
    auto state = server->state();
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(state.port);
    EXPECT_FALSE(state.advertisedName);
    EXPECT_TRUE(state.connected.empty());
    EXPECT_EQ(state.devices.size(), 1u);
    EXPECT_EQ(state.pairing, window);
    // The window is still there, but a link needs a port to lead to and a stopped server has none.
    EXPECT_FALSE(server->pairingPayload());
    {
        std::lock_guard lock(adverts->mutex);
        EXPECT_EQ(adverts->withdrawn, 1);
    }
    server->start();
    auto again = phone();
    // The same server object starts again and still knows the phone; phone() has read the port
    // anew, as it may differ.
    EXPECT_TRUE(connect(again).known);
}

TEST_F(Companion, AdvertisesItselfWithItsIdentity) {
    auto state = server->state();
    EXPECT_TRUE(state.running);
    // The state gives the name the advertiser reported back, not the one in the options.
    EXPECT_EQ(state.advertisedName, "Test computer (2)");
    std::lock_guard lock(adverts->mutex);
    EXPECT_EQ(adverts->name, "Test computer");
    EXPECT_EQ(adverts->type, "_didid._tcp");
    EXPECT_EQ(adverts->port, *state.port);
    // Compares the whole map, so an added or missing entry fails too. The protocol version goes
    // out as text.
    EXPECT_EQ(adverts->txt, (std::map<std::string, std::string>{
                                {"id", server->serverId()}, {"v", "1"}, {"fp", server->fingerprint()}}));
}

TEST_F(Companion, ATakenPreferredPortFallsBackToAnyPort) {
    server->stop();
    // Holds a port the system chose, so the preferred port is certain to be taken while the server
    // starts.
    LinkListener blocker(runtime.executor(), "127.0.0.1", 0);
    auto o = options();
    o.preferredPort = blocker.port();
    startServer(o);
    auto state = server->state();
    EXPECT_TRUE(state.running) << state.lastError.value_or("");
    ASSERT_TRUE(state.port);
    EXPECT_NE(*state.port, blocker.port());
    // Falling back is a normal start and leaves no error behind.
    EXPECT_FALSE(state.lastError);
    blocker.close();
}

TEST_F(Companion, AnAddressThatCannotBeHadIsReported) {
    server->stop();
    auto o = options();
    o.bindAddress = "192.0.2.1"; // not an address of this machine
    startServer(o);
    auto state = server->state();
    EXPECT_FALSE(state.running);
    ASSERT_TRUE(state.lastError);
    // rfind with position 0 tests for a prefix, so the system's own reason may follow the fixed
    // text.
    EXPECT_EQ(state.lastError->rfind(CompanionServer::openPortFailureText, 0), 0u);
}

TEST_F(Companion, TheSwitchAndTheEnvironment) {
    struct Case {
        std::optional<bool> stored;
        bool environment;
        bool enabled;
    };
    // A stored choice wins in both directions; the environment counts when nothing is stored.
    // Stored false with the environment on gives off, and stored true with it off gives on.
    const Case cases[] = {{std::nullopt, false, false}, {std::nullopt, true, true}, {false, true, false},
                          {true, false, true}};
    for (const auto& c : cases) {
        auto o = options();
        o.readSwitch = [c] { return c.stored; };
        o.enabledByEnvironment = c.environment;
        auto s = CompanionServer::create(runtime, bridge, nullptr, o);
        EXPECT_EQ(s->isEnabled(), c.enabled);
    }
    std::optional<bool> stored;
    auto o = options();
    o.readSwitch = [&] { return stored; };
    o.writeSwitch = [&](bool on) { stored = on; };
    server->stop();
    server = CompanionServer::create(runtime, bridge, nullptr, o);
    server->startIfEnabled();
    EXPECT_FALSE(server->state().running);
    server->setEnabled(true);
    // The second call checks that switching on a running server leaves it running.
    server->setEnabled(true);
    EXPECT_TRUE(server->state().running);
    EXPECT_EQ(stored, true);
    server->setEnabled(false);
    EXPECT_FALSE(server->state().running);
}

// Without Avahi's library nothing is announced and that is told at once; the server listens
// all the same and a phone on the network it was given connects.
TEST_F(Companion, WithoutTheAvahiLibraryItListensUnannounced) {
    // Names a library the loader will not find, so the test does not depend on whether Avahi is
    // installed.
    auto advertiser = makeAvahiAdvertiser("libavahi-client-missing.so.3");
    std::vector<std::optional<std::string>> told;
    advertiser->advertise("Test computer", "_didid._tcp", 1, {},
                          [&](std::optional<std::string> name) { told.push_back(std::move(name)); });
    // The callback has already run when advertise returns, once and without a name.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0]);
    advertiser->withdraw();
    // Withdrawing what was not announced reports nothing further.
    EXPECT_EQ(told.size(), 1u);

    server->stop();
    server = CompanionServer::create(runtime, bridge, makeAvahiAdvertiser("libavahi-client-missing.so.3"),
                                     options());
    server->start();
    auto state = server->state();
    EXPECT_TRUE(state.running);
    // A missing announcement does not count as a server error; it shows just in the empty
    // advertised name.
    EXPECT_FALSE(state.lastError);
    EXPECT_FALSE(state.advertisedName);
    auto c = phone();
    connect(c);
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(c, LinkCall{LinkCall::ping{}}).value));
}

} // namespace
} // namespace didid
