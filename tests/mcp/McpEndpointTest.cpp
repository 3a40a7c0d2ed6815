/*
 * Runs an MCPHost on a loopback port and checks its answers, from the checks made on the HTTP head
 * up to JSON-RPC replies and tool results. The Endpoint fixture gives it a runtime, an in-memory
 * token registry and a set of small tools that each show one behaviour, such as failing, waiting
 * or being hidden. The helpers build on one another: call wraps a tool call for rpc, which adds
 * the token and goes through request and send to the socket. handleOn skips the socket and hands a
 * request straight to a host, so tests can build hosts with other tools and never start them. The
 * host must be gone before the runtime is shut down, and the gate must outlive the tool that waits
 * on it.
 */
#include "mcp/MCPHost.h"
#include "mcp/tools/DididTools.h"

#include "support/Gate.h"
#include "support/TestRuntime.h"
#include "support/RawHttp.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;

namespace {

// Joins the caller's employee id and the arguments, so one answer shows both whom the token stood
// for and what reached the tool.
asio::awaitable<std::string> echoArgs(CallContext ctx, ToolArgs args) {
    co_return ctx.info.employeeId + " " + args.raw().dump();
}

// The order here is the order tools/list is expected to give, and tests index into that list.
// `gate` is kept as a bare pointer by the "wait" tool, so it must outlive the host.
std::vector<ToolDefinition> testTools(Gate* gate) {
    using E = ToolDefinition::Effect;
    std::vector<ToolDefinition> tools;
    tools.emplace_back("echo", "Echoes.", R"({"type":"object","properties":{},"required":[]})", E::reads, echoArgs);
    tools.emplace_back("fail", "Fails.", "{}", E::writes, [](CallContext, ToolArgs) -> asio::awaitable<std::string> {
        throw OfficeError::notFound("No task ACME-9.");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would come out
        // of the call itself and not out of the awaited result.
        co_return "";
    });
    tools.emplace_back("need", "Requires x.", "{}", E::writes, [](CallContext, ToolArgs a) -> asio::awaitable<std::string> {
        // Has no handling of its own: a missing argument leaves require as a failure, which the
        // host turns into an error result.
        co_return a.require("x");
    });
    // The extra last function decides visibility. It always says no, so the tool is left out of
    // listings, yet a call by name still runs it.
    tools.emplace_back(
        "hidden", "Hidden.", "{}", E::reads,
        [](CallContext, ToolArgs) -> asio::awaitable<std::string> { co_return "ran hidden"; },
        [](CallContext) -> asio::awaitable<bool> { co_return false; });
    // The schema text is deliberately not JSON, to show that one bad schema does not break the
    // listing of the other tools.
    tools.emplace_back("bad_schema", "Bad schema.", "{not json", E::reads,
                       [](CallContext, ToolArgs) -> asio::awaitable<std::string> { co_return ""; });
    tools.emplace_back("bytes", "Invalid UTF-8.", "{}", E::reads,
                       [](CallContext, ToolArgs) -> asio::awaitable<std::string> { co_return "ok \xff\xfe end"; });
    tools.emplace_back("picture", "Image.", "{}", E::reads, [](CallContext, ToolArgs) -> asio::awaitable<std::string> {
        // Four bytes do not divide into groups of three, so the base64 text expected later is
        // eight characters long and ends in two padding signs.
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G'};
        co_return ToolDefinition::image(png, "image/png", "Screenshot of Home");
    });
    tools.emplace_back("wait", "Waits.", "{}", E::writes, [gate](CallContext, ToolArgs) -> asio::awaitable<std::string> {
        co_await gate->wait();
        co_return "waited";
    });
    return tools;
}

struct Endpoint : ::testing::Test {
    std::shared_ptr<Runtime> rt = makeRuntime();
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    // Built on the runtime above it and declared before `host`, so it is destroyed after the host
    // whose "wait" tool points to it.
    Gate gate{strandOf(*rt)};
    // Stays empty until the host reports its port through setMcpPort, so a report that never came
    // cannot pass for one of port 0.
    std::optional<int> toldPort;
    std::unique_ptr<MCPHost> host;
    std::string token;
    int port = 0;

