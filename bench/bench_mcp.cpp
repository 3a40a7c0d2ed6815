// The MCP server's own cost: a tools/list round trip (routing, token, JSON-RPC, the listing
// for the caller's visible tools) against a bare echo on the same HTTP stack, the latency
// of a tool call that does nothing while eight agents call at once, and the refusal of a
// full-size body nested too deep.

#include "BenchSupport.h"

#include "core/runtime/Runtime.h"
#include "mcp/MCPHost.h"
#include "mcp/http/LocalHTTPServer.h"
#include "mcp/tools/DididTools.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace didid;
using Steady = std::chrono::steady_clock;

namespace {

// One keep-alive connection that sends a request and reads its response by Content-Length.
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without this, Nagle's algorithm could hold back a small segment until earlier data is
        // acknowledged, and that wait would count as server latency.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    }
    ~Client() { ::close(fd_); }

    // The response body.
    std::string exchange(const std::string& request) {
        // send may accept only part of the request, so the loop resumes at the first unsent byte.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // ends the process.
        for (size_t at = 0; at < request.size();) {
            ssize_t n = ::send(fd_, request.data() + at, request.size() - at, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send");
            at += size_t(n);
        }
        size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) fill();
        // The match is case-sensitive, so the server must spell the header exactly this way. The
        // name, colon and space take 16 characters, and stoul stops at the carriage return after
        // the digits.
        size_t cl = buffer_.find("Content-Length: ");
        size_t length = std::stoul(buffer_.substr(cl + 16));
        while (buffer_.size() < headEnd + 4 + length) fill();
        std::string body = buffer_.substr(headEnd + 4, length);
        // Drops exactly one response, so the next exchange starts at its own status line. With
        // headEnd 60 and length 2, the body starts at 64 and 66 bytes go.
        buffer_.erase(0, headEnd + 4 + length);
        return body;
    }

private:
    // Blocks until some bytes arrive. A closed connection (0) throws just as an error does, which
    // keeps the waiting loops in exchange from spinning forever.
    void fill() {
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) throw std::runtime_error("recv");
        buffer_.append(chunk, size_t(n));
    }
    int fd_;
    // Bytes received but not yet returned by exchange; a read may end anywhere in a response.
    std::string buffer_;
};

// HTTP/1.1 connections persist by default, so no Connection header is needed for Client to send
// many requests over one socket.
std::string post(const std::string& token, const std::string& body) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

asio::awaitable<std::string> noop(CallContext, ToolArgs) { co_return "ok"; }

// Both servers run on the one Runtime, so the two sides of the comparison share the same threads.
struct McpOffice {
    Runtime rt{Runtime::Options{.ioThreads = 4, .blockingThreads = 4}};
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::unique_ptr<MCPHost> host;
    std::unique_ptr<LocalHTTPServer> echo;
    int port = 0, echoPort = 0;
    std::string token;

    McpOffice() {
        McpEngine engine;
        engine.runtime = &rt;
        // The host shares the registry that issues the token below, so the clients' bearer token
        // is known to it.
        engine.tokens = tokens;
        auto tools = DididTools::all();
        // Added to the full tool set, so the listing benchmark carries this entry too.
        tools.emplace_back("noop", "Does nothing.", DididTools::obj("", {}), ToolDefinition::Effect::reads, noop);
        host = std::make_unique<MCPHost>(engine, std::move(tools));
        port = host->start(0);
        echo = std::make_unique<LocalHTTPServer>(rt, [](HTTPRequest r) -> asio::awaitable<HTTPResponse> {
            co_return HTTPResponse{200, {{"Content-Type", "application/json"}}, std::move(r.body)};
        });
        echoPort = echo->start(0);
        token = tokens->issue("0190aaaa-bbbb-7ccc-8ddd-eeeeffff0001", "co", std::nullopt, std::nullopt);
    }
    // The servers go before the runtime they run on is shut down. Left to member destruction, they
    // would outlive the shutdown, since members are destroyed only after this body.
    ~McpOffice() {
        host.reset();
        echo.reset();
        rt.shutdown();
    }
};

const std::string kList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
const std::string kNoop = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"noop","arguments":{}}})";

