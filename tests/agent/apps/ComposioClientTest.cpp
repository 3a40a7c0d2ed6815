/*
 * Drives ComposioClient against a loopback HTTP service and compares what each call returns or
 * throws with an expected text. The table tests install a handler for each row, make one call and
 * flatten result or exception into a single string, so one column covers success and failure.
 * After the loop the last recorded request is checked, which covers the path, headers and body the
 * client sends. A handler must be in place before the call that it answers.
 */
#include "ComposioTestSupport.h"
#include "agent/apps/HttpClient.h"
#include "core/runtime/Runtime.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;

namespace {

// Reduces the outcome of `f` to text. Exceptions not derived from std::exception pass through and
// fail the test.
std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// The prefix is matched exactly at the first character: a leading space, capitals or an empty key
// all give the project kind.
TEST(ComposioClient, KindComesFromTheKeysPrefix) {
    Runtime rt({.ioThreads = 1, .blockingThreads = 1});
    EXPECT_EQ(ComposioClient(rt, "ck_abc").kind(), ComposioClient::Kind::connect);
    EXPECT_EQ(ComposioClient(rt, " ck_abc").kind(), ComposioClient::Kind::project);
    EXPECT_EQ(ComposioClient(rt, "").kind(), ComposioClient::Kind::project);
    EXPECT_EQ(ComposioClient(rt, "CK_abc").kind(), ComposioClient::Kind::project);
}

TEST(ComposioClient, RestAnswersAndHeaders) {
    ComposioFixture f;
    // A 200 whose body is empty or is not an object comes back as {}. For a 500, an empty message
    // falls back to the raw body, bytes that aren't valid UTF-8 give "Unknown error", and 400 x's
    // are cut to 300.
    struct Case {
        int status;
        std::string body;
        std::string expect;  // JSON of the result, or the error text
    } cases[] = {
        {200, "", "{}"},
        {200, "[1,2]", "{}"},
        {200, "{\"a\":1}", "{\"a\":1}"},
        {403, "{\"error\":{\"message\":\"No access\"}}", "Composio: No access"},
        {401, "{}", "Composio didn't accept that API key."},
        {429, "{\"message\":\"slow down\"}", "Composio is rate limiting requests. Try again in a minute."},
        {500, "{\"error\":{\"message\":\"Boom\",\"suggested_fix\":\"Retry later\"}}", "Composio: Boom Retry later"},
        {500, "{\"message\":\"\"}", "Composio: {\"message\":\"\"}"},
        {500, "", "Composio: "},
        {500, "\xff\xfe", "Composio: Unknown error"},
        {500, "{\"message\":\"" + std::string(400, 'x') + "\"}", "Composio: " + std::string(300, 'x')},
    };
    auto client = f.project();
    for (auto& c : cases) {
        // Capturing `c` by reference works because the request is over before the iteration ends:
        // f.run blocks until then.
        f.service.setHandler([&](const LoopbackService::Request&) { return LoopbackService::Response{c.status, c.body}; });
        std::string got = errorText([&] {
            // A parameter holding nullopt is left out of the query, hence just "limit=1" below.
            auto v = f.run(client.request("GET", "toolkits", {{"limit", "1"}, {"cursor", std::nullopt}}, std::nullopt));
            // Throwing the dumped result sends a success through errorText as well: {"a":1}
            // arrives as that text.
            throw std::runtime_error(v.dump());
        });
        EXPECT_EQ(got, c.expect) << c.status << " " << c.body;
    }
    auto r = f.service.requests().back();
    EXPECT_EQ(r.path, "/api/v3.1/toolkits");
    EXPECT_EQ(r.query, "limit=1");
    EXPECT_EQ(r.headers["x-api-key"], "ak_test");
    EXPECT_EQ(r.headers["accept"], "application/json");

    // Unlike an empty body, a 200 that isn't JSON surfaces as the parser's own exception, without
    // the "Composio: " prefix.
    f.service.setHandler([](const LoopbackService::Request&) { return LoopbackService::Response{200, "not json"}; });
    EXPECT_THROW(f.run(client.request("GET", "toolkits", {}, std::nullopt)), nlohmann::json::exception);
}

TEST(ComposioClient, RpcAnswers) {
    ComposioFixture f;
    auto client = f.connect();
    // Answers may be plain JSON or event-stream lines. Of several data lines the last usable one
    // wins: n=1 then n=2 gives n=2, while {"other":true} and "nonsense" are passed over and leave
    // n=1. A result that is an array becomes {}.
    struct Case {
        int status;
        std::string body;
        std::string expect;
    } cases[] = {
        {403, "{}", "Composio didn't accept that API key."},
        {429, "", "Composio is rate limiting requests. Try again in a minute."},
        {200, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"x\":1}}", "{\"x\":1}"},
        {200, "event: message\ndata: {\"result\":{\"n\":1}}\n\n", "{\"n\":1}"},
        {200, "data: {\"result\":{\"n\":1}}\r\ndata: {\"result\":{\"n\":2}}\n", "{\"n\":2}"},
        {200, "data: {\"result\":{\"n\":1}}\ndata: {\"other\":true}\ndata: nonsense\n", "{\"n\":1}"},
        {200, "hello", "Composio: Composio sent an answer Didid couldn't read."},
        {200, "{\"error\":{\"code\":-32000}}", "Composio: Unknown error"},
        {200, "{\"error\":{\"message\":\"bad params\"}}", "Composio: bad params"},
        {200, "{\"result\":[1]}", "{}"},
    };
    for (auto& c : cases) {
        f.service.setHandler([&](const LoopbackService::Request&) { return LoopbackService::Response{c.status, c.body}; });
        std::string got = errorText([&] {
            auto v = f.run(client.rpc("tools/list", json::object()));
            throw std::runtime_error(v.dump());
        });
        EXPECT_EQ(got, c.expect) << c.body;
    }
    auto r = f.service.requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/mcp");
    EXPECT_EQ(r.headers["x-consumer-api-key"], "ck_test");
    EXPECT_EQ(r.headers["mcp-protocol-version"], "2025-06-18");
    EXPECT_EQ(r.headers["accept"], "application/json, text/event-stream");
    // Compared as parsed JSON, so key order and spacing don't matter. The id is still 1 on the
    // tenth call of the same client.
    EXPECT_EQ(json::parse(r.body), (json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}, {"params", json::object()}}));
}

