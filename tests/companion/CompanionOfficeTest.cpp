// The companion server over a real office (a database file, the office service and the
// engine), driven by the link's phone-side client on loopback.

#include "agent/engine/EngineFixture.h"
#include "companion/CompanionPeer.h"
#include "companion/CompanionServer.h"
#include "companion/CompanionService.h"
#include "companion/LinkReads.h"
#include "companion/OfficeBridge.h"
#include "core/model/Memory.h"
#include "core/model/Notification.h"
#include "core/model/Routine.h"
#include "core/model/RunEvent.h"
#include "core/query/Q.h"
#include "core/util/Unicode.h"
#include "link/LinkTestPeers.h"

#include <asio/use_future.hpp>

#include <cstdlib>
#include <fstream>
#include <future>

using namespace std::chrono_literals;

namespace didid {
namespace {

using test::eventually;

// Counts the values each watch delivers, so a test knows a value waits in its stream
// before it moves time on.
class SpyBridge : public CompanionBridge {
public:
    // Calls go on to the real bridge unchanged. The watches raise their counter after a value was
    // passed on, while eventReads and frameReads rise when a read is asked for, before its result
    // is there.
    explicit SpyBridge(std::shared_ptr<OfficeBridge> inner) : inner(std::move(inner)) {}

    asio::awaitable<Subscription> subscribe(std::optional<std::string> w, LinkServerInfo info) override {
        co_return co_await inner->subscribe(std::move(w), std::move(info));
    }
    asio::awaitable<LinkReply> handle(LinkCall call, std::optional<std::string> w) override {
        co_return co_await inner->handle(std::move(call), std::move(w));
    }
    asio::awaitable<TranscriptPage> transcript(std::string e, std::optional<std::string> s,
                                               std::optional<std::string> p, int64_t limit) override {
        co_return co_await inner->transcript(std::move(e), std::move(s), std::move(p), limit);
    }
    asio::awaitable<std::vector<LinkRunEvent>> transcriptEvents(std::string e, std::optional<std::string> s,
                                                               std::optional<std::string> p, int64_t after) override {
        // Counted before the read, so a test can show that after unwatching no read was even
        // attempted.
        ++eventReads;
        co_return co_await inner->transcriptEvents(std::move(e), std::move(s), std::move(p), after);
    }
    ValueObservationHandle watchSnapshot(std::string w, Sink<std::optional<LinkSnapshot>> sink) override {
        // The callback holds a plain pointer to this object, so the spy has to outlive the
        // observation handles it gives out.
        return inner->watchSnapshot(std::move(w), [this, sink = std::move(sink)](std::optional<LinkSnapshot> value) {
            // Taken before the value is moved into the sink, since its tasks cannot be relied on
            // afterwards. A value without a snapshot is recorded as -1, which no task count
            // equals.
            const int tasks = value ? int(value->tasks.size()) : -1;
            sink(std::move(value));
            // Both are set after the sink has run, so a test that sees the new number knows the
            // value is already waiting in the session's stream.
            snapshotTasks = tasks;
            ++snapshots;
        });
    }
    ValueObservationHandle watchWorkspaces(Sink<std::vector<LinkWorkspace>> sink) override {
        return inner->watchWorkspaces(counted(workspaceLists, std::move(sink)));
    }
    ValueObservationHandle watchTranscript(std::string e, std::optional<std::string> s, std::optional<std::string> p,
                                           Sink<TranscriptState> sink) override {
        return inner->watchTranscript(std::move(e), std::move(s), std::move(p), counted(transcripts, std::move(sink)));
    }
    ValueObservationHandle watchNotifications(Timestamp after, Sink<std::vector<LinkNotification>> sink) override {
        return inner->watchNotifications(after, counted(notifications, std::move(sink)));
    }
    asio::awaitable<std::vector<LinkBrowser>> browsers(std::set<std::string> employees) override {
        co_return co_await inner->browsers(std::move(employees));
    }
    asio::awaitable<std::optional<Bytes>> browserFrame(std::string employee) override {
        // Rises with each capture, also when the picture is the same as before. A test can
        // therefore wait for a poll that sends nothing.
        ++frameReads;
        co_return co_await inner->browserFrame(std::move(employee));
    }

