/*
 * Lists the apps and categories Composio offers, and finds, starts, checks and ends a user's
 * account connections to them. The methods branch on kind_: the connect kind uses the local
 * catalog and one management tool called through tool(), while the project kind sends REST calls
 * through request(). connect() returns an account that is already active, or starts a new one that
 * carries a sign-in address. The id it returns is what account() later looks up and disconnect()
 * removes. Answers are read field by field, and list entries without the needed fields are mostly
 * skipped.
 */
#include "agent/apps/ComposioCatalog.h"
#include "agent/apps/ComposioClient.h"
#include "agent/apps/ComposioJson.h"
#include "agent/apps/HttpClient.h"
#include "core/text/TextUtil.h"

#include <algorithm>

namespace didid {

using composio::json;


namespace {


// One tool serves to list, add and remove; the "action" field of each toolkit entry picks which.
const char* manageConnections = "COMPOSIO_MANAGE_CONNECTIONS";

// The double braces make an object with one key. The entries must already be an array, even for a
// single app.
json toolkitsArg(json entries) { return json{{"toolkits", std::move(entries)}}; }

} // namespace

// Only a missing slug rejects the item, since the slug is what later calls use to name the app.
// Other missing fields get a fallback.
std::optional<ComposioApp> ComposioClient::app(const json& item) {
    auto slug = composio::text(item, "slug");
    if (!slug) return std::nullopt;
    json meta = composio::object(item, "meta");
    ComposioApp a;
    a.slug = *slug;
    for (auto& c : composio::objects(meta, "categories"))
        if (auto n = composio::text(c, "name")) a.categories.push_back(*n);
    a.noAuth = composio::boolean(item, "no_auth").value_or(false);
    auto schemes = composio::member(item, "composio_managed_auth_schemes");
    // An app can be connected when Composio manages at least one sign-in scheme for it or when it
    // needs no sign-in. Others still appear in the list, marked as not connectable.
    a.connectable = (schemes && schemes->is_array() && !schemes->empty()) || a.noAuth;
    a.name = composio::text(item, "name").value_or(composio::capitalisedWords(*slug));
    a.summary = composio::text(meta, "description").value_or("");
    // A logo that isn't a web address is dropped, and the app is kept without one.
    if (auto logo = composio::text(meta, "logo"); logo && isWebURL(*logo)) a.logo = *logo;
    return a;
}

// With the connect kind the cursor and limit are not used: the catalog's matches come back as a
// single page with no next cursor.
asio::awaitable<ComposioAppPage> ComposioClient::apps(std::optional<std::string> search,
                                                      std::optional<std::string> category,
                                                      std::optional<std::string> cursor, int limit) const {
    if (search) {
        // A search of blanks only, such as "  ", trims to nothing and is dropped, so it lists apps
        // as if no search had been given.
        search = trimmedSpacesAndTabs(*search);
        if (search->empty()) search.reset();
    }
    if (kind_ == Kind::connect) co_return ComposioAppPage{ComposioCatalog::find(search, category, endpoints_), {}};
    json answer = co_await request("GET", "toolkits",
                                   {{"limit", std::to_string(limit)},
                                    {"cursor", cursor},
                                    {"sort_by", "usage"},
                                    {"search", search},
                                    {"category", category}},
                                   std::nullopt);
    ComposioAppPage page;
    for (auto& item : composio::objects(answer, "items"))
        if (auto a = app(item)) page.apps.push_back(std::move(*a));
    // Without a next_cursor in the answer, next stays empty and this is the last page.
    page.next = composio::text(answer, "next_cursor");
    co_return page;
}

asio::awaitable<std::vector<ComposioCategory>> ComposioClient::categories() const {
    std::vector<ComposioCategory> out;
    if (kind_ == Kind::connect) {
        // The catalog has one string for each category, which serves as both id and name.
        for (auto& c : ComposioCatalog::categories()) out.push_back({c, c});
        co_return out;
    }
    json answer = co_await request("GET", "toolkits/categories", {}, std::nullopt);
    for (auto& item : composio::objects(answer, "items")) {
        auto id = composio::text(item, "id");
        // The slug stands in for a missing id. An entry with neither, or without a name, is left
        // out.
        if (!id) id = composio::text(item, "slug");
        auto name = composio::text(item, "name");
        if (id && name) out.push_back({*id, *name});
    }
    co_return out;
}

asio::awaitable<std::vector<json>> ComposioClient::connectAccounts(const std::string& app) const {
    json data = co_await tool(manageConnections, toolkitsArg(json::array({json{{"name", app}, {"action", "list"}}})));
    // The tool keys its results by app, so the accounts sit under results, then the app, then
    // "accounts".
    co_return composio::objects(composio::object(composio::object(data, "results"), app), "accounts");
}

// The service filters by status here, so callers get active ids only, and at most 20 of them.
asio::awaitable<std::vector<std::string>> ComposioClient::projectActiveAccounts(const std::string& app,
                                                                               const std::string& user) const {
    json answer = co_await request(
        "GET", "connected_accounts",
        {{"user_ids", user}, {"toolkit_slugs", app}, {"statuses", "ACTIVE"}, {"limit", "20"}}, std::nullopt);
    std::vector<std::string> ids;
    for (auto& item : composio::objects(answer, "items"))
        if (auto id = composio::text(item, "id")) ids.push_back(*id);
    co_return ids;
}

// Returns the id of the auth config a sign-in must refer to. It prefers an existing config and
// creates a Composio-managed one only when none is usable, so repeated calls don't pile up
// configs.
asio::awaitable<std::string> ComposioClient::authConfig(const std::string& app) const {
    json answer =
        co_await request("GET", "auth_configs", {{"toolkit_slug", app}, {"limit", "20"}}, std::nullopt);
    std::vector<json> items;
    for (auto& item : composio::objects(answer, "items")) {
        auto status = composio::text(item, "status");
        // An entry without a status is kept; only an explicit "disabled", in upper or lower case,
        // rules it out.
        if (status && composio::upperAscii(*status) == "DISABLED") continue;
        items.push_back(item);
    }
    // Points into items, which must not grow or shrink from here on.
    const json* chosen = nullptr;
    // A config of the user's own wins over a managed one: with managed A before own B, B is
    // chosen. A missing flag doesn't equal false, so such an entry can only be picked by the
    // fallback to the first item.
    for (auto& item : items)
        if (composio::boolean(item, "is_composio_managed") == false) {
            chosen = &item;
            break;
        }
    if (!chosen && !items.empty()) chosen = &items.front();
    // A chosen config without an id falls through to creating a new one.
    if (chosen)
        if (auto id = composio::text(*chosen, "id")) co_return *id;

    json made;
    try {
        made = co_await request("POST", "auth_configs", {},
                                json{{"toolkit", {{"slug", app}}}, {"auth_config", {{"type", "use_composio_managed_auth"}}}});
    } catch (const ComposioError& e) {
        // These three statuses mean the service refused this app, so they become the "not
        // connectable" error. Others, such as 401 or 500, pass on unchanged, so that a bad key or
        // an outage isn't blamed on the app.
        if (e.kind() == ComposioError::Kind::http && (e.status() == 400 || e.status() == 404 || e.status() == 422))
            throw ComposioError::notConnectable(app);
        throw;
    }
    // The new id is looked for inside "auth_config" first, then at the top level.
    if (auto id = composio::text(composio::object(made, "auth_config"), "id")) co_return *id;
    if (auto id = composio::text(made, "id")) co_return *id;
    throw ComposioError::notConnectable(app);
}

// Reuses an active account unless its id is in avoiding, which lets a caller ask for a further
// account. Otherwise it starts a sign-in and returns the account as initiated, with the address to
// open.
asio::awaitable<ComposioAccount> ComposioClient::connect(std::string app, std::string user,
                                                        std::set<std::string> avoiding) const {
    if (kind_ == Kind::connect) {
        auto accounts = co_await connectAccounts(app);
        for (auto& a : accounts) {
            auto status = composio::text(a, "status");
            if (!status || composio::lowerAscii(*status) != "active") continue;
            std::string id = composio::text(a, "id").value_or("");
            // With A and B active and A in avoiding, A is passed over and B is returned.
            if (avoiding.count(id)) continue;
            if (auto tid = composio::text(a, "id")) co_return ComposioAccount{*tid, ComposioAccount::Status::active, std::nullopt};
            // An active account without an id can't be returned, so the search stops and a new
            // connection is added.
            break;
        }
        json data = co_await tool(manageConnections, toolkitsArg(json::array({json{{"name", app}, {"action", "add"}}})));
        json entry = composio::object(composio::object(data, "results"), app);
        auto list = composio::objects(entry, "accounts");
        const json* found = nullptr;
        // The answer may list older accounts beside the new one, so the entry still being set up
        // is preferred and the first is only a fallback.
        for (auto& a : list) {
            auto s = composio::lowerAscii(composio::text(a, "status").value_or(""));
            if (s == "initiated" || s == "initializing") {
                found = &a;
                break;
            }
        }
        if (!found && !list.empty()) found = &list.front();
        auto redirect = composio::text(entry, "redirect_url");
        std::optional<std::string> id = found ? composio::text(*found, "id") : std::nullopt;
        // Without both an address to open and an id to check later, the sign-in can't be
        // completed. The call itself succeeded, so the error carries status 200 with its own
        // message.
        if (!redirect || !isWebURL(*redirect) || !id)
            throw ComposioError::http(200, "Composio doesn't know an app called \u201c" + app + "\u201d.");
        co_return ComposioAccount{*id, ComposioAccount::Status::initiated, *redirect};
    }
    auto ids = co_await projectActiveAccounts(app, user);
    // Looks for a reusable account before authConfig(), which may create a config on the service.
    for (auto& id : ids)
        if (!avoiding.count(id)) co_return ComposioAccount{id, ComposioAccount::Status::active, std::nullopt};
    std::string config = co_await authConfig(app);
    json answer = co_await request("POST", "connected_accounts/link", {},
                                   json{{"auth_config_id", config}, {"user_id", user}});
    // The id is accepted under either of two names; without one there is nothing to check later,
    // so the call fails.
    auto id = composio::text(answer, "connected_account_id");
    if (!id) id = composio::text(answer, "id");
    if (!id) throw ComposioError::http(200, "No account id in the sign-in response.");
    // Unlike the connect kind above, a missing or unusable address doesn't fail the call; the
    // account comes back without one.
    std::optional<std::string> redirect;
    // Only a web address is ever opened for the CEO.
    if (auto r = composio::text(answer, "redirect_url"); r && isWebURL(*r)) redirect = *r;
    co_return ComposioAccount{*id, ComposioAccount::Status::initiated, redirect};
}

// Maps each app's slug to its active account ids. An app without one has no key, so a key means at
// least one id. The project kind asks by user and ignores apps; the connect kind asks by apps and
// ignores user.
asio::awaitable<std::map<std::string, std::vector<std::string>>>
ComposioClient::activeAccounts(std::vector<std::string> apps, std::string user) const {
    std::map<std::string, std::vector<std::string>> out;
    if (kind_ == Kind::project) {
        json answer = co_await request("GET", "connected_accounts",
                                       {{"user_ids", user}, {"statuses", "ACTIVE"}, {"limit", "200"}}, std::nullopt);
        for (auto& item : composio::objects(answer, "items")) {
            auto slug = composio::text(composio::object(item, "toolkit"), "slug");
            auto id = composio::text(item, "id");
            if (slug && id) out[*slug].push_back(*id);
        }
        co_return out;
    }
    if (apps.empty()) co_return out;
    json entries = json::array();
    // One entry for each app lets a single tool call cover them all.
    for (auto& a : apps) entries.push_back(json{{"name", a}, {"action", "list"}});
    json data = co_await tool(manageConnections, toolkitsArg(std::move(entries)));
    json results = composio::object(data, "results");
    for (auto& [name, value] : results.items()) {
        if (!value.is_object()) continue;
        std::vector<json> active;
        for (auto& a : composio::objects(value, "accounts"))
            if (composio::lowerAscii(composio::text(a, "status").value_or("")) == "active") active.push_back(a);
        // Puts default accounts first and, being stable, keeps the service's order otherwise: A, B
        // (default), C becomes B, A, C. Two defaults compare as equal, as the sort requires.
        std::stable_sort(active.begin(), active.end(), [](const json& x, const json& y) {
            return composio::boolean(x, "is_default") == true && composio::boolean(y, "is_default") != true;
        });
        std::vector<std::string> ids;
        for (auto& a : active)
            if (auto id = composio::text(a, "id")) ids.push_back(*id);
        if (!ids.empty()) out[name] = std::move(ids);
    }
    co_return out;
}

// Reports the present status of one account. The connect kind has to list the app's accounts and
// search them, so only there does app matter.
asio::awaitable<ComposioAccount> ComposioClient::account(std::string id, std::string app) const {
    if (kind_ == Kind::project) {
        // Encoding keeps the id a single path segment even if it holds a slash.
        json answer = co_await request("GET", "connected_accounts/" + percentEncode(id), {}, std::nullopt);
        co_return ComposioAccount{id, ComposioAccount::statusFrom(composio::text(answer, "status").value_or("")), std::nullopt};
    }
    auto accounts = co_await connectAccounts(app);
    for (auto& a : accounts) {
        // A missing id never equals the wanted one, so such entries are passed over.
        if (composio::text(a, "id") != id) continue;
        auto s = composio::text(a, "status");
        co_return ComposioAccount{id, s ? ComposioAccount::statusFrom(*s) : ComposioAccount::Status::expired,
                                  std::nullopt};
    }
    // An account that is no longer listed is reported as expired and not as an error.
    co_return ComposioAccount{id, ComposioAccount::Status::expired, std::nullopt};
}

asio::awaitable<void> ComposioClient::disconnect(std::string id, std::string app) const {
    if (kind_ == Kind::project) {
        co_await request("DELETE", "connected_accounts/" + percentEncode(id), {{"revoke_on_delete", "true"}},
                         std::nullopt);
        co_return;
    }
    // The answer isn't read, but a failure thrown by the call still reaches the caller.
    co_await tool(manageConnections,
                  toolkitsArg(json::array({json{{"name", app}, {"action", "remove"}, {"account_id", id}}})));
}

} // namespace didid
