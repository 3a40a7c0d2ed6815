#include "mcp/MCPHost.h"

#include "mcp/tools/DefaultTools.h"

#include "core/ids/IDGen.h"
#include "mcp/http/LocalHTTPServer.h"
#include "mcp/tools/AppTools.h"
#include "mcp/tools/DididTools.h"

#include <fmt/format.h>

namespace didid {

namespace {

using Json = nlohmann::json;

constexpr int kParseError = -32700;
constexpr int kInternalError = -32603;
constexpr int kMethodNotFound = -32601;
constexpr int kUnknownTool = -32602;
constexpr int kUnauthorized = -32001;
constexpr int kForbidden = -32000;
// Deeper JSON is refused as unparseable: everything that writes JSON back recurses.
constexpr size_t kMaxDepth = 64;

Json errorReply(const Json& id, int code, std::string message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

HTTPResponse jsonResponse(int status, std::string body, std::vector<std::pair<std::string, std::string>> extra = {}) {
    HTTPResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json");
    for (auto& h : extra) r.headers.push_back(std::move(h));
    r.body = std::move(body);
    return r;
}

HTTPResponse empty(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return HTTPResponse{status, std::move(headers), {}};
}

// Nesting depth of JSON text, counted outside strings, stopping once past `limit`.
bool depthWithin(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool isLoopbackName(std::string_view host) {
    std::string h = asciiLower(host);
    return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

// "name" or "name:port" with a loopback name and a decimal port.
bool isLoopbackAuthority(std::string_view authority) {
    std::string_view name = authority;
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
        name = authority.substr(0, colon);
    }
    return isLoopbackName(name);
}

// A browser page elsewhere (DNS rebinding) reaches us only with a foreign Host or
// Origin; agent processes send neither.
bool isLoopbackOrigin(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (asciiLower(origin.substr(0, scheme.size())) == scheme)
            return isLoopbackAuthority(origin.substr(scheme.size()));
    }
    return false;
}

std::string lastChars(std::string_view s, size_t n) {
    return std::string(s.size() <= n ? s : s.substr(s.size() - n));
}

} // namespace

struct MCPHost::Core {
    Core(McpEngine e, std::vector<ToolDefinition> tools) : engine(std::move(e)), registry(std::move(tools)) {}

    McpEngine engine;
    ToolRegistry registry;

    CallContext context(const CallerInfo& info) const {
        CallContext ctx;
        ctx.caller = Caller::employee(info.employeeId, info.runId);
        ctx.info = info;
        ctx.engine = &engine;
        ctx.tools = &registry;
        return ctx;
    }

    std::string sessionId(const HTTPRequest& request, const CallerInfo& info) const {
        if (auto given = request.header("mcp-session-id")) return *given;
        return "s-" + lastChars(info.employeeId, 8) + "-" + lastChars(IDGen::make(engine.clock->now()), 6);
    }

    asio::awaitable<HTTPResponse> handle(HTTPRequest request) const {
        // Host and Origin first: a page in a browser must not reach the office at all.
        auto host = request.header("host");
        if ((host && !isLoopbackAuthority(*host)) || (!host && request.versionMinor >= 1))
            co_return jsonResponse(403, encodeReply(errorReply(nullptr, kForbidden, "Forbidden")));
        if (auto origin = request.header("origin"); origin && !isLoopbackOrigin(*origin))
            co_return jsonResponse(403, encodeReply(errorReply(nullptr, kForbidden, "Forbidden")));

        std::string path = request.path;
        if (size_t q = path.find('?'); q != std::string::npos) {
            // The first non-empty piece between question marks; none leaves the path whole.
            size_t at = 0;
            while (at < path.size() && path[at] == '?') ++at;
            if (at < path.size()) {
                size_t end = path.find('?', at);
                path = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            }
        }
        if (path == "/health") co_return jsonResponse(200, R"({"ok":true})");
        if (path != "/mcp" && path != "/mcp/") co_return empty(404);

        std::string token = request.header("authorization").value_or("");
        for (size_t at; (at = token.find("Bearer ")) != std::string::npos;) token.erase(at, 7);
        size_t b = token.find_first_not_of(" \t");
        size_t e = token.find_last_not_of(" \t");
        token = b == std::string::npos ? std::string() : token.substr(b, e - b + 1);
        std::optional<CallerInfo> info;
        if (!token.empty() && engine.tokens) info = engine.tokens->lookup(token);
        if (!info) co_return jsonResponse(401, encodeReply(errorReply(nullptr, kUnauthorized, "Unauthorized")));

        if (request.method == "DELETE") co_return empty(200);
        if (request.method == "GET") co_return empty(405, {{"Allow", "POST, DELETE"}});
        if (request.method != "POST") co_return empty(405);

        Json body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !(body.is_object() || body.is_array()) || !depthWithin(request.body, kMaxDepth))
            co_return jsonResponse(400, encodeReply(errorReply(nullptr, kParseError, "Parse error")));
        std::string session = sessionId(request, *info);

        if (body.is_object()) {
            auto reply = co_await respond(std::move(body), *info);
            if (!reply) co_return empty(202);
            co_return jsonResponse(200, encodeReply(*reply), {{"Mcp-Session-Id", session}});
        }
        for (const auto& m : body)
            if (!m.is_object()) co_return empty(400);
        std::vector<std::string> replies;
        for (auto& m : body) {
            auto reply = co_await respond(std::move(m), *info);
            if (reply) replies.push_back(encodeReply(*reply));
        }
        if (replies.empty()) co_return empty(202);
        std::string text = "[";
        for (size_t i = 0; i < replies.size(); ++i) {
            if (i) text += ',';
            text += replies[i];
        }
        text += ']';
        co_return jsonResponse(200, std::move(text), {{"Mcp-Session-Id", session}});
    }

