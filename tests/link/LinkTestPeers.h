#pragma once

// Loopback peers for the link tests: a computer-side server built on LinkServerSession,
// and a hand-driven phone that speaks the wire format step by step so tests can send
// what a faulty or hostile phone would.

#include "core/runtime/Runtime.h"
#include "link/LinkClient.h"
#include "link/LinkServerSession.h"

#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>

namespace didid::linktest {

using namespace std::chrono_literals;

// A bound of real time that only tells a hang: a step may compress a 13 MB reply, which a
// busy machine or a sanitized build takes many seconds for. DIDID_TEST_TIME_FACTOR (a whole
// number, 1 when unset) stretches it for a run that knows it is slower still.
inline std::chrono::seconds hangBound(std::chrono::seconds base = 120s) {
    static const int factor = [] {
        const char* set = std::getenv("DIDID_TEST_TIME_FACTOR");
        const int n = set ? std::atoi(set) : 1;
        return n > 0 ? n : 1;
    }();
    return base * factor;
}

// Runs a coroutine on `ex` and waits for it (a real-time wait for I/O, bounded only to tell a hang).
template <class T> T await(asio::any_io_executor ex, asio::awaitable<T> op, std::chrono::seconds limit = hangBound()) {
    auto f = asio::co_spawn(ex, std::move(op), asio::use_future);
    if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("timed out waiting for the link");
    if constexpr (std::is_void_v<T>) f.get();
    else return f.get();
}

inline std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// What the tests' computer answers.
class TestHandler : public LinkCallHandler {
public:
    explicit TestHandler(Scheduler& scheduler) : scheduler_(scheduler) {}

    bool knows(const Bytes& key) override {
        std::lock_guard lock(mutex);
        return paired.count(key) > 0;
    }
    asio::awaitable<LinkReply> handle(LinkServerSession& session, LinkCall call) override;
    void closed(LinkServerSession&) override {
        std::lock_guard lock(mutex);
        ++closedSessions;
    }

    LinkServerInfo info{"server-1", "Test computer", "dev", 1, LinkFeature::allNames()};
    std::mutex mutex;
    std::set<Bytes> paired;
    int closedSessions = 0;
    int calls = 0;

private:
    Scheduler& scheduler_;
};

class TestServer {
public:
    // `encoder`: where the sessions encode their frames (none: on their strands).
    TestServer(Runtime& runtime, Scheduler& scheduler, asio::any_io_executor encoder = {})
        : handler(std::make_shared<TestHandler>(scheduler)), runtime_(runtime), scheduler_(scheduler),
          encoder_(std::move(encoder)), listener_(runtime.executor(), "127.0.0.1", 0) {
        runtime_.spawn(runtime_.executor(), acceptLoop(), "link test accept");
    }
    ~TestServer() { listener_.close(); }
    uint16_t port() const { return listener_.port(); }
    std::shared_ptr<LinkServerSession> lastSession() {
        std::lock_guard lock(mutex_);
        return sessions_.empty() ? nullptr : sessions_.back();
    }

    LinkIdentity identity;
    std::shared_ptr<TestHandler> handler;

private:
    asio::awaitable<void> acceptLoop() {
        for (;;) {
            auto strand = runtime_.makeStrand();
            std::shared_ptr<LinkSocket> socket;
            try {
                socket = co_await listener_.accept(strand);
            } catch (...) {
                co_return;
            }
            auto session = std::make_shared<LinkServerSession>(
                socket, scheduler_, identity,
                LinkServerSession::Options{"server-1", "Test computer", std::chrono::milliseconds(0), encoder_}, handler);
            {
                std::lock_guard lock(mutex_);
                sessions_.push_back(session);
            }
            runtime_.spawn(strand, session->run(), "link test session");
        }
    }

    Runtime& runtime_;
    Scheduler& scheduler_;
    asio::any_io_executor encoder_;
    LinkListener listener_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<LinkServerSession>> sessions_;
};

// A phone driven by hand over a LinkSocket.
class RawPhone {
public:
    RawPhone(Runtime& runtime, Scheduler& scheduler, uint16_t port)
        : strand_(runtime.makeStrand()), socket_(LinkSocket::outgoing(strand_, scheduler, "127.0.0.1", port)) {
        await(strand_, socket_->start());
    }
    ~RawPhone() { socket_->cancel(); } // runs while the runtime is up

    void sendRaw(std::span<const uint8_t> payload) { socket_->send(payload); }
    Bytes receiveRaw() { return await(strand_, socket_->receive()); }
    // True when the computer ended the connection (the next read finds the stream closed).
    bool closedByPeer() {
        try {
            receiveRaw();
            return false;
        } catch (const LinkError& e) {
            return e.kind() == LinkError::Kind::closed;
        } catch (const std::system_error&) {
            return true;
        }
    }

    ClientHello hello(int64_t v = 1) {
        return ClientHello{v, "phone-1", identity.publicKey(), ephemeral.publicKey(), LinkHandshake::randomNonce(16)};
    }
    // Sends the hello and reads the server's; keys are derived from the exact bytes.
    ServerHello handshake(const ClientHello& h) {
        std::string sent = LinkCoding::encode(h);
        sendRaw(bytesOf(sent));
        Bytes got = receiveRaw();
        auto server = LinkCoding::decode<ServerHello>(got);
        auto t = LinkHandshake::transcript(bytesOf(sent), got);
        channel.emplace(LinkHandshake::clientKeys(identity, ephemeral, server.staticKey, server.ephemeralKey, t), true);
        return server;
    }
    ServerHello handshake() { return handshake(hello()); }

    Bytes seal(const std::string& json) { return channel->seal(bytesOf(json)); }
    void sendJson(const std::string& json) { sendRaw(seal(json)); }
    LinkFrame receiveFrame() { return LinkCoding::decode<LinkFrame>(channel->open(receiveRaw())); }
    LinkReply call(int64_t id, const LinkCall& c) {
        sendJson(LinkCoding::encode(LinkFrame{LinkFrame::call{id, c}}));
        for (;;) {
            auto f = receiveFrame();
            if (auto* r = std::get_if<LinkFrame::reply>(&f.value)) {
                EXPECT_EQ(r->id, id);
                return r->body;
            }
        }
    }

    LinkIdentity identity;
    LinkIdentity ephemeral;
    std::optional<SecureChannel> channel;

private:
    asio::any_io_executor strand_;
    std::shared_ptr<LinkSocket> socket_;
};

inline LinkCall pairCall(std::string code) {
    return LinkCall{LinkCall::pair{LinkPairRequest{std::nullopt, std::move(code), "Test phone", "Model"}}};
}

inline std::string failureText(const LinkReply& r) {
    auto* f = std::get_if<LinkReply::failure>(&r.value);
    return f ? f->value : std::string("(not a failure)");
}

} // namespace didid::linktest
