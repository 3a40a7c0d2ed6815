/*
 * Holds the shared base of the service client: text helpers, error texts, readers of answers and
 * the two transports. The key's prefix fixes the client's kind at construction, and validate()
 * uses it to choose between REST calls through request() and JSON-RPC calls through rpc(). Both
 * build an HttpRequest, run it on the runtime's blocking pool and turn refusals into
 * ComposioError. tool() sits on top of rpc() and unwraps a second JSON document carried as text
 * inside the result.
 */
#include "agent/apps/ComposioClient.h"
#include "core/text/TextUtil.h"

#include "agent/apps/ComposioJson.h"
#include "agent/apps/HttpClient.h"
#include "core/runtime/Runtime.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid {

using composio::json;

namespace composio {

std::string lowerAscii(std::string s) {
    // Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through
    // untouched.
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
std::string upperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
std::string capitalisedWords(std::string_view s) {
    std::string out;
    bool start = true;
    for (auto& g : graphemes(s)) {
        // Just these whitespace characters start a new word; punctuation does not, so "sales-force
        // CRM" becomes "Sales-force Crm".
        bool space = g == " " || g == "\t" || g == "\n" || g == "\r";
        if (space) {
            out += g;
            start = true;
            continue;
        }
        out += start ? uppercased(g) : lowercased(g);
        start = false;
    }
    return out;
}
std::string firstCharacters(std::string_view s, size_t n) {
    return prefixCharacters(s, n);
}

} // namespace composio


// Errors

ComposioError::ComposioError(Kind kind, int status, std::string detail)
    : std::runtime_error([&] {
          // The base class is initialised before the members, so this text is built from detail
          // before detail_ takes it by move. The 300-character cut applies to what() alone;
          // detail() keeps the full message.
          switch (kind) {
          case Kind::http:
              if (status == 429) return std::string("Composio is rate limiting requests. Try again in a minute.");
              return "Composio: " + composio::firstCharacters(detail, 300);
          case Kind::notConnectable:
              return detail + " can't be connected automatically yet. Connect it from the Composio dashboard.";
          case Kind::badKey:
              return std::string("Composio didn't accept that API key.");
          }
          return std::string();
      }()),
      kind_(kind), status_(status), detail_(std::move(detail)) {}

ComposioError ComposioError::http(int status, std::string message) { return {Kind::http, status, std::move(message)}; }
// Status 0 means that the kind says everything. It also makes bad-key errors compare equal,
// whichever HTTP status led to them.
ComposioError ComposioError::notConnectable(std::string app) { return {Kind::notConnectable, 0, std::move(app)}; }
ComposioError ComposioError::badKey() { return {Kind::badKey, 0, {}}; }

// Accounts

bool ComposioAccount::isDead() const {
    // An unknown status is not dead, so a state name that this program does not recognise does not
    // write the account off.
    return status == Status::failed || status == Status::expired || status == Status::inactive ||
           status == Status::revoked;
}

ComposioAccount::Status ComposioAccount::statusFrom(std::string_view text) {
    return fromString<Status>(lowercased(text)).value_or(Status::unknown);
}

// Client

ComposioClient::ComposioClient(Runtime& runtime, std::string apiKey, ComposioEndpoints endpoints)
    : runtime_(&runtime), key_(std::move(apiKey)), endpoints_(std::move(endpoints)),
      kind_(key_.starts_with(consumerKeyPrefix) ? Kind::connect : Kind::project) {}

std::string ComposioClient::actionPrefix(std::string_view appSlug) {
    std::string p = composio::upperAscii(std::string(appSlug));
    // For example "one-drive" gives "ONE_DRIVE_". The closing underscore keeps one app's prefix
    // from matching a longer name: "GIT_" does not begin "GITHUB_".
    std::replace(p.begin(), p.end(), '-', '_');
    return p + "_";
}

namespace {

// Strict JSON: the top level must be an object or a list.
std::optional<json> parseContainer(std::string_view body) {
    // The false argument turns off exceptions, so malformed text comes back as a discarded value
    // and ends as nullopt.
    json v = json::parse(body, nullptr, false);
    if (v.is_discarded() || !(v.is_object() || v.is_array())) return std::nullopt;
    return v;
}

bool validUtf8(std::string_view s) { return sanitizeUtf8(s) == s; }

} // namespace

std::string ComposioClient::message(std::string_view body) {
    json o = parseContainer(body).value_or(json::object());
    if (!o.is_object()) o = json::object();
    // The details may sit in an "error" object or at the top level. m points into o, but json's
    // assignment copies its argument before replacing o, so the nested object survives.
    if (auto m = composio::member(o, "error"); m && m->is_object()) o = *m;
    std::string out;
    // The texts that are present are joined by a space: "Unknown app" and "Check the slug" give
    // "Unknown app Check the slug". With neither, the raw body is the message, which covers
    // answers that are not JSON.
    for (auto key : {"message", "suggested_fix"}) {
        auto t = composio::text(o, key);
        if (!t || t->empty()) continue;
        if (!out.empty()) out += " ";
        out += *t;
    }
    if (!out.empty()) return out;
    if (!validUtf8(body)) return "Unknown error";
    return std::string(body);
}

std::optional<json> ComposioClient::rpcMessage(std::string_view body) {
    // A body that is one JSON object is returned as it stands. Otherwise it is read as an event
    // stream, whose "data:" lines carry the JSON.
    if (auto whole = parseContainer(body); whole && whole->is_object()) return *whole;
    std::string textBody = validUtf8(body) ? std::string(body) : std::string();
    // Every line-break character splits, the Unicode ones included.
    std::vector<std::string> lines;
    std::string cur;
    // Empty lines are dropped, so a "\r\n" pair acts as a single break.
    auto flush = [&] {
        if (!cur.empty()) lines.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < textBody.size();) {
        unsigned char c = static_cast<unsigned char>(textBody[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
            ++i;
            continue;
        }
        if (c == 0xC2 && i + 1 < textBody.size() && static_cast<unsigned char>(textBody[i + 1]) == 0x85) {
            flush();
            i += 2;
            continue;
        }
        if (c == 0xE2 && i + 2 < textBody.size() && static_cast<unsigned char>(textBody[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(textBody[i + 2]) == 0xA8 || static_cast<unsigned char>(textBody[i + 2]) == 0xA9)) {
            flush();
            i += 3;
            continue;
        }
        cur.push_back(textBody[i]);
        ++i;
    }
    flush();
    // Searched from the end, so the last message with a result or an error wins. Progress
    // notifications have neither and are passed over, as are lines that do not parse.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->starts_with("data:")) continue;
        std::string_view rest(*it);
        rest.remove_prefix(5);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
        auto v = parseContainer(rest);
        if (!v || !v->is_object()) continue;
        if (v->contains("result") || v->contains("error")) return *v;
    }
    return std::nullopt;
}

std::string ComposioClient::failure(const json& payload) {
    std::vector<std::string> found;
    // objects() returns copies, so the loop does not depend on the temporary that object() makes.
    // Each entry adds at most one text, its own "error" before the one in its "response"; entries
    // failing with "A" and "B" give two lines.
    for (auto& entry : composio::objects(composio::object(payload, "data"), "results")) {
        if (auto e = composio::text(entry, "error")) {
            found.push_back(*e);
        } else if (auto r = composio::text(composio::object(entry, "response"), "error")) {
            found.push_back(*r);
        }
    }
    if (!found.empty()) {
        std::string out;
        for (size_t i = 0; i < found.size(); ++i) out += (i ? "\n" : "") + found[i];
        return out;
    }
    return composio::text(payload, "error").value_or("The request failed.");
}

asio::awaitable<json> ComposioClient::request(std::string method, std::string path,
                                              std::vector<std::pair<std::string, std::optional<std::string>>> query,
                                              std::optional<json> body) const {
    HttpRequest req;
    req.method = method;
    req.url = endpoints_.base + "/" + path;
    std::string q;
    for (auto& [name, value] : query) {
        // A parameter without a value is left out entirely, so callers can pass optional filters
        // straight through.
        if (!value) continue;
        q += (q.empty() ? "?" : "&") + percentEncode(name) + "=" + percentEncode(*value);
    }
    req.url += q;
    req.timeout = std::chrono::seconds(60);
    req.headers = {{"x-api-key", key_}, {"Accept", "application/json"}};
    if (body) {
        req.headers.emplace_back("Content-Type", "application/json");
        req.body = body->dump();
    }
    // The lambda holds its own copy of the request, so the worker thread does not reach into this
    // coroutine's frame.
    auto response = co_await runtime_->offload([req] { return performHttp(req); });
    if (response.status == 401) throw ComposioError::badKey();
    if (response.status >= 200 && response.status <= 299) {
        // A success without a body, or with JSON that is not an object, becomes an empty object,
        // so callers can read members without checking the type.
        if (response.body.empty()) co_return json::object();
        json v = json::parse(response.body);  // text that is not JSON fails with the reader's error
        co_return v.is_object() ? v : json::object();
    }
    throw ComposioError::http(static_cast<int>(response.status), message(response.body));
}

asio::awaitable<json> ComposioClient::rpc(std::string method, json params) const {
    HttpRequest req;
    req.method = "POST";
    req.url = endpoints_.connectURL;
    req.timeout = std::chrono::seconds(120);
    req.headers = {{"x-consumer-api-key", key_},
                   {"Content-Type", "application/json"},
                   {"Accept", "application/json, text/event-stream"},
                   {"MCP-Protocol-Version", "2025-06-18"}};
    // The id can be constant because each HTTP exchange carries a single call, and rpcMessage()
    // does not compare ids.
    req.body = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}}.dump();
    auto response = co_await runtime_->offload([req] { return performHttp(req); });
    int status = static_cast<int>(response.status);
    if (status == 401 || status == 403) throw ComposioError::badKey();
    if (status < 200 || status > 299) throw ComposioError::http(status, message(response.body));
    auto msg = rpcMessage(response.body);
    if (!msg) throw ComposioError::http(status, "Composio sent an answer Didid couldn't read.");
    // JSON-RPC reports a refused call inside a successful HTTP answer, so this error carries 200
    // instead of a failure status.
    if (auto e = composio::member(*msg, "error"); e && e->is_object())
        throw ComposioError::http(200, composio::text(*e, "message").value_or("Unknown error"));
    co_return composio::object(*msg, "result");
}

