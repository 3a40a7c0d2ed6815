/*
 * Serves JSON-RPC over HTTP to agents on this machine. A request's head goes through `route`,
 * which checks Host, Origin, path, token and method in that order; `handle` then parses the body
 * and passes each message to `answer`, which replies itself or runs a tool. The shared state lives
 * in Core, held by shared_ptr: the server's callbacks have weak references, and a running request
 * holds a strong one, so Core can outlast the host. Core's methods are const, and the cache of
 * tool listings is the one part they change, under its mutex.
 */
#include "mcp/MCPHost.h"

#include "mcp/tools/DefaultTools.h"

#include "core/ids/IDGen.h"
#include "mcp/http/LocalHTTPServer.h"
#include "mcp/tools/AppTools.h"
#include "mcp/tools/DididTools.h"

#include "core/text/TextUtil.h"
#include "core/util/ThreadSafety.h"

#include <fmt/format.h>

#include <map>
#include <variant>

namespace didid {

namespace {

using Json = nlohmann::json;

// Codes from JSON-RPC 2.0; the last two, -32001 and -32000, lie in the range it leaves to servers.
constexpr int kParseError = -32700;
constexpr int kInternalError = -32603;
constexpr int kMethodNotFound = -32601;
constexpr int kUnknownTool = -32602;
constexpr int kUnauthorized = -32001;
constexpr int kForbidden = -32000;
// Deeper JSON is refused as unparseable: everything that writes JSON back recurses.
constexpr size_t kMaxDepth = 64;

// Callers pass nullptr as `id` when no message has been read yet, which is written as JSON null.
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
    // Counts brackets still open: `[{"a":[1]}]` reaches 3. With a limit of 64 the 65th open
    // bracket returns false.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so `\"` does not end the string and brackets after it
            // stay uncounted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Bracket kinds are not matched here; malformed text is left to the JSON parser.
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The `depth > 0` test above keeps a stray closing bracket from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return true;
}

// Compares the whole name, so one that merely begins with "localhost" fails. IPv6 loopback must
// carry its brackets, as in a Host header.
bool isLoopbackName(std::string_view host) {
    std::string h = asciiLower(host);
    return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

// "name" or "name:port" with a loopback name and a decimal port.
bool isLoopbackAuthority(std::string_view authority) {
    std::string_view name = authority;
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    // A colon starts a port only when it follows any bracket: "[::1]:8080" splits into "[::1]" and
    // "8080", while "[::1]" stays whole. A bare "::1" splits into ":" and "1" and is refused.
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
    // An origin without either scheme, such as the "null" browsers send for opaque pages, falls
    // through to false.
    for (std::string_view scheme : {"http://", "https://"}) {
        // substr clamps to the length, so an origin shorter than the scheme simply compares
        // unequal.
        if (asciiLower(origin.substr(0, scheme.size())) == scheme)
            return isLoopbackAuthority(origin.substr(scheme.size()));
    }
    return false;
}

std::string lastChars(std::string_view s, size_t n) {
    return std::string(s.size() <= n ? s : s.substr(s.size() - n));
}

// One tool as tools/list shows it, as compact JSON. The schema keeps its members in the
// order its text gives them: the agent reads the properties in that order.
std::string listEntryOf(const ToolDefinition& tool) {
    using Ordered = nlohmann::ordered_json;
    // Parsing without exceptions lets a tool with an unreadable schema still be listed, as one
    // taking a plain object.
    Ordered schema = Ordered::parse(tool.schemaJSON, nullptr, false);
    if (schema.is_discarded()) schema = Ordered{{"type", "object"}};
    Ordered entry = {{"name", tool.name}, {"description", tool.description}, {"inputSchema", std::move(schema)}};
    // The replace handler swaps invalid UTF-8 for U+FFFD; the default handler would throw, and
    // this runs while Core is being constructed.
    return entry.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

// A JSON-RPC reply. A result kept as finished JSON text (the tool list) is spliced in
// when the reply is written, instead of being built and serialised again.
struct RpcReply {
    // The whole reply; without "result" when `result` holds it.
    Json json;
    // Shared with Core's cache of listings, hence const. Null means `json` is already complete.
    std::shared_ptr<const std::string> result;

    std::string text() const {
        if (!result) return MCPHost::encodeReply(json);
        // Members in the order compactJSON writes them: "id", "jsonrpc", "result".
        std::string head = compactJSON(json);
        // Drops the closing brace to append a member: `{"id":1,"jsonrpc":"2.0"}` becomes
        // `{"id":1,"jsonrpc":"2.0","result":{"tools":[]}}`. The comma is right because `json`
        // already has members.
        head.pop_back();
        head += ",\"result\":";
        head += *result;
        head += '}';
        return head;
    }
    // For callers that want a JSON value instead of text: the kept result is parsed back in. It
    // uses the reply up, hence the && qualifier.
    Json value() && {
        if (result) json["result"] = Json::parse(*result);
        return std::move(json);
    }
};

} // namespace

// The state that requests share, kept apart from MCPHost so that a request in progress can own it
// after the host is gone.
struct MCPHost::Core {
    Core(McpEngine e, std::vector<ToolDefinition> tools) : engine(std::move(e)), registry(std::move(tools)) {
        // Entries are written once, at the same index as their tool in registry.ordered();
        // listTools relies on that match.
        for (const auto& tool : registry.ordered()) listEntries.push_back(listEntryOf(tool));
    }

    McpEngine engine;
    ToolRegistry registry;
    // The tools/list entry of each tool, in list order; fixed.
    std::vector<std::string> listEntries;
    // The written result of tools/list for each set of visible tools seen so far (few:
    // only a handful of tools have a visibility test).
    mutable Mutex listingsMutex;
    // The key has one flag per tool in list order. Entries are not removed, and the shared_ptr
    // lets a reply use the text after the lock is released.
    mutable std::map<std::vector<bool>, std::shared_ptr<const std::string>> listings GUARDED_BY(listingsMutex);

    // The context points into this Core, so whoever runs a tool with it must keep Core alive until
    // the tool ends, as handle and respond do.
    CallContext context(const CallerInfo& info) const {
        CallContext ctx;
        ctx.caller = Caller::employee(info.employeeId, info.runId);
        ctx.info = info;
        ctx.engine = &engine;
        ctx.tools = &registry;
        return ctx;
    }

    // Echoes the client's own id or makes up a new one. Core stores no sessions, so the id selects
    // nothing here.
    std::string sessionId(const HTTPRequest& request, const CallerInfo& info) const {
        if (auto given = request.header("mcp-session-id")) return *given;
        return "s-" + lastChars(info.employeeId, 8) + "-" + lastChars(IDGen::make(engine.clock->now()), 6);
    }

    // What the head of a request settles on its own: an answer, or the caller of a POST to
    // /mcp, whose body is then needed.
    std::variant<HTTPResponse, CallerInfo> route(const HTTPRequest& request) const {
        // Host and Origin first: a page in a browser must not reach the office at all.
        auto host = request.header("host");
        // HTTP/1.1 requires a Host header, so its absence is refused there; an HTTP/1.0 request
        // may leave it out.
        if ((host && !isLoopbackAuthority(*host)) || (!host && request.versionMinor >= 1))
            return jsonResponse(403, encodeReply(errorReply(nullptr, kForbidden, "Forbidden")));
        if (auto origin = request.header("origin"); origin && !isLoopbackOrigin(*origin))
            return jsonResponse(403, encodeReply(errorReply(nullptr, kForbidden, "Forbidden")));

        std::string path = request.path;
        // "/mcp?x=1" has its question mark at 4 and is cut to "/mcp", so a query does not affect
        // the routing below.
        if (size_t q = path.find('?'); q != std::string::npos) {
            // The first non-empty piece between question marks; none leaves the path whole.
            size_t at = 0;
            while (at < path.size() && path[at] == '?') ++at;
            if (at < path.size()) {
                size_t end = path.find('?', at);
                path = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
            }
        }
        // Answered before the token check, so a health probe needs no token, but it must still
        // pass the Host and Origin checks.
        if (path == "/health") return jsonResponse(200, R"({"ok":true})");
        if (path != "/mcp" && path != "/mcp/") return empty(404);

        std::string token = request.header("authorization").value_or("");
        // Removes each "Bearer " (7 characters, case-sensitive); every pass shortens the token, so
        // the loop ends. A bare token passes through unchanged.
        for (size_t at; (at = token.find("Bearer ")) != std::string::npos;) token.erase(at, 7);
        token = trimmedSpacesAndTabs(token);
        std::optional<CallerInfo> info;
        // With no token or no token store, `info` stays empty and the request ends as 401.
        if (!token.empty() && engine.tokens) info = engine.tokens->lookup(token);
        if (!info) return jsonResponse(401, encodeReply(errorReply(nullptr, kUnauthorized, "Unauthorized")));

        // The method is looked at only once the caller is known. DELETE has no session to free, so
        // it just succeeds.
        if (request.method == "DELETE") return empty(200);
        if (request.method == "GET") return empty(405, {{"Allow", "POST, DELETE"}});
        if (request.method != "POST") return empty(405);
        return std::move(*info);
    }

    // Lets the server refuse a request before reading its body. Only statuses from 400 up are
    // given here; successes such as /health yield nullopt and are answered by handle, which runs
    // route again.
    std::optional<HTTPResponse> answerFromHead(const HTTPRequest& head) const {
        auto routed = route(head);
        auto* answer = std::get_if<HTTPResponse>(&routed);
        if (!answer || answer->status < 400) return std::nullopt;
        return std::move(*answer);
    }

    // Takes the request by value so that it lives in the coroutine frame across the awaits below.
    asio::awaitable<HTTPResponse> handle(HTTPRequest request) const {
        auto routed = route(request);
        if (auto* answer = std::get_if<HTTPResponse>(&routed)) co_return std::move(*answer);
        const CallerInfo info = std::get<CallerInfo>(std::move(routed));

        // Depth before the parse: a deep body costs the scan, not a tree of that size.
        if (!depthWithin(request.body, kMaxDepth))
            co_return jsonResponse(400, encodeReply(errorReply(nullptr, kParseError, "Parse error")));
        // With exceptions off, bad text gives a discarded value. Valid JSON that is a lone number
        // or string is refused the same way.
        Json body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !(body.is_object() || body.is_array()))
            co_return jsonResponse(400, encodeReply(errorReply(nullptr, kParseError, "Parse error")));
        std::string session = sessionId(request, info);

        if (body.is_object()) {
            auto reply = co_await answer(std::move(body), info);
            // No reply means the message was a notification: 202 without a body.
            if (!reply) co_return empty(202);
            co_return jsonResponse(200, reply->text(), {{"Mcp-Session-Id", session}});
        }
        // The whole batch is checked before its first message runs, so a bad element cannot leave
        // half of a batch carried out.
        for (const auto& m : body)
            if (!m.is_object()) co_return empty(400);
        std::vector<std::string> replies;
        // Messages run one after another, so replies keep the batch's order; those without a reply
        // add nothing to the array.
        for (auto& m : body) {
            auto reply = co_await answer(std::move(m), info);
            if (reply) replies.push_back(reply->text());
        }
        if (replies.empty()) co_return empty(202);
        // Joins the finished texts by hand, since a tool list reply exists only as text: two
        // replies A and B give `[A,B]`.
        std::string text = "[";
        for (size_t i = 0; i < replies.size(); ++i) {
            if (i) text += ',';
            text += replies[i];
        }
        text += ']';
        co_return jsonResponse(200, std::move(text), {{"Mcp-Session-Id", session}});
    }

    // Handles one message. Without a string method or a non-null id it returns nullopt and does
    // nothing, so a tools/call sent as a notification runs no tool.
    asio::awaitable<std::optional<RpcReply>> answer(Json message, CallerInfo info) const {
        auto method = message.find("method");
        if (method == message.end() || !method->is_string()) co_return std::nullopt;
        auto idIt = message.find("id");
        if (idIt == message.end() || idIt->is_null()) co_return std::nullopt;
        Json id = *idIt;
        Json params = Json::object();
        // Params that are missing or not an object count as `{}`, so the lookups below need no
        // type check of their own.
        if (auto p = message.find("params"); p != message.end() && p->is_object()) params = std::move(*p);
        CallContext ctx = context(info);
        // Refers into `message`, which must stay in place until this coroutine ends.
        const std::string& name = method->get_ref<const std::string&>();
        auto ok = [&](Json result) {
            return RpcReply{Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}, nullptr};
        };
        auto error = [&](int code, std::string message) { return RpcReply{errorReply(id, code, std::move(message)), nullptr}; };

        if (name == "initialize") {
            Json version = std::string(protocolVersion);
            // Agrees to whatever version string the client names; the built-in one is used only
            // when it gives none.
            if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) version = *v;
            co_return ok({{"protocolVersion", version},
                          {"capabilities", {{"tools", {{"listChanged", false}}}}},
                          {"serverInfo", {{"name", "didid"}, {"title", "Didid office"}, {"version", "1.0.0"}}},
                          {"instructions", "Office tools for Didid employees: messaging, tasks, delegation, "
                                           "escalation, approvals, and memory."}});
        }
        if (name == "ping") co_return ok(Json::object());
        // The list travels beside the JSON as text, and RpcReply::text joins the two.
        if (name == "tools/list")
            co_return RpcReply{Json{{"jsonrpc", "2.0"}, {"id", id}}, co_await listTools(ctx)};
        if (name == "tools/call") {
            auto toolName = params.find("name");
            const ToolDefinition* tool = nullptr;
            if (toolName != params.end() && toolName->is_string())
                tool = registry.find(toolName->get_ref<const std::string&>());
            // An unknown tool is a JSON-RPC error, whereas a tool that runs and fails gives a
            // normal result with `isError` true, from callTool.
            if (!tool) co_return error(kUnknownTool, "Unknown tool");
            Json arguments = Json::object();
            if (auto a = params.find("arguments"); a != params.end() && a->is_object()) arguments = std::move(*a);
            co_return ok(co_await callTool(*tool, std::move(ctx), ToolArgs(std::move(arguments))));
        }
        // Empty lists, not errors, for clients that ask about resources or prompts.
        if (name == "resources/list") co_return ok({{"resources", Json::array()}});
        if (name == "prompts/list") co_return ok({{"prompts", Json::array()}});
        co_return error(kMethodNotFound, "Method not found: " + name);
    }

    // The result of tools/list as JSON text: written once per set of visible tools.
    asio::awaitable<std::shared_ptr<const std::string>> listTools(CallContext ctx) const {
        const auto& tools = registry.ordered();
        // Tools without a visibility test stay shown. The tests run again on every call, so a
        // change in visibility leads to a different cache key.
        std::vector<bool> shown(tools.size(), true);
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i].visible) shown[i] = co_await tools[i].visible(ctx);
        {
            // This block ends the lock before the text is built. The awaits above also come before
            // it, so the mutex is not held across a suspension.
            MutexLock lock(listingsMutex);
            if (auto it = listings.find(shown); it != listings.end()) co_return it->second;
        }
        std::string text = R"({"tools":[)";
        bool first = true;
        for (size_t i = 0; i < tools.size(); ++i) {
            if (!shown[i]) continue;
            // The comma goes before each shown entry but the first, so hidden tools leave no gaps:
            // flags true, false, true give entries 0 and 2 with one comma.
            if (!first) text += ',';
            first = false;
            text += listEntries[i];
        }
        text += "]}";
        auto listing = std::make_shared<const std::string>(std::move(text));
        MutexLock lock(listingsMutex);
        // If another call stored the same set meanwhile, emplace keeps that entry and this returns
        // it, dropping the text just built.
        co_return listings.emplace(std::move(shown), std::move(listing)).first->second;
    }

    // Turns whatever the handler throws into a result, so in a batch one failing tool does not
    // stop the messages after it.
    static asio::awaitable<Json> callTool(const ToolDefinition& tool, CallContext ctx, ToolArgs args) {
        std::string failure;
        try {
            std::string text = co_await tool.handler(std::move(ctx), std::move(args));
            co_return Json{{"content", ToolDefinition::content(text)}, {"isError", false}};
        } catch (const OfficeError& e) {
            // Caught ahead of std::exception so that message() is used for the office's own
            // errors.
            failure = e.message();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            // The agent reads the failure as the tool's answer.
            failure = "The tool failed.";
        }
        // The nested braces make an array holding one object: `[{"type":"text","text":"..."}]`.
        co_return Json{{"content", Json::array({{{"type", "text"}, {"text", failure}}})}, {"isError", true}};
    }
};