    std::shared_ptr<OfficeBridge> inner;
    // The number of tasks in the snapshot delivered last.
    std::atomic<int> snapshotTasks{-1};
    std::atomic<int> snapshots{0}, workspaceLists{0}, transcripts{0}, notifications{0}, eventReads{0}, frameReads{0};

private:
    // Wraps a sink so that the value is passed on first and counted second. The other way round, a
    // test could move the clock while the value was still on its way. The counter is held by
    // reference and must outlive the sink.
    template <class T> static Sink<T> counted(std::atomic<int>& counter, Sink<T> sink) {
        return [&counter, sink = std::move(sink)](T value) {
            sink(std::move(value));
            ++counter;
        };
    }
};

// Agent browsers as the registry would report them.
class FakeHub : public BrowserHub {
public:
    // The page actions do nothing and answer with empty results. What tests control is in
    // browserStatuses and jpegFrame, through the fields at the end.
    asio::awaitable<void> open(std::string, std::string) override { co_return; }
    asio::awaitable<std::string> navigate(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> snapshot(std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> click(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> type(std::string, std::string, std::string, std::string, bool) override { co_return ""; }
    asio::awaitable<std::string> press(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> scroll(std::string, std::string, std::string, std::optional<int64_t>) override {
        co_return "";
    }
    asio::awaitable<std::string> back(std::string, std::string) override { co_return ""; }
    asio::awaitable<BrowserScreenshot> screenshot(std::string, std::string) override { co_return BrowserScreenshot{}; }
    asio::awaitable<void> close(std::string) override { co_return; }
    asio::awaitable<std::optional<std::string>> currentURL(std::string) override { co_return std::nullopt; }
    asio::awaitable<std::string> fillLogin(std::string, LoginFill, FillGuard) override { co_return ""; }
    asio::awaitable<std::string> fillCode(std::string, CodeFill, FillGuard) override { co_return ""; }
    asio::awaitable<void> forget(std::string) override { co_return; }
    asio::awaitable<void> signOut(std::string, std::vector<std::string>) override { co_return; }
    asio::awaitable<void> retireSharedStore() override { co_return; }

    asio::awaitable<std::vector<BrowserStatus>> browserStatuses() override {
        // The body has no co_await, so the lock is never held over a suspension. The copy made for
        // the answer is finished before the lock is released.
        std::lock_guard lock(mutex);
        co_return statuses;
    }
    asio::awaitable<std::optional<std::vector<uint8_t>>> jpegFrame(std::string employee, int width, int quality) override {
        std::lock_guard lock(mutex);
        // Keeps the last request, so a test can compare the width and quality that reached the
        // hub.
        asked = {employee, width, quality};
        // An employee without an entry has no picture. The count is checked first because
        // operator[] would insert an empty one.
        co_return frames.count(employee) ? std::optional(frames[employee]) : std::nullopt;
    }

    // Guards the three fields below. A test takes it before changing them while the server is
    // running, as captures come from other threads.
    std::mutex mutex;
    std::vector<BrowserStatus> statuses;
    std::map<std::string, std::vector<uint8_t>> frames;
    std::tuple<std::string, int, int> asked;
};

// Two workspaces: c1 with Ada (e1) and Bo (e2), and c2 with Zed (e9), whose events and browsers
// show what must not reach a phone that follows c1. The server isn't started by SetUp, so a test
// can write rows first and then call startServer, pairedPhone and, where a workspace is needed,
// subscribe.
class CompanionOffice : public test::EngineFixture {
protected:
    void SetUp() override {
        engine = build();
        company("c1", "Acme");
        employee("e1", "c1", "Ada");
        employee("e2", "c1", "Bo");
        company("c2", "Other");
        employee("e9", "c2", "Zed");
    }
    // The server is stopped and waited for before the clients are closed and the server object is
    // dropped. Tests that never started a server have a null pointer here.
    void TearDown() override {
        if (server) {
            std::promise<void> closed;
            server->stop([&] { closed.set_value(); });
            // The callback refers to a promise on this stack frame, so leaving before it has run
            // would give it a dangling reference.
            closed.get_future().wait();
        }
        for (auto& c : clients) c->close();
        server.reset();
    }

    void startServer() {
        OfficeBridge::Options o;
        o.browsers = hub;
        o.home = dir.path() / "home";
        // The bridge can ask for the selected company while a test is changing it, so both sides
        // take selectedMutex.
        o.selectedCompany = [this] {
            std::lock_guard lock(selectedMutex);
            return selected;
        };
        // The spy sits between the server and the real bridge, so what it counts is what the
        // server's sessions were given.
        bridge = std::make_shared<SpyBridge>(OfficeBridge::create(engine, o));
        CompanionServer::Options so;
        so.directory = paths.appSupport;
        so.serverName = "Test computer";
        so.bindAddress = "127.0.0.1";
        // With port 0 the system picks a free port, so runs side by side do not collide.
        // connectPhone reads the actual port from the server's state.
        so.preferredPort = 0;
        so.liveFeed = engine->live();
        server = CompanionServer::create(rt, bridge, makeSilentAdvertiser(), so);
        server->start();
    }

    // Opens a connection without pairing; known reports whether the server already had this
    // identity among its devices. The client is also kept in clients, so TearDown can close it
    // even if the test stops early.
    std::shared_ptr<LinkClient> connectPhone(const LinkIdentity& identity, bool* known = nullptr) {
        auto c = LinkClient::create(rt.makeStrand(), *sched, "127.0.0.1", *server->state().port);
        clients.push_back(c);
        // The server's real public key is passed along, so the client expects exactly this server
        // at the other end.
        auto hello = linktest::await(rt.executor(), c->connect(identity, "phone-1", server->store().identity().publicKey(), 5s));
        if (known) *known = hello.known;
        return c;
    }
    // Pairs with the code of the window that is open now, so it can only be used after
    // startServer. The secret is left empty, as the code takes its place.
    std::shared_ptr<LinkClient> pairedPhone() {
        auto c = connectPhone(phoneIdentity);
        auto code = server->currentPairingWindow()->code;
        EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(
            call(c, LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, code, "Test phone", "Model"}}}).value));
        return c;
    }
    // The wait outlasts the call's own timeout, so a slow answer fails as the link says.
    // Replies of several megabytes take seconds to build and seal in a sanitized build.
    LinkReply call(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        return linktest::await(rt.executor(), c->call(std::move(call), 90s), linktest::hangBound());
    }
    // Gives the words of the link error that a call ends with. The closing text matches no
    // expected error, so a call that was answered against expectation is easy to spot.
    std::string failure(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        try {
            // The parameter hides the member function of the same name, hence the explicit this.
            this->call(c, std::move(call));
        } catch (const LinkError& e) {
            return e.errorDescription();
        }
        return "(answered)";
    }
    // Follows c1 unless told otherwise; passing std::nullopt leaves the choice to the server. A
    // reply of another kind makes std::get throw and fails the test.
    LinkHome subscribe(const std::shared_ptr<LinkClient>& c, std::optional<std::string> workspace = std::string("c1")) {
        return std::get<LinkReply::home>(call(c, LinkCall{LinkCall::subscribe{std::move(workspace)}}).value).value;
    }
    // The next push of kind P, passing over pushes of other kinds.
    template <class P> auto next(const std::shared_ptr<LinkClient>& c) {
        // Pushes of other kinds are dropped for good on the way. A test that needs two kinds has
        // to ask for them in the order in which they arrive.
        for (;;) {
            auto push = linktest::await(rt.executor(), c->nextPush());
            // An empty result means that the connection's pushes have ended. Without the throw
            // this loop would never finish.
            if (!push) throw std::runtime_error("no more pushes");
            if (auto* p = std::get_if<P>(&push->value)) {
                // Kinds that wrap a single value are unwrapped for the caller, and the others are
                // returned whole.
                if constexpr (requires { p->value; }) return p->value;
                else return *p;
            }
        }
    }
    // Returns once the session's strand has run what was posted to it before.
    void settle(const std::shared_ptr<LinkClient>& c) {
        EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(c, LinkCall{LinkCall::ping{}}).value));
    }
    void waitFor(const std::atomic<int>& counter, int value, const char* what) {
        // A failed ASSERT in a helper returns from the helper only: the test is marked as failed
        // but goes on with its next line.
        ASSERT_TRUE(eventually([&] { return counter.load() >= value; })) << what;
    }

    std::shared_ptr<FakeHub> hub = std::make_shared<FakeHub>();
    std::shared_ptr<SpyBridge> bridge;
    std::shared_ptr<CompanionServer> server;
    std::vector<std::shared_ptr<LinkClient>> clients;
    // One identity for the whole test, so a second connection counts as the same device.
    LinkIdentity phoneIdentity;
    std::mutex selectedMutex;
    std::optional<std::string> selected;
};

// ---------------------------------------------------------------- pairing

TEST_F(CompanionOffice, PairsWithACodeAndReconnectsAsAKnownDevice) {
    startServer();
    // Starts as true, so the check below also shows that the connection really filled it in.
    bool known = true;
    auto first = connectPhone(phoneIdentity, &known);
    EXPECT_FALSE(known);
    // An unpaired phone can connect, but its calls are answered with the request to pair first.
    EXPECT_EQ(failure(first, LinkCall{LinkCall::subscribe{}}), CompanionPeer::pairFirstText);
    // Opens a new pairing window. The code comes from this one, not from a window that was open
    // before.
    auto code = server->newPairingWindow().code;
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(
        call(first, LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, code, "Phone", "Model"}}}).value));
    EXPECT_EQ(subscribe(first).snapshot->workspaceId, "c1");
    first->close();

    // The same identity on a new connection: the server recognises the device, and subscribing
    // works without another pair call.
    auto again = connectPhone(phoneIdentity, &known);
    EXPECT_TRUE(known);
    // Served at once, no pairing.
    auto home = subscribe(again);
    ASSERT_TRUE(home.snapshot);
    EXPECT_EQ(home.snapshot->employees.size(), 2u);
}

TEST_F(CompanionOffice, PairsWithThePairingLink) {
    startServer();
    auto payload = server->pairingPayload();
    ASSERT_TRUE(payload);
    auto c = connectPhone(phoneIdentity);
    // Here the secret from the pairing link is sent and the code is left out, the reverse of the
    // other pairing test.
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(
        call(c, LinkCall{LinkCall::pair{LinkPairRequest{payload->secret, std::nullopt, "Phone", "Model"}}}).value));
    EXPECT_EQ(server->state().devices.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LinkReply::models>(call(c, LinkCall{LinkCall::models{}}).value));
}

TEST_F(CompanionOffice, UnpairingEndsCallsAndPushesAtOnce) {
    startServer();
    auto c = pairedPhone();
    subscribe(c);
    // Makes sure that the snapshot watch is running before the phone unpairs. Otherwise the
    // missing push at the end would prove nothing.
    waitFor(bridge->snapshots, 1, "first snapshot value");
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::unpair{}}).value));
    // The connection is still open, but the session is back to where it was before pairing.
    EXPECT_EQ(failure(c, LinkCall{LinkCall::models{}}), CompanionPeer::pairFirstText);
    // The office changes; the stream that watched it is gone, so nothing comes.
    task("t1", "c1", "ACME-1", "After unpairing");
    // Moves past the pause between snapshots, so one that was only being held back would go out
    // now and be noticed.
    sched->advance(CompanionPeer::snapshotPause);
    // Closing ends the push stream. The loop below then reads what had already arrived and stops
    // at the empty result.
    c->close();
    for (;;) {
        auto push = linktest::await(rt.executor(), c->nextPush());
        if (!push) break;
        EXPECT_FALSE(std::holds_alternative<LinkPush::snapshot>(push->value));
    }
    EXPECT_TRUE(server->state().devices.empty());
}

