#include "LinkTestPeers.h"

#include <algorithm>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <asio/write.hpp>

namespace didid::linktest {
namespace {

class LinkEndToEnd : public ::testing::Test {
protected:
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    Runtime runtime{Runtime::Options{2, 1, scheduler}};
    TestServer server{runtime, *scheduler};
    LinkIdentity phoneIdentity;

    std::shared_ptr<LinkClient> client() {
        return LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", server.port());
    }
    ServerHello connect(const std::shared_ptr<LinkClient>& c, std::optional<Bytes> pinned = std::nullopt) {
        return await(runtime.executor(), c->connect(phoneIdentity, "phone-1", std::move(pinned), 5s));
    }
    LinkReply call(const std::shared_ptr<LinkClient>& c, LinkCall call, std::chrono::milliseconds timeout = 5s) {
        return await(runtime.executor(), c->call(std::move(call), timeout));
    }
    std::string callFailure(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        try {
            this->call(c, std::move(call));
        } catch (const LinkError& e) {
            return e.errorDescription();
        }
        return "(answered)";
    }
    // Waits (in real time, for the loopback I/O) until exactly `n` timers are armed.
    void waitForPending(size_t n) {
        const auto giveUp = std::chrono::steady_clock::now() + hangBound();
        while (scheduler->pending() != n) {
            if (std::chrono::steady_clock::now() > giveUp)
                throw std::runtime_error(std::to_string(scheduler->pending()) + " timers armed, not " + std::to_string(n));
            std::this_thread::yield();
        }
    }
    void TearDown() override {
        runtime.shutdown();
        // Timers hold executors: the runtime must drop the scheduler before its context.
        scheduler.reset();
    }
};

TEST_F(LinkEndToEnd, PairThenReconnectAsAKnownPhone) {
    auto phone = client();
    auto hello = connect(phone, server.identity.publicKey());
    EXPECT_EQ(hello.v, 1);
    EXPECT_EQ(hello.serverId, "server-1");
    EXPECT_FALSE(hello.known);
    EXPECT_EQ(hello.staticKey, server.identity.publicKey());

    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(phone, LinkCall{LinkCall::ping{}}).value));
    EXPECT_EQ(callFailure(phone, LinkCall{LinkCall::subscribe{}}), "Pair this phone with your Mac first.");
    EXPECT_EQ(callFailure(phone, pairCall("000000")), "That code isn't right.");
    auto paired = call(phone, pairCall("123456"));
    auto& info = std::get<LinkReply::paired>(paired.value).value;
    EXPECT_EQ(info.protocolVersion, 1);
    EXPECT_TRUE(info.supports("models"));
    auto home = call(phone, LinkCall{LinkCall::subscribe{std::string("w9")}});
    EXPECT_EQ(std::get<LinkReply::home>(home.value).value.workspaces.at(0).id, "w9");
    phone->close();

    auto again = client();
    EXPECT_TRUE(connect(again, server.identity.publicKey()).known);
    EXPECT_TRUE(std::holds_alternative<LinkReply::home>(call(again, LinkCall{LinkCall::subscribe{}}).value));
    auto address = again->resolvedAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->first, "127.0.0.1");
    EXPECT_EQ(address->second, server.port());
}

TEST_F(LinkEndToEnd, LargeMessagesTravelCompressedBothWays) {
    auto phone = client();
    connect(phone);
    call(phone, pairCall("123456"));
    std::string text(200'000, 'a');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + i % 26);
    auto reply = call(phone, LinkCall{LinkCall::chat{"e", text, std::nullopt, std::nullopt, false}});
    EXPECT_EQ(std::get<LinkReply::memory>(reply.value).value.at(0).body, text + text);
}

TEST_F(LinkEndToEnd, PinnedKeyMismatchIsRefused) {
    auto phone = client();
    Bytes other = LinkIdentity().publicKey();
    try {
        connect(phone, other);
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::serverKeyChanged);
    }
}

