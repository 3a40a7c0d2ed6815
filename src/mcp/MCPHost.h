#pragma once

// The office's MCP server: JSON-RPC 2.0 over plain HTTP on /mcp of the loopback server,
// one bearer token per agent session, no MCP session state. It answers the handshake,
// lists the tools the caller may see and runs tool calls.

#include "mcp/ToolDefinition.h"
#include "mcp/ToolRegistry.h"
#include "mcp/http/HttpMessage.h"
#include "mcp/http/RequestParser.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class LocalHTTPServer;

class MCPHost {
public:
    static constexpr std::string_view protocolVersion = "2025-06-18";

    MCPHost(McpEngine engine, std::vector<ToolDefinition> tools = defaultTools(), HttpLimits limits = {});
    // Stops the server. handle() and respond() work without one (and without a runtime,
    // for tools that do not need it).
    ~MCPHost();
    MCPHost(const MCPHost&) = delete;
    MCPHost& operator=(const MCPHost&) = delete;

    // Listens on 127.0.0.1 at `preferredPort` or a free port, tells the engine the port
    // and returns it. Throws the bind's error. Call once.
    int start(int preferredPort);
    // Never fails; the port stays known.
    void stop();
    std::optional<int> port() const;

    const ToolRegistry& tools() const;

    // The HTTP layer: routing, Host and Origin checks, the token, the body.
    asio::awaitable<HTTPResponse> handle(HTTPRequest request) const;
    // The refusal that handle() would give whatever the body (a foreign Host or Origin,
    // another path, no valid token, a method other than POST), or nothing. The server
    // sends it before reading the body, so a peer without a token cannot make it buffer one.
    std::optional<HTTPResponse> answerFromHead(const HTTPRequest& head) const;
    // The JSON-RPC layer: one message in, its reply out (nothing for a notification).
    asio::awaitable<std::optional<nlohmann::json>> respond(nlohmann::json message, CallerInfo info) const;

    // A reply as compact JSON text; when that cannot be made, an "Internal error" reply
    // with the same id. `dump` is replaceable for tests.
    static std::string encodeReply(const nlohmann::json& reply,
                                   const std::function<std::string(const nlohmann::json&)>& dump = {});

    // The tools the office serves, in list order: the office tools, then the app tools.
    static std::vector<ToolDefinition> defaultTools();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    HttpLimits limits_;
    // Made by start().
    std::unique_ptr<LocalHTTPServer> server_;
    std::optional<int> port_;
};

} // namespace didid