// ---------------------------------------------------------------- subscription and pushes

TEST_F(CompanionOffice, SubscribeFallsBackToTheDesktopsWorkspaceThenTheFirst) {
    startServer();
    auto c = pairedPhone();
    // Nothing is selected on the desktop yet, so the first workspace is taken.
    EXPECT_EQ(subscribe(c, std::nullopt).snapshot->workspaceId, "c1");
    {
        std::lock_guard lock(selectedMutex);
        selected = "c2";
    }
    EXPECT_EQ(subscribe(c, std::nullopt).snapshot->workspaceId, "c2");
    // A named workspace wins; an unknown one gives the first, whatever the desktop shows.
    EXPECT_EQ(subscribe(c, std::string("c1")).snapshot->workspaceId, "c1");
    auto home = subscribe(c, std::string("gone"));
    EXPECT_EQ(home.snapshot->workspaceId, "c1");
    ASSERT_EQ(home.workspaces.size(), 2u);
    EXPECT_EQ(home.workspaces[0].people.size(), 2u);
    EXPECT_EQ(home.server.id, server->serverId());
}

TEST_F(CompanionOffice, OfficeChangesArePushedAtMostFourTimesASecondWithTheNewestState) {
    startServer();
    auto c = pairedPhone();
    auto home = subscribe(c);
    EXPECT_TRUE(home.snapshot->tasks.empty());
    // The first observed value equals the home reply: not sent, then the pause. A ping
    // answered on the session's strand shows the value was taken.
    waitFor(bridge->snapshots, 1, "first value");
    settle(c);
    auto service = engine->service();
    auto create = [&](const char* title) {
        TaskDraft d;
        d.title = title;
        service->createTask(Caller::human(), std::string("c1"), d);
    };
    create("One");
    create("Two");
    create("Three");
    // Waits for the state with three tasks and not for a number of deliveries, because the writes
    // may be observed together or one at a time. Only then may the clock move, or the push could
    // carry fewer tasks.
    ASSERT_TRUE(eventually([&] { return bridge->snapshotTasks == 3; }));
    sched->advance(CompanionPeer::snapshotPause);
    // One push, carrying all three.
    EXPECT_EQ(next<LinkPush::snapshot>(c).tasks.size(), 3u);
    // Gives the session the chance to finish what it has queued before the next change is made.
    settle(c);
    create("Four");
    ASSERT_TRUE(eventually([&] { return bridge->snapshotTasks == 4; }));
    sched->advance(CompanionPeer::snapshotPause);
    // The push carries the whole state, all four tasks, and not just the task that was added.
    EXPECT_EQ(next<LinkPush::snapshot>(c).tasks.size(), 4u);
}

TEST_F(CompanionOffice, TheWorkspaceListIsPushedWhenItDiffersFromThePhones) {
    startServer();
    auto c = pairedPhone();
    EXPECT_EQ(subscribe(c).workspaces.at(1).name, "Other");
    // Changed at once: the watch's first value may already be the renamed list, and it
    // still goes out (the unchanged list of the `home` reply does not).
    db->write([](Connection& conn) { conn.execute("UPDATE company SET name = 'Renamed' WHERE id = 'c2'"); });
    // The clock is not moved in this test, so the list must not depend on a pause running out as
    // snapshots do.
    auto list = next<LinkPush::workspaces>(c);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "Renamed");
}

TEST_F(CompanionOffice, LiveAgentTextIsPushedCoalescedForTheFollowedWorkspace) {
    startServer();
    auto c = pairedPhone();
    subscribe(c);
    auto feed = engine->live();
    // e9 works in c2 while the phone follows c1. Had this text been sent, it would have been the
    // first live push instead of Ada's.
    feed->send(LiveEvent{LiveEvent::PartialText{"e9", "s9", "not followed"}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "Hel"}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "lo "}});
    feed->send(LiveEvent{LiveEvent::PartialText{"e1", "s1", "there"}});
    // The three pieces are held until this time has passed and are then joined: "Hel", "lo " and
    // "there" arrive as "Hello there".
    sched->advance(LiveTracker::coalescing);
    auto live = next<LinkPush::live>(c);
    ASSERT_TRUE(std::holds_alternative<LinkLive::text>(live.value));
    EXPECT_EQ(std::get<LinkLive::text>(live.value).employeeId, "e1");
    EXPECT_EQ(std::get<LinkLive::text>(live.value).delta, "Hello there");
    // The end of a turn arrives without another step of the clock, so it isn't held back as text
    // is.
    feed->send(LiveEvent{LiveEvent::TurnEnded{"e1", "s1"}});
    EXPECT_TRUE(std::holds_alternative<LinkLive::turnEnded>(next<LinkPush::live>(c).value));
}

TEST_F(CompanionOffice, NotificationsAfterTheConnectionArePushedOnce) {
    auto before = AppNotification::make("c1", "report", "Old", "Earlier", std::nullopt);
    // The clock stands still in a test, so the creation times are set by hand to fall on either
    // side of the connection. This one lies a second before it and must not be pushed.
    before.createdAt = sched->now() - 1s;
    db->write([&](Connection& conn) { conn.insert(before); });
    startServer();
    auto c = pairedPhone();
    // The phone has not subscribed to anything, and this notification belongs to c2. Notifications
    // are pushed whatever workspace is followed.
    auto fresh = AppNotification::make("c2", "permission", "New", "Now", std::string("didid://inbox/item-7"));
    fresh.createdAt = sched->now() + 1s;
    db->write([&](Connection& conn) { conn.insert(fresh); });
    auto pushed = next<LinkPush::notification>(c);
    EXPECT_EQ(pushed.id, fresh.id);
    EXPECT_EQ(pushed.workspaceId, "c2");
    // The item comes from the end of an inbox link. The employee link further down gives no item.
    EXPECT_EQ(pushed.itemId, "item-7");
    // A later change of the table lists it again; it is not sent twice.
    auto other = AppNotification::make("c1", "message", "Other", "Later", std::string("didid://employee/e1"));
    other.createdAt = sched->now() + 2s;
    db->write([&](Connection& conn) { conn.insert(other); });
    auto second = next<LinkPush::notification>(c);
    // The next push is already the new notification, which shows that the first one was not sent
    // again.
    EXPECT_EQ(second.id, other.id);
    EXPECT_FALSE(second.itemId);
}