// The qualifier is needed: a plain defaultTools() would find this member and call itself without
// end.
std::vector<ToolDefinition> MCPHost::defaultTools() { return didid::defaultTools(); }

// Builds the tool registry but opens no port; start does that.
MCPHost::MCPHost(McpEngine engine, std::vector<ToolDefinition> tools, HttpLimits limits)
    : core_(std::make_shared<Core>(std::move(engine), std::move(tools))), limits_(limits) {}

// The server stops before the host lets go of Core. A request still running holds its own
// reference.
MCPHost::~MCPHost() {
    if (server_) server_->stop();
    core_.reset();
}

int MCPHost::start(int preferredPort) {
    // Weak, because a strong reference in the callbacks would keep Core alive for as long as the
    // server has them.
    std::weak_ptr<Core> weak = core_;
    auto server = std::make_unique<LocalHTTPServer>(
        *core_->engine.runtime,
        [weak](HTTPRequest request) -> asio::awaitable<HTTPResponse> {
            // The request keeps the host's state alive until it is answered.
            auto core = weak.lock();
            // Core is gone: answer 503 instead of touching freed state.
            if (!core) co_return HTTPResponse{503, {}, {}};
            co_return co_await core->handle(std::move(request));
        },
        limits_,
        [weak](const HTTPRequest& head) -> std::optional<HTTPResponse> {
            auto core = weak.lock();
            // Passes the request on to the handler above, which gives the 503 itself.
            if (!core) return std::nullopt;
            return core->answerFromHead(head);
        });
    // Started before it is stored, so if this throws, `server_` and `port_` keep their earlier
    // values.
    int port = server->start(preferredPort);
    server_ = std::move(server);
    port_ = port;
    // The engine is told the port that start returned, which is the one to use, not
    // `preferredPort`.
    if (core_->engine.setMcpPort) core_->engine.setMcpPort(port);
    return port;
}

