#pragma once

#include "core/model/RunEvent.h"
#include "core/process/LaunchSpec.h"
#include "core/util/Saturating.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace didid {

// Features a provider offers; the session layer does not branch on them.
struct ProviderCapabilities {
    int64_t rawValue = 0;

    static constexpr int64_t streamingInput = 1;
    static constexpr int64_t resume = 2;
    static constexpr int64_t permissionTool = 4;
    static constexpr int64_t costReporting = 8;
    static constexpr int64_t interactiveTerminal = 16;

    bool contains(int64_t flag) const { return (rawValue & flag) == flag; }
    ProviderCapabilities operator|(ProviderCapabilities o) const { return {rawValue | o.rawValue}; }
    ProviderCapabilities operator&(ProviderCapabilities o) const { return {rawValue & o.rawValue}; }
    bool operator==(const ProviderCapabilities&) const = default;
};

// Everything the session layer decides about one agent process.
struct LaunchRequest {
    std::string executable;
    std::string sessionId;
    bool resume = false;
    std::string cwd;
    std::string systemPrompt;
    std::string model;
    std::optional<std::string> effort;
    std::string permissionMode;
    // The MCP server configuration: inline JSON, or (as the conversation passes it) the
    // path of a private file holding it, so its bearer token stays off the command line.
    std::optional<std::string> mcpConfigJSON;
    std::optional<std::string> permissionPromptTool;
    std::vector<std::string> allowedTools;
    std::vector<std::string> disallowedTools;
    std::vector<std::string> addDirs;
    std::optional<std::string> settingSources;
    std::optional<std::string> settingsJSON;
    std::map<std::string, std::string> environment;
};

struct TokenUsage {
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;

    // What occupied the context window; output tokens are not counted. The counts come
    // from the agent, so the sums saturate rather than overflow.
    int64_t contextTokens() const { return saturatingAdd(saturatingAdd(input, cacheRead), cacheWrite); }
    // Adds every count of `other`, saturating.
    TokenUsage& operator+=(const TokenUsage& other) {
        input = saturatingAdd(input, other.input);
        output = saturatingAdd(output, other.output);
        cacheRead = saturatingAdd(cacheRead, other.cacheRead);
        cacheWrite = saturatingAdd(cacheWrite, other.cacheWrite);
        return *this;
    }
    bool operator==(const TokenUsage&) const = default;
};

// One turn's outcome as the agent tool reports it.
struct TurnResult {
    std::string subtype = "unknown";
    bool isError = false;
    std::string text;
    int64_t numTurns = 0;
    double totalCostUSD = 0;
    TokenUsage usage;
    std::vector<std::string> permissionDenials;
    std::optional<std::string> sessionId;
    int64_t durationMs = 0;
    // Filled in by the decoder after construction; 0 when no model reported one.
    int64_t contextWindow = 0;

    bool operator==(const TurnResult&) const = default;
};

using SecondsSinceEpoch = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

// One thing an agent process reported.
struct AgentEvent {
    struct SessionInit {
        std::string sessionId;
        std::optional<std::string> model;
        std::vector<std::string> tools;
        std::map<std::string, std::string> mcpServers;
        bool operator==(const SessionInit&) const = default;
    };
    struct Text {
        std::string text;
        std::optional<std::string> parentToolUseId;
        bool operator==(const Text&) const = default;
    };
    struct Thinking {
        std::string text;
        bool operator==(const Thinking&) const = default;
    };
    struct PartialText {
        std::string text;
        bool operator==(const PartialText&) const = default;
    };
    struct ToolUse {
        std::string id;
        std::string name;
        std::string inputJSON;
        std::optional<std::string> parentToolUseId;
        bool operator==(const ToolUse&) const = default;
    };
    struct ToolResult {
        std::string toolUseId;
        std::string content;
        bool isError = false;
        bool operator==(const ToolResult&) const = default;
    };
    struct Result {
        TurnResult result;
        bool operator==(const Result&) const = default;
    };
    struct ControlResponse {
        std::string requestId;
        bool operator==(const ControlResponse&) const = default;
    };
    struct RateLimit {
        std::string status;
        std::optional<SecondsSinceEpoch> resetsAt;
        bool operator==(const RateLimit&) const = default;
    };
    struct Usage {
        TokenUsage usage;
        bool operator==(const Usage&) const = default;
    };
    struct FastMode {
        std::string state;
        std::optional<std::string> blockedReason;
        bool operator==(const FastMode&) const = default;
    };
    struct Commands {
        std::vector<std::string> names;
        bool operator==(const Commands&) const = default;
    };
    struct PermissionMode {
        std::string mode;
        bool operator==(const PermissionMode&) const = default;
    };
    struct SessionState {
        std::string state;
        bool operator==(const SessionState&) const = default;
    };
    struct Subagent {
        SubagentEvent event;
        bool operator==(const Subagent&) const = default;
    };
    struct Unknown {
        std::string type;
        bool operator==(const Unknown&) const = default;
    };

    using Value = std::variant<SessionInit, Text, Thinking, PartialText, ToolUse, ToolResult, Result, ControlResponse,
                               RateLimit, Usage, FastMode, Commands, PermissionMode, SessionState, Subagent, Unknown>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&> && (!std::is_same_v<std::decay_t<T>, AgentEvent>)
    AgentEvent(T&& v) : value(std::forward<T>(v)) {}

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const AgentEvent&) const = default;
};

// Text shared by every event decoded from one output line, so a line of many events is
// held once; reads like a const std::string.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

private:
    static const std::string& none() {
        static const std::string text;
        return text;
    }
    std::shared_ptr<const std::string> text_;
};

// An event with the output line it came from (leading blanks removed). The events of one
// line share one copy of it.
struct DecodedEvent {
    AgentEvent event;
    SharedText raw;
};

class AgentEventDecoder {
public:
    virtual ~AgentEventDecoder() = default;
    // The events of every line this chunk completed; an unfinished line is kept.
    virtual std::vector<DecodedEvent> feed(std::string_view bytes) = 0;
    // The events of a last line without a line feed; the decoder is empty afterwards.
    virtual std::vector<DecodedEvent> finish() = 0;
};

// The seam between the session layer and an agent command-line tool. Pure: no member fails.
class AgentProvider {
public:
    virtual ~AgentProvider() = default;
    virtual std::string id() const = 0;
    virtual std::string displayName() const = 0;
    virtual ProviderCapabilities capabilities() const = 0;
    virtual LaunchSpec headlessSpec(const LaunchRequest& request) const = 0;
    virtual LaunchSpec interactiveSpec(const LaunchRequest& request) const = 0;
    virtual std::string encodeUserMessage(std::string_view text) const = 0;
    virtual std::string encodeInterrupt(std::string_view requestId) const = 0;
    virtual std::string encodeSetPermissionMode(std::string_view mode, std::string_view requestId) const = 0;
    virtual std::unique_ptr<AgentEventDecoder> makeDecoder() const = 0;
};

} // namespace didid
