/*
 * Drives a LocalHTTPServer over real loopback sockets and checks what a peer sees on the wire:
 * framing, keep-alive, limits, deadlines and shutdown. ServerTest runs on real time, while
 * TimedServerTest gives the runtime a ManualScheduler so that deadlines pass only when the test
 * advances it. A test starts the server with a handler coroutine, talks to it through RawClient or
 * roundTrip, and TearDown stops the server before the runtime is shut down. Handlers run on the
 * runtime's I/O threads while the test body blocks on its own thread, so a Gate is used to hold a
 * handler at a known point. In timed tests the order is to send, wait until the deadline is set,
 * and only then move the clock.
 */
#include "mcp/http/LocalHTTPServer.h"

#include "core/runtime/Runtime.h"
#include "support/Gate.h"
#include "support/RawHttp.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>

#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

// Answers with what it was given, so tests see the request as the handler saw it.
asio::awaitable<HTTPResponse> echo(HTTPRequest r) {
    HTTPResponse out;
    out.status = 200;
    // A missing header comes back as "-", so a test can tell it from one that was sent empty.
    out.headers = {{"X-Method", r.method}, {"X-Path", r.path}, {"X-Auth", r.header("authorization").value_or("-")},
                   {"X-Session", r.header("Mcp-Session-Id").value_or("-")}};
    // Short bodies come back as they are and long ones as their length: "hello" gives "hello",
    // 1001 bytes give "1001". This keeps the answer to a body of several mebibytes small.
    out.body = r.body.size() > 64 ? std::to_string(r.body.size()) : r.body;
    co_return out;
}

// The length is taken from `body`, so an empty body still declares 0. `extra` lands just before
// the blank line and must hold whole header lines, each with its own CRLF.
std::string post(const std::string& path, const std::string& body, const std::string& extra = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "\r\n" + body;
}

// Polls up to 2000 times with 5 ms between tries, so it gives up after roughly ten seconds. It
// does not report a timeout; a caller that depends on the condition has to check it again
// afterwards.
void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(5ms);
}

struct ServerTest : ::testing::Test {
    // HeldIoThreads is told to block two threads and the test with forty waiting requests counts
    // on few of them, so changing this number means changing those tests too.
    Runtime rt{Runtime::Options{.ioThreads = 2}};
    // Declared after `rt`, so it is destroyed before the runtime it was built with.
    std::unique_ptr<LocalHTTPServer> server;
    int port = 0;

    void start(LocalHTTPServer::Handler h = echo, HttpLimits limits = {}) {
        server = std::make_unique<LocalHTTPServer>(rt, std::move(h), limits);
        port = server->start(0);
        // A failed ASSERT only returns from this helper; the test that called it goes on running.
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // Tests that call stop() themselves get a second call here, so stopping twice has to work.
        // The pointer is null when a test ended before it made a server.
        if (server) server->stop();
        rt.shutdown();
    }
};

// Deadlines far apart, so a test tells which one cut a connection off.
HttpLimits timedLimits() {
    // The values have to stay distinct, because dueIn sees only a span of time and not which limit
    // set it. With these, 300 ms from a fresh start can only be the linger time and 700 ms only
    // the accept pause.
    HttpLimits l;
    l.headTimeout = 1000ms;
    l.bodyIdleTimeout = 2000ms;
    l.idleTimeout = 5000ms;
    l.lingerTimeout = 300ms;
    l.acceptBackoff = 700ms;
    return l;
}

// The server on simulated time: its deadlines pass only when the test moves the clock.
struct TimedServerTest : ::testing::Test {
    // Declared before `rt`, whose options take it. The test keeps its own pointer to move the same
    // clock that the server's deadlines run on.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    Runtime rt{Runtime::Options{.ioThreads = 2, .scheduler = clock}};
    std::unique_ptr<LocalHTTPServer> server;
    int port = 0;

