#include "agent/provider/StreamJSONDecoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace didid {

using Json = nlohmann::json;

namespace {

// Values of the expected kind, or nothing: a wrong kind (null included) counts as absent.
const Json* member(const Json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& o, const char* key) {
    auto v = member(o, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

std::string text(const Json& o, const char* key, std::string fallback) {
    auto v = text(o, key);
    return v ? *v : std::move(fallback);
}

std::optional<int64_t> integer(const Json& o, const char* key) {
    auto v = member(o, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        auto u = v->get<uint64_t>();
        if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return int64_t(u);
        return std::nullopt;
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        // Whole values that fit; 2^63 itself does not.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return int64_t(d);
    }
    return std::nullopt;
}

std::optional<double> number(const Json& o, const char* key) {
    auto v = member(o, key);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

std::optional<bool> boolean(const Json& o, const char* key) {
    auto v = member(o, key);
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

const Json* object(const Json& o, const char* key) {
    auto v = member(o, key);
    return v && v->is_object() ? v : nullptr;
}

std::optional<std::vector<std::string>> textList(const Json& o, const char* key) {
    auto v = member(o, key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

const Json* objectList(const Json& o, const char* key) {
    auto v = member(o, key);
    if (!v || !v->is_array()) return nullptr;
    for (const auto& e : *v)
        if (!e.is_object()) return nullptr;
    return v;
}

TokenUsage usageOf(const Json& u) {
    TokenUsage t;
    t.input = integer(u, "input_tokens").value_or(0);
    t.output = integer(u, "output_tokens").value_or(0);
    t.cacheRead = integer(u, "cache_read_input_tokens").value_or(0);
    t.cacheWrite = integer(u, "cache_creation_input_tokens").value_or(0);
    return t;
}

std::optional<SubagentEvent> subagentEvent(const Json& m, const std::string& subtype) {
    auto taskId = text(m, "task_id");
    if (!taskId) return std::nullopt;
    SubagentEvent e;
    e.taskId = *taskId;
    e.toolUseId = text(m, "tool_use_id");
    auto fromUsage = [&] {
        if (auto u = object(m, "usage")) {
            e.tokens = integer(*u, "total_tokens");
            e.toolUses = integer(*u, "tool_uses");
            e.durationMs = integer(*u, "duration_ms");
        }
    };
    if (subtype == "task_started") {
        e.phase = SubagentEvent::Phase::started;
        e.description = text(m, "description", "");
        e.agentType = text(m, "subagent_type");
        e.kind = text(m, "task_type");
        e.background = boolean(m, "is_backgrounded").value_or(false);
    } else if (subtype == "task_progress") {
        e.phase = SubagentEvent::Phase::progress;
        e.agentType = text(m, "subagent_type");
        e.summary = text(m, "description");
        fromUsage();
    } else if (subtype == "task_notification") {
        e.phase = SubagentEvent::Phase::finished;
        e.status = text(m, "status", "completed");
        e.summary = text(m, "summary");
        fromUsage();
    } else {
        return std::nullopt;
    }
    return e;
}

std::string compactInput(const Json& block) {
    auto v = member(block, "input");
    if (!v || !(v->is_object() || v->is_array())) return "{}";
    try {
        // nlohmann keeps object keys sorted and never escapes "/".
        return v->dump();
    } catch (const Json::exception&) {
        return "{}";
    }
}

std::string flatten(const Json* content) {
    if (!content) return "";
    if (content->is_string()) return content->get<std::string>();
    if (!content->is_array()) return "";
    for (const auto& e : *content)
        if (!e.is_object()) return "";
    std::string out;
    bool first = true;
    for (const auto& e : *content) {
        auto type = text(e, "type");
        std::string piece;
        if (type == "text") {
            auto t = text(e, "text");
            if (!t) continue;
            piece = *t;
        } else if (type == "image") {
            piece = "[image]";
        } else {
            continue;
        }
        if (!first) out += '\n';
        out += piece;
        first = false;
    }
    return out;
}

void systemEvents(const Json& m, std::vector<AgentEvent>& out) {
    std::string subtype = text(m, "subtype", "");
    if (subtype == "init") {
        AgentEvent::SessionInit init;
        init.sessionId = text(m, "session_id", "");
        init.model = text(m, "model");
        init.tools = textList(m, "tools").value_or(std::vector<std::string>{});
        if (auto servers = objectList(m, "mcp_servers"))
            for (const auto& s : *servers)
                if (auto name = text(s, "name")) init.mcpServers[*name] = text(s, "status", "");
        out.emplace_back(std::move(init));
        if (auto state = text(m, "fast_mode_state"))
            out.emplace_back(AgentEvent::FastMode{*state, text(m, "fast_mode_disabled_reason")});
        if (auto commands = textList(m, "slash_commands")) {
            auto terminal = textList(m, "terminal_slash_commands").value_or(std::vector<std::string>{});
            AgentEvent::Commands c;
            for (auto& name : *commands)
                if (std::find(terminal.begin(), terminal.end(), name) == terminal.end()) c.names.push_back(name);
            out.emplace_back(std::move(c));
        }
        if (auto mode = text(m, "permissionMode")) out.emplace_back(AgentEvent::PermissionMode{*mode});
        return;
    }
    if (subtype == "status") {
        if (auto mode = text(m, "permissionMode")) {
            out.emplace_back(AgentEvent::PermissionMode{*mode});
            return;
        }
    }
    if (subtype == "session_state_changed") {
        if (auto state = text(m, "state")) {
            out.emplace_back(AgentEvent::SessionState{*state});
            return;
        }
    }
    if (auto sub = subagentEvent(m, subtype)) {
        out.emplace_back(AgentEvent::Subagent{std::move(*sub)});
        return;
    }
    out.emplace_back(AgentEvent::Unknown{"system/" + subtype});
}

void assistantEvents(const Json& m, std::vector<AgentEvent>& out) {
    auto message = object(m, "message");
    if (!message) return;
    auto parent = text(m, "parent_tool_use_id");
    if (auto content = objectList(*message, "content")) {
        for (const auto& block : *content) {
            auto type = text(block, "type");
            if (!type) continue;
            if (*type == "text") {
                auto t = text(block, "text");
                if (t && !t->empty()) out.emplace_back(AgentEvent::Text{*t, parent});
            } else if (*type == "thinking") {
                auto t = text(block, "thinking");
                if (t && !t->empty()) out.emplace_back(AgentEvent::Thinking{*t});
            } else if (*type == "tool_use") {
                out.emplace_back(
                    AgentEvent::ToolUse{text(block, "id", ""), text(block, "name", "tool"), compactInput(block), parent});
            }
        }
    }
    if (!parent)
        if (auto usage = object(*message, "usage")) out.emplace_back(AgentEvent::Usage{usageOf(*usage)});
}

void userEvents(const Json& m, std::vector<AgentEvent>& out) {
    auto message = object(m, "message");
    if (!message) return;
    auto content = objectList(*message, "content");
    if (!content) return;
    for (const auto& block : *content) {
        if (text(block, "type") != "tool_result") continue;
        out.emplace_back(AgentEvent::ToolResult{text(block, "tool_use_id", ""), flatten(member(block, "content")),
                                                boolean(block, "is_error").value_or(false)});
    }
}

void streamEvents(const Json& m, std::vector<AgentEvent>& out) {
    auto event = object(m, "event");
    if (!event || text(*event, "type") != "content_block_delta") return;
    if (text(m, "parent_tool_use_id")) return;
    auto delta = object(*event, "delta");
    if (!delta || text(*delta, "type") != "text_delta") return;
    if (auto t = text(*delta, "text")) out.emplace_back(AgentEvent::PartialText{*t});
}

TurnResult resultOf(const Json& m) {
    TurnResult r;
    r.subtype = text(m, "subtype", "unknown");
    r.isError = boolean(m, "is_error").value_or(false);
    r.text = text(m, "result", "");
    r.numTurns = integer(m, "num_turns").value_or(0);
    r.totalCostUSD = number(m, "total_cost_usd").value_or(0);
    if (auto u = object(m, "usage")) r.usage = usageOf(*u);
    if (auto denials = objectList(m, "permission_denials"))
        for (const auto& d : *denials) r.permissionDenials.push_back(text(d, "tool_name", "tool"));
    r.sessionId = text(m, "session_id");
    r.durationMs = integer(m, "duration_ms").value_or(0);
    if (auto models = object(m, "modelUsage"))
        for (const auto& [name, entry] : models->items()) {
            (void)name;
            if (!entry.is_object()) continue;
            if (auto window = integer(entry, "contextWindow"))
                if (*window > r.contextWindow) r.contextWindow = *window;
        }
    return r;
}

void events(const Json& m, std::vector<AgentEvent>& out) {
    std::string type = text(m, "type", "");
    if (type == "system") return systemEvents(m, out);
    if (type == "assistant") return assistantEvents(m, out);
    if (type == "user") return userEvents(m, out);
    if (type == "stream_event") return streamEvents(m, out);
    if (type == "result") {
        out.emplace_back(AgentEvent::Result{resultOf(m)});
        return;
    }
    if (type == "control_response") {
        std::string id;
        if (auto response = object(m, "response")) id = text(*response, "request_id", "");
        out.emplace_back(AgentEvent::ControlResponse{id});
        return;
    }
    if (type == "rate_limit_event") {
        AgentEvent::RateLimit limit;
        if (auto info = object(m, "rate_limit_info")) {
            limit.status = text(*info, "status", "");
            if (auto at = number(*info, "resetsAt"))
                limit.resetsAt = SecondsSinceEpoch(std::chrono::duration<double>(*at));
        }
        out.emplace_back(std::move(limit));
        return;
    }
    out.emplace_back(AgentEvent::Unknown{type});
}

} // namespace

void StreamJSONDecoder::decodeLine(std::string_view line, std::vector<DecodedEvent>& out) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r')) ++start;
    if (start == line.size()) return;
    std::string_view rest = line.substr(start);
    if (rest.front() != '{') return; // only objects carry messages
    Json message = Json::parse(rest.begin(), rest.end(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    std::vector<AgentEvent> found;
    events(message, found);
    if (found.empty()) return;
    // The parser accepted the text, so it is valid UTF-8 already.
    std::string raw(rest);
    for (size_t i = 0; i + 1 < found.size(); ++i) out.push_back(DecodedEvent{std::move(found[i]), raw});
    out.push_back(DecodedEvent{std::move(found.back()), std::move(raw)});
}

std::vector<DecodedEvent> StreamJSONDecoder::feed(std::string_view bytes) {
    std::vector<DecodedEvent> out;
    buffer_.append(bytes);
    size_t lineStart = 0;
    size_t from = scanned_;
    for (;;) {
        const void* hit = std::memchr(buffer_.data() + from, '\n', buffer_.size() - from);
        if (!hit) break;
        size_t end = size_t(static_cast<const char*>(hit) - buffer_.data());
        decodeLine(std::string_view(buffer_).substr(lineStart, end - lineStart), out);
        lineStart = end + 1;
        from = lineStart;
    }
    buffer_.erase(0, lineStart);
    scanned_ = buffer_.size();
    return out;
}

std::vector<DecodedEvent> StreamJSONDecoder::finish() {
    std::vector<DecodedEvent> out;
    if (!buffer_.empty()) decodeLine(buffer_, out);
    buffer_.clear();
    scanned_ = 0;
    return out;
}

} // namespace didid
