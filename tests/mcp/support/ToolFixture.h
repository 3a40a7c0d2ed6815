/*
 * Runs MCP tool calls end to end in one process: the constructor wires the base fixture's service,
 * database and clock into a host on loopback, and a call becomes a JSON-RPC request carrying the
 * employee's token. Two wrappers add the expected outcome, success or error. Pull requests opened
 * through the engine are recorded in a list instead of being sent anywhere.
 */
#pragma once

// The real office service over a database file, served by the real MCP host on a
// loopback port; tools are called over HTTP with an employee's bearer token.

#include "agent/office/OfficeFixture.h"
#include "mcp/MCPHost.h"
#include "mcp/support/RawHttp.h"
#include "mcp/support/TestRuntime.h"
#include "mcp/tools/DididTools.h"

namespace didid::test {

struct ToolResult {
    std::string text;
    bool isError = false;
    nlohmann::json raw;
};

class ToolFixture : public OfficeFixture {
protected:
    ToolFixture() {
        McpEngine engine;
        engine.runtime = rt.get();
        engine.db = db;
        // The fixture owns the service; the host only borrows it.
        engine.service = std::shared_ptr<OfficeService>(service.get(), [](OfficeService*) {});
        useBlockingPool(*service, *rt);
        engine.tokens = tokens;
        engine.clock = &clock;
        engine.openPullRequest = [this](std::string taskId, std::string title, std::string body, bool draft) {
            return recordPullRequest(this, std::move(taskId), std::move(title), std::move(body), draft);
        };
        host = std::make_unique<MCPHost>(engine, DididTools::all());
        // Port 0 asks the system for a free port, so parallel tests don't collide; requests go to
        // the number returned.
        port = host->start(0);
    }
    ~ToolFixture() override {
        // The host was given bare pointers to the runtime and clock and a non-owning handle on the
        // service, so it goes first, while all three still exist.
        host.reset();
        shutdown(*rt);
    }

    // A token without a project is issued once and reused. One bound to a project is issued anew
    // each time and never cached, so it can't replace the employee's general token.
    std::string tokenFor(const std::string& employee, const std::string& company = "c1",
                         std::optional<std::string> project = std::nullopt) {
        auto it = tokenOf.find(employee);
        if (it != tokenOf.end() && !project) return it->second;
        auto t = tokens->issue(employee, company, std::nullopt, project);
        if (!project) tokenOf[employee] = t;
        return t;
    }

    nlohmann::json rpc(const std::string& token, const nlohmann::json& message) {
        std::string body = message.dump();
        std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto r = roundTrip(port, request);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return nlohmann::json::parse(r->body, nullptr, false);
    }

    // Calls a tool as `employee` (and, when given, within `project`).
    ToolResult call(const std::string& employee, const std::string& tool, const nlohmann::json& arguments = {},
                    std::optional<std::string> project = std::nullopt) {
        auto token = tokenFor(employee, "c1", std::move(project));
        nlohmann::json params = {{"name", tool}};
        // The default {} is a null value, so the field is left out; pass nlohmann::json::object()
        // to send an empty object.
        if (!arguments.is_null()) params["arguments"] = arguments;
        auto reply = rpc(token, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", params}});
        ToolResult r;
        r.raw = reply;
        // Indexing adds a null result when the reply has none, so raw is copied first. Such a
        // reply, a JSON-RPC error for instance, leaves isError false and text empty; its details
        // are in raw.
        auto& result = reply["result"];
        if (result.is_object()) {
            r.isError = result.value("isError", false);
            if (result["content"].is_array() && !result["content"].empty())
                r.text = result["content"][0].value("text", "");
        }
        return r;
    }
    // The text of a call that must succeed.
    std::string ok(const std::string& employee, const std::string& tool, const nlohmann::json& arguments = {},
                   std::optional<std::string> project = std::nullopt) {
        auto r = call(employee, tool, arguments, std::move(project));
        EXPECT_FALSE(r.isError) << tool << ": " << r.text;
        return r.text;
    }
    // The error text of a call that must fail.
    std::string fails(const std::string& employee, const std::string& tool, const nlohmann::json& arguments = {}) {
        auto r = call(employee, tool, arguments);
        EXPECT_TRUE(r.isError) << tool << ": " << r.text;
        return r.text;
    }

    struct PullRequest {
        std::string taskId, title, body;
        bool draft = false;
    };
    // By-value strings live in the coroutine frame, so they survive the lambda that started it;
    // self is a bare pointer and must outlive the coroutine.
    static asio::awaitable<std::string> recordPullRequest(ToolFixture* self, std::string taskId, std::string title,
                                                          std::string body, bool draft) {
        std::lock_guard lock(self->prMutex);
        self->pullRequests.push_back({taskId, title, body, draft});
        // Numbered by the list's size after the push: the first request ends in /pull/1, the
        // second in /pull/2.
        co_return "https://github.example/acme/app/pull/" + std::to_string(self->pullRequests.size());
    }

    std::mutex prMutex;
    std::vector<PullRequest> pullRequests;
    std::shared_ptr<Runtime> rt = makeRuntime(2);
    std::shared_ptr<MemoryTokenRegistry> tokens = std::make_shared<MemoryTokenRegistry>();
    std::unique_ptr<MCPHost> host;
    std::map<std::string, std::string> tokenOf;
    int port = 0;
};

} // namespace didid::test
