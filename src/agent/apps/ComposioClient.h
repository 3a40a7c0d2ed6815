#pragma once

#include "core/record/Enum.h"

#include <asio/awaitable.hpp>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// Where the tool-integration service lives. Tests point these at a loopback stand-in.
struct ComposioEndpoints {
    // REST base; its path ends in "/api/v3.1".
    std::string base = "https://backend.composio.dev/api/v3.1";
    // The remote MCP endpoint.
    std::string connectURL = "https://connect.composio.dev/mcp";
    // Logos are this base followed by the app slug.
    std::string logoBase = "https://logos.composio.dev/api/";
};

// Errors the client raises itself; what() is the text the CEO or the agent reads.
class ComposioError : public std::runtime_error {
public:
    enum class Kind { http, notConnectable, badKey };

    static ComposioError http(int status, std::string message);
    static ComposioError notConnectable(std::string app);
    static ComposioError badKey();

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    // The service's message (http) or the app slug (notConnectable).
    const std::string& detail() const { return detail_; }
    bool operator==(const ComposioError& o) const {
        return kind_ == o.kind_ && status_ == o.status_ && detail_ == o.detail_;
    }

private:
    ComposioError(Kind kind, int status, std::string detail);
    Kind kind_;
    int status_;
    std::string detail_;
};

struct ComposioApp {
    std::string slug, name, summary;
    std::optional<std::string> logo;
    std::vector<std::string> categories;
    bool connectable = false;
    bool noAuth = false;
    const std::string& id() const { return slug; }
    bool operator==(const ComposioApp&) const = default;
};

struct ComposioAccount {
    enum class Status { initializing, initiated, active, failed, expired, inactive, revoked, unknown };
    std::string id;
    Status status = Status::unknown;
    std::optional<std::string> redirect;
    bool isDead() const;
    // Lower-cases the service's text and matches it; anything else is `unknown`.
    static Status statusFrom(std::string_view text);
    bool operator==(const ComposioAccount&) const = default;
};
DIDID_ENUM_CASES(ComposioAccount::Status, {ComposioAccount::Status::initializing, "initializing"},
                 {ComposioAccount::Status::initiated, "initiated"}, {ComposioAccount::Status::active, "active"},
                 {ComposioAccount::Status::failed, "failed"}, {ComposioAccount::Status::expired, "expired"},
                 {ComposioAccount::Status::inactive, "inactive"}, {ComposioAccount::Status::revoked, "revoked"},
                 {ComposioAccount::Status::unknown, "unknown"});

struct ComposioAction {
    std::string slug, name, summary, schemaJSON;
    bool operator==(const ComposioAction&) const = default;
};

struct ComposioActions {
    std::vector<ComposioAction> actions;
    std::vector<std::string> plan;
    std::vector<std::string> pitfalls;
};

struct ComposioCategory {
    std::string id, name;
    bool operator==(const ComposioCategory&) const = default;
};

struct ComposioAppPage {
    std::vector<ComposioApp> apps;
    std::optional<std::string> next;
};

// The office's client of the tool-integration service; one per API key. Immutable once
// made, so any number of callers use it at once. Every call runs its network exchange on
// the runtime's blocking pool and resumes the caller on its own executor.
class ComposioClient {
public:
    enum class Kind { connect, project };

    // The service's consumer keys begin with this.
    static constexpr std::string_view consumerKeyPrefix = "ck_";

    ComposioClient(Runtime& runtime, std::string apiKey, ComposioEndpoints endpoints = {});

    Kind kind() const { return kind_; }
    const ComposioEndpoints& endpoints() const { return endpoints_; }

    asio::awaitable<void> validate() const;

    // Apps, accounts and connecting.
    asio::awaitable<ComposioAppPage> apps(std::optional<std::string> search, std::optional<std::string> category,
                                          std::optional<std::string> cursor, int limit) const;
    asio::awaitable<std::vector<ComposioCategory>> categories() const;
    asio::awaitable<ComposioAccount> connect(std::string app, std::string user, std::set<std::string> avoiding) const;
    asio::awaitable<std::map<std::string, std::vector<std::string>>> activeAccounts(std::vector<std::string> apps,
                                                                                    std::string user) const;
    asio::awaitable<ComposioAccount> account(std::string id, std::string app) const;
    asio::awaitable<void> disconnect(std::string id, std::string app) const;
    // One catalogue item of the service; nothing without a text slug.
    static std::optional<ComposioApp> app(const nlohmann::json& item);

    // Actions.
    asio::awaitable<ComposioActions> actions(std::string app, std::optional<std::string> name,
                                             std::optional<std::string> search, int limit) const;
    asio::awaitable<std::string> run(std::string action, std::string user, std::optional<std::string> account,
                                     nlohmann::json arguments) const;

    // An app's action prefix: the slug upper-cased, "-" as "_", then "_".
    static std::string actionPrefix(std::string_view appSlug);

    // Readers of failed answers.
    static std::string message(std::string_view body);
    static std::optional<nlohmann::json> rpcMessage(std::string_view body);
    static std::string failure(const nlohmann::json& payload);

    // Transport steps (public for the operations' files and the tests).
    asio::awaitable<nlohmann::json> request(std::string method, std::string path,
                                            std::vector<std::pair<std::string, std::optional<std::string>>> query,
                                            std::optional<nlohmann::json> body) const;
    asio::awaitable<nlohmann::json> rpc(std::string method, nlohmann::json params) const;
    asio::awaitable<nlohmann::json> tool(std::string name, nlohmann::json arguments) const;

private:
    asio::awaitable<std::vector<nlohmann::json>> connectAccounts(const std::string& app) const;
    asio::awaitable<std::vector<std::string>> projectActiveAccounts(const std::string& app,
                                                                    const std::string& user) const;
    asio::awaitable<std::string> authConfig(const std::string& app) const;
    asio::awaitable<ComposioActions> connectActions(const std::string& app, const std::string& name,
                                                    std::optional<std::string> search) const;
    struct Search;
    asio::awaitable<Search> toolSearch(const std::string& use, const std::string& prefix,
                                       const std::string& strategy) const;
    asio::awaitable<nlohmann::json> schemas(const std::vector<std::string>& slugs) const;

    Runtime* runtime_;
    std::string key_;
    ComposioEndpoints endpoints_;
    Kind kind_;
};

// The JSON rule for schema texts and run results: arrays and objects as JSON text with keys
// sorted (compact or indented), other values as their plain text.
std::string composioText(const nlohmann::json& value, bool indented);

} // namespace didid