TEST_F(LinkEndToEnd, FailedRepliesAreSentNeverSilence) {
    auto phone = client();
    connect(phone);
    call(phone, pairCall("123456"));
    // A handler that throws.
    EXPECT_EQ(callFailure(phone, LinkCall{LinkCall::chat{"e", "boom", std::nullopt, std::nullopt, false}}),
              "The employee could not be reached.");
    // A reply that cannot be encoded (a number that is not finite).
    EXPECT_EQ(callFailure(phone, LinkCall{LinkCall::docs{}}), LinkServerSession::unencodableReplyText);
    // A reply larger than one frame even when compressed.
    EXPECT_EQ(callFailure(phone, LinkCall{LinkCall::memory{std::nullopt, 13'000'000}}),
              LinkServerSession::oversizeReplyText);
    // The link goes on.
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(phone, LinkCall{LinkCall::ping{}}).value));
}

TEST_F(LinkEndToEnd, PushesArriveBesideRepliesAndTheBufferKeepsTheNewest) {
    auto phone = client();
    connect(phone);
    call(phone, pairCall("123456"));
    call(phone, LinkCall{LinkCall::task{"T-1"}});
    auto push = await(runtime.executor(), phone->nextPush());
    ASSERT_TRUE(push);
    EXPECT_EQ(std::get<LinkPush::notification>(push->value).value.title, "T-1");

    call(phone, LinkCall{LinkCall::resume{"1005"}});
    auto firstKept = await(runtime.executor(), phone->nextPush());
    EXPECT_EQ(std::get<LinkLive::text>(std::get<LinkPush::live>(firstKept->value).value.value).delta, "5");
    phone->close();
    int rest = 0;
    while (await(runtime.executor(), phone->nextPush())) ++rest;
    EXPECT_EQ(rest, 999);
}

// Sessions that encode their frames elsewhere: on a context the test runs by hand, or on
// a pool of threads that finish in any order.
class LinkEncodedEndToEnd : public ::testing::Test {
protected:
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    Runtime runtime{Runtime::Options{2, 1, scheduler}};
    asio::io_context byHand;
    asio::thread_pool pool{4};
    LinkIdentity phoneIdentity;

    std::shared_ptr<LinkClient> client(TestServer& server) {
        auto c = LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", server.port());
        await(runtime.executor(), c->connect(phoneIdentity, "phone-1", std::nullopt, 5s));
        return c;
    }
    LinkReply call(const std::shared_ptr<LinkClient>& c, LinkCall call) {
        return await(runtime.executor(), c->call(std::move(call), 5s));
    }
    void TearDown() override {
        runtime.shutdown();
        pool.join();
        scheduler.reset();
    }
};

TEST_F(LinkEncodedEndToEnd, TheSessionGoesOnWhileItsRepliesAreEncoded) {
    TestServer server(runtime, *scheduler, byHand.get_executor());
    auto phone = client(server);
    auto first = asio::co_spawn(runtime.executor(), phone->call(LinkCall{LinkCall::ping{}}, 20s), asio::use_future);
    auto second = asio::co_spawn(runtime.executor(), phone->call(pairCall("000000"), 20s), asio::use_future);
    // Both calls are read and answered while the first reply still waits to be encoded.
    const auto giveUp = std::chrono::steady_clock::now() + hangBound();
    for (;;) {
        {
            std::lock_guard lock(server.handler->mutex);
            if (server.handler->calls == 2) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "calls never handled";
        std::this_thread::yield();
    }
    EXPECT_NE(first.wait_for(0s), std::future_status::ready);
    // Encoded, the replies leave in the order of their calls.
    while (second.wait_for(0s) != std::future_status::ready) {
        byHand.poll();
        byHand.restart();
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "replies never sent";
        std::this_thread::yield();
    }
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(first.get().value));
    try {
        second.get();
        ADD_FAILURE() << "paired with a wrong code";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.errorDescription(), "That code isn't right.");
    }
}