    void SetUp() override {
        McpEngine engine;
        engine.runtime = rt.get();
        engine.tokens = tokens;
        // Captures the fixture, which outlives the host because TearDown destroys the host first.
        engine.setMcpPort = [this](int p) { toldPort = p; };
        host = std::make_unique<MCPHost>(engine, testTools(&gate));
        port = host->start(0);
        // Issued after the host has started, which works because both share one registry. The last
        // eight characters of the employee id, ffff0001, turn up again in session ids that the
        // host makes up.
        token = tokens->issue("0190aaaa-bbbb-7ccc-8ddd-eeeeffff0001", "co-1", "sess-1", std::nullopt);
    }
    void TearDown() override {
        // Destroys the host while the runtime still runs. One test has stopped it by then, so
        // destroying a stopped host has to work too.
        host.reset();
        shutdown(*rt);
    }

    // Content-Length is added for every POST, even an empty one, but for other methods only when
    // there is a body: a PUT of "x" declares 1, a GET declares nothing. `headers` must be whole
    // lines with their CRLF.
    std::string request(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& headers) {
        std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers;
        if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }
    std::string auth() const { return "Authorization: Bearer " + token + "\r\n"; }
    RawResponse send(const std::string& raw) {
        auto r = roundTrip(port, raw);
        // ASSERT cannot be used in a function that returns a value. A missing answer is recorded
        // as a failure, and the caller goes on with an empty response.
        EXPECT_TRUE(r);
        return r ? *r : RawResponse{};
    }
    // Only for messages that get a reply: a notification is answered with 202 and would fail the
    // check for 200.
    Json rpc(const Json& message, const std::string& extraHeaders = {}) {
        auto r = send(request("POST", "/mcp", message.dump(), auth() + extraHeaders));
        EXPECT_EQ(r.status, 200) << r.body;
        // With exceptions off, a body that is not JSON becomes a discarded value, so the test
        // fails on its comparisons instead of ending in a throw.
        return Json::parse(r.body, nullptr, false);
    }
    // A POST of `body` to /mcp with this fixture's token, answered by `other` directly.
    HTTPResponse handleOn(const MCPHost& other, const std::string& body) {
        HTTPRequest r;
        r.method = "POST";
        r.path = "/mcp";
        // There is no HTTP parser on this path, so the header names are written in lower case by
        // hand. The Host needs no port to be accepted.
        r.headers = {{"host", "127.0.0.1"}, {"authorization", "Bearer " + token}};
        r.body = body;
        // Runs the handler on a strand of the runtime and blocks until it is done, so it must be
        // called from the test thread and not from a coroutine of that runtime.
        return asio::co_spawn(strandOf(*rt), other.handle(std::move(r)), asio::use_future).get();
    }
    // Uses the fixed id 7, which tests look for in the reply.
    Json call(const std::string& tool, const Json& arguments) {
        return rpc({{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}});
    }
};

} // namespace

