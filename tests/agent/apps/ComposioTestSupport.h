/*
 * Lets a plain, blocking test body talk to ComposioClient: the endpoints point at the loopback
 * service, the key's prefix picks the transport, and run waits for the coroutine on the fixture's
 * runtime.
 */
#pragma once

#include "support/LoopbackService.h"
#include "agent/apps/ComposioClient.h"
#include "core/runtime/Runtime.h"

#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

namespace didid::test {

using json = nlohmann::json;

// A runtime plus a stand-in of the tool-integration service on loopback.
struct ComposioFixture {
    Runtime runtime{{.ioThreads = 2, .blockingThreads = 2}};
    // Starts without a handler; a test installs one before its first request.
    LoopbackService service{nullptr};

    ComposioEndpoints endpoints() const {
        ComposioEndpoints e;
        e.base = service.url() + "/api/v3.1";
        e.connectURL = service.url() + "/mcp";
        e.logoBase = "https://logos.example/";
        return e;
    }
    ComposioClient project() { return ComposioClient(runtime, "ak_test", endpoints()); }
    ComposioClient connect() { return ComposioClient(runtime, "ck_test", endpoints()); }

    template <class T>
    T run(asio::awaitable<T> work) {
        // Blocks the calling thread and rethrows what the coroutine threw. Call it from the test's
        // thread, not from the runtime's, whose threads have to finish the work.
        return asio::co_spawn(runtime.makeStrand(), std::move(work), asio::use_future).get();
    }

    // Answers every MCP call with a meta-tool result carrying `payload` as its text.
    static LoopbackService::Response toolAnswer(const json& payload) {
        json result{{"content", json::array({json{{"type", "text"}, {"text", payload.dump()}}})}};
        return {200, json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump()};
    }
    static json callOf(const LoopbackService::Request& r) { return json::parse(r.body); }
};

} // namespace didid::test
