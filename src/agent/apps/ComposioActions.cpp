/*
 * Finds the actions an app offers, with the arguments each takes, and runs one of them. For the
 * project kind, actions() reads a REST list; for the connect kind it goes through
 * connectActions(), which searches with toolSearch() and fetches missing argument schemas with
 * schemas(). Both ways end in ComposioAction values that carry the schema as text. run() sends one
 * action with its arguments and returns the output as text, and it throws when the service answers
 * but reports that the action failed.
 */
#include "agent/apps/ComposioClient.h"
#include "agent/apps/ComposioJson.h"
#include "agent/apps/HttpClient.h"
#include "core/text/TextUtil.h"

#include <algorithm>
#include <set>

namespace didid {

using composio::json;


// What one search yields. The slugs are unique, in order of preference and limited to the app's
// prefix, while schemas may also hold other apps' entries.
struct ComposioClient::Search {
    std::vector<std::string> slugs;
    json schemas = json::object();
    // The plan and pitfalls stay empty unless the search result names the wanted app's toolkit.
    std::vector<std::string> plan;
    std::vector<std::string> pitfalls;
};

namespace {

ComposioAction fromSchemaEntry(const std::string& slug, const json& entry) {
    ComposioAction a;
    a.slug = slug;
    a.name = slug;
    a.summary = composio::text(entry, "description").value_or("");
    if (auto schema = composio::member(entry, "input_schema")) {
        a.schemaJSON = composioText(*schema, false);
    } else {
        // Not JSON but a hint to the agent. Searching for the exact slug makes connectActions()
        // fetch that one schema directly.
        a.schemaJSON = "(ask apps_find_actions with query \"" + slug + "\" for its arguments)";
    }
    return a;
}

// An item without a slug is dropped, since run() would have no name to call it by.
std::optional<ComposioAction> fromRestItem(const json& item) {
    auto slug = composio::text(item, "slug");
    if (!slug) return std::nullopt;
    ComposioAction a;
    a.slug = *slug;
    // An empty description counts as missing, so the human-readable one gets its turn.
    if (auto d = composio::text(item, "description"); d && !d->empty()) {
        a.summary = *d;
    } else {
        a.summary = composio::text(item, "human_description").value_or("");
    }
    a.name = composio::text(item, "name").value_or(*slug);
    auto params = composio::member(item, "input_parameters");
    // An action without listed parameters gets the plain schema {"type":"object"}, so the text is
    // still valid JSON.
    a.schemaJSON = composioText(params ? *params : json{{"type", "object"}}, false);
    return a;
}


} // namespace

asio::awaitable<json> ComposioClient::schemas(const std::vector<std::string>& slugs) const {
    json data = co_await tool("COMPOSIO_GET_TOOL_SCHEMAS", json{{"tool_slugs", slugs}});
    json out = json::object();
    json found = composio::object(data, "tool_schemas");
    // Entries that aren't objects are dropped. For an unknown slug the result can thus be empty,
    // which connectActions() takes as "no such action".
    for (auto& [k, v] : found.items())
        if (v.is_object()) out[k] = v;
    co_return out;
}

asio::awaitable<ComposioClient::Search> ComposioClient::toolSearch(const std::string& use, const std::string& prefix,
                                                                   const std::string& strategy) const {
    json data = co_await tool("COMPOSIO_SEARCH_TOOLS", json{{"queries", json::array({json{{"use_case", use}}})},
                                                            {"session", {{"generate_id", true}}},
                                                            {"search_strategy", strategy}});
    auto results = composio::objects(data, "results");
    // Only one query is sent, so only the first result matters.
    json first = results.empty() ? json::object() : results.front();
    Search s;
    json schemas = composio::object(data, "tool_schemas");
    for (auto& [k, v] : schemas.items())
        if (v.is_object()) s.schemas[k] = v;
    // The order sets the ranking: primary tools, related ones, then those known only by schema.
    // With prefix "X_", primary X_A, related X_B and X_A, and schemas X_A and X_C, the slugs
    // become X_A, X_B, X_C.
    std::vector<std::string> candidates = composio::texts(first, "primary_tool_slugs");
    for (auto& t : composio::texts(first, "related_tool_slugs")) candidates.push_back(t);
    // nlohmann's objects iterate keys in ascending byte order.
    for (auto& [k, v] : s.schemas.items()) candidates.push_back(k);
    std::set<std::string> seen;
    // The search covers other apps too, so the prefix test comes first; insert() then reports
    // whether the slug is new, and repeats keep their first place.
    for (auto& c : candidates)
        if (c.starts_with(prefix) && seen.insert(c).second) s.slugs.push_back(c);
    if (!s.slugs.empty()) {
        bool matches = false;
        // The advice is kept only if it concerns this app. For prefix "GMAIL_" the toolkit "gmail"
        // becomes "GMAIL_" and matches; the added underscore stops "gm" from matching as well.
        for (auto& kit : composio::texts(first, "toolkits"))
            if (prefix.starts_with(composio::upperAscii(kit) + "_")) matches = true;
        if (matches) {
            s.plan = composio::texts(first, "recommended_plan_steps");
            s.pitfalls = composio::texts(first, "known_pitfalls");
        }
    }
    co_return s;
}

asio::awaitable<ComposioActions> ComposioClient::connectActions(const std::string& app, const std::string& name,
                                                                std::optional<std::string> search) const {
    std::string prefix = actionPrefix(app);
    if (search) {
        search = trimmedSpacesAndTabs(*search);
        if (search->empty()) search.reset();
    }
    ComposioActions out;
    // A search that is already an action's name, in upper case with the app's prefix and no space,
    // skips the search. With prefix "GMAIL_", "GMAIL_SEND_EMAIL" is fetched directly, while "send
    // email" goes on to toolSearch().
    if (search && composio::upperAscii(*search) == *search && search->starts_with(prefix) &&
        search->find(' ') == std::string::npos) {
        json fetched = co_await schemas({*search});
        if (fetched.empty()) co_return out;
        // The answer may hold entries but not this slug; the action is then listed with the hint
        // in place of a schema.
        auto entry = fetched.contains(*search) ? fetched[*search] : json::object();
        out.actions.push_back(fromSchemaEntry(*search, entry));
        co_return out;
    }
    std::string task = search.value_or("the most common tasks");
    Search found = co_await toolSearch(task + " in " + name, prefix, "auto");
    // The second try names the app by its slug as well and uses another strategy. Its result
    // replaces the first one completely.
    if (found.slugs.empty())
        found = co_await toolSearch(task + " using the " + name + " app (" + app + ")", prefix, "tool_search");

    std::vector<std::string> needing;
    for (auto& slug : found.slugs) {
        const json* entry = composio::member(found.schemas, slug);
        // A schema is fetched when the entry is missing, is marked as partial or has no
        // input_schema. An entry without the hasFullSchema mark isn't treated as partial for that
        // reason alone.
        bool need = !entry || !entry->is_object() || composio::boolean(*entry, "hasFullSchema") == false ||
                    !composio::member(*entry, "input_schema");
        if (need) needing.push_back(slug);
    }
    if (!needing.empty()) {
        // Limits the extra fetch to the 8 best-ranked actions. Of 12 in need, the last 4 keep what
        // the search gave, or the hint if it gave no schema.
        if (needing.size() > 8) needing.resize(8);
        try {
            json fetched = co_await schemas(needing);
            // A fetched entry replaces the partial one under the same slug, so the loop below
            // picks up the fuller schema.
            for (auto& [k, v] : fetched.items()) found.schemas[k] = v;
        } catch (const std::exception&) {
            // The search's own schemas still serve; the agent can ask for one by name.
        }
    }
    // Goes by slugs and not by schemas, which keeps the ranking and leaves out other apps'
    // entries.
    for (auto& slug : found.slugs) {
        const json* entry = composio::member(found.schemas, slug);
        out.actions.push_back(fromSchemaEntry(slug, entry && entry->is_object() ? *entry : json::object()));
    }
    out.plan = std::move(found.plan);
    out.pitfalls = std::move(found.pitfalls);
    co_return out;
}

asio::awaitable<ComposioActions> ComposioClient::actions(std::string app, std::optional<std::string> name,
                                                         std::optional<std::string> search, int limit) const {
    if (kind_ == Kind::connect) co_return co_await connectActions(app, name.value_or(app), std::move(search));
    std::vector<std::pair<std::string, std::optional<std::string>>> query = {{"toolkit_slug", app},
                                                                            {"limit", std::to_string(limit)}};
    if (search && !search->empty()) {
        query.emplace_back("query", *search);
    } else {
        // Without a search, only the actions marked important are asked for, so that the limit
        // isn't spent on minor ones.
        query.emplace_back("important", "true");
    }
    json answer = co_await request("GET", "tools", query, std::nullopt);
    auto items = composio::objects(answer, "items");
    // An app may have no action marked important, so the list is asked for again without that
    // filter. A search that finds nothing is left empty.
    if (items.empty() && !search) {
        answer = co_await request("GET", "tools", {{"toolkit_slug", app}, {"limit", std::to_string(limit)}},
                                  std::nullopt);
        items = composio::objects(answer, "items");
    }
    ComposioActions out;
    for (auto& item : items)
        if (auto a = fromRestItem(item)) out.actions.push_back(std::move(*a));
    co_return out;
}

// Without an account, the field is left out of the request and the choice is the service's. A
// failure the service reports inside its answer is thrown as an error with status 200.
asio::awaitable<std::string> ComposioClient::run(std::string action, std::string user,
                                                 std::optional<std::string> account, json arguments) const {
    json output;
    if (kind_ == Kind::project) {
        json body{{"user_id", user}, {"arguments", arguments}};
        if (account) body["connected_account_id"] = *account;
        // The slug is one path segment, whatever an agent wrote.
        json answer = co_await request("POST", "tools/execute/" + percentEncode(action), {}, body);
        // Only an explicit false is a failure; an answer without the flag is treated as a result.
        if (composio::boolean(answer, "successful") == false)
            throw ComposioError::http(200, composio::text(answer, "error").value_or("The action failed."));
        auto data = composio::member(answer, "data");
        // Without a "data" member the whole answer is returned, so the agent still sees what came
        // back.
        output = data ? *data : answer;
    } else {
        // The tool takes a batch, but only one call is sent, so the first result belongs to it.
        json call{{"tool_slug", action}, {"arguments", arguments}};
        if (account) call["account"] = *account;
        json data = co_await tool("COMPOSIO_MULTI_EXECUTE_TOOL",
                                  json{{"tools", json::array({call})},
                                       {"thought", "Run " + action + " for a Didid employee."}});
        auto results = composio::objects(data, "results");
        json first = results.empty() ? json::object() : results.front();
        // The outcome may be wrapped in "response"; if it isn't, the result entry itself is read
        // in its place.
        json response = composio::member(first, "response") && first["response"].is_object() ? first["response"] : first;
        // An error beside the response counts as a failure even when the response has no
        // "successful" flag. The message nearest the action is preferred.
        if (composio::boolean(response, "successful") == false || composio::member(first, "error")) {
            auto msg = composio::text(response, "error");
            if (!msg) msg = composio::text(first, "error");
            throw ComposioError::http(200, msg.value_or("The action failed."));
        }
        auto d = composio::member(response, "data");
        output = d ? *d : response;
    }
    co_return composioText(output, true);
}

} // namespace didid