TEST_F(Endpoint, RawRequestTable) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string unauthorized = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"Unauthorized"}})";
    const std::string parseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
    // An empty `body` means that the answer must have none, and an unset `allow` that no Allow
    // header may be sent.
    struct Case {
        std::string name;
        std::string raw;
        int status;
        std::string body;
        std::optional<std::string> allow = std::nullopt;
    };
    const std::string bad = "Authorization: Bearer nope\r\n";
    // The rows also pin the order of checks: a GET without a token is 401, not 405. A message
    // without an id, or with a null one, is a notification and gets 202. A batch answers only the
    // entries that call for it: of ping 1, a notification and an entry without a method, only ping
    // 1 comes back. A bare number is a parse error with a body, while an array of numbers gets a
    // plain 400.
    const std::vector<Case> cases = {
        {"no token", request("POST", "/mcp", ping, ""), 401, unauthorized},
        {"unknown token", request("POST", "/mcp", ping, bad), 401, unauthorized},
        {"GET without token is 401 first", request("GET", "/mcp", "", ""), 401, unauthorized},
        {"lower-case scheme word stays", request("POST", "/mcp", ping, "Authorization: bearer " + token + "\r\n"), 401,
         unauthorized},
        {"bare token", request("POST", "/mcp", ping, "Authorization: " + token + "\r\n"), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"GET", request("GET", "/mcp", "", auth()), 405, "", "POST, DELETE"},
        {"PUT", request("PUT", "/mcp", "x", auth()), 405, ""},
        {"DELETE", request("DELETE", "/mcp", "", auth()), 200, ""},
        {"trailing slash", request("POST", "/mcp/", ping, auth()), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"query string", request("POST", "/mcp?x=1", ping, auth()), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"path case", request("POST", "/MCP", ping, auth()), 404, ""},
        {"other path", request("POST", "/tools", ping, auth()), 404, ""},
        {"health any method no token", request("DELETE", "/health", "", ""), 200, R"({"ok":true})"},
        {"not JSON", request("POST", "/mcp", "{\"id\":", auth()), 400, parseError},
        {"bare number", request("POST", "/mcp", "5", auth()), 400, parseError},
        {"array of numbers", request("POST", "/mcp", "[1, 2]", auth()), 400, ""},
        {"too deep", request("POST", "/mcp", std::string(100, '[') + std::string(100, ']'), auth()), 400, parseError},
        {"invalid UTF-8 in JSON", request("POST", "/mcp", "{\"id\":1,\"method\":\"p\xffing\"}", auth()), 400, parseError},
        {"empty batch", request("POST", "/mcp", "[]", auth()), 202, ""},
        {"notification", request("POST", "/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", auth()),
         202, ""},
        {"id null runs nothing", request("POST", "/mcp", R"({"id":null,"method":"tools/call","params":{"name":"fail"}})", auth()),
         202, ""},
        {"batch with notification", request("POST", "/mcp", R"([{"id":1,"method":"ping"},{"method":"x"},{"id":2}])", auth()),
         200, R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
        {"unknown method", request("POST", "/mcp", R"({"id":"a/b","method":"nope"})", auth()), 200,
         R"({"jsonrpc":"2.0","id":"a/b","error":{"code":-32601,"message":"Method not found: nope"}})"},
        {"unknown tool", request("POST", "/mcp", R"({"id":3,"method":"tools/call","params":{"name":"zz"}})", auth()), 200,
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Unknown tool"}})"},
        {"foreign Host", "POST /mcp HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n" + auth() +
                             "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping,
         403, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Forbidden"}})"},
        {"missing Host", "POST /mcp HTTP/1.1\r\n" + auth() + "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping,
         403, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Forbidden"}})"},
        {"foreign Origin", request("POST", "/mcp", ping, auth() + "Origin: http://evil.example\r\n"), 403,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Forbidden"}})"},
        {"null Origin", request("POST", "/mcp", ping, auth() + "Origin: null\r\n"), 403,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Forbidden"}})"},
        {"loopback Origin", request("POST", "/mcp", ping, auth() + "Origin: http://localhost:5173\r\n"), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"localhost Host", "POST /mcp HTTP/1.1\r\nHost: LOCALHOST\r\n" + auth() + "Content-Length: " +
                               std::to_string(ping.size()) + "\r\n\r\n" + ping,
         200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"smuggling: length and chunked", request("POST", "/mcp", ping, auth() + "Transfer-Encoding: chunked\r\n"), 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = send(c.raw);
        EXPECT_EQ(r.status, c.status);
        if (c.body.empty()) {
            EXPECT_EQ(r.body, "");
        } else {
            // Compares parsed values, so neither the order of members nor spacing matters. An
            // answer that is not JSON is discarded and differs from any expected value.
            EXPECT_EQ(Json::parse(r.body, nullptr, false), Json::parse(c.body)) << r.body;
            EXPECT_EQ(r.header("Content-Type"), "application/json");
        }
        // Checked for every row, so it also shows that the 405 for GET names the allowed methods
        // while the 405 for PUT has no such header.
        EXPECT_EQ(r.header("Allow"), c.allow);
    }
}

TEST_F(Endpoint, SessionIdIsEchoedOrMadeUp) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Sent in lower case and read back in mixed case: the value is kept and the name is matched
    // without regard to case.
    auto given = send(request("POST", "/mcp", ping, auth() + "mcp-session-id: mine\r\n"));
    EXPECT_EQ(given.header("Mcp-Session-Id"), "mine");
    auto made = send(request("POST", "/mcp", ping, auth()));
    auto id = made.header("Mcp-Session-Id");
    ASSERT_TRUE(id);
    // "s-" + the last 8 of the employee id + "-" + 6 characters of a fresh identifier.
    EXPECT_EQ(id->substr(0, 11), "s-ffff0001-");
    // 2 for "s-", 8 from the employee id, 1 dash and 6 fresh characters make 17. The part compared
    // above is the first 11, as the rest differs from one answer to the next.
    EXPECT_EQ(id->size(), 17u);
    auto note = send(request("POST", "/mcp", R"({"method":"notifications/initialized"})", auth()));
    EXPECT_EQ(note.status, 202);
    // A notification is answered with an empty 202 and gets no session id, not even a made-up one.
    EXPECT_FALSE(note.header("Mcp-Session-Id"));
}

