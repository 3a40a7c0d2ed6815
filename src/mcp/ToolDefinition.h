#pragma once

// The frame every MCP tool is built on: its definition, who calls it, the forgiving
// readers of its JSON arguments, and the result blocks its text becomes.

#include "agent/office/OfficeTypes.h"
#include "agent/session/TokenRegistry.h"
#include "core/util/Time.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class AppDatabase;
class BrowserHub;
class ComposioClient;
class OfficeService;
class Runtime;
class ToolRegistry;
class VaultCrypto;

// What the MCP host and its tools use of the office engine; the engine fills it in when
// it builds the host.
struct McpEngine {
    Runtime* runtime = nullptr;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<OfficeService> service;
    std::shared_ptr<TokenRegistry> tokens;
    const Clock* clock = &systemClock();
    // Told the bound port once the server listens.
    std::function<void(int)> setMcpPort;
    // The tool-integration client (none while no service key is set) and the office's user
    // id with the service (read off the I/O threads); asked at every call.
    std::function<std::shared_ptr<const ComposioClient>()> composio;
    std::function<asio::awaitable<std::string>()> composioUser;
    // Commits, pushes and opens the pull request of a task; its address.
    std::function<asio::awaitable<std::string>(std::string taskId, std::string title, std::string body, bool draft)>
        openPullRequest;
    // The employees' agent browsers (none where no browser runs, as in headless tests).
    std::shared_ptr<BrowserHub> browsers;
    // The vault sealer, asked at every fill; none or a failing one means a locked vault.
    std::function<std::shared_ptr<VaultCrypto>()> vault;
    // How long the permission prompt waits for the CEO.
    std::chrono::milliseconds permissionTimeout{600'000};
};

// Who calls a tool. Built afresh for every request from the request's bearer token.
struct CallContext {
    Caller caller = Caller::system();
    CallerInfo info;
    const McpEngine* engine = nullptr;
    // The tools of the server the call came in on.
    const ToolRegistry* tools = nullptr;

    OfficeService& service() const { return *engine->service; }
    AppDatabase& db() const { return *engine->db; }
    Runtime& runtime() const { return *engine->runtime; }
    Timestamp now() const { return engine->clock->now(); }
};

// The "arguments" object of one call, read by forgiving readers: an agent may send a
// number as text, text as a number, a list as one comma-separated string.
class ToolArgs {
public:
    ToolArgs() = default;
    // A non-object gives no arguments.
    explicit ToolArgs(nlohmann::json raw);

    const nlohmann::json& raw() const { return raw_; }

    // A non-empty string as sent, or a number as its text (42, 3.5; a boolean as 1 or 0).
    std::optional<std::string> string(std::string_view key) const;
    // string() trimmed of white space and line breaks; throws OfficeError invalid
    // "Missing required argument "<key>"." when that leaves nothing.
    std::string require(std::string_view key) const;
    // A boolean (or the numbers 0 and 1); a string is true for "true", "yes", "1" in any
    // case and false otherwise.
    std::optional<bool> boolean(std::string_view key) const;
    // A number cut towards zero, or a string of an optional sign and digits; within 64 bits.
    std::optional<int64_t> integer(std::string_view key) const;
    // A number, or a whole string read the way strtod reads it in the POSIX locale.
    std::optional<double> number(std::string_view key) const;
    // An array's strings and numbers, or a string split at commas (empty pieces dropped,
    // the rest trimmed of spaces and tabs); never nothing.
    std::vector<std::string> strings(std::string_view key) const;
    std::optional<ToolArgs> object(std::string_view key) const;
    // ISO 8601 date-time with zone; full date (midnight UTC); "yyyy-MM-dd HH:mm" or
    // "yyyy-MM-dd'T'HH:mm" in the local zone.
    std::optional<Timestamp> date(std::string_view key) const;
    // An array or object as compact JSON, keys sorted, "/" unescaped; "{}" otherwise.
    std::string json(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    nlohmann::json raw_ = nlohmann::json::object();
};

// A tool handler: takes its context and arguments by value (the call's coroutine keeps
// them), returns the text for the agent, fails with an error the agent reads.
using ToolHandler = std::function<asio::awaitable<std::string>(CallContext, ToolArgs)>;
using ToolVisibility = std::function<asio::awaitable<bool>(CallContext)>;

struct ToolDefinition {
    enum class Effect { reads, writes };

    ToolDefinition(std::string name, std::string description, std::string schemaJSON, Effect effect,
                   ToolHandler handler, ToolVisibility visible = {});

    std::string name;
    std::string description;
    // The complete JSON Schema of the input, as text.
    std::string schemaJSON;
    // Whether a call changes the office (or the world outside it).
    Effect effect = Effect::writes;
    ToolHandler handler;
    // Filters only the tool list; absent means always listed.
    ToolVisibility visible;

    bool readOnly() const { return effect == Effect::reads; }

    // The result text of an image: U+0001 "didid-image" U+0001 mime U+0001 Base64 U+0001 caption.
    static std::string image(std::span<const uint8_t> bytes, std::string_view mimeType, std::string_view caption);
    // The MCP content blocks of a result text: an image block and its caption, or one
    // text block.
    static nlohmann::json content(std::string_view text);
};

// Compact JSON, "/" unescaped, invalid UTF-8 replaced by U+FFFD; never throws for text.
std::string compactJSON(const nlohmann::json& value);

} // namespace didid