void BM_ToolsListAgainstBareEcho(benchmark::State& state) {
    McpOffice office;
    Client mcp(office.port), echo(office.echoPort);
    // Both servers receive identical bytes, but the echo returns the short request while the other
    // returns the listing. The ratio therefore includes the larger reply, whose size list_bytes
    // reports.
    std::string list = post(office.token, kList), bare = post(office.token, kList);
    std::chrono::nanoseconds listTime{0}, echoTime{0};
    size_t listBytes = 0;
    for (auto _ : state) {
        auto a = Steady::now();
        listBytes = mcp.exchange(list).size();
        // One reading ends the first span and starts the second. Alternating the two calls spreads
        // any change in machine load over both totals.
        auto b = Steady::now();
        benchmark::DoNotOptimize(echo.exchange(bare));
        auto c = Steady::now();
        listTime += b - a;
        echoTime += c - b;
    }
    double n = double(state.iterations());
    double listUs = std::chrono::duration<double, std::micro>(listTime).count() / n;
    double echoUs = std::chrono::duration<double, std::micro>(echoTime).count() / n;
    state.counters["list_us"] = listUs;
    state.counters["echo_us"] = echoUs;
    state.counters["ratio"] = listUs / echoUs;
    state.counters["list_bytes"] = double(listBytes);
}
BENCHMARK(BM_ToolsListAgainstBareEcho)->UseRealTime();

void BM_NoopToolEightClients(benchmark::State& state) {
    McpOffice office;
    constexpr int clients = 8;
    const int calls = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            // c is captured by value because the loop goes on changing it. Each thread writes only
            // its own latencies[c], so no lock is needed, and the results are read only after the
            // joins.
            threads.emplace_back([&, c] {
                // Connecting happens before the first timestamp, so it is in the iteration's time
                // but in no call's latency.
                Client client(office.port);
                std::string request = post(office.token, kNoop);
                latencies[c].reserve(size_t(calls));
                for (int i = 0; i < calls; ++i) {
                    auto a = Steady::now();
                    benchmark::DoNotOptimize(client.exchange(request));
                    latencies[c].push_back(std::chrono::duration<double, std::micro>(Steady::now() - a).count());
                }
            });
        }
        for (auto& t : threads) t.join();
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        // Picks from the sorted samples by rank: 800 samples at p 0.50 give index 400. The min
        // keeps p = 1 in range; at least one sample is required.
        auto pct = [&](double p) { return all[std::min(all.size() - 1, size_t(p * double(all.size())))]; };
        // These are assigned, not summed, so the reported figures are those of the last iteration.
        state.counters["p50_us"] = pct(0.50);
        state.counters["p99_us"] = pct(0.99);
        state.counters["max_us"] = all.back();
        state.counters["calls"] = double(all.size());
    }
}
// The test command's one pass: a few calls a client, once (the full run took a minute there).
BENCHMARK(BM_NoopToolEightClients)
    ->Arg(didid::bench::smokeRun() ? 100 : 2000)
    ->Iterations(didid::bench::smokeRun() ? 1 : 3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 8 MiB of "[" from an agent with a valid token: refused as too deep. The depth is checked
// before the parse, so the cost is one scan of the text, not a tree of that size.
void BM_DeepBodyRefused(benchmark::State& state) {
    McpOffice office;
    HTTPRequest request;
    request.method = "POST";
    request.path = "/mcp";
    // The request is built by hand and passed straight to the host, which leaves sockets and HTTP
    // parsing out of the figure.
    request.headers = {{"host", "127.0.0.1"}, {"authorization", "Bearer " + office.token}};
    request.body.assign(8 * 1024 * 1024, '[');
    for (auto _ : state) {
        // handle consumes its request, so each pass needs a fresh 8 MiB copy, made while the clock
        // is stopped.
        state.PauseTiming();
        HTTPRequest copy = request;
        state.ResumeTiming();
        auto response = asio::co_spawn(office.rt.executor(), office.host->handle(std::move(copy)), asio::use_future).get();
        // Any other status, such as a rejected token, fails the benchmark instead of passing as a
        // fast refusal.
        if (response.status != 400) state.SkipWithError("not refused");
    }
}
// The handler runs on the runtime's threads while this one blocks on the future, so this thread's
// CPU time would miss the work.
BENCHMARK(BM_DeepBodyRefused)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