TEST_F(Endpoint, InitializeEchoesAStringProtocolVersionOnly) {
    // A string is returned as it came, although it differs from the version the host names when it
    // is given none.
    auto older = rpc({{"id", 1}, {"method", "initialize"}, {"params", {{"protocolVersion", "2024-11-05"}}}});
    EXPECT_EQ(older["result"]["protocolVersion"], "2024-11-05");
    auto none = rpc({{"id", 1}, {"method", "initialize"}});
    EXPECT_EQ(none["result"]["protocolVersion"], "2025-06-18");
    // A version that is no string counts as missing: 5 is neither echoed nor refused, and the
    // host's own version is used.
    auto number = rpc({{"id", 1}, {"method", "initialize"}, {"params", {{"protocolVersion", 5}}}});
    EXPECT_EQ(number["result"], Json::parse(R"({"protocolVersion":"2025-06-18",
        "capabilities":{"tools":{"listChanged":false}},
        "serverInfo":{"name":"didid","title":"Didid office","version":"1.0.0"},
        "instructions":"Office tools for Didid employees: messaging, tasks, delegation, escalation, approvals, and memory."})"));
    // Both lists exist but are empty, so a client that asks gets a result and not an error for an
    // unknown method.
    EXPECT_EQ(rpc({{"id", 1}, {"method", "resources/list"}})["result"], Json::parse(R"({"resources":[]})"));
    EXPECT_EQ(rpc({{"id", 1}, {"method", "prompts/list"}})["result"], Json::parse(R"({"prompts":[]})"));
}

TEST_F(Endpoint, ToolListHonoursVisibilityAndSurvivesBadSchemas) {
    auto list = rpc({{"id", 1}, {"method", "tools/list"}})["result"]["tools"];
    std::vector<std::string> names;
    for (auto& t : list) names.push_back(t["name"]);
    // The tool with the unreadable schema is still listed; only "hidden" is missing. The rest keep
    // the order in which testTools added them.
    EXPECT_EQ(names, (std::vector<std::string>{"echo", "fail", "need", "bad_schema", "bytes", "picture", "wait"}));
    EXPECT_EQ(list[0]["inputSchema"], Json::parse(R"({"type":"object","properties":{},"required":[]})"));
    EXPECT_EQ(list[0]["description"], "Echoes.");
    // Index 3, not 4, because "hidden" was left out before it. The schema that could not be read
    // is replaced by a plain object schema.
    EXPECT_EQ(list[3]["inputSchema"], Json::parse(R"({"type":"object"})"));
    // Hidden from the list, still callable by name.
    EXPECT_EQ(call("hidden", Json::object())["result"]["content"][0]["text"], "ran hidden");
}

TEST_F(Endpoint, ToolResultsAndFailures) {
    auto ok = call("echo", {{"path", "a/b"}});
    EXPECT_EQ(ok["id"], 7);
    EXPECT_EQ(ok["result"]["isError"], false);
    EXPECT_EQ(ok["result"]["content"][0]["text"], "0190aaaa-bbbb-7ccc-8ddd-eeeeffff0001 {\"path\":\"a/b\"}");

    auto failed = call("fail", Json::object());
    // A tool that throws still gives a JSON-RPC result, with the message as text and isError set,
    // so the agent can read what went wrong. An unknown tool is different: it gets a JSON-RPC
    // error.
    EXPECT_EQ(failed["result"], Json::parse(R"({"content":[{"type":"text","text":"No task ACME-9."}],"isError":true})"));

    // Arguments that are no object mean no arguments.
    auto missing = rpc({{"id", 8}, {"method", "tools/call"}, {"params", {{"name", "need"}, {"arguments", "x=1"}}}});
    // The string "x=1" is dropped as a whole and not searched for an x, so the tool finds nothing
    // under that name.
    EXPECT_EQ(missing["result"]["content"][0]["text"], "Missing required argument \"x\".");
    EXPECT_EQ(missing["result"]["isError"], true);

    auto image = call("picture", Json::object());
    // One image answer becomes two content items, the picture first and then its caption as text.
    EXPECT_EQ(image["result"]["content"], Json::parse(R"([{"type":"image","data":"iVBORw==","mimeType":"image/png"},
                                                          {"type":"text","text":"Screenshot of Home"}])"));
}

