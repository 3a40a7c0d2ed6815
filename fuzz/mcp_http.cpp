// The MCP server's request road: bytes in arbitrary pieces through the HTTP parser, each
// head that announces a body through the refusal made before reading it, each
// complete request through routing, authentication, JSON-RPC dispatch and a tool that
// reads every kind of argument. The parser never reads past its input, refuses rather
// than guesses, and every answer is well formed: JSON where JSON is promised, an id
// kept, statuses only from the fixed set.

#include "FuzzCheck.h"

#include "mcp/MCPHost.h"
#include "mcp/http/RequestParser.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <set>

using namespace didid;
using Json = nlohmann::json;

namespace fuzz_mcp_http {

asio::awaitable<std::string> readEverything(CallContext, ToolArgs args) {
    std::string out;
    for (const auto& [key, value] : args.raw().items()) {
        (void)value;
        out += args.string(key).value_or("-");
        (void)args.boolean(key);
        (void)args.integer(key);
        (void)args.number(key);
        for (auto& s : args.strings(key)) out += s;
        if (auto o = args.object(key)) out += o->json("x");
        (void)args.date(key);
        out += args.json(key);
        try {
            out += args.require(key);
        } catch (const OfficeError&) {
        }
    }
    co_return out;
}

struct Harness {
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::unique_ptr<MCPHost> host;
    std::string token;

    Harness() {
        McpEngine engine;
        engine.tokens = tokens;
        std::vector<ToolDefinition> tools;
        using E = ToolDefinition::Effect;
        tools.emplace_back("read", "Reads.", R"({"type":"object","properties":{},"required":[]})", E::reads,
                           readEverything);
        tools.emplace_back("fail", "Fails.", "{bad", E::writes, [](CallContext, ToolArgs a) -> asio::awaitable<std::string> {
            co_return a.require("x");
        });
        host = std::make_unique<MCPHost>(engine, std::move(tools));
        token = tokens->issue("emp-0000-fuzz", "co", std::nullopt, std::nullopt);
    }
};

Harness& harness() {
    static Harness* h = new Harness;
    return *h;
}

HTTPResponse handle(HTTPRequest request) {
    static asio::io_context* io = new asio::io_context;
    io->restart();
    auto done = asio::co_spawn(*io, harness().host->handle(std::move(request)), asio::use_future);
    io->run();
    return done.get();
}

void checkResponse(const HTTPRequest& request, const HTTPResponse& r) {
    static const std::set<int> statuses = {200, 202, 400, 401, 403, 404, 405};
    FUZZ_CHECK(statuses.count(r.status));
    bool json = false;
    for (const auto& [name, value] : r.headers) {
        FUZZ_CHECK(name != "Content-Length" && name != "Connection");
        if (name == "Content-Type") json = value == "application/json";
        FUZZ_CHECK(value.find('\r') == std::string::npos && value.find('\n') == std::string::npos);
    }
    if (json) {
        auto parsed = Json::parse(r.body, nullptr, false);
        FUZZ_CHECK(!parsed.is_discarded());
        // Every reply to a request with an id carries that id back.
        if (r.status == 200 && parsed.is_object() && request.method == "POST") {
            auto in = Json::parse(request.body, nullptr, false);
            if (in.is_object() && in.contains("id")) FUZZ_CHECK(parsed["id"] == in["id"]);
        }
    } else if (r.status != 200 || request.method != "POST") {
        FUZZ_CHECK(r.body.empty() || r.status == 200);
    }
}


DIDID_FUZZ_TARGET(mcp_http) {
    if (size == 0) return 0;
    fuzz::Steps steps(data[0]);
    std::string_view input = fuzz::text(data + 1, size - 1);
    // Let seeds reach dispatch: "@TOKEN@" stands for the registered token.
    std::string bytes(input);
    for (size_t at; (at = bytes.find("@TOKEN@")) != std::string::npos;) bytes.replace(at, 7, harness().token);

    RequestParser parser(HttpLimits{.maxBody = 1 << 16, .maxHead = 1 << 12});
    std::string pending;
    size_t offset = 0;
    int handled = 0;
    while (offset < bytes.size() || !pending.empty()) {
        if (pending.empty()) {
            size_t n = std::min(steps.upTo(64), bytes.size() - offset);
            pending.assign(bytes, offset, n);
            offset += n;
        }
        auto result = parser.feed(pending);
        FUZZ_CHECK(result.consumed <= pending.size());
        if (result.status == RequestParser::Status::needMore) {
            FUZZ_CHECK(result.consumed == pending.size());
            pending.clear();
            continue;
        }
        if (result.status == RequestParser::Status::head) {
            pending.erase(0, result.consumed);
            FUZZ_CHECK(parser.phase() == RequestParser::Phase::body);
            // A refusal on the head alone is what the whole request would get too.
            if (auto early = harness().host->answerFromHead(parser.head())) {
                HTTPRequest head = parser.head();
                checkResponse(head, *early);
                FUZZ_CHECK(early->status >= 400);
                FUZZ_CHECK(handle(std::move(head)).status == early->status);
            }
            continue;
        }
        if (result.status != RequestParser::Status::request) break;
        pending.erase(0, result.consumed);
        HTTPRequest request = parser.take();
        FUZZ_CHECK(request.body.size() <= (1u << 16));
        FUZZ_CHECK(request.versionMajor == 1);
        for (const auto& [name, value] : request.headers) {
            for (char c : name) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
            FUZZ_CHECK(value.find('\n') == std::string::npos);
        }
        // Both framings at once never reach a handler.
        FUZZ_CHECK(!(request.headers.count("content-length") && request.headers.count("transfer-encoding")));
        HTTPRequest copy = request;
        checkResponse(copy, handle(std::move(request)));
        if (++handled > 16 || !parser.keepAlive()) break;
    }

    // The JSON-RPC layer on its own, with the input as the message body.
    HTTPRequest direct;
    direct.method = "POST";
    direct.path = "/mcp";
    direct.headers["host"] = "127.0.0.1";
    direct.headers["authorization"] = "Bearer " + harness().token;
    direct.body = std::string(input);
    HTTPRequest copy = direct;
    checkResponse(copy, handle(std::move(direct)));
    return 0;
}

} // namespace fuzz_mcp_http