TEST_F(CompanionOffice, BrowsersOfTheFollowedWorkspaceAndTheirFramesArePushed) {
    {
        std::lock_guard lock(hub->mutex);
        BrowserStatus old{"e2", "Bo", "https://a.test", "A", false, "Clicked", sched->now() - 10s, {"a"}, false};
        BrowserStatus recent{"e1", "Ada", "https://b.test", "B", true, "Typed", sched->now(), {}, true};
        // Twenty steps are recorded and only the newest eight are sent, so the history on the
        // phone runs from step 12 to step 19.
        for (int i = 0; i < 20; ++i) recent.history.push_back("step " + std::to_string(i));
        // Zed works in the other workspace, so the list below has two entries although the hub
        // reports three browsers.
        BrowserStatus elsewhere{"e9", "Zed", "https://c.test", "C", false, "", sched->now(), {}, false};
        hub->statuses = {old, recent, elsewhere};
        // The bytes need not form a picture, because frames are only compared. Changing the last
        // byte from 1 to 2 is enough to make it a new one.
        hub->frames["e1"] = {0xff, 0xd8, 1};
    }
    startServer();
    auto c = pairedPhone();
    subscribe(c);
    auto list = next<LinkPush::browsers>(c);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].employeeId, "e1"); // used last comes first
    EXPECT_TRUE(list[0].userInControl);
    ASSERT_EQ(list[0].history.size(), 8u);
    EXPECT_EQ(list[0].history.front(), "step 12");
    EXPECT_EQ(list[1].employeeId, "e2");

    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::watchBrowser{std::string("e1")}}).value));
    auto frame = next<LinkPush::browserFrame>(c);
    EXPECT_EQ(frame.employeeId, "e1");
    EXPECT_EQ(frame.jpeg, (Bytes{0xff, 0xd8, 1}));
    {
        std::lock_guard lock(hub->mutex);
        // The size and quality are the bridge's own constants, so the phone has no say in how
        // large a capture becomes.
        EXPECT_EQ(hub->asked, std::make_tuple(std::string("e1"), OfficeBridge::frameWidth, OfficeBridge::frameQuality));
    }
    // An unchanged picture is not sent again; a changed one is.
    waitFor(bridge->frameReads, 1, "first capture");
    settle(c);
    sched->advance(CompanionPeer::framesPoll);
    // The second capture returned the same bytes. Waiting for it proves that a poll took place,
    // which the absence of a push could not show.
    waitFor(bridge->frameReads, 2, "second capture");
    settle(c);
    {
        std::lock_guard lock(hub->mutex);
        hub->frames["e1"] = {0xff, 0xd8, 2};
    }
    sched->advance(CompanionPeer::framesPoll);
    // Had the unchanged picture been sent again, it would be read here first and end in 1 instead
    // of 2.
    EXPECT_EQ(next<LinkPush::browserFrame>(c).jpeg, (Bytes{0xff, 0xd8, 2}));
    // Another workspace's browser is never watched.
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::watchBrowser{std::string("e9")}}).value));
}

// ---------------------------------------------------------------- transcripts

struct Events {
    // Events of one main session of the employee, written in one transaction.
    static std::vector<int64_t> write(AppDatabase& db, const std::string& employee, const std::string& session, int n,
                                      const std::string& text = "x", RunEventKind kind = RunEventKind::assistantText) {
        // All rows go in with one transaction, so an observer sees them appear together. The ids
        // are returned in the order of insertion, which is the order in which tests expect the
        // events back.
        return db.write([&](Connection& c) {
            std::vector<int64_t> ids;
            for (int i = 0; i < n; ++i) {
                RunEvent::Init init;
                init.runId = "r1";
                init.employeeId = employee;
                init.seq = i;
                init.kind = kind;
                init.text = text;
                init.sessionId = session;
                auto e = RunEvent::make(init);
                ids.push_back(c.insert(e));
            }
            return ids;
        });
    }
};

// The phone's project must be one of the employee's workspace: another workspace's project
// opens no conversation in its folder and reads nothing under it.
TEST_F(CompanionOffice, TranscriptRefusesAProjectOfAnotherWorkspace) {
    startServer();
    project("theirs", "c2", "Theirs");
    project("ours", "c1", "Ours");
    auto c = pairedPhone();
    EXPECT_EQ(failure(c, LinkCall{LinkCall::transcript{"e1", std::nullopt, std::string("theirs"), 50}}),
              "No project theirs.");
    // The project is checked before any conversation is opened: the refused call left no session
    // row behind.
    EXPECT_TRUE(all<SessionRecord>("SELECT * FROM agent_session").empty());
    auto page = std::get<LinkReply::transcript>(
                    call(c, LinkCall{LinkCall::transcript{"e1", std::nullopt, std::string("ours"), 50}}).value)
                    .value;
    // The same call with a project of the employee's own workspace does open a conversation, so
    // the refusal above was about the project alone.
    EXPECT_TRUE(page.conversationId);
}

TEST_F(CompanionOffice, TranscriptDeltasKeepComingUntilEveryWaitingEventIsSent) {
    startServer();
    auto main = session("e1", SessionScope::main);
    auto c = pairedPhone();
    auto page = std::get<LinkReply::transcript>(
                    call(c, LinkCall{LinkCall::transcript{"e1", std::nullopt, std::nullopt, 50}}).value)
                    .value;
    EXPECT_TRUE(page.events.empty());
    EXPECT_FALSE(page.hasMore);
    EXPECT_TRUE(page.conversationId);
    // 1200 events at once, more than two batches, and nothing else changes after them.
    auto ids = Events::write(*db, "e1", main.id, 1200);
    std::vector<int64_t> received;
    // Ends only when all 1200 events have arrived. After the single write nothing wakes the watch
    // again, so a session that stopped after one batch would leave this loop waiting.
    while (received.size() < ids.size()) {
        auto delta = next<LinkPush::transcript>(c);
        EXPECT_EQ(delta.employeeId, "e1");
        // Stays empty because the phone asked without naming a session, although the events belong
        // to a particular one.
        EXPECT_FALSE(delta.requestedSessionId);
        for (const auto& e : delta.events) received.push_back(e.id);
    }
    // Comparing the complete lists catches repeated and reordered events as well as missing ones.
    EXPECT_EQ(received, ids);

    // A message queued for the employee without any new event: an empty delta with the queue.
    engine->service()->humanChat("e1", "Are you there?", std::nullopt, std::nullopt);
    auto delta = next<LinkPush::transcript>(c);
    EXPECT_TRUE(delta.events.empty());
    ASSERT_EQ(delta.queued.size(), 1u);
    EXPECT_EQ(delta.queued[0].text, "Are you there?");

    // After unwatching, nothing more comes for new events.
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::unwatchTranscript{}}).value));
    // Taken after the unwatch was answered. The number has to be the same at the end, so the later
    // events were not merely held back but never read.
    const int reads = bridge->eventReads;
    Events::write(*db, "e1", main.id, 3);
    c->close();
    for (;;) {
        auto push = linktest::await(rt.executor(), c->nextPush());
        if (!push) break;
        EXPECT_FALSE(std::holds_alternative<LinkPush::transcript>(push->value));
    }
    EXPECT_EQ(bridge->eventReads, reads);
}