TEST_F(Endpoint, ReplyThatCannotBeEncodedStrictlyStillCarriesItsId) {
    // Invalid UTF-8 in a tool's text reaches the agent replaced, under the request's id.
    auto r = call("bytes", Json::object());
    EXPECT_EQ(r["id"], 7);
    // Each of the two invalid bytes becomes one U+FFFD, which is EF BF BD in UTF-8. The text
    // around them is kept.
    EXPECT_EQ(r["result"]["content"][0]["text"], "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
    // Any other encoding failure becomes an internal error with the id, never "{}".
    Json reply = {{"jsonrpc", "2.0"}, {"id", "req-9"}, {"result", {{"x", 1}}}};
    // The encoder is passed in, so one that always throws can stand for any failure without a
    // reply that really cannot be encoded.
    auto text = MCPHost::encodeReply(reply, [](const Json&) -> std::string { throw std::runtime_error("no"); });
    auto parsed = Json::parse(text);
    EXPECT_EQ(parsed["id"], "req-9");
    // -32603 is the JSON-RPC code for an internal error. With the id kept, the caller can still
    // match the failure to its request instead of waiting for an answer.
    EXPECT_EQ(parsed["error"]["code"], -32603);
}

TEST_F(Endpoint, RevokedTokenIsRefusedAndPortIsToldToTheEngine) {
    EXPECT_EQ(toldPort, port);
    EXPECT_EQ(host->port(), port);
    // The host is already running and has the same registry, so revoking must count from the next
    // request on. A host that remembered accepted tokens would still answer 200.
    tokens->revoke(token);
    auto r = send(request("POST", "/mcp", R"({"id":1,"method":"ping"})", auth()));
    EXPECT_EQ(r.status, 401);
}

TEST_F(Endpoint, AWaitingToolCallDelaysNeitherOtherConnectionsNorOtherCalls) {
    RawClient waiting(port);
    Json waitCall = {{"id", 1}, {"method", "tools/call"}, {"params", {{"name", "wait"}}}};
    ASSERT_TRUE(waiting.send(request("POST", "/mcp", waitCall.dump(), auth())));
    // Makes sure that the first call is inside its tool before the second goes out; otherwise the
    // echo might simply have run first.
    ASSERT_TRUE(gate.untilWaiting(1));
    // Goes over a connection of its own but with the same token, so calls by one employee do not
    // queue behind each other either.
    auto r = call("echo", Json::object());
    EXPECT_EQ(r["result"]["isError"], false);
    gate.open();
    auto answer = waiting.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->body)["result"]["content"][0]["text"], "waited");
}

TEST_F(Endpoint, StopClosesTheListener) {
    host->stop();
    // The answer must be missing altogether. An error status would mean that something still
    // listens on the port.
    auto r = roundTrip(port, request("POST", "/mcp", "{}", auth()));
    EXPECT_FALSE(r);
}