TEST(ComposioClient, UnicodeLineBreaksSplitEventStreamLines) {
    // If U+2028 didn't end a line, this would be one data line with unparsable JSON. Split there,
    // it is two messages, and the later one counts.
    auto msg = ComposioClient::rpcMessage("data: {\"result\":{\"a\":1}}\u2028data: {\"result\":{\"a\":2}}");
    // Must stop the test here, as the next line dereferences the message.
    ASSERT_TRUE(msg);
    EXPECT_EQ((*msg)["result"]["a"], 2);
    EXPECT_FALSE(ComposioClient::rpcMessage("data:{\"x\":1}"));
}

TEST(ComposioClient, MetaToolAnswers) {
    ComposioFixture f;
    auto client = f.connect();
    auto rpcResult = [](json result) {
        return LoopbackService::Response{200, json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump()};
    };
    auto content = [](std::string text) { return json::array({json{{"type", "text"}, {"text", text}}}); };
    // The tool's own answer is JSON inside the text of the RPC result, so it is unpacked twice.
    // Plain words count as an error, `data` is returned without its envelope, and `data` that is
    // an array becomes {}.
    struct Case {
        json result;
        std::string expect;
    } cases[] = {
        {json::object(), "{}"},
        {json{{"content", content("plain words")}}, "Composio: plain words"},
        {json{{"content", content("{\"error\":\"nope\"}")}, {"isError", true}}, "Composio: nope"},
        {json{{"content", content("{\"successful\":false}")}}, "Composio: The request failed."},
        {json{{"content", content("{\"data\":{\"k\":2}}")}}, "{\"k\":2}"},
        {json{{"content", content("{\"successful\":true,\"data\":[1]}")}}, "{}"},
    };
    for (auto& c : cases) {
        f.service.setHandler([&](const LoopbackService::Request&) { return rpcResult(c.result); });
        std::string got = errorText([&] {
            auto v = f.run(client.tool("COMPOSIO_X", json{{"a", 1}}));
            throw std::runtime_error(v.dump());
        });
        EXPECT_EQ(got, c.expect) << c.result.dump();
    }
    // The tool's name travels inside params; the RPC method is the same "tools/call" whichever
    // tool is asked for.
    auto call = ComposioFixture::callOf(f.service.requests().back());
    EXPECT_EQ(call["method"], "tools/call");
    EXPECT_EQ(call["params"], (json{{"name", "COMPOSIO_X"}, {"arguments", {{"a", 1}}}}));
}

TEST(ComposioClient, FailureMessageOfAMetaTool) {
    // Each entry may carry its error directly or under `response`. The texts are joined in order
    // with a newline, and the empty third entry adds no line.
    json payload{{"successful", false},
                 {"data",
                  {{"results", json::array({json{{"error", "first"}}, json{{"response", {{"error", "second"}}}},
                                            json::object()})}}}};
    EXPECT_EQ(ComposioClient::failure(payload), "first\nsecond");
    EXPECT_EQ(ComposioClient::failure(json{{"error", "top"}}), "top");
    EXPECT_EQ(ComposioClient::failure(json::object()), "The request failed.");
}

TEST(ComposioClient, ValidateUsesEachTransport) {
    ComposioFixture f;
    // The path tells the two transports apart, so one handler can serve both clients.
    f.service.setHandler([](const LoopbackService::Request& r) {
        if (r.path == "/mcp") return LoopbackService::Response{200, "{\"result\":{}}"};
        return LoopbackService::Response{200, "{\"items\":[]}"};
    });
    // The temporary client lives to the end of the full expression, and run blocks within it, so
    // the coroutine never outlives its client.
    f.run(f.project().validate());
    f.run(f.connect().validate());
    auto reqs = f.service.requests();
    // One request per validation; the size has to hold before the entries are indexed.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/api/v3.1/toolkits?limit=1");
    EXPECT_EQ(ComposioFixture::callOf(reqs[1])["method"], "tools/list");

    f.service.setHandler([](const LoopbackService::Request&) { return LoopbackService::Response{401, ""}; });
    EXPECT_EQ(errorText([&] { f.run(f.project().validate()); }), "Composio didn't accept that API key.");
}

TEST(ComposioClient, TransportFailureIsPassedOn) {
    Runtime rt({.ioThreads = 1, .blockingThreads = 1});
    ComposioEndpoints e;
    e.base = "http://127.0.0.1:1/api/v3.1";  // nothing listens on port 1
    // The key lacks the "ck_" prefix, so this client uses `base`, the one endpoint set above.
    ComposioClient client(rt, "ak", e);
    // get() rethrows the coroutine's exception on the test's thread. The type must stay
    // HttpTransportError, so callers can tell an unreachable service from a refused request.
    EXPECT_THROW(asio::co_spawn(rt.makeStrand(), client.validate(), asio::use_future).get(), HttpTransportError);
}