// Core and `port_` are left as they are, so handle and respond still work without the server.
void MCPHost::stop() {
    if (server_) server_->stop();
}

std::optional<int> MCPHost::port() const { return port_; }

// The reference points into Core, so it must not be kept beyond the host's life.
const ToolRegistry& MCPHost::tools() const { return core_->registry; }

asio::awaitable<HTTPResponse> MCPHost::handle(HTTPRequest request) const {
    // The copy in the frame keeps Core alive across the await even if the host is destroyed
    // meanwhile.
    auto core = core_;
    co_return co_await core->handle(std::move(request));
}

// Answers one message without HTTP. Route's checks and the depth limit do not apply, so the caller
// vouches for `info` and the message.
asio::awaitable<std::optional<nlohmann::json>> MCPHost::respond(nlohmann::json message, CallerInfo info) const {
    auto core = core_;
    auto reply = co_await core->answer(std::move(message), std::move(info));
    if (!reply) co_return std::nullopt;
    co_return std::move(*reply).value();
}

std::optional<HTTPResponse> MCPHost::answerFromHead(const HTTPRequest& head) const { return core_->answerFromHead(head); }

// Encodes in up to three steps: the reply itself, then an error with the same id, then fixed text.
// An empty `dump` means compactJSON.
std::string MCPHost::encodeReply(const nlohmann::json& reply, const std::function<std::string(const nlohmann::json&)>& dump) {
    try {
        return dump ? dump(reply) : compactJSON(reply);
    } catch (...) {
        // Never an empty or id-less body: the agent would wait out its whole time-out.
        Json id = nullptr;
        // Keeps the id so the agent can match the error to its call.
        if (auto it = reply.find("id"); it != reply.end()) id = *it;
        try {
            return compactJSON(errorReply(id, kInternalError, "Internal error: the reply could not be encoded."));
        } catch (...) {
            // Reached when even the small error fails, for example because the id itself cannot be
            // encoded. A literal needs no encoding, so the id is null.
            return R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";
        }
    }
}

} // namespace didid