TEST_F(LinkEncodedEndToEnd, FramesKeepTheirOrderWhateverOrderTheyAreEncodedIn) {
    TestServer server(runtime, *scheduler, pool.get_executor());
    auto phone = client(server);
    call(phone, pairCall("123456"));
    // Pushes of every size, then the reply, from one call.
    call(phone, LinkCall{LinkCall::resume{"400"}});
    for (int i = 0; i < 400; ++i) {
        auto push = await(runtime.executor(), phone->nextPush());
        ASSERT_TRUE(push);
        EXPECT_EQ(std::get<LinkLive::text>(std::get<LinkPush::live>(push->value).value.value).delta, std::to_string(i));
    }
    // A large compressed reply, and replies that cannot go become failures as before.
    std::string text(200'000, 'a');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + i % 26);
    auto reply = call(phone, LinkCall{LinkCall::chat{"e", text, std::nullopt, std::nullopt, false}});
    EXPECT_EQ(std::get<LinkReply::memory>(reply.value).value.at(0).body, text + text);
    try {
        call(phone, LinkCall{LinkCall::memory{std::nullopt, 13'000'000}});
        ADD_FAILURE() << "answered";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.errorDescription(), LinkServerSession::oversizeReplyText);
    }
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(phone, LinkCall{LinkCall::ping{}}).value));
}

// Every deadline here is a manual timer: the test waits for the exact set of armed timers,
// then moves the clock.
TEST_F(LinkEndToEnd, CallTimeoutsLateRepliesAndClose) {
    auto phone = client();
    connect(phone);
    call(phone, pairCall("123456"));
    // Answered calls leave no timer behind.
    waitForPending(0);
    // The computer takes a minute; the phone waits one second.
    auto slow = asio::co_spawn(runtime.executor(), phone->call(LinkCall{LinkCall::pause{"e"}}, 1s), asio::use_future);
    // The slow call's deadline and the computer's sleep.
    waitForPending(2);
    scheduler->advance(999ms);
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    scheduler->advance(1ms);
    try {
        slow.get();
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::timedOut);
    }
    scheduler->advance(60s); // the late reply is dropped
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(call(phone, LinkCall{LinkCall::ping{}}).value));

    // Closing while two calls wait fails both.
    waitForPending(0);
    auto a = asio::co_spawn(runtime.executor(), phone->call(LinkCall{LinkCall::pause{"e"}}, 100s), asio::use_future);
    auto b = asio::co_spawn(runtime.executor(), phone->call(LinkCall{LinkCall::pause{"e"}}, 100s), asio::use_future);
    // Both calls' deadlines and the computer's sleep for the first (it serves one at a time).
    waitForPending(3);
    phone->close();
    phone->close();
    for (auto* f : {&a, &b}) {
        try {
            f->get();
            FAIL();
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), LinkError::Kind::closed);
        }
    }
    EXPECT_EQ(callFailure(phone, LinkCall{LinkCall::ping{}}), "The connection closed.");
    // Only the computer's sleep is left: the failed calls dropped their deadlines.
    EXPECT_EQ(scheduler->pending(), 1u);
    scheduler->advance(200s); // let the computer's slow handler finish before shutdown
}

// ---------------------------------------------------------------- a phone that misbehaves

TEST_F(LinkEndToEnd, UnknownCallKindGetsAFailureForItsIdAndTheLinkGoesOn) {
    RawPhone phone(runtime, *scheduler, server.port());
    phone.handshake();
    phone.sendJson(R"({"call":{"id":7,"_1":{"teleport":{"to":"moon"}}}})");
    auto f = phone.receiveFrame();
    auto& r = std::get<LinkFrame::reply>(f.value);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(failureText(r.body), LinkServerSession::unknownCallText);
    // A known call with a missing argument is answered the same way.
    phone.sendJson(R"({"call":{"id":8,"_1":{"chat":{"employeeId":"e","text":"t"}}}})");
    EXPECT_EQ(failureText(std::get<LinkFrame::reply>(phone.receiveFrame().value).body),
              LinkServerSession::unknownCallText);
    // Not even a call id: dropped, and the next call is served.
    phone.sendJson(R"({"hello":1})");
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(phone.call(9, LinkCall{LinkCall::ping{}}).value));
}

TEST_F(LinkEndToEnd, TamperedFramesCloseTheConnectionWithoutAReply) {
    RawPhone phone(runtime, *scheduler, server.port());
    phone.handshake();
    auto sealed = phone.seal(LinkCoding::encode(LinkFrame{LinkFrame::call{1, LinkCall{LinkCall::ping{}}}}));
    sealed[12] ^= 0x01;
    phone.sendRaw(sealed);
    EXPECT_TRUE(phone.closedByPeer());
}