TEST_F(CompanionOffice, TranscriptPagesAreBoundedByBytesAndSayThereIsMore) {
    startServer();
    auto main = session("e1", SessionScope::main);
    db->write([&](Connection& conn) {
        // 50,000 of 200,000 tokens are used, which gives the 25 percent expected at the end.
        conn.execute("UPDATE agent_session SET lastContextTokens = 50000, contextWindow = 200000 WHERE id = ?",
                     dbArgs(main.id));
    });
    // 150 events of 60,000 characters: far more than one frame holds.
    auto ids = Events::write(*db, "e1", main.id, 150, std::string(60'000, 'y'));
    auto c = pairedPhone();
    // The limit of 600 is more than the 150 events stored, so only the bound in bytes can make the
    // page shorter. All of them together would be 9,000,000 characters.
    auto page = std::get<LinkReply::transcript>(
                    call(c, LinkCall{LinkCall::transcript{"e1", main.id, std::nullopt, 600}}).value)
                    .value;
    EXPECT_TRUE(page.hasMore);
    ASSERT_FALSE(page.events.empty());
    EXPECT_LT(page.events.size(), 150u);
    EXPECT_EQ(page.events.back().id, ids.back()); // the newest are kept
    EXPECT_EQ(page.requestedSessionId, main.id);
    EXPECT_EQ(page.conversationId, main.id);
    EXPECT_EQ(page.contextPercent, 25);
}

TEST_F(CompanionOffice, SnapshotsAreBoundedByBytes) {
    // 25 tasks of 400,000 characters: more than a snapshot may carry (8 MiB).
    for (int i = 0; i < 25; ++i)
        task("t" + std::to_string(i), "c1", "ACME-" + std::to_string(i), "Big",
             TaskStatus::todo, std::nullopt, [](WorkTask& t) { t.descriptionMD = std::string(400'000, 'd'); });
    startServer();
    auto c = pairedPhone();
    auto home = subscribe(c);
    ASSERT_TRUE(home.snapshot);
    EXPECT_EQ(home.snapshot->tasks.size(), 25u);
    // The descriptions are shortened before whole tasks are dropped, so all 25 tasks are still
    // there. The 3 extra bytes are the ellipsis at the cut, which takes three bytes in UTF-8.
    for (const auto& t : home.snapshot->tasks) EXPECT_LE(t.description.size(), OfficeBridge::squeezedText + 3);
    EXPECT_EQ(home.snapshot->truncated, true);
}

TEST(OfficeBridgeFit, OnlyASnapshotThatWasCutSaysSo) {
    // Builds a snapshot whose size is governed by the number of tasks and the length of their
    // descriptions, so each case can pass a chosen budget by a chosen means.
    auto make = [](size_t tasks, size_t textSize) {
        LinkSnapshot s;
        s.workspaceId = "w1";
        for (size_t i = 0; i < tasks; ++i) {
            LinkTask t;
            t.id = "t" + std::to_string(i);
            t.description = std::string(textSize, 'd');
            s.tasks.push_back(t);
        }
        return s;
    };
    struct Case {
        // The budget is counted in bytes of the encoded JSON, which is what the test measures
        // after fitting.
        size_t tasks, textSize, budget;
        bool cut;
    };
    // The first case has 30 characters of text against 100,000 bytes. The second has 150,000
    // against the same budget, and shorter texts are enough. In the third, 200,000 characters in
    // 200 tasks meet a budget of 50,000.
    const Case cases[] = {{3, 10, 100'000, false},     // fits as it is
                          {3, 50'000, 100'000, true},  // texts shortened
                          {200, 1'000, 50'000, true}}; // tasks left out
    for (const auto& c : cases) {
        auto s = make(c.tasks, c.textSize);
        OfficeBridge::fit(s, c.budget);
        // On a snapshot that was not cut the mark stays unset and is not written as false, so it
        // takes no room in the JSON.
        EXPECT_EQ(s.truncated.has_value(), c.cut) << c.tasks << " " << c.textSize;
        const auto json = LinkCoding::encode(s);
        // Measured with the mark already in place, because the mark itself adds bytes and must fit
        // into the budget too.
        EXPECT_LE(json.size(), c.budget);
        EXPECT_EQ(json.find("\"truncated\":true") != std::string::npos, c.cut);
    }
}

// ---------------------------------------------------------------- office calls

TEST_F(CompanionOffice, ChatsAndConversations) {
    startServer();
    auto c = pairedPhone();
    subscribe(c);
    auto created = std::get<LinkReply::session>(call(c, LinkCall{LinkCall::newChat{"e1", std::nullopt}}).value).value;
    EXPECT_EQ(created.scope, "chat");
    EXPECT_TRUE(created.active);
    // The preview comes from the messages of a chat, and this one has none yet.
    EXPECT_FALSE(created.preview);
    call(c, LinkCall{LinkCall::chat{"e1", "  Plan the launch  \n", created.id, std::nullopt, false}});
    auto sessions = std::get<LinkReply::sessions>(call(c, LinkCall{LinkCall::sessions{"e1", std::nullopt}}).value).value;
    ASSERT_EQ(sessions.size(), 1u);
    // The spaces and the line break around the text were removed before it was stored.
    EXPECT_EQ(sessions[0].preview, "Plan the launch");

    // Blank text, even with an interrupt, stores nothing.
    call(c, LinkCall{LinkCall::chat{"e1", " \n ", std::nullopt, std::nullopt, true}});
    auto stored = all<Message>("SELECT * FROM message WHERE toId = 'e1' ORDER BY createdAt");
    // Counts the first message only: the blank one must not leave an empty row, even though it
    // asked for an interrupt.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bodyMD, "Plan the launch");
    EXPECT_EQ(stored[0].sessionId, created.id);
    // An interrupting chat without session goes to the office conversation, stored without one.
    call(c, LinkCall{LinkCall::chat{"e1", "Stop that", std::nullopt, std::nullopt, true}});
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE toId = 'e1' AND sessionId IS NULL").size(), 1u);

    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::archiveChat{created.id}}).value));
    // Archiving keeps the session's row and marks it as retired, so its history is not deleted.
    EXPECT_EQ(get<SessionRecord>(created.id)->state, SessionState::retired);
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::interrupt{"e1", std::nullopt}}).value));
}

TEST_F(CompanionOffice, PauseAndResumeAnEmployee) {
    startServer();
    auto c = pairedPhone();
    call(c, LinkCall{LinkCall::pause{"e2"}});
    EXPECT_EQ(get<Employee>("e2")->status, EmployeeStatus::paused);
    call(c, LinkCall{LinkCall::resume{"e2"}});
    // Only the end of the pause is checked here, not which status the employee takes up after it.
    EXPECT_NE(get<Employee>("e2")->status, EmployeeStatus::paused);
}

// The phone hears of a control whose write failed instead of an ok.
TEST_F(CompanionOffice, ControlsWhoseWriteFailsAnswerThePhoneWithTheFailure) {
    startServer();
    auto c = pairedPhone();
    auto r = Routine::make({"r1", "c1", std::string("e1"), "Standup", RoutineKind::standup, "0 9 * * *", "Go", "UTC"});
    r.nextRunAt = sched->now() + 1h;
    db->write([&](Connection& conn) { conn.insert(r); });
    // The table is the one that the call has to update. A wrong table in a case would let the call
    // succeed, and its check would then fail.
    struct Case {
        std::string name;
        std::string table;
        LinkCall call;
    };
    std::vector<Case> cases = {
        {"pause", "employee", LinkCall{LinkCall::pause{"e2"}}},
        {"resume", "employee", LinkCall{LinkCall::resume{"e2"}}},
        {"run now", "routine", LinkCall{LinkCall::runRoutine{"r1"}}},
        {"routine switch", "routine", LinkCall{LinkCall::setRoutineEnabled{"r1", false}}},
        {"model", "employee", LinkCall{LinkCall::setModel{"e1", "opus", std::nullopt, false}}},
    };
    const auto before = get<Employee>("e2")->status;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The trigger makes SQLite abort each update of the table with a text of our own, which
        // stands for a failing disk. Reads and other tables keep working, so the call gets as far
        // as its write.
        db->write([&](Connection& conn) {
            conn.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON " + k.table +
                      " BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
        });
        EXPECT_NE(failure(c, k.call).find("disk on fire"), std::string::npos);
        // The name of the trigger is used again in the next case, so it has to be dropped first.
        db->write([&](Connection& conn) { conn.exec("DROP TRIGGER refuse"); });
    }
    // After all the failures nothing may have changed: the status, the routine's switch and the
    // messages are as they were before.
    EXPECT_EQ(get<Employee>("e2")->status, before);
    EXPECT_TRUE(get<Routine>("r1")->enabled);
    // The trigger blocks the routine table and not the message table. A message sent although the
    // run could not be recorded would show up here.
    EXPECT_TRUE(all<Message>("SELECT * FROM message WHERE subject = 'Routine: Standup'").empty());
}

// A model chosen on the phone while a turn runs changes the model and keeps the status the
// turn set.
TEST_F(CompanionOffice, AModelChangeDuringATurnKeepsTheTurnsStatus) {
    startServer();
    auto c = pairedPhone();
    // Puts the employee in the middle of a turn directly in the database, without running an
    // agent.
    db->write([&](Connection& conn) {
        auto e = *Q::byId<Employee>(conn, "e1");
        e.status = EmployeeStatus::working;
        e.statusLine = "Reading the code";
        conn.update(e);
    });
    call(c, LinkCall{LinkCall::setModel{"e1", "opus", std::string("high"), false}});
    auto e = get<Employee>("e1");
    // The phone sends a short name, and the full name of the model is what gets stored.
    EXPECT_EQ(e->model, "divozo-opus-5-5");
    EXPECT_EQ(e->effort, "high");
    // Writing back a whole employee row that was read before the turn began would undo these two
    // fields.
    EXPECT_EQ(e->status, EmployeeStatus::working);
    EXPECT_EQ(e->statusLine, "Reading the code");
}