    void start(LocalHTTPServer::Handler h = echo, LocalHTTPServer::HeadCheck check = {},
               HttpLimits limits = timedLimits()) {
        server = std::make_unique<LocalHTTPServer>(rt, std::move(h), limits, std::move(check));
        port = server->start(0);
        ASSERT_GT(port, 0);
    }
    // Whether the earliest deadline comes to stand `in` from now (the server has taken in
    // what was sent and waits with that deadline).
    bool dueIn(std::chrono::milliseconds in) {
        // Compares points in time, not lengths: a deadline of 1000 ms set at time 0 satisfies
        // dueIn(400ms) once the clock stands at 600. Only the earliest deadline is looked at, so a
        // later one goes unnoticed.
        return clock->waitUntil([&] { return clock->nextDue() == clock->now() + in; }, 10s);
    }
    void TearDown() override {
        if (server) server->stop();
        rt.shutdown();
    }
};

// Leaves the process exactly `spare` free descriptors under a lowered limit, until destroyed.
class DescriptorShortage {
public:
    // Lowers the limit to just above the descriptors in use, opens /dev/null until that fails,
    // then closes `spare` of them again. The count holds only while no other thread opens or
    // closes descriptors.
    explicit DescriptorShortage(size_t spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        // /proc/self/fd has one entry per open descriptor, named by its number, so the largest
        // name is the highest descriptor in use.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        rlimit lowered = saved_;
        // The limit is one above the highest number a descriptor may get. With 20 as the highest
        // in use it becomes 28, which leaves 21 to 27 and any gaps below, so a handful of fillers
        // is enough however high the old limit was.
        lowered.rlim_cur = rlim_t(highest + 8);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        // Each open takes the lowest free number, so gaps are filled as well. The loop ends at the
        // first failed open, when nothing is left.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
        // Stops early when there are fewer fillers than `spare`, so pop_back never meets an empty
        // vector.
        for (size_t i = 0; i < spare && !fillers_.empty(); ++i) {
            ::close(fillers_.back());
            fillers_.pop_back();
        }
    }
    // Also runs when a failed ASSERT leaves the scope early, so later tests get their descriptors
    // and the old limit back.
    ~DescriptorShortage() {
        for (int fd : fillers_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

} // namespace

TEST_F(ServerTest, PreferredPortInUseFallsBackToAFreeLoopbackPort) {
    asio::io_context io;
    // This constructor opens, binds and listens at once, on a port the system picks. The acceptor
    // lives to the end of the test, so the port stays taken while the server starts.
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    int busy = taken.local_endpoint().port();
    // Built by hand because the fixture's start always asks for port 0, and this test needs to ask
    // for the busy one.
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
    // The overload with an error code reports the refusal instead of throwing. Any error will do,
    // as nothing should listen on ::1.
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
    // The query stays attached and %41 is not turned into "A": the handler gets the target
    // undecoded.
    EXPECT_EQ(r->header("X-Path"), "/mcp?x=1&y=%41");
    // The header was sent twice in different case. Lookup ignores case and the later value wins;
    // the session header shows the same, sent in lower case and looked up in mixed case.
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
    // Three headers from the handler plus the Content-Length that the server adds last. The two
    // B-First entries are neither merged nor moved together, and names keep their case.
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
    // The cases pair each version's default with its opposite: 1.0 closes unless asked to keep the
    // connection, 1.1 keeps it unless asked to close. The answer repeats the version of the
    // request.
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
        // The header is expected only on an answer that closes. A 1.0 connection that is kept open
        // gets no Connection header, not even keep-alive.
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

    // The accepted request set the flag, so it is cleared before the refused ones.
    called = false;
    for (std::string shape : {std::string("declared"), std::string("chunked")}) {
        SCOPED_TRACE(shape);
        RawClient c(port);
        if (shape == "declared") {
            ASSERT_TRUE(c.send(post("/", std::string(1001, 'x'))));
        } else {
            // Each chunk fits; together they pass the limit.
            std::string chunk = "1f4\r\n" + std::string(500, 'x') + "\r\n";
            // 1f4 is hexadecimal for 500, so the chunks add up to 500 + 500 + 1 = 1001 bytes
            // against a limit of 1000. No single size gives it away; the server has to keep a
            // running total.
            c.send("POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + "1\r\nx\r\n0\r\n\r\n");
        }
        // No status line is sent for a body that is too long; the client sees only that the
        // connection ends.
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(called);
    }
}

TEST_F(ServerTest, FullSizeBodyOfEightMebibytesIsAccepted) {
    start();
    // No limits are passed, so this checks the default: 8 * 1024 * 1024 = 8388608 bytes pass and
    // one more does not. echo answers with the length, as the body is over 64 bytes.
    auto r = roundTrip(port, post("/", std::string(8 * 1024 * 1024, 'a')));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "8388608");
    auto over = roundTrip(port, post("/", std::string(8 * 1024 * 1024 + 1, 'a')));
    EXPECT_FALSE(over);
}

TEST_F(ServerTest, ChunkedBodyIsAssembled) {
    start();
    // Chunks of 3 and 2 bytes, then the closing chunk of size 0. Sizes and line ends must not show
    // up in what the handler gets.
    auto r = roundTrip(port, "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "abcde");
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrderEvenWhenTheFirstIsSlow) {
    Gate gate(rt.makeStrand());
    start([&](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
        // Only the first path waits, so a server that answered whichever handler finished first
        // would send /fast ahead.
        if (r.path == "/slow") co_await gate.wait();
        co_return HTTPResponse{200, {}, r.path};
    });
    RawClient c(port);
    ASSERT_TRUE(c.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\nGET /fast HTTP/1.1\r\nHost: a\r\n\r\n"));
    // Opening the gate before the slow handler has reached it would leave nothing to overtake, so
    // the test first makes sure that it waits.
    ASSERT_TRUE(gate.untilWaiting(1));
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
    // With one thread per waiting handler, two I/O threads would stop this count at 2. Reaching 40
    // shows that the handlers are suspended and block no thread.
    ASSERT_TRUE(gate.untilWaiting(40));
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
    // The five body bytes are held back until this answer is in. A server that read the body first
    // would wait for the client while the client waits for it.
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
    // Besides unknown versions and doubtful framing, the shapes include a space before the colon,
    // a header line that starts with a space, a chunk size that is no hexadecimal number, bare LF
    // line ends, a lone CR inside a value and a path with a space in it.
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
        // Each shape needs a connection of its own, since the server closes after a 400: it can no
        // longer tell where a next request would begin.
        RawClient c(port, 5s);
        ASSERT_TRUE(c.send(request));
        auto r = c.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->header("Connection"), "close");
        EXPECT_TRUE(c.closedByPeer());
    }
    // The flag is never reset, so one check after the loop covers all the shapes.
    EXPECT_FALSE(called);
}

TEST_F(ServerTest, OversizedHeadIsRefusedWith431) {
    start(echo, HttpLimits{.maxHead = 4096});
    // The head comes to 5036 bytes, of which the one long value takes 5000, against a limit of
    // 4096.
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
    ASSERT_TRUE(gate.untilWaiting(1));
    // A connect succeeds as soon as the system has queued it, before the server accepts. Waiting
    // for both to be counted makes sure that stop() meets two accepted connections, one inside a
    // handler and one that has sent nothing.
    waitUntil([&] { return server->connectionCount() == 2; });
    server->stop();
    EXPECT_TRUE(waiting.closedByPeer());
    EXPECT_TRUE(idle.closedByPeer());
    // The late answer has nobody to go to and harms nothing.
    gate.open();
    RawClient after(port, 2s);
    // Either outcome is fine: the connect is refused, or the connection is closed at once.
    EXPECT_TRUE(!after.connected() || after.closedByPeer());
    // The held handler ends only after the gate opens, on an I/O thread, so the count may fall a
    // little later than stop() returns.
    waitUntil([&] { return server->connectionCount() == 0; });
    EXPECT_EQ(server->connectionCount(), 0u);
}

namespace {

// Keeps every I/O thread of a runtime in a handler until destroyed, as a loaded machine may.
class HeldIoThreads {
public:
    // Posts one blocking task per thread and returns once all have begun. A blocked task keeps its
    // thread, so two tasks cannot share one. `threads` must equal the runtime's I/O threads: with
    // fewer, one stays free; with more, the constructor never returns.
    HeldIoThreads(Runtime& rt, int threads) : state_(std::make_shared<State>(threads)) {
        for (int i = 0; i < threads; ++i)
            asio::post(rt.io(), [state = state_] {
                state->arrived.count_down();
                state->release.wait();
            });
        state_->arrived.wait();
    }
    // Lets the tasks go but does not wait for them. They may still be using the latches after this
    // object is gone, which is why each task holds its own pointer to the state.
    ~HeldIoThreads() { state_->release.count_down(); }

private:
    struct State {
        explicit State(int threads) : arrived(threads) {}
        std::latch arrived;
        std::latch release{1};
    };
    std::shared_ptr<State> state_;
};

} // namespace

TEST_F(ServerTest, OnceStopReturnsTheListenerHoldsAndTakesNoPeerEvenWithTheIoThreadsBusy) {
    start();
    // Declared before the clients and destroyed at the end of the test body, so the threads are
    // free again by the time TearDown stops the server and shuts the runtime down.
    HeldIoThreads held(rt, 2);
    // Left in the listen queue: no thread is free to accept it.
    RawClient queued(port, 5s);
    ASSERT_TRUE(queued.connected());
    // Both I/O threads are blocked here, so stop() cannot leave closing the listener to work
    // queued on them. Closing a listening socket also drops the peers still in its queue.
    server->stop();
    EXPECT_TRUE(queued.closedByPeer());
    RawClient late(port, 5s);
    EXPECT_FALSE(late.connected());
}

TEST_F(ServerTest, AHeadRequestIsAnsweredWithItsLengthButNoBody) {
    start([](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
        co_return HTTPResponse{200, {{"X-Method", r.method}}, "hello"};
    });
    RawClient c(port, 5s);
    ASSERT_TRUE(c.send("HEAD / HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    // Compares the raw bytes of the whole stream. A body sent after HEAD would show up between the
    // two answers, where a client would take it for the start of the next one. The close on the
    // GET is what ends readToEnd.
    EXPECT_EQ(c.readToEnd(), "HTTP/1.1 200 OK\r\nX-Method: HEAD\r\nContent-Length: 5\r\n\r\n"
                             "HTTP/1.1 200 OK\r\nX-Method: GET\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
}

TEST_F(ServerTest, AtTheConnectionCapFurtherPeersWaitUntilOneLeaves) {
    start(echo, HttpLimits{.maxConnections = 2});
    auto first = std::make_unique<RawClient>(port, 5s);
    RawClient second(port, 5s);
    // Once the server stops taking peers with both in, nothing but a leaving peer makes it
    // take another: a third counted now would have been taken at the cap.
    waitUntil([&] { return server->waitsAtCap() > 0; });
    ASSERT_EQ(server->waitsAtCap(), 1u);
    ASSERT_EQ(server->connectionCount(), 2u);
    // The system still queues the third; the server does not take it on yet.
    RawClient third(port, 5s);
    ASSERT_TRUE(third.connected());
    ASSERT_TRUE(third.send("GET /third HTTP/1.1\r\nHost: a\r\n\r\n"));
    EXPECT_EQ(server->connectionCount(), 2u);
    EXPECT_TRUE(third.openAndQuiet());
    // Destroying the client closes its connection, which frees the place that the third peer has
    // been waiting for.
    first.reset();
    auto r = third.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("X-Path"), "/third");
    EXPECT_LE(server->connectionCount(), 2u);
}

TEST_F(TimedServerTest, APeerThatStallsIsCutOffAtTheDeadlineOfWhatItOwes) {
    start();
    struct Case {
        std::string name;
        std::string sent;
        bool readsAnAnswer;
        std::chrono::milliseconds deadline;
    };
    // Each deadline follows from what the peer still owes: the rest of a head 1000 ms, the rest of
    // a body 2000 ms, and a first or next request 5000 ms.
    const std::vector<Case> cases = {
        {"nothing sent", "", false, 5000ms},
        {"half a request line", "POST /mcp HT", false, 1000ms},
        {"a head without its end", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n", false, 1000ms},
        {"most of a body", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 'x'), false,
         2000ms},
        {"nothing after an answer", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, 5000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port, 5s);
        if (!c.sent.empty()) ASSERT_TRUE(client.send(c.sent));
        if (c.readsAnAnswer) ASSERT_TRUE(client.read());
        // The clock must not move before the server has set its deadline. Otherwise the deadline
        // would count from the later time and the close would not come where it is expected.
        ASSERT_TRUE(dueIn(c.deadline));
        // Stops one step short, so for 1000 ms the connection must be open at 999 and closed at
        // 1000.
        clock->advance(c.deadline - 1ms);
        EXPECT_TRUE(client.openAndQuiet());
        clock->advance(1ms);
        EXPECT_TRUE(client.closedByPeer());
        // Waits until the connection is gone, so that none of its deadlines is the earliest when
        // the next case calls dueIn.
        waitUntil([&] { return server->connectionCount() == 0; });
        EXPECT_EQ(server->connectionCount(), 0u);
    }
}

TEST_F(TimedServerTest, BodyBytesMoveTheBodyDeadlineButHeadBytesDoNotMoveTheHeadDeadline) {
    start();
    {
        RawClient client(port, 5s);
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\n"));
        ASSERT_TRUE(dueIn(1000ms));
        clock->advance(600ms);
        ASSERT_TRUE(client.send("Host: a\r\n"));
        // Another header line arrives 600 ms into the 1000 ms. The deadline stays where it was,
        // 400 ms away; had the line restarted it, it would be 1000 ms away.
        EXPECT_TRUE(dueIn(400ms));
        clock->advance(400ms);
        EXPECT_TRUE(client.closedByPeer());
    }
    RawClient client(port, 5s);
    ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 300\r\n\r\n" + std::string(100, 'x')));
    ASSERT_TRUE(dueIn(2000ms));
    clock->advance(1500ms);
    // Sent 1500 ms into the pause. The deadline moves from 2000 to 3500 ms after the first bytes,
    // so the peer may take longer than 2000 ms in all as long as it keeps sending.
    ASSERT_TRUE(client.send(std::string(100, 'y')));
    // The pause counts from the latest bytes.
    ASSERT_TRUE(dueIn(2000ms));
    clock->advance(1999ms);
    EXPECT_TRUE(client.openAndQuiet());
    // Sent with 1 ms left, these bytes complete the declared 300. echo answers with the length, as
    // the body is over 64 bytes.
    ASSERT_TRUE(client.send(std::string(100, 'z')));
    auto r = client.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "300");
}

TEST_F(TimedServerTest, AHandlerThatTakesLongIsNeverCutOff) {
    Gate gate(rt.makeStrand());
    start([&](HTTPRequest) -> asio::awaitable<HTTPResponse> {
        co_await gate.wait();
        co_return HTTPResponse{200, {}, "late"};
    });
    RawClient client(port, 5s);
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_TRUE(gate.untilWaiting(1));
    // The head deadline is gone and no other takes its place while a handler runs, so moving the
    // clock by an hour finds nothing to fire.
    EXPECT_EQ(clock->pending(), 0u);
    clock->advance(std::chrono::hours(1));
    gate.open();
    auto r = client.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "late");
}

TEST_F(TimedServerTest, AHeadCheckRefusesBeforeTheBodyIsRead) {
    // Handlers count on an I/O thread while the test reads the number on its own, hence the
    // atomic.
    std::atomic<int> handled{0};
    start(
        [&](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
            ++handled;
            co_return HTTPResponse{200, {}, r.body};
        },
        [](const HTTPRequest& head) -> std::optional<HTTPResponse> {
            // nullopt lets the request go on to its body and the handler; a response is sent
            // instead of both. The name is asked for in lower case and sent below as X-Key.
            if (head.header("x-key") == "yes") return std::nullopt;
            return HTTPResponse{401, {{"X-Why", "key"}}, "no"};
        });
    // With the Expect header, the 401 must be the first thing read. An interim 100 would invite
    // the body that is about to be refused.
    for (std::string extra : {std::string(), std::string("Expect: 100-continue\r\n")}) {
        SCOPED_TRACE(extra);
        RawClient client(port, 5s);
        // The answer comes while the whole declared body is still unsent.
        ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: a\r\n" + extra + "Content-Length: 8388608\r\n\r\n"));
        auto r = client.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
        EXPECT_EQ(r->header("X-Why"), "key");
        EXPECT_EQ(r->body, "no");
        EXPECT_EQ(r->header("Connection"), "close");
        // What still comes is dropped, for a short while only.
        EXPECT_TRUE(client.send(std::string(64 * 1024, 'x')));
        // After refusing, the server goes on reading for the linger time. Closing with unread
        // bytes could reset the connection and lose the answer before the client has read it.
        ASSERT_TRUE(dueIn(300ms));
        clock->advance(300ms);
        EXPECT_TRUE(client.closedByPeer());
    }
    EXPECT_EQ(handled, 0);
    auto ok = roundTrip(port, "POST / HTTP/1.1\r\nHost: a\r\nX-Key: yes\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "abc");
    EXPECT_EQ(handled, 1);
}

TEST_F(TimedServerTest, OutOfDescriptorsTheAcceptLoopPausesAndThenServes) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The sanitizer build also checks dynamic types, and that check opens a pipe the first
    // time it meets a type; out of descriptors it calls any object it has not met yet
    // invalid, whichever thread touches it.
    GTEST_SKIP() << "the type check needs descriptors of its own";
#endif
#endif
    start();
    // One exchange and one pause first, so the path is warm when descriptors run out.
    ASSERT_TRUE(roundTrip(port, "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    // The finished connection must give its descriptor back before the shortage is set up, or the
    // number of free ones would change under it.
    waitUntil([&] { return server->connectionCount() == 0; });
    auto paused = asio::co_spawn(rt.makeStrand(), rt.scheduler().sleep(1ms), asio::use_future);
    // The sleep has to be registered before the clock moves, or it would start after the advance
    // and paused.get() would wait without end.
    ASSERT_TRUE(dueIn(1ms));
    clock->advance(1ms);
    paused.get();
    // Lives outside the block because its request is answered only after the shortage is over.
    std::unique_ptr<RawClient> client;
    {
        DescriptorShortage shortage(1);
        // The client takes the last descriptor; the server has none left to accept with.
        client = std::make_unique<RawClient>(port, 5s);
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->send("GET /late HTTP/1.1\r\nHost: a\r\n\r\n"));
        // It waits before trying again instead of failing again and again at once.
        ASSERT_TRUE(dueIn(700ms));
        // The accept pause is the one deadline pending. The client's connection sits in the listen
        // queue with its request, so the server has no deadline for it and does not count it.
        EXPECT_EQ(clock->pending(), 1u);
        EXPECT_EQ(server->connectionCount(), 0u);
    }
    // The block has ended by now, so descriptors are free again when the pause runs out. Moving
    // the clock inside it would only make the accept fail once more.
    clock->advance(700ms);
    auto r = client->read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("X-Path"), "/late");
}