TEST_F(LinkEndToEnd, ReplayedFramesCloseTheConnection) {
    RawPhone phone(runtime, *scheduler, server.port());
    phone.handshake();
    auto sealed = phone.seal(LinkCoding::encode(LinkFrame{LinkFrame::call{1, LinkCall{LinkCall::ping{}}}}));
    phone.sendRaw(sealed);
    EXPECT_TRUE(std::holds_alternative<LinkFrame::reply>(phone.receiveFrame().value));
    phone.sendRaw(sealed);
    EXPECT_TRUE(phone.closedByPeer());
}

TEST_F(LinkEndToEnd, ReorderedFramesCloseTheConnection) {
    RawPhone phone(runtime, *scheduler, server.port());
    phone.handshake();
    auto first = phone.seal(LinkCoding::encode(LinkFrame{LinkFrame::call{1, LinkCall{LinkCall::ping{}}}}));
    auto second = phone.seal(LinkCoding::encode(LinkFrame{LinkFrame::call{2, LinkCall{LinkCall::ping{}}}}));
    phone.sendRaw(second);
    phone.sendRaw(first);
    EXPECT_TRUE(phone.closedByPeer());
}

TEST_F(LinkEndToEnd, HelloChecks) {
    {
        // A 31-byte static key: no server hello at all.
        RawPhone phone(runtime, *scheduler, server.port());
        auto h = phone.hello();
        h.staticKey.pop_back();
        phone.sendRaw(bytesOf(LinkCoding::encode(h)));
        EXPECT_TRUE(phone.closedByPeer());
    }
    {
        // A newer phone still gets the whole server hello, then the close.
        RawPhone phone(runtime, *scheduler, server.port());
        auto reply = phone.handshake(phone.hello(2));
        EXPECT_EQ(reply.v, 1);
        EXPECT_EQ(reply.serverName, "Test computer");
        EXPECT_TRUE(phone.closedByPeer());
    }
    {
        // A hello larger than a few KiB is refused before it is read.
        RawPhone phone(runtime, *scheduler, server.port());
        auto h = phone.hello();
        h.deviceId = std::string(LinkServerSession::helloFrameLimit, 'd');
        phone.sendRaw(bytesOf(LinkCoding::encode(h)));
        EXPECT_TRUE(phone.closedByPeer());
    }
}

