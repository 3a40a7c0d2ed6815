#include "mcp/http/LocalHTTPServer.h"

#include "core/runtime/Runtime.h"
#include "support/Gate.h"
#include "support/RawHttp.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <thread>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

// Answers with what it was given, so tests see the request as the handler saw it.
asio::awaitable<HTTPResponse> echo(HTTPRequest r) {
    HTTPResponse out;
    out.status = 200;
    out.headers = {{"X-Method", r.method}, {"X-Path", r.path}, {"X-Auth", r.header("authorization").value_or("-")},
                   {"X-Session", r.header("Mcp-Session-Id").value_or("-")}};
    out.body = r.body.size() > 64 ? std::to_string(r.body.size()) : r.body;
    co_return out;
}

std::string post(const std::string& path, const std::string& body, const std::string& extra = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "\r\n" + body;
}

void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
}

struct ServerTest : ::testing::Test {
    Runtime rt{Runtime::Options{.ioThreads = 2}};
    std::unique_ptr<LocalHTTPServer> server;
    int port = 0;

    void start(LocalHTTPServer::Handler h = echo, HttpLimits limits = {}) {
        server = std::make_unique<LocalHTTPServer>(rt, std::move(h), limits);
        port = server->start(0);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        if (server) server->stop();
        rt.shutdown();
    }
};

} // namespace

TEST_F(ServerTest, PreferredPortInUseFallsBackToAFreeLoopbackPort) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    int busy = taken.local_endpoint().port();
    server = std::make_unique<LocalHTTPServer>(rt, echo);
    port = server->start(busy);
    EXPECT_GT(port, 0);
    EXPECT_NE(port, busy);
    EXPECT_EQ(server->port(), port);
    auto r = roundTrip(port, post("/x", "hi"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "hi");
}

TEST_F(ServerTest, ListensOnIPv4LoopbackOnly) {
    start();
    // Not on the wildcard address through another interface, nor on IPv6.
    asio::io_context io;
    asio::ip::tcp::socket v6(io);
    asio::error_code ec;
    v6.connect(asio::ip::tcp::endpoint(asio::ip::make_address_v6("::1"), static_cast<unsigned short>(port)), ec);
    EXPECT_TRUE(ec);
    asio::ip::tcp::acceptor sameAddress(io);
    sameAddress.open(asio::ip::tcp::v4());
    // A second listener on 127.0.0.2 and the same port works only when we hold 127.0.0.1 alone.
    sameAddress.bind(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.2"), static_cast<unsigned short>(port)),
                     ec);
    EXPECT_FALSE(ec) << ec.message();
}

TEST_F(ServerTest, RequestFieldsReachTheHandlerAsSent) {
    start();
    auto r = roundTrip(port, "GET /mcp?x=1&y=%41 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: first\r\n"
                            "mcp-session-id: s-1\r\nAUTHORIZATION: second\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("X-Method"), "GET");
    EXPECT_EQ(r->header("X-Path"), "/mcp?x=1&y=%41");
    EXPECT_EQ(r->header("X-Auth"), "second");
    EXPECT_EQ(r->header("X-Session"), "s-1");
}

TEST_F(ServerTest, ResponseHeadersInOrderThenLengthAndEmptyBodyHasLengthZero) {
    start([](HTTPRequest) -> asio::awaitable<HTTPResponse> {
        co_return HTTPResponse{202, {{"B-First", "1"}, {"a-second", "2"}, {"B-First", "3"}}, {}};
    });
    auto r = roundTrip(port, post("/", ""));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statusLine, "HTTP/1.1 202 Accepted");
    ASSERT_EQ(r->headers.size(), 4u);
    EXPECT_EQ(r->headers[0], (std::pair<std::string, std::string>{"B-First", "1"}));
    EXPECT_EQ(r->headers[1], (std::pair<std::string, std::string>{"a-second", "2"}));
    EXPECT_EQ(r->headers[2], (std::pair<std::string, std::string>{"B-First", "3"}));
    EXPECT_EQ(r->headers[3], (std::pair<std::string, std::string>{"Content-Length", "0"}));
}

TEST_F(ServerTest, KeepAliveFollowsTheHttpRules) {
    start();
    struct Case {
        std::string request;
        bool closes;
        std::string version;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.0\r\n\r\n", true, "HTTP/1.0"},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, "HTTP/1.0"},
        {"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", true, "HTTP/1.1"},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client(port, 2s);
        ASSERT_TRUE(client.send(c.request));
        auto r = client.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->statusLine.substr(0, 8), c.version);
        EXPECT_EQ(r->header("Connection").has_value(), c.closes);
        if (c.closes) {
            EXPECT_EQ(r->header("Connection"), "close");
            EXPECT_TRUE(client.closedByPeer());
        } else {
            // Still open: a second request on it is answered.
            ASSERT_TRUE(client.send(c.request));
            EXPECT_TRUE(client.read());
        }
    }
}