asio::awaitable<json> ComposioClient::tool(std::string name, json arguments) const {
    json result = co_await rpc("tools/call", json{{"name", std::move(name)}, {"arguments", std::move(arguments)}});
    // Without a text in the first content item this default parses as an empty payload, and the
    // call returns an empty object unless the result is marked as an error.
    std::string t = "{}";
    if (auto content = composio::member(result, "content"); content && content->is_array() && !content->empty() &&
                                                   (*content)[0].is_object()) {
        if (auto s = composio::text((*content)[0], "text")) t = *s;
    }
    std::optional<json> payload;
    if (auto v = parseContainer(t); v && v->is_object()) payload = *v;
    // Checked before the payload test, because an error may come as plain text, which is then used
    // as the message itself.
    if (composio::boolean(result, "isError") == true) throw ComposioError::http(200, payload ? failure(*payload) : t);
    if (!payload) throw ComposioError::http(200, t);
    // Just an explicit false is a failure; a missing "successful" member counts as success.
    if (composio::boolean(*payload, "successful") == false) throw ComposioError::http(200, failure(*payload));
    co_return composio::object(*payload, "data");
}

asio::awaitable<void> ComposioClient::validate() const {
    // Success is simply the absence of an exception. Each branch makes a cheap read with the
    // transport that fits the key, and a refused key surfaces there as badKey.
    if (kind_ == Kind::project) {
        co_await request("GET", "toolkits", {{"limit", "1"}}, std::nullopt);
    } else {
        co_await rpc("tools/list", json::object());
    }
}

std::string composioText(const json& value, bool indented) {
    if (value.is_array() || value.is_object()) {
        // The strict handler throws on invalid UTF-8, which the catch turns into an empty object.
        // Keys come out sorted because json keeps its members in an ordered map.
        try {
            return indented ? value.dump(2, ' ', false, json::error_handler_t::strict)
                            : value.dump(-1, ' ', false, json::error_handler_t::strict);
        } catch (const json::exception&) {
            // Text that is not valid UTF-8 cannot be written.
            return "{}";
        }
    }
    // Strings are returned without JSON quotes or escapes, so they read as plain text.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "null";
    return value.dump();
}

} // namespace didid