TEST_F(CompanionOffice, InboxDecisionsRepliesAndHires) {
    startServer();
    auto c = pairedPhone();
    auto question = inboxItem("q1", "c1", InboxKind::question, 1, std::string("e1"), "Which?", InboxStatus::open);
    call(c, LinkCall{LinkCall::respond{"q1", LinkDecision{LinkDecision::answer{"The blue one"}}}});
    auto answered = get<InboxItem>("q1");
    EXPECT_EQ(answered->status, InboxStatus::answered);
    EXPECT_EQ(answered->responseMD, "The blue one");

    inboxItem("m1", "c1", InboxKind::message, 2, std::string("e2"), "FYI", InboxStatus::open);
    call(c, LinkCall{LinkCall::reply{"m1", "Thanks"}});
    // The reply to the item becomes a message from the human to e2, the employee the item came
    // from.
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE toId = 'e2' AND fromKind = 'human'").size(), 1u);
    call(c, LinkCall{LinkCall::markRead{"m1"}});
    EXPECT_TRUE(get<InboxItem>("m1")->readAt);

    // The hire request carries the draft of the new employee in its payload. Approving it uses
    // this draft, so the title of the hired employee can be compared below.
    inboxItem("h1", "c1", InboxKind::hireRequest, 3, std::string("e1"), "Hire a writer", InboxStatus::open,
              [](InboxItem& i) {
                  HireDraft d;
                  d.title = "Writer";
                  d.name = "Wren";
                  d.persona = "Writes well.";
                  d.justification = "Words";
                  i.payload.hire = d;
              });
    auto hired = std::get<LinkReply::hired>(call(c, LinkCall{LinkCall::approveHire{"h1"}}).value).value;
    EXPECT_EQ(hired.title, "Writer");
    // The id in the reply has to belong to an employee who is really stored.
    EXPECT_TRUE(get<Employee>(hired.id));

    // No workspace yet: an empty list, not a failure.
    EXPECT_TRUE(std::get<LinkReply::inbox>(call(c, LinkCall{LinkCall::resolvedInbox{50}}).value).value.empty());
    subscribe(c);
    // A limit of 0 still returns one item, so the limit is raised to at least 1.
    auto one = std::get<LinkReply::inbox>(call(c, LinkCall{LinkCall::resolvedInbox{0}}).value).value;
    EXPECT_EQ(one.size(), 1u);
    auto all = std::get<LinkReply::inbox>(call(c, LinkCall{LinkCall::resolvedInbox{5000}}).value).value;
    // The large limit is not refused. What comes back holds at least two items, and none of them
    // may still be open.
    EXPECT_GE(all.size(), 2u);
    for (const auto& i : all) EXPECT_NE(i.status, "open");
}

TEST_F(CompanionOffice, TasksFromThePhone) {
    startServer();
    auto c = pairedPhone();
    // The title and the description both have spaces around them. The title is trimmed, while the
    // description has to be kept exactly as it was typed.
    LinkTaskDraft draft{"  Ship it  ", "  keep my spaces ", std::string("e1"), 1, LinkTaskStatus::todo, std::nullopt};
    // The workspace of a new task is the one the phone follows, so before subscribing there is
    // nowhere to put it.
    EXPECT_EQ(failure(c, LinkCall{LinkCall::createTask{draft}}), OfficeBridge::noWorkspaceText);
    subscribe(c);
    LinkTaskDraft blank = draft;
    // Not empty as sent, but nothing remains after trimming, so it is refused like a missing
    // title.
    blank.title = " \n";
    EXPECT_EQ(failure(c, LinkCall{LinkCall::createTask{blank}}), OfficeBridge::noTitleText);
    auto created = std::get<LinkReply::createdTask>(call(c, LinkCall{LinkCall::createTask{draft}}).value).value;
    EXPECT_EQ(created.title, "Ship it");
    EXPECT_EQ(created.description, "  keep my spaces ");
    EXPECT_EQ(created.assigneeId, "e1");

    call(c, LinkCall{LinkCall::setTaskStatus{created.id, LinkTaskStatus::inReview}});
    EXPECT_EQ(get<WorkTask>(created.id)->status, TaskStatus::inReview);
    call(c, LinkCall{LinkCall::comment{created.id, "Looks good"}});
    // Written straight to the database with the new task as its parent, so that the detail below
    // has a subtask to list.
    task("sub", "c1", "ACME-9", "Part", TaskStatus::todo, std::nullopt,
         [&](WorkTask& t) { t.parentTaskId = created.id; });
    auto detail = std::get<LinkReply::task>(call(c, LinkCall{LinkCall::task{created.id}}).value).value;
    EXPECT_EQ(detail.task.status, LinkTaskStatus::inReview);
    ASSERT_EQ(detail.subtasks.size(), 1u);
    EXPECT_EQ(detail.subtasks[0].id, "sub");
    ASSERT_FALSE(detail.activity.empty());
    EXPECT_EQ(detail.activity.back().body, "Looks good"); // oldest first
    EXPECT_EQ(detail.activity.back().kind, "comment");
    EXPECT_EQ(failure(c, LinkCall{LinkCall::task{"nope"}}), OfficeBridge::noTaskText);
}

TEST_F(CompanionOffice, RoutinesFromThePhone) {
    startServer();
    auto c = pairedPhone();
    auto r = Routine::make({"r1", "c1", std::string("e1"), "Standup", RoutineKind::standup, "0 9 * * *", "Go", "UTC"});
    r.nextRunAt = sched->now() + 1h;
    db->write([&](Connection& conn) { conn.insert(r); });
    call(c, LinkCall{LinkCall::setRoutineEnabled{"r1", false}});
    auto off = get<Routine>("r1");
    EXPECT_FALSE(off->enabled);
    // Switching a routine off also clears its next run, so no planned time remains. Switching it
    // on has to work out a new one, as checked below.
    EXPECT_FALSE(off->nextRunAt);
    call(c, LinkCall{LinkCall::setRoutineEnabled{"r1", true}});
    auto on = get<Routine>("r1");
    EXPECT_TRUE(on->enabled);
    EXPECT_TRUE(on->nextRunAt);
    // A routine that isn't there is answered with ok and not with an error.
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::setRoutineEnabled{"none", true}}).value));
    EXPECT_TRUE(std::holds_alternative<LinkReply::ok>(call(c, LinkCall{LinkCall::runRoutine{"r1"}}).value));
    auto home = subscribe(c);
    ASSERT_EQ(home.snapshot->routines.size(), 1u);
    EXPECT_EQ(home.snapshot->routines[0].name, "Standup");
}