TEST_F(LinkEndToEnd, SilentPhoneIsDroppedAfterTenSeconds) {
    RawPhone phone(runtime, *scheduler, server.port());
    while (!server.lastSession()) std::this_thread::yield();
    auto session = server.lastSession();
    // The start deadline is gone once the hello is awaited; the one timer left is its deadline.
    while (!session->awaitingHello()) std::this_thread::yield();
    waitForPending(1);
    scheduler->advance(9s);
    EXPECT_FALSE(session->isClosed());
    EXPECT_EQ(scheduler->pending(), 1u);
    scheduler->advance(1s);
    EXPECT_TRUE(phone.closedByPeer());
    // The phone may see the close before the session has finished closing.
    const auto giveUp = std::chrono::steady_clock::now() + hangBound();
    while (!session->isClosed() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    EXPECT_TRUE(session->isClosed());
}

std::string paddedPing(int64_t id, size_t spaces) {
    return LinkCoding::encode(LinkFrame{LinkFrame::call{id, LinkCall{LinkCall::ping{}}}}) + std::string(spaces, ' ');
}

TEST_F(LinkEndToEnd, FramesBeforePairingAreSmall) {
    {
        // A frame above the unpaired limit is refused by its length alone.
        RawPhone phone(runtime, *scheduler, server.port());
        phone.handshake();
        auto noise = LinkHandshake::randomNonce(LinkServerSession::unpairedFrameLimit + 100);
        phone.sendRaw(phone.channel->seal(noise));
        EXPECT_TRUE(phone.closedByPeer());
    }
    {
        // A small compressed frame that would expand past the limit: refused too.
        RawPhone phone(runtime, *scheduler, server.port());
        phone.handshake();
        auto sealed = phone.seal(paddedPing(1, 200'000));
        ASSERT_LT(sealed.size(), LinkServerSession::unpairedFrameLimit);
        phone.sendRaw(sealed);
        EXPECT_TRUE(phone.closedByPeer());
    }
    {
        // Once paired, the same frames are served.
        RawPhone phone(runtime, *scheduler, server.port());
        phone.handshake();
        EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(phone.call(1, pairCall("123456")).value));
        phone.sendJson(paddedPing(2, 200'000));
        EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(std::get<LinkFrame::reply>(phone.receiveFrame().value).body.value));
    }
}

// A push told when it is written lets a stream keep one in flight: each callback runs once
// its frame is written, in the order sent; a push too large to go is told too, so the
// stream does not stall.
TEST_F(LinkEndToEnd, APushTellsWhenItIsWrittenOrDropped) {
    RawPhone phone(runtime, *scheduler, server.port());
    phone.handshake();
    EXPECT_TRUE(std::holds_alternative<LinkReply::paired>(phone.call(1, pairCall("123456")).value));
    auto session = server.lastSession();
    ASSERT_TRUE(session);
    std::mutex m;
    std::vector<std::string> told;
    auto tell = [&](std::string what) {
        return [&, what = std::move(what)] {
            std::lock_guard lock(m);
            told.push_back(what);
        };
    };
    // Random bytes do not compress: a frame of several megabytes.
    const auto big = LinkHandshake::randomNonce(6 * 1024 * 1024);
    const auto tooBig = LinkHandshake::randomNonce(size_t(LinkProtocol::maxFrameBytes));
    asio::post(session->executor(), [&] {
        session->push(LinkPush{LinkPush::browserFrame{"e1", big}}, tell("big"));
        session->push(LinkPush{LinkPush::browserFrame{"e1", tooBig}}, tell("dropped"));
        session->push(LinkPush{LinkPush::browserFrame{"e1", Bytes{1, 2, 3}}}, tell("small"));
    });
    auto jpegOf = [](const LinkFrame& f) {
        return std::get<LinkPush::browserFrame>(std::get<LinkFrame::push>(f.value).value.value).jpeg;
    };
    EXPECT_EQ(jpegOf(phone.receiveFrame()), big);
    EXPECT_EQ(jpegOf(phone.receiveFrame()), (Bytes{1, 2, 3}));
    // A ping answered after them: the session's strand has run the callbacks of what the
    // socket finished writing before it.
    EXPECT_TRUE(std::holds_alternative<LinkReply::pong>(phone.call(2, LinkCall{LinkCall::ping{}}).value));
    std::lock_guard lock(m);
    auto at = [&](const char* what) { return std::find(told.begin(), told.end(), what) - told.begin(); };
    ASSERT_EQ(told.size(), 3u);
    EXPECT_LT(at("big"), at("small"));
    EXPECT_LT(at("dropped"), 3);
}

// ---------------------------------------------------------------- a computer that misbehaves

// Answers one hello with the given text and keeps the connection open.
class FakeServer {
public:
    FakeServer(Runtime& runtime, std::string reply) : listener_(runtime.executor(), "127.0.0.1", 0) {
        runtime.spawn(runtime.makeStrand(), serve(runtime.makeStrand(), std::move(reply)), "fake link server");
    }
    uint16_t port() const { return listener_.port(); }

private:
    asio::awaitable<void> serve(asio::any_io_executor strand, std::string reply) {
        auto socket = co_await listener_.accept(strand);
        co_await socket->start();
        co_await socket->receive();
        socket->send(bytesOf(reply));
        try {
            co_await socket->receive();
        } catch (...) {
        }
    }
    LinkListener listener_;
};

TEST_F(LinkEndToEnd, ClientRefusesOddServerHellos) {
    auto serverHello = [&](int64_t v) {
        LinkIdentity a, b;
        return LinkCoding::encode(ServerHello{v, "s", "n", a.publicKey(), b.publicKey(), Bytes(16, 1), false});
    };
    const std::pair<std::string, std::string> cases[] = {
        {serverHello(2), "Couldn't set up a secure connection: update the Didid app on your phone"},
        {serverHello(0), "Couldn't set up a secure connection: update Didid on your Mac"},
        {"{\"v\":1}", "Couldn't set up a secure connection: unexpected reply"},
    };
    for (const auto& [reply, expected] : cases) {
        FakeServer fake(runtime, reply);
        auto phone = LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", fake.port());
        try {
            await(runtime.executor(), phone->connect(phoneIdentity, "p", std::nullopt, 5s));
            FAIL() << expected;
        } catch (const LinkError& e) {
            EXPECT_EQ(e.errorDescription(), expected);
        }
        phone->close();
    }
}

TEST_F(LinkEndToEnd, ConnectingWhereNothingListensFailsPromptly) {
    uint16_t port = 0;
    {
        LinkListener probe(runtime.executor(), "127.0.0.1", 0);
        port = probe.port();
    }
    auto phone = LinkClient::create(runtime.makeStrand(), *scheduler, "127.0.0.1", port);
    EXPECT_THROW(await(runtime.executor(), phone->connect(phoneIdentity, "p", std::nullopt, 5s)), std::system_error);
}

// ---------------------------------------------------------------- framing

class LinkFraming : public LinkEndToEnd {
protected:
    // A plain TCP peer writing raw bytes to a LinkSocket that the test reads.
    struct Pair {
        std::shared_ptr<LinkSocket> socket;
        asio::ip::tcp::socket raw;
    };
    Pair connectPair() {
        LinkListener listener(runtime.executor(), "127.0.0.1", 0);
        auto strand = runtime.makeStrand();
        auto accepted = asio::co_spawn(strand, listener.accept(strand), asio::use_future);
        asio::ip::tcp::socket raw(runtime.io());
        raw.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), listener.port()));
        return Pair{accepted.get(), std::move(raw)};
    }
    std::string receiveError(const std::shared_ptr<LinkSocket>& s) {
        try {
            await(s->executor(), s->receive());
        } catch (const LinkError& e) {
            return e.errorDescription();
        }
        return "(received)";
    }
};

