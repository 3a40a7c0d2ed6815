/*
 * Turns a stream of newline-delimited JSON into typed agent events. feed() buffers bytes and
 * passes each completed line to decodeWith(), which parses it and lets events() pick a handler by
 * the message's type; finish() does the same for a last line without a line feed, and decodeLine()
 * for a single line. The field helpers return nothing for missing or wrongly typed values, so the
 * handlers choose defaults instead of failing. Elements and string views belong to the parser's
 * document, so text that goes into an event is copied before the next parse.
 */
#include "agent/provider/StreamJSONDecoder.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace didid {

namespace sj = simdjson;
using Element = sj::dom::element;
using Type = sj::dom::element_type;

// The parsers here are built without a depth of their own, so simdjson's default is the limit in
// force; the build stops if the published constant drifts from it.
static_assert(StreamJSONDecoder::maxDepth == sj::DEFAULT_MAX_DEPTH);

// Defined here, so code that includes the header does not need simdjson. The constructor,
// destructor and moves are defined in this file too, because unique_ptr needs the complete type to
// delete it.
struct StreamJSONDecoder::Parser {
    sj::dom::parser parser;
};

namespace {

// Past this, a parser gives its memory back after the line instead of keeping it for the
// next one.
constexpr size_t keptParserCapacity = size_t(8) << 20;
// Past this, the line buffer gives back the room an oversized line took once that line
// is decoded, keeping only what the unfinished rest needs.
constexpr size_t keptBufferCapacity = size_t(1) << 20;

// Values of the expected kind, or nothing: a wrong kind (null included) counts as absent.
std::optional<Element> member(Element o, std::string_view key) {
    sj::dom::object object;
    if (o.get(object) != sj::SUCCESS) return std::nullopt;
    Element v;
    // With repeated keys at_key gives the first match, the same one compactJson() keeps.
    if (object.at_key(key).get(v) != sj::SUCCESS) return std::nullopt;
    return v;
}

// The view points into the parser's string storage and holds only until the next parse; text()
// makes the copy that may outlive it.
std::optional<std::string_view> textView(Element o, std::string_view key) {
    auto v = member(o, key);
    std::string_view s;
    if (v && v->get(s) == sj::SUCCESS) return s;
    return std::nullopt;
}

std::optional<std::string> text(Element o, std::string_view key) {
    if (auto v = textView(o, key)) return std::string(*v);
    return std::nullopt;
}

// Only an absent or non-string value gives the fallback; an empty string that is present is
// returned as it is.
std::string text(Element o, std::string_view key, std::string_view fallback) {
    return std::string(textView(o, key).value_or(fallback));
}

bool textIs(Element o, std::string_view key, std::string_view expected) {
    auto v = textView(o, key);
    return v && *v == expected;
}

// Takes any numeric form whose value is exactly an int64: 5 and 5.0 both give 5, while 5.5 and
// 9223372036854775808 give nothing. The switch has already settled the kind, which is what
// value_unsafe() requires.
std::optional<int64_t> integer(Element o, std::string_view key) {
    auto v = member(o, key);
    if (!v) return std::nullopt;
    switch (v->type()) {
    case Type::INT64: return v->get_int64().value_unsafe();
    case Type::UINT64: {
        uint64_t u = v->get_uint64().value_unsafe();
        if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return int64_t(u);
        return std::nullopt;
    }
    case Type::DOUBLE: {
        // The range is tested before the cast because converting a double outside int64's range is
        // undefined behaviour.
        double d = v->get_double().value_unsafe();
        // Whole values that fit; 2^63 itself does not.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return int64_t(d);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Integers beyond 2^53 may be rounded, as a double cannot hold them all exactly.
std::optional<double> number(Element o, std::string_view key) {
    auto v = member(o, key);
    if (!v) return std::nullopt;
    switch (v->type()) {
    case Type::INT64: return double(v->get_int64().value_unsafe());
    case Type::UINT64: return double(v->get_uint64().value_unsafe());
    case Type::DOUBLE: return v->get_double().value_unsafe();
    default: return std::nullopt;
    }
}

std::optional<bool> boolean(Element o, std::string_view key) {
    auto v = member(o, key);
    bool b = false;
    if (v && v->get(b) == sj::SUCCESS) return b;
    return std::nullopt;
}

std::optional<Element> object(Element o, std::string_view key) {
    auto v = member(o, key);
    if (v && v->is_object()) return v;
    return std::nullopt;
}

// One entry that is not a string drops the whole list: ["a", 1] gives nothing, not ["a"]. An empty
// array gives an empty list, which callers can tell from an absent one.
std::optional<std::vector<std::string>> textList(Element o, std::string_view key) {
    auto v = member(o, key);
    sj::dom::array array;
    if (!v || v->get(array) != sj::SUCCESS) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(array.size());
    for (Element e : array) {
        std::string_view s;
        if (e.get(s) != sj::SUCCESS) return std::nullopt;
        out.emplace_back(s);
    }
    return out;
}

// Checks each entry up front, so callers can loop over objects without testing again; a single
// entry of another kind refuses the array.
std::optional<sj::dom::array> objectList(Element o, std::string_view key) {
    auto v = member(o, key);
    sj::dom::array array;
    if (!v || v->get(array) != sj::SUCCESS) return std::nullopt;
    for (Element e : array)
        if (!e.is_object()) return std::nullopt;
    return array;
}

TokenUsage usageOf(Element u) {
    TokenUsage t;
    t.input = integer(u, "input_tokens").value_or(0);
    t.output = integer(u, "output_tokens").value_or(0);
    t.cacheRead = integer(u, "cache_read_input_tokens").value_or(0);
    t.cacheWrite = integer(u, "cache_creation_input_tokens").value_or(0);
    return t;
}

// Gives nothing without a task_id or for a subtype it does not know, which lets systemEvents() go
// on to report the message as Unknown.
std::optional<SubagentEvent> subagentEvent(Element m, std::string_view subtype) {
    auto taskId = text(m, "task_id");
    if (!taskId) return std::nullopt;
    SubagentEvent e;
    e.taskId = std::move(*taskId);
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
        // The same key fills `description` when a task starts but `summary` while it progresses.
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

// ---- Compact JSON of a tool input, as nlohmann's dump() writes it: object keys sorted
// (the first of repeated keys kept), "/" not escaped, UTF-8 kept, control characters as
// \u00xx. Iterative, so the input's depth costs heap, never stack.

constexpr auto escapeTable = [] {
    // Marks the bytes that cannot be copied as they are. Bytes from 0x80 up stay unmarked, which
    // is how UTF-8 passes through whole.
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[size_t(c)] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

// Copies runs of plain bytes in one go and breaks off only at a marked byte: for a"b it appends a,
// then the escaped quote, and the append after the loop adds b.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (!escapeTable[c]) continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, 6);
        }
        }
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

template <class T> void appendInteger(std::string& out, T v) {
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room and its error code is not looked at.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, size_t(end - digits));
}

// Each open array or object is a Frame holding its children and the index of the next one to
// write. The loop serves the top frame, writing one child per pass and closing the frame when none
// is left. {"b":[1],"a":2} is sorted to a, b; a's 2 is written, then b pushes a second frame that
// writes 1 and closes, giving {"a":2,"b":[1]}.
std::string compactJson(Element root) {
    struct Frame {
        bool isObject = false;
        size_t next = 0;
        std::vector<std::pair<std::string_view, Element>> items;
    };
    std::string out;
    std::vector<Frame> stack;
    auto write = [&](Element e) {
        switch (e.type()) {
        case Type::ARRAY: {
            Frame f;
            for (Element c : sj::dom::array(e)) f.items.emplace_back(std::string_view(), c);
            out += '[';
            stack.push_back(std::move(f));
            break;
        }
        case Type::OBJECT: {
            Frame f;
            f.isObject = true;
            for (sj::dom::key_value_pair kv : sj::dom::object(e)) f.items.emplace_back(kv.key, kv.value);
            // The sort must be stable: it leaves repeated keys in input order, and unique() then
            // keeps the first of each run.
            std::stable_sort(f.items.begin(), f.items.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            f.items.erase(std::unique(f.items.begin(), f.items.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          f.items.end());
            out += '{';
            stack.push_back(std::move(f));
            break;
        }
        case Type::STRING: appendQuoted(out, e.get_string().value_unsafe()); break;
        case Type::INT64: appendInteger(out, e.get_int64().value_unsafe()); break;
        case Type::UINT64: appendInteger(out, e.get_uint64().value_unsafe()); break;
        // Doubles go through nlohmann so their text matches its dump(): 1.0 stays 1.0 and does not
        // become 1.
        case Type::DOUBLE: out += nlohmann::json(e.get_double().value_unsafe()).dump(); break;
        case Type::BOOL: out += e.get_bool().value_unsafe() ? "true" : "false"; break;
        case Type::NULL_VALUE: out += "null"; break;
        }
    };
    // A scalar root pushes no frame, so the loop is skipped and the text is already complete.
    write(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.items.size()) {
            out += f.isObject ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (f.next > 0) out += ',';
        // The item is copied and the index advanced before write(), because a push may reallocate
        // the stack.
        auto [key, value] = f.items[f.next++];
        if (f.isObject) {
            appendQuoted(out, key);
            out += ':';
        }
        write(value); // may grow the stack: f is not used after this
    }
    return out;
}

// A missing, null or scalar input becomes {}, so a ToolUse event carries the text of an object or
// an array in every case.
std::string compactInput(Element block) {
    auto v = member(block, "input");
    if (!v || !(v->is_object() || v->is_array())) return "{}";
    return compactJson(*v);
}

// Reduces a tool result's content to plain text. A string is returned as it is; in an array, text
// blocks and image marks are joined by line feeds and other blocks are skipped without leaving an
// empty line. Content of another kind, or an array with an entry that is not an object, gives an
// empty string.
std::string flatten(std::optional<Element> content) {
    if (!content) return "";
    std::string_view s;
    if (content->get(s) == sj::SUCCESS) return std::string(s);
    sj::dom::array array;
    if (content->get(array) != sj::SUCCESS) return "";
    for (Element e : array)
        if (!e.is_object()) return "";
    std::string out;
    bool first = true;
    for (Element e : array) {
        auto type = textView(e, "type");
        std::string_view piece;
        if (type == "text") {
            auto t = textView(e, "text");
            if (!t) continue;
            piece = *t;
        } else if (type == "image") {
            piece = "[image]";
        } else {
            continue;
        }
        // The flag, not an empty `out`, decides on the separator: an empty text block followed by
        // x still gives a line feed and then x.
        if (!first) out += '\n';
        out += piece;
        first = false;
    }
    return out;
}

// An init message may yield several events, SessionInit first and then FastMode, Commands and
// PermissionMode where their fields are present. Other subtypes yield exactly one event.
void systemEvents(Element m, std::vector<AgentEvent>& out) {
    std::string_view subtype = textView(m, "subtype").value_or("");
    if (subtype == "init") {
        AgentEvent::SessionInit init;
        init.sessionId = text(m, "session_id", "");
        init.model = text(m, "model");
        init.tools = textList(m, "tools").value_or(std::vector<std::string>{});
        // Servers without a name are skipped; if a name is repeated, the later status stays.
        if (auto servers = objectList(m, "mcp_servers"))
            for (Element s : *servers)
                if (auto name = text(s, "name")) init.mcpServers[*name] = text(s, "status", "");
        out.emplace_back(std::move(init));
        if (auto state = text(m, "fast_mode_state"))
            out.emplace_back(AgentEvent::FastMode{std::move(*state), text(m, "fast_mode_disabled_reason")});
        if (auto commands = textList(m, "slash_commands")) {
            // Names that are also in the terminal list are left out. The event is sent even when
            // no name remains, so an empty command list is still reported.
            auto terminal = textList(m, "terminal_slash_commands").value_or(std::vector<std::string>{});
            AgentEvent::Commands c;
            for (auto& name : *commands)
                if (std::find(terminal.begin(), terminal.end(), name) == terminal.end()) c.names.push_back(name);
            out.emplace_back(std::move(c));
        }
        if (auto mode = text(m, "permissionMode")) out.emplace_back(AgentEvent::PermissionMode{std::move(*mode)});
        return;
    }
    // Without a usable mode this falls through the checks below and ends as Unknown
    // "system/status"; a state change without a state ends the same way.
    if (subtype == "status") {
        if (auto mode = text(m, "permissionMode")) {
            out.emplace_back(AgentEvent::PermissionMode{std::move(*mode)});
            return;
        }
    }
    if (subtype == "session_state_changed") {
        if (auto state = text(m, "state")) {
            out.emplace_back(AgentEvent::SessionState{std::move(*state)});
            return;
        }
    }
    if (auto sub = subagentEvent(m, subtype)) {
        out.emplace_back(AgentEvent::Subagent{std::move(*sub)});
        return;
    }
    out.emplace_back(AgentEvent::Unknown{"system/" + std::string(subtype)});
}

// Blocks become events in the order they were sent, and usage comes after them. Empty text and
// thinking blocks are dropped, as are block types not listed here.
void assistantEvents(Element m, std::vector<AgentEvent>& out) {
    auto message = object(m, "message");
    if (!message) return;
    auto parent = text(m, "parent_tool_use_id");
    if (auto content = objectList(*message, "content")) {
        for (Element block : *content) {
            auto type = textView(block, "type");
            if (!type) continue;
            if (*type == "text") {
                auto t = textView(block, "text");
                if (t && !t->empty()) out.emplace_back(AgentEvent::Text{std::string(*t), parent});
            } else if (*type == "thinking") {
                auto t = textView(block, "thinking");
                if (t && !t->empty()) out.emplace_back(AgentEvent::Thinking{std::string(*t)});
            } else if (*type == "tool_use") {
                out.emplace_back(
                    AgentEvent::ToolUse{text(block, "id", ""), text(block, "name", "tool"), compactInput(block), parent});
            }
        }
    }
    // Messages under a parent tool use report no usage, so their counts do not arrive as if they
    // were the main conversation's.
    if (!parent)
        if (auto usage = object(*message, "usage")) out.emplace_back(AgentEvent::Usage{usageOf(*usage)});
}

// Only tool_result blocks become events. Other blocks, and a message whose content is a plain
// string, yield nothing at all, not even Unknown.
void userEvents(Element m, std::vector<AgentEvent>& out) {
    auto message = object(m, "message");
    if (!message) return;
    auto content = objectList(*message, "content");
    if (!content) return;
    for (Element block : *content) {
        if (!textIs(block, "type", "tool_result")) continue;
        out.emplace_back(AgentEvent::ToolResult{text(block, "tool_use_id", ""), flatten(member(block, "content")),
                                                boolean(block, "is_error").value_or(false)});
    }
}

void streamEvents(Element m, std::vector<AgentEvent>& out) {
    auto event = object(m, "event");
    if (!event || !textIs(*event, "type", "content_block_delta")) return;
    // textView() treats a null parent as absent, so such a delta is kept; only one with a parent
    // id as text is dropped.
    if (textView(m, "parent_tool_use_id")) return;
    auto delta = object(*event, "delta");
    if (!delta || !textIs(*delta, "type", "text_delta")) return;
    if (auto t = text(*delta, "text")) out.emplace_back(AgentEvent::PartialText{std::move(*t)});
}

// Every field that is missing or of the wrong kind gets a default or stays unset, so a result
// message still ends the turn with a Result event.
TurnResult resultOf(Element m) {
    TurnResult r;
    r.subtype = text(m, "subtype", "unknown");
    r.isError = boolean(m, "is_error").value_or(false);
    r.text = text(m, "result", "");
    r.numTurns = integer(m, "num_turns").value_or(0);
    r.totalCostUSD = number(m, "total_cost_usd").value_or(0);
    if (auto u = object(m, "usage")) r.usage = usageOf(*u);
    if (auto denials = objectList(m, "permission_denials"))
        for (Element d : *denials) r.permissionDenials.push_back(text(d, "tool_name", "tool"));
    r.sessionId = text(m, "session_id");
    r.durationMs = integer(m, "duration_ms").value_or(0);
    if (auto models = object(m, "modelUsage"))
        for (sj::dom::key_value_pair entry : sj::dom::object(*models)) {
            if (!entry.value.is_object()) continue;
            // A window replaces the stored one only when it is larger, so the order of the models
            // does not matter: 200000 and 1000000 end at 1000000 either way.
            if (auto window = integer(entry.value, "contextWindow"))
                if (*window > r.contextWindow) r.contextWindow = *window;
        }
    return r;
}

// Seconds since 1970 as a reset time, when the system clock can hold it (about the years
// 1678 to 2261): the session layer converts it to the clock's nanoseconds. Anything past
// that, such as a time sent in milliseconds, is no reset time.
std::optional<SecondsSinceEpoch> resetTime(double seconds) {
    // Signed 64-bit nanoseconds end near 9.223e9 seconds, so this stays just inside. 1.7e9 seconds
    // passes, while the same moment in milliseconds, 1.7e12, does not. NaN compares false with the
    // limit and needs the separate finite test.
    constexpr double limit = 9.2e9;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= limit) return std::nullopt;
    return SecondsSinceEpoch(std::chrono::duration<double>(seconds));
}

// A message without a type becomes Unknown with an empty name. Control responses and rate limits
// give an event even when their inner object is missing, with the id or status left empty.
void events(Element m, std::vector<AgentEvent>& out) {
    std::string_view type = textView(m, "type").value_or("");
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
        out.emplace_back(AgentEvent::ControlResponse{std::move(id)});
        return;
    }
    if (type == "rate_limit_event") {
        AgentEvent::RateLimit limit;
        if (auto info = object(m, "rate_limit_info")) {
            limit.status = text(*info, "status", "");
            if (auto at = number(*info, "resetsAt")) limit.resetsAt = resetTime(*at);
        }
        out.emplace_back(std::move(limit));
        return;
    }
    out.emplace_back(AgentEvent::Unknown{std::string(type)});
}

// `padded` says whether SIMDJSON_PADDING readable bytes follow the line.
void decodeWith(sj::dom::parser& parser, std::string_view line, bool padded, std::vector<DecodedEvent>& out) {
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r')) ++start;
    if (start == line.size()) return;
    // The raw text starts at the opening brace: leading blanks are gone, while trailing ones such
    // as a carriage return stay.
    std::string_view rest = line.substr(start);
    if (rest.front() != '{') return; // only objects carry messages
    std::vector<AgentEvent> found;
    {
        Element message;
        // simdjson may read past the end of its input, so without padding the third argument makes
        // it work on a padded copy.
        if (parser.parse(rest.data(), rest.size(), !padded).get(message) != sj::SUCCESS) return;
        if (!message.is_object()) return;
        events(message, found);
    }
    if (found.empty()) return;
    // The parser checked the whole line, so it is valid UTF-8 already.
    SharedText raw{std::string(rest)};
    for (auto& e : found) out.push_back(DecodedEvent{std::move(e), raw});
}

// Replacing the parser ends the life of its document, so this may run only once no Element or view
// from it is in use.
void releaseIfLarge(std::unique_ptr<StreamJSONDecoder::Parser>& parser) {
    if (parser->parser.capacity() > keptParserCapacity) parser = std::make_unique<StreamJSONDecoder::Parser>();
}

} // namespace

StreamJSONDecoder::StreamJSONDecoder() : parser_(std::make_unique<Parser>()) {}
StreamJSONDecoder::~StreamJSONDecoder() = default;
StreamJSONDecoder::StreamJSONDecoder(StreamJSONDecoder&&) noexcept = default;
StreamJSONDecoder& StreamJSONDecoder::operator=(StreamJSONDecoder&&) noexcept = default;

void StreamJSONDecoder::decodeLine(std::string_view line, std::vector<DecodedEvent>& out) {
    // Each thread keeps its own parser between calls, which reuses its memory without a lock.
    // Nothing is known about the bytes after a caller's line, hence `false` below.
    thread_local auto parser = std::make_unique<Parser>();
    decodeWith(parser->parser, line, false, out);
    releaseIfLarge(parser);
}

std::vector<DecodedEvent> StreamJSONDecoder::feed(std::string_view bytes) {
    std::vector<DecodedEvent> out;
    if (!parser_) parser_ = std::make_unique<Parser>(); // a moved-from decoder
    // Cuts off the padding left by the previous call, so the new bytes follow directly on the
    // unfinished line.
    buffer_.resize(size_);
    buffer_.append(bytes);
    size_ = buffer_.size();
    // Every line lies inside buffer_ with the padding after the last byte, so the parser
    // reads it where it is.
    buffer_.append(sj::SIMDJSON_PADDING, ' ');
    size_t lineStart = 0;
    // The search resumes at the first new byte while the line still starts at 0: with 1000 bytes
    // held and no line feed among them, only the new chunk is searched.
    size_t from = scanned_;
    for (;;) {
        // The search stops at size_, so the padding is never taken for input; at the very end the
        // length is 0 and memchr finds nothing.
        const void* hit = std::memchr(buffer_.data() + from, '\n', size_ - from);
        if (!hit) break;
        // With {} and a line feed followed by {"a in the buffer (6 bytes), end is 2 and the next
        // line starts at 3; the erase below then leaves size_ at 3.
        size_t end = size_t(static_cast<const char*>(hit) - buffer_.data());
        decodeWith(parser_->parser, std::string_view(buffer_).substr(lineStart, end - lineStart), true, out);
        lineStart = end + 1;
        from = lineStart;
    }
    // The finished lines are erased together after the loop, so a chunk with many short lines
    // moves the remaining bytes only once.
    if (lineStart > 0) {
        buffer_.erase(0, lineStart);
        size_ -= lineStart;
        // Shrinks only when the capacity is above 1 MiB and the rest, padding included, is at most
        // 512 KiB; a larger rest keeps its room for the bytes still to come.
        if (buffer_.capacity() > keptBufferCapacity && buffer_.size() <= keptBufferCapacity / 2)
            buffer_.shrink_to_fit();
        releaseIfLarge(parser_);
    }
    // What remains holds no line feed, so the next call need not search it again.
    scanned_ = size_;
    return out;
}

// Call this once the stream has ended: what is left is decoded as a full line, and a message that
// was cut off fails to parse and yields nothing.
std::vector<DecodedEvent> StreamJSONDecoder::finish() {
    std::vector<DecodedEvent> out;
    if (!parser_) parser_ = std::make_unique<Parser>();
    if (size_ > 0) {
        buffer_.resize(size_);
        buffer_.append(sj::SIMDJSON_PADDING, ' ');
        decodeWith(parser_->parser, std::string_view(buffer_).substr(0, size_), true, out);
    }
    // Clearing the bytes and both counters together lets a later feed() start a new stream with
    // nothing carried over.
    buffer_.clear();
    buffer_.shrink_to_fit();
    size_ = 0;
    scanned_ = 0;
    releaseIfLarge(parser_);
    return out;
}

} // namespace didid