    asio::awaitable<std::optional<Json>> respond(Json message, CallerInfo info) const {
        auto method = message.find("method");
        if (method == message.end() || !method->is_string()) co_return std::nullopt;
        auto idIt = message.find("id");
        if (idIt == message.end() || idIt->is_null()) co_return std::nullopt;
        Json id = *idIt;
        Json params = Json::object();
        if (auto p = message.find("params"); p != message.end() && p->is_object()) params = std::move(*p);
        CallContext ctx = context(info);
        const std::string& name = method->get_ref<const std::string&>();
        auto ok = [&](Json result) { return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; };

        if (name == "initialize") {
            Json version = std::string(protocolVersion);
            if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) version = *v;
            co_return ok({{"protocolVersion", version},
                          {"capabilities", {{"tools", {{"listChanged", false}}}}},
                          {"serverInfo", {{"name", "didid"}, {"title", "Didid office"}, {"version", "1.0.0"}}},
                          {"instructions", "Office tools for Didid employees: messaging, tasks, delegation, "
                                           "escalation, approvals, and memory."}});
        }
        if (name == "ping") co_return ok(Json::object());
        if (name == "tools/list") co_return ok({{"tools", co_await listTools(ctx)}});
        if (name == "tools/call") {
            auto toolName = params.find("name");
            const ToolDefinition* tool = nullptr;
            if (toolName != params.end() && toolName->is_string())
                tool = registry.find(toolName->get_ref<const std::string&>());
            if (!tool) co_return errorReply(id, kUnknownTool, "Unknown tool");
            Json arguments = Json::object();
            if (auto a = params.find("arguments"); a != params.end() && a->is_object()) arguments = std::move(*a);
            co_return ok(co_await callTool(*tool, std::move(ctx), ToolArgs(std::move(arguments))));
        }
        if (name == "resources/list") co_return ok({{"resources", Json::array()}});
        if (name == "prompts/list") co_return ok({{"prompts", Json::array()}});
        co_return errorReply(id, kMethodNotFound, "Method not found: " + name);
    }

    asio::awaitable<Json> listTools(CallContext ctx) const {
        Json tools = Json::array();
        for (const auto& tool : registry.ordered()) {
            if (tool.visible && !co_await tool.visible(ctx)) continue;
            Json schema = Json::parse(tool.schemaJSON, nullptr, false);
            if (schema.is_discarded()) schema = Json{{"type", "object"}};
            tools.push_back({{"name", tool.name}, {"description", tool.description}, {"inputSchema", std::move(schema)}});
        }
        co_return tools;
    }

    static asio::awaitable<Json> callTool(const ToolDefinition& tool, CallContext ctx, ToolArgs args) {
        std::string failure;
        try {
            std::string text = co_await tool.handler(std::move(ctx), std::move(args));
            co_return Json{{"content", ToolDefinition::content(text)}, {"isError", false}};
        } catch (const OfficeError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "The tool failed.";
        }
        co_return Json{{"content", Json::array({{{"type", "text"}, {"text", failure}}})}, {"isError", true}};
    }
};

std::vector<ToolDefinition> MCPHost::defaultTools() { return didid::defaultTools(); }

MCPHost::MCPHost(McpEngine engine, std::vector<ToolDefinition> tools, HttpLimits limits)
    : core_(std::make_shared<Core>(std::move(engine), std::move(tools))), limits_(limits) {}

MCPHost::~MCPHost() {
    if (server_) server_->stop();
    core_.reset();
}

int MCPHost::start(int preferredPort) {
    std::weak_ptr<Core> weak = core_;
    auto server = std::make_unique<LocalHTTPServer>(
        *core_->engine.runtime,
        [weak](HTTPRequest request) -> asio::awaitable<HTTPResponse> {
            // The request keeps the host's state alive until it is answered.
            auto core = weak.lock();
            if (!core) co_return HTTPResponse{503, {}, {}};
            co_return co_await core->handle(std::move(request));
        },
        limits_);
    int port = server->start(preferredPort);
    server_ = std::move(server);
    port_ = port;
    if (core_->engine.setMcpPort) core_->engine.setMcpPort(port);
    return port;
}

void MCPHost::stop() {
    if (server_) server_->stop();
}

std::optional<int> MCPHost::port() const { return port_; }

const ToolRegistry& MCPHost::tools() const { return core_->registry; }

asio::awaitable<HTTPResponse> MCPHost::handle(HTTPRequest request) const {
    auto core = core_;
    co_return co_await core->handle(std::move(request));
}

asio::awaitable<std::optional<nlohmann::json>> MCPHost::respond(nlohmann::json message, CallerInfo info) const {
    auto core = core_;
    co_return co_await core->respond(std::move(message), std::move(info));
}

std::string MCPHost::encodeReply(const nlohmann::json& reply, const std::function<std::string(const nlohmann::json&)>& dump) {
    try {
        return dump ? dump(reply) : compactJSON(reply);
    } catch (...) {
        // Never an empty or id-less body: the agent would wait out its whole time-out.
        Json id = nullptr;
        if (auto it = reply.find("id"); it != reply.end()) id = *it;
        try {
            return compactJSON(errorReply(id, kInternalError, "Internal error: the reply could not be encoded."));
        } catch (...) {
            return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";
        }
    }
}

} // namespace didid