TEST_F(ServerTest, BodyLimitIsInclusiveAndOneByteMoreClosesWithoutAnswer) {
    bool called = false;
    start(
        [&](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
            called = true;
            co_return HTTPResponse{200, {}, std::to_string(r.body.size())};
        },
        HttpLimits{.maxBody = 1000});
    auto ok = roundTrip(port, post("/", std::string(1000, 'x')));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "1000");

    called = false;
    for (std::string shape : {std::string("declared"), std::string("chunked")}) {
        SCOPED_TRACE(shape);
        RawClient c(port);
        if (shape == "declared") {
            ASSERT_TRUE(c.send(post("/", std::string(1001, 'x'))));
        } else {
            // Each chunk fits; together they pass the limit.
            std::string chunk = "1f4\r\n" + std::string(500, 'x') + "\r\n";
            c.send("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + "1\r\nx\r\n0\r\n\r\n");
        }
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(called);
    }
}

TEST_F(ServerTest, FullSizeBodyOfEightMebibytesIsAccepted) {
    start();
    auto r = roundTrip(port, post("/", std::string(8 * 1024 * 1024, 'a')));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "8388608");
    auto over = roundTrip(port, post("/", std::string(8 * 1024 * 1024 + 1, 'a')));
    EXPECT_FALSE(over);
}

TEST_F(ServerTest, ChunkedBodyIsAssembled) {
    start();
    auto r = roundTrip(port, "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "abcde");
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrderEvenWhenTheFirstIsSlow) {
    Gate gate(rt.makeStrand());
    start([&](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
        if (r.path == "/slow") co_await gate.wait();
        co_return HTTPResponse{200, {}, r.path};
    });
    RawClient c(port);
    ASSERT_TRUE(c.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\nGET /fast HTTP/1.1\r\nHost: a\r\n\r\n"));
    waitUntil([&] { return gate.waiting() == 1; });
    gate.open();
    auto first = c.read();
    auto second = c.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "/slow");
    EXPECT_EQ(second->body, "/fast");
}

TEST_F(ServerTest, WaitingHandlersHoldNoThreadAndDelayNoOtherConnection) {
    // Two I/O threads, forty waiting requests: the next connection is still answered.
    Gate gate(rt.makeStrand());
    start([&](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
        if (r.path == "/wait") co_await gate.wait();
        co_return HTTPResponse{200, {}, r.path};
    });
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 40; ++i) {
        waiting.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(waiting.back()->send("GET /wait HTTP/1.1\r\nHost: a\r\n\r\n"));
    }
    waitUntil([&] { return gate.waiting() == 40; });
    EXPECT_EQ(gate.waiting(), 40);
    auto quick = roundTrip(port, "GET /quick HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->body, "/quick");
    gate.open();
    for (auto& w : waiting) {
        auto r = w->read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "/wait");
    }
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody) {
    start();
    RawClient c(port);
    ASSERT_TRUE(c.send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    auto interim = c.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->statusLine, "HTTP/1.1 100 Continue");
    ASSERT_TRUE(c.send("hello"));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hello");
}

TEST_F(ServerTest, MalformedAndAmbiguousRequestsGet400AndNeverReachTheHandler) {
    bool called = false;
    start([&](HTTPRequest) -> asio::awaitable<HTTPResponse> {
        called = true;
        co_return HTTPResponse{};
    });
    const std::vector<std::string> bad = {
        "NONSENSE\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET / HTTP/2.0\r\nHost: a\r\n\r\n",
        // Smuggling shapes: both framings, two lengths, a bad length, odd encodings.
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1 2\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\nabc",
        "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\n Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
        "GET / HTTP/1.1\nHost: a\n\n",
        "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n",
        "GET /a b HTTP/1.1\r\n\r\n",
    };
    for (const auto& request : bad) {
        SCOPED_TRACE(request);
        RawClient c(port, 5s);
        ASSERT_TRUE(c.send(request));
        auto r = c.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->header("Connection"), "close");
        EXPECT_TRUE(c.closedByPeer());
    }
    EXPECT_FALSE(called);
}

TEST_F(ServerTest, OversizedHeadIsRefusedWith431) {
    start(echo, HttpLimits{.maxHead = 4096});
    auto r = roundTrip(port, "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(5000, 'b') + "\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
}

TEST_F(ServerTest, StopClosesOpenConnectionsAndTheListener) {
    Gate gate(rt.makeStrand());
    start([&](HTTPRequest) -> asio::awaitable<HTTPResponse> {
        co_await gate.wait();
        co_return HTTPResponse{};
    });
    RawClient waiting(port);
    ASSERT_TRUE(waiting.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
    RawClient idle(port);
    waitUntil([&] { return gate.waiting() == 1 && server->connectionCount() == 2; });
    server->stop();
    EXPECT_TRUE(waiting.closedByPeer());
    EXPECT_TRUE(idle.closedByPeer());
    // The late answer has nobody to go to and harms nothing.
    gate.open();
    RawClient after(port, 2s);
    EXPECT_TRUE(!after.connected() || after.closedByPeer());
    waitUntil([&] { return server->connectionCount() == 0; });
    EXPECT_EQ(server->connectionCount(), 0u);
}