TEST_F(CompanionOffice, MemoryDocsAndFiles) {
    startServer();
    auto c = pairedPhone();
    // Without a followed workspace, memory and documents are empty lists, while opening a file is
    // refused in words.
    EXPECT_TRUE(std::get<LinkReply::memory>(call(c, LinkCall{LinkCall::memory{std::nullopt, 10}}).value).value.empty());
    EXPECT_TRUE(std::get<LinkReply::docs>(call(c, LinkCall{LinkCall::docs{std::nullopt}}).value).value.empty());
    EXPECT_EQ(failure(c, LinkCall{LinkCall::file{"x", std::nullopt}}), OfficeBridge::noWorkspaceText);
    for (auto [id, body] : {std::pair{"m1", "The launch is in May"}, std::pair{"m2", "Prefer short answers"}}) {
        MemoryEntry m = MemoryEntry::make({id, "c1", MemoryScope::company, std::nullopt, ActorKind::human,
                                           std::nullopt, MemoryKind::fact, body, {}, 2});
        db->write([&](Connection& conn) { conn.insert(m); });
    }
    subscribe(c);
    // A search of only white space counts as no search, so both entries come back.
    EXPECT_EQ(std::get<LinkReply::memory>(call(c, LinkCall{LinkCall::memory{std::string(" \t"), 10}}).value).value.size(), 2u);
    // As for the inbox, a limit of 0 is raised to one entry.
    EXPECT_EQ(std::get<LinkReply::memory>(call(c, LinkCall{LinkCall::memory{std::nullopt, 0}}).value).value.size(), 1u);
    // The search text is trimmed before it is matched. "launch" occurs only in the first entry.
    auto found = std::get<LinkReply::memory>(call(c, LinkCall{LinkCall::memory{std::string(" launch "), 10}}).value).value;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "m1");
    EXPECT_EQ(found[0].scope, "company");

    auto docs = paths.docsDir("c1");
    std::filesystem::create_directories(docs);
    std::ofstream(docs / "plan.md") << "# Plan";
    auto list = std::get<LinkReply::docs>(call(c, LinkCall{LinkCall::docs{std::nullopt}}).value).value;
    ASSERT_EQ(list.size(), 1u);
    // The path from the list is handed back unchanged, so what the list names has to be something
    // that the file call accepts.
    auto file = std::get<LinkReply::file>(call(c, LinkCall{LinkCall::file{list[0].path, std::nullopt}}).value).value;
    EXPECT_EQ(std::string(file.data.begin(), file.data.end()), "# Plan");
}

TEST_F(CompanionOffice, AttachmentsAreStoredInTheEmployeesFolderUpToTenMegabytes) {
    startServer();
    auto c = pairedPhone();
    auto stored = std::get<LinkReply::attached>(
                      call(c, LinkCall{LinkCall::attach{"e1", "docs/report:final.pdf", Bytes{1, 2, 3}}}).value)
                      .path;
    // Only the last part of the name is kept, so "docs/" is gone, and the colon is replaced by a
    // hyphen.
    EXPECT_EQ(std::filesystem::path(stored), paths.workspaceRoot / "c1" / "people" / "e1" / "attachments" / "report-final.pdf");
    EXPECT_EQ(failure(c, LinkCall{LinkCall::attach{"ghost", "a.txt", Bytes{1}}}), OfficeBridge::goneText);
    // One byte more than the limit, the smallest attachment that has to be refused.
    Bytes big(size_t(LinkProtocol::maxAttachmentBytes) + 1, 7);
    // Ten megabytes through the sealed channel take a while under the sanitizers.
    std::string refused;
    // Written out here instead of using failure, because the call gets 120 seconds and not the 90
    // that the helper allows.
    try {
        linktest::await(rt.executor(), c->call(LinkCall{LinkCall::attach{"e1", "big.bin", big}}, 120s), linktest::hangBound());
    } catch (const LinkError& e) {
        refused = e.errorDescription();
    }
    EXPECT_EQ(refused, OfficeBridge::tooBigText);
}

// Names with line breaks, NUL or a direction override are stored cleaned, never
// refused with the file system's words; a store that fails is told in words.
TEST_F(CompanionOffice, AttachedNamesAreCleanedAndFailuresToldInWords) {
    startServer();
    auto c = pairedPhone();
    const auto folder = paths.workspaceRoot / "c1" / "people" / "e1" / "attachments";
    // The explicit length keeps the NUL from ending the name. 15 also takes in the literal's
    // closing NUL, which leaves no trace in the stored name. Line breaks, tabs and NULs become
    // spaces, while the direction override is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"two\nlines.txt", "two lines.txt"},
        {std::string("nul\0inside.txt", 15), "nul inside.txt"},
        {"evil\u202etxt.exe", "eviltxt.exe"},
        {"tab\tand\rreturn.md", "tab and return.md"},
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(stored);
        auto path = std::get<LinkReply::attached>(call(c, LinkCall{LinkCall::attach{"e1", name, Bytes{1}}}).value).path;
        EXPECT_EQ(std::filesystem::path(path), folder / stored);
    }
    // A plain file at the folder's place makes the store fail for every user, including one whom
    // file permissions would not stop.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "a file where the folder goes";
    EXPECT_EQ(failure(c, LinkCall{LinkCall::attach{"e1", "a.txt", Bytes{1}}}), OfficeBridge::unsavedText);
}

TEST_F(CompanionOffice, ModelsAndModelChoices) {
    startServer();
    auto c = pairedPhone();
    auto catalog = std::get<LinkReply::models>(call(c, LinkCall{LinkCall::models{}}).value).value;
    EXPECT_EQ(catalog.models.size(), ModelChoice::all().size());
    ASSERT_EQ(catalog.efforts.size(), 5u);
    EXPECT_EQ(catalog.efforts[3].label, "Extra high");
    // An unknown model is refused, unlike an unknown effort further down, which is only left out.
    EXPECT_EQ(failure(c, LinkCall{LinkCall::setModel{"e1", "gpt-nope", std::nullopt, false}}),
              OfficeBridge::unknownModelText);
    EXPECT_EQ(failure(c, LinkCall{LinkCall::setModel{"ghost", "opus", std::nullopt, false}}), OfficeBridge::goneText);
    call(c, LinkCall{LinkCall::setModel{"e1", "opus", std::string("high"), true}});
    auto e = get<Employee>("e1");
    EXPECT_EQ(e->model, "divozo-opus-5-5");
    EXPECT_EQ(e->effort, "high");
    EXPECT_TRUE(e->fastMode);
    // Sonnet has no fast mode; an unknown effort is none.
    call(c, LinkCall{LinkCall::setModel{"e1", "sonnet", std::string("turbo"), true}});
    // Read again, because e is a copy from before the second change. The earlier effort and fast
    // mode have to be gone and not carried over to the new model.
    e = get<Employee>("e1");
    EXPECT_EQ(e->model, "divozo-sonnet-5-5");
    EXPECT_FALSE(e->effort);
    EXPECT_FALSE(e->fastMode);
}

// ---------------------------------------------------------------- the service