TEST_F(LinkFraming, LengthPrefixLimits) {
    {
        auto p = connectPair();
        Bytes frame = {0x01, 0x00, 0x00, 0x00};
        frame.resize(4 + 16'777'216, 'x');
        auto got = asio::co_spawn(p.socket->executor(), p.socket->receive(), asio::use_future);
        asio::write(p.raw, asio::buffer(frame));
        EXPECT_EQ(got.get().size(), 16'777'216u);
    }
    {
        auto p = connectPair();
        Bytes prefix = {0x01, 0x00, 0x00, 0x01};
        asio::write(p.raw, asio::buffer(prefix));
        EXPECT_EQ(receiveError(p.socket), "Unexpected data from the other side (size 16777217).");
    }
    {
        auto p = connectPair();
        Bytes prefix = {0, 0, 0, 0};
        asio::write(p.raw, asio::buffer(prefix));
        EXPECT_EQ(receiveError(p.socket), "Unexpected data from the other side (size 0).");
    }
}

TEST_F(LinkFraming, TwoFramesInOneSegmentAndCloseMidFrame) {
    auto p = connectPair();
    Bytes two = {0, 0, 0, 2, 'h', 'i', 0, 0, 0, 3, 'y', 'o', 'u'};
    asio::write(p.raw, asio::buffer(two));
    EXPECT_EQ(await(p.socket->executor(), p.socket->receive()), (Bytes{'h', 'i'}));
    EXPECT_EQ(await(p.socket->executor(), p.socket->receive()), (Bytes{'y', 'o', 'u'}));
    Bytes partial = {0, 0, 0, 9, 'a', 'b'};
    asio::write(p.raw, asio::buffer(partial));
    p.raw.close();
    EXPECT_EQ(receiveError(p.socket), "The connection closed.");

    auto q = connectPair();
    Bytes half = {0, 0};
    asio::write(q.raw, asio::buffer(half));
    q.raw.close();
    EXPECT_EQ(receiveError(q.socket), "The connection closed.");
}

asio::awaitable<int> quick() { co_return 42; }
asio::awaitable<int> failing() {
    throw LinkError::badFrame("x");
    co_return 0;
}

TEST_F(LinkFraming, DeadlineWrapper) {
    auto ex = runtime.makeStrand();
    EXPECT_EQ(await(ex, linkWithTimeout<int>(*scheduler, 5s, quick(), nullptr)), 42);
    scheduler->advance(10s); // the cancelled deadline does nothing afterwards
    try {
        await(ex, linkWithTimeout<int>(*scheduler, 5s, failing(), nullptr));
        FAIL();
    } catch (const LinkError& e) {
        EXPECT_EQ(e.detail(), "x");
    }
}

} // namespace
} // namespace didid::linktest