TEST_F(Endpoint, ARequestWithoutAValidTokenIsRefusedBeforeItsBodyIsSent) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Declares 8 MiB that the refused cases never send, so an answer can arrive only if the host
    // decides from the head alone.
    const std::string declared = "Content-Length: 8388608\r\n\r\n";
    struct Case {
        std::string name;
        std::string head;
        int status;
    };
    // Each refusal needs only the head: token, Host, path or method. The case with Expect must get
    // its 401 as the first answer, with no interim 100 ahead of it.
    const std::vector<Case> cases = {
        {"no token", "POST /mcp HTTP/1.1\r\n" + host + declared, 401},
        {"unknown token", "POST /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer nope\r\n" + declared, 401},
        {"asks to continue", "POST /mcp HTTP/1.1\r\n" + host + "Expect: 100-continue\r\n" + declared, 401},
        {"foreign Host", "POST /mcp HTTP/1.1\r\nHost: evil.example\r\n" + auth() + declared, 403},
        {"other path", "POST /other HTTP/1.1\r\n" + host + auth() + declared, 404},
        {"other method", "PUT /mcp HTTP/1.1\r\n" + host + auth() + declared, 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port, std::chrono::seconds(5));
        ASSERT_TRUE(client.send(c.head));
        auto r = client.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        // The declared body was never read, so whatever follows on the connection would belong to
        // it and could not be taken for a new request. Closing is the way out.
        EXPECT_EQ(r->header("Connection"), "close");
    }
    // With a valid token the body is awaited.
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    RawClient client(port, std::chrono::seconds(5));
    ASSERT_TRUE(client.send("POST /mcp HTTP/1.1\r\n" + host + auth() + "Content-Length: " + std::to_string(ping.size()) +
                            "\r\n\r\n"));
    // Sent separately from the head, so the host must accept the head first and then wait for
    // these bytes.
    ASSERT_TRUE(client.send(ping));
    auto r = client.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(Json::parse(r->body), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

TEST_F(Endpoint, ToolSchemasKeepTheMemberOrderOfTheirText) {
    std::vector<ToolDefinition> tools;
    // "zeta" stands before "alpha" on purpose. nlohmann::json sorts members by name, so a schema
    // that went through it would come out with the two swapped.
    const std::string schema = R"({"type":"object","properties":{"zeta":{"type":"string","description":"first"},)"
                               R"("alpha":{"type":"integer"}},"required":["zeta"]})";
    tools.emplace_back("ordered", "Ordered.", schema, ToolDefinition::Effect::reads, echoArgs);
    McpEngine engine;
    engine.runtime = rt.get();
    engine.tokens = tokens;
    // Never started: handleOn calls it directly, so it needs no port.
    MCPHost ordered(engine, std::move(tools));
    auto r = handleOn(ordered, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    EXPECT_EQ(r.status, 200);
    // Compared as text, because parsing would hide the order. The outer members come sorted, id
    // before jsonrpc, while the tool's own members and its schema keep the order in which they
    // were written.
    EXPECT_EQ(r.body, R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"name":"ordered","description":"Ordered.",)"
                      R"("inputSchema":)" + schema + "}]}}");

    MCPHost office(engine, DididTools::all());
    auto list = handleOn(office, R"({"jsonrpc":"2.0","id":"x","method":"tools/list"})");
    // Looks for pieces of text in the listing of the real office tools, so adding tools does not
    // break the test, while a changed member order in these pieces does.
    EXPECT_NE(list.body.find(R"("name":"whoami",)"), std::string::npos);
    EXPECT_NE(list.body.find(R"("inputSchema":{"type":"object","properties":{},"required":[]})"), std::string::npos);
    EXPECT_EQ(Json::parse(list.body)["id"], "x");
}

TEST_F(Endpoint, ToolListFollowsVisibilityFromCallToCall) {
    // Written by the test thread and read on the runtime's threads, hence the atomic. The lambda
    // holds its own pointer, so the flag lives as long as the tool does.
    auto shown = std::make_shared<std::atomic<bool>>(false);
    std::vector<ToolDefinition> tools;
    using E = ToolDefinition::Effect;
    tools.emplace_back("always", "Always.", "{}", E::reads, echoArgs);
    tools.emplace_back(
        "sometimes", "Sometimes.", "{}", E::reads, echoArgs,
        [shown](CallContext) -> asio::awaitable<bool> { co_return shown->load(); });
    tools.emplace_back("last", "Last.", "{}", E::reads, echoArgs);
    McpEngine engine;
    engine.runtime = rt.get();
    engine.tokens = tokens;
    MCPHost host(engine, std::move(tools));
    // Uses a new id on each call and checks it, so a listing kept from an earlier call cannot pass
    // with the old id in it.
    auto names = [&](int id) {
        auto r = handleOn(host, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})");
        Json reply = Json::parse(r.body);
        EXPECT_EQ(reply["id"], id);
        std::vector<std::string> out;
        for (auto& t : reply["result"]["tools"]) out.push_back(t["name"]);
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(1), (Names{"always", "last"}));
    shown->store(true);
    // The tool comes back between the other two, in the order of definition, and not at the end as
    // the newest one.
    EXPECT_EQ(names(2), (Names{"always", "sometimes", "last"}));
    shown->store(false);
    // Hidden again after having been shown, so the answer must follow the flag each time and not
    // keep the longest list seen.
    EXPECT_EQ(names(3), (Names{"always", "last"}));
    // A batch answers each listing under its own id.
    auto batch = handleOn(host, R"([{"id":4,"method":"tools/list"},{"id":5,"method":"ping"}])");
    EXPECT_EQ(Json::parse(batch.body), Json::parse(R"([{"jsonrpc":"2.0","id":4,"result":{"tools":[
        {"name":"always","description":"Always.","inputSchema":{}},
        {"name":"last","description":"Last.","inputSchema":{}}]}},{"jsonrpc":"2.0","id":5,"result":{}}])"));
}