class EnvironmentGuard {
public:
    // Sets variables for the lifetime of the object; a null value removes one. List each name only
    // once: a second entry would save the value set by the first, and that would remain after the
    // destructor.
    explicit EnvironmentGuard(std::vector<std::pair<const char*, const char*>> values) {
        for (auto [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied, since the pointer from getenv may not outlive a later
            // setenv. An empty optional marks a variable that wasn't set before.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    // A variable that didn't exist is removed again instead of being left empty, because code can
    // tell the two apart.
    ~EnvironmentGuard() {
        for (auto& [name, old] : saved_) {
            if (old) setenv(name, old->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(CompanionOffice, TheServiceStartsFromTheEnvironmentAndStopsItsSessions) {
    std::shared_ptr<CompanionService> service;
    {
        EnvironmentGuard env({{"DIDID_COMPANION", "1"}, {"DIDID_COMPANION_NAME", "Desk"}, {"DIDID_COMPANION_TEST_CODE", "123 456"}});
        CompanionService::Options o;
        o.advertiser = makeSilentAdvertiser();
        // Changes the options before the server is made from them, so the service listens on
        // loopback and on a port chosen by the system.
        o.adjust = [](CompanionServer::Options& so) {
            so.bindAddress = "127.0.0.1";
            so.preferredPort = 0;
        };
        service = CompanionService::create(rt, engine, hub, std::move(o));
    }
    std::promise<std::string> pairedName;
    // Registered before the start, so no pairing can be missed. A promise takes a value only once,
    // which fits the single pairing in this test.
    service->setOnPaired([&](const PairedDevice& d) { pairedName.set_value(d.name); });
    // The guard has already put the environment back by now. The service must therefore have taken
    // its switch, name and code when it was created.
    service->startIfEnabled();
    auto state = service->server().state();
    ASSERT_TRUE(state.running);
    EXPECT_EQ(service->server().serverName(), "Desk");
    EXPECT_TRUE(std::filesystem::exists(paths.appSupport / "companion.json"));

    auto c = LinkClient::create(rt.makeStrand(), *sched, "127.0.0.1", *state.port);
    clients.push_back(c);
    // No server key is passed here, unlike in connectPhone, so the client accepts the server
    // without knowing its key beforehand.
    linktest::await(rt.executor(), c->connect(phoneIdentity, "phone-9", std::nullopt, 5s));
    // The environment holds the code as "123 456" and the phone sends it without the space, so the
    // space must not count.
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(
        linktest::await(rt.executor(),
                        c->call(LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, std::string("123456"), "Pixel", "P"}}}, 5s))
            .value));
    // Waits for the callback. It may come from another thread and later than the reply to the
    // phone.
    EXPECT_EQ(pairedName.get_future().get(), "Pixel");
    auto home = std::get<LinkReply::home>(linktest::await(rt.executor(), c->call(LinkCall{LinkCall::subscribe{}}, 5s)).value).value;
    EXPECT_EQ(home.server.name, "Desk");

    std::promise<void> stopped;
    service->stop([&] { stopped.set_value(); });
    stopped.get_future().wait();
    EXPECT_FALSE(service->server().state().running);
    // Stopping ends the connections but not the pairing: the device is still listed afterwards.
    EXPECT_EQ(service->server().state().devices.size(), 1u);
    // The phone's connection ended with the stop.
    while (linktest::await(rt.executor(), c->nextPush())) {
    }
    // The loop above ended because the pushes did. This confirms that the connection was closed
    // and had not merely gone quiet.
    EXPECT_TRUE(c->isClosed());
}

TEST_F(CompanionOffice, TheServiceStaysOffWithoutTheSwitch) {
    // A value other than the "1" of the test above: "yes" does not switch the service on.
    EnvironmentGuard env({{"DIDID_COMPANION", "yes"}});
    CompanionService::Options o;
    o.advertiser = makeSilentAdvertiser();
    auto service = CompanionService::create(rt, engine, hub, std::move(o));
    service->startIfEnabled();
    EXPECT_FALSE(service->server().state().running);
    bool stopped = false;
    service->stop([&] { stopped = true; });
    // Nothing was running, so the callback has been called by the time stop returns. That is why a
    // plain bool is enough and there is no wait.
    EXPECT_TRUE(stopped);
}

// ---------------------------------------------------------------- conversions and reads

TEST(CompanionBridgeRules, FileNames) {
    // White space and dots are trimmed at both ends, a closing slash is ignored, and a name with
    // nothing left becomes "Attachment". A name of 120 characters passes, while one of 125 is cut
    // to 100. With an extension only the part before it is cut: 126 letters and ".txt" become 100
    // letters and ".txt".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"docs/report:final.pdf", "report-final.pdf"},
        {" ..notes.txt.. \n", "notes.txt"},
        {"folder/", "folder"},
        {"", "Attachment"},
        {" . . ", "Attachment"},
        {std::string(120, 'a'), std::string(120, 'a')},
        {std::string(125, 'b'), std::string(100, 'b')},
        {std::string(126, 'c') + ".txt", std::string(100, 'c') + ".txt"},
        {"two\nlines.txt", "two lines.txt"},
        {std::string("nul\0inside.txt", 15), "nul inside.txt"},
        {"evil\u202etxt.exe", "eviltxt.exe"},
        {"\u202e\n", "Attachment"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OfficeBridge::fileName(in), out) << in;
}

TEST(CompanionBridgeRules, RunEventTextsAreCutByKind) {
    struct Case {
        RunEventKind kind;
        size_t length;
        size_t sent;
    };
    // A cut text ends in an ellipsis that counts as one character. With a limit of 1500, a text of
    // 1501 letters becomes 1500 letters and the ellipsis, again 1501, so the expected length is
    // the same whether it was cut or not.
    for (auto c : {Case{RunEventKind::toolResult, 1500, 1500}, Case{RunEventKind::toolResult, 1501, 1501},
                   Case{RunEventKind::stderr, 1501, 1501}, Case{RunEventKind::toolUse, 8000, 8000},
                   Case{RunEventKind::toolUse, 8001, 8001}, Case{RunEventKind::assistantText, 60'000, 60'000}}) {
        RunEvent e;
        e.kind = c.kind;
        e.text = std::string(c.length, 'z');
        auto l = LinkReads::link(e);
        // The event was never stored, so it has no database id, and the link sends 0 instead.
        EXPECT_EQ(l.id, 0);
        // The size in bytes gives a cut away where the character count cannot: 1500 letters and a
        // three-byte ellipsis are 1503 bytes, not 1501.
        const bool cut = l.text.size() != c.length;
        EXPECT_EQ(graphemes(l.text).size(), c.sent);
        EXPECT_EQ(cut, c.length > LinkRunEvent::textLimit(toString(c.kind)));
        if (cut) EXPECT_EQ(l.text.substr(l.text.size() - 3), "\u2026");
    }
}

TEST_F(CompanionOffice, ReadsOfQueuesConversationsAndEvents) {
    auto main = session("e1", SessionScope::main);
    auto chatSession = session("e1", SessionScope::chat);
    // Four messages that differ in one respect each: plain, tied to a project, tied to a chat, and
    // sent by a colleague. Each query below has to pick the right ones, and the colleague's
    // message must appear in none of them.
    message({.to = "e1", .fromKind = ActorKind::human, .body = "plain"});
    message({.to = "e1", .fromKind = ActorKind::human, .body = "of p1", .projectId = std::string("p1")});
    message({.to = "e1", .fromKind = ActorKind::human, .body = "in chat", .sessionId = chatSession.id});
    message({.to = "e1", .fromKind = ActorKind::employee, .fromId = std::string("e2"), .body = "from a colleague"});
    auto mainEvents = Events::write(*db, "e1", main.id, 3);
    Events::write(*db, "e1", chatSession.id, 2);
    db->read([&](Connection& c) {
        auto texts = [](const std::vector<LinkQueuedMessage>& q) {
            std::vector<std::string> out;
            for (const auto& m : q) out.push_back(m.text);
            return out;
        };
        // Without a session or project only the plain message is queued. Naming the project adds
        // its message to the plain one, while naming the chat gives that chat's message alone.
        EXPECT_EQ(texts(LinkReads::queued(c, "e1", std::nullopt, std::nullopt)), std::vector<std::string>{"plain"});
        EXPECT_EQ(texts(LinkReads::queued(c, "e1", std::nullopt, std::string("p1"))),
                  (std::vector<std::string>{"plain", "of p1"}));
        EXPECT_EQ(texts(LinkReads::queued(c, "e1", chatSession.id, std::nullopt)), std::vector<std::string>{"in chat"});
        auto chats = LinkReads::chatSessions(c, "e1", std::nullopt);
        // The main session is not a chat, so only one of the two sessions is listed.
        ASSERT_EQ(chats.size(), 1u);
        EXPECT_EQ(chats[0].preview, "in chat");
        // Without a session, chat events never come; after the last id, nothing again.
        auto events = LinkReads::events(c, "e1", std::nullopt, std::nullopt, 0);
        // Five events are stored for the employee, and the two of the chat are left out.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(*events.back().id, mainEvents.back());
        // The id is an exclusive lower bound: reading on from the last event returns nothing, so
        // an event is not delivered twice.
        EXPECT_TRUE(LinkReads::events(c, "e1", std::nullopt, std::nullopt, mainEvents.back()).empty());
    });
}

} // namespace
} // namespace didid
