/*
 * Lets an employee's agent list the outside apps it holds, look up what an app can do and run an
 * action there. Each tool call reads the employee's connections afresh and refuses an app or
 * action that doesn't belong to one of them. An action's slug decides everything else: its prefix
 * picks the connection, and the first word after the prefix tells a read from a write. Reads run
 * at once, while writes wait for permission unless the employee's profile is trusted. The tools
 * are hidden when there is no client or the employee has no apps.
 */
#include "mcp/tools/AppTools.h"

#include "agent/apps/ComposioClient.h"
#include "agent/office/OfficeService.h"
#include "mcp/Offload.h"
#include "mcp/tools/DididTools.h"
#include "core/util/Unicode.h"
#include "core/text/TextUtil.h"

#include <algorithm>
#include <array>

namespace didid::AppTools {

namespace {

// Compared as whole words with the first word after the app prefix. A verb missing here counts as
// a write, so leaving one out costs an extra approval, while adding one lets its actions run
// without asking.
constexpr std::array<std::string_view, 12> readVerbs = {"GET",  "LIST",     "SEARCH", "FETCH", "FIND", "READ",
                                                        "RETRIEVE", "QUERY", "LOOKUP", "VIEW", "DESCRIBE", "COUNT"};

const char* noKey = "Apps aren't set up in Didid (no Composio key).";

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte characters pass
// through untouched.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Empty parts are dropped, so leading, trailing and doubled underscores don't matter:
// "_GET__ITEM_" gives GET and ITEM, and an empty string gives nothing.
std::vector<std::string> pieces(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('_', start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) out.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}


std::string names(const std::vector<AppConnection>& apps) {
    std::string out;
    for (size_t i = 0; i < apps.size(); ++i) out += (i ? ", " : "") + apps[i].name;
    return out;
}

// Action slugs are the service's identifiers: capitals, digits and underscores only.
bool wellFormedSlug(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The lambda borrows `service` and `employee` from this coroutine's frame, which stays alive while
// the offloaded read is awaited.
asio::awaitable<std::vector<AppConnection>> appsOf(const CallContext& ctx) {
    auto& service = ctx.service();
    std::string employee = ctx.info.employeeId;
    co_return co_await offload(ctx.runtime(), [&] { return service.apps(employee); });
}

// May return null, so callers test it first. The shared pointer they hold keeps the client alive
// across their own awaits.
std::shared_ptr<const ComposioClient> clientOf(const CallContext& ctx) {
    return ctx.engine->composio ? ctx.engine->composio() : nullptr;
}

std::string actionBlock(const ComposioAction& a, const AppConnection& connection) {
    std::string schema = a.schemaJSON;
    // A shorter result means something was cut off; the ellipsis then shows that the schema is
    // incomplete.
    if (auto cut = prefixCharacters(schema, 2400); cut.size() < schema.size()) schema = cut + "\u2026";
    std::string text = "## " + a.slug;
    // Uses the same test with the same app id as appsRun, so what is announced here and what is
    // asked there rest on one rule.
    if (!readsOnly(a.slug, connection.id)) text += " (asks the CEO first)";
    return text + "\n" + prefixCharacters(a.summary, 500) + "\nArguments: " + schema;
}

asio::awaitable<std::string> appsList(CallContext ctx, ToolArgs) {
    auto apps = co_await appsOf(ctx);
    if (apps.empty()) co_return "You don't have any apps.";
    std::string text = "Your apps (use the slug with apps_find_actions):\n";
    for (size_t i = 0; i < apps.size(); ++i)
        text += (i ? "\n" : "") + std::string("- ") + apps[i].name + " (slug: " + apps[i].id + ")";
    co_return text;
}

asio::awaitable<std::string> appsFindActions(CallContext ctx, ToolArgs args) {
    std::string name = args.require("app");
    AppConnection connection = co_await app(ctx, name);
    auto client = clientOf(ctx);
    if (!client) throw OfficeError::invalid(noKey);
    auto query = args.string("query");
    auto found = co_await client->actions(connection.id, connection.name, query, 12);
    // Without actions the plan and pitfalls are left out too, since they would have nothing to
    // run.
    if (found.actions.empty())
        co_return "No matching actions in " + connection.name + ". Try describing the task differently.";
    std::vector<std::string> blocks;
    if (!found.plan.empty()) {
        std::string b = "How to do it:";
        for (auto& step : found.plan) b += "\n- " + step;
        blocks.push_back(b);
    }
    if (!found.pitfalls.empty()) {
        std::string b = "Watch out for:";
        for (size_t i = 0; i < found.pitfalls.size() && i < 5; ++i) b += "\n- " + found.pitfalls[i];
        blocks.push_back(b);
    }
    for (size_t i = 0; i < found.actions.size() && i < 8; ++i) blocks.push_back(actionBlock(found.actions[i], connection));
    std::string text;
    for (size_t i = 0; i < blocks.size(); ++i) text += (i ? "\n\n" : "") + blocks[i];
    co_return text;
}

asio::awaitable<std::string> appsRun(CallContext ctx, ToolArgs args) {
    // Capitals come first because the slug check, the prefix match and the verb list all expect
    // them; "gmail_send_email" is thus accepted.
    std::string slug = upperAscii(args.require("action"));
    auto apps = co_await appsOf(ctx);
    std::optional<AppConnection> connection;
    // A malformed slug leaves `connection` empty and so gets the same denial as an action of an
    // app the employee lacks.
    if (wellFormedSlug(slug)) connection = appForAction(apps, slug);
    if (!connection) throw OfficeError::denied(slug + " isn't from one of your apps (" + names(apps) + ").");

    nlohmann::json arguments = nlohmann::json::object();
    // Missing arguments, or a value that isn't an object, become an empty object. The text shown
    // for approval and the call itself are both made from this one value, so it must not change in
    // between.
    if (auto raw = args.raw().find("arguments"); raw != args.raw().end() && raw->is_object()) arguments = *raw;
    std::string argumentsText = compactJSON(arguments);

    bool runNow = readsOnly(slug, connection->id);
    if (!runNow) {
        auto& service = ctx.service();
        auto& db = ctx.db();
        std::string employee = ctx.info.employeeId;
        std::optional<PermissionProfile> profile;
        try {
            profile = co_await offload(ctx.runtime(), [&] {
                return db.read([&](Connection& c) { return service.employee(c, employee).permissionProfile; });
            });
        } catch (const std::exception&) {
            // An unreadable profile asks the CEO, as for anyone not trusted.
        }
        // An empty optional equals no profile, so only a profile that was read and is trusted
        // skips the question.
        runNow = profile == PermissionProfile::trusted;
    }
    if (!runNow) {
        auto decision = co_await ctx.service().checkPermission(ctx.info.employeeId, ctx.info.runId,
                                                               connection->name + ": " + slug, argumentsText,
                                                               std::nullopt, std::chrono::seconds(600));
        // A refusal is returned as an ordinary result, not thrown, so the agent gets to read the
        // decision's message.
        if (!decision.isAllow()) co_return "Not run. " + decision.message;
    }
    // Looked up after any wait for approval, so the run uses the client that is current by then.
    auto client = clientOf(ctx);
    if (!client) throw OfficeError::invalid(noKey);
    std::string user = ctx.engine->composioUser ? co_await ctx.engine->composioUser() : std::string();
    std::string output = co_await client->run(slug, user, connection->accountId, arguments);
    // The byte count is a cheap first test; the cut itself counts characters. 5000 three-byte
    // characters make 15000 bytes but stay whole, and then no note is added.
    if (output.size() > 12000) {
        auto cut = prefixCharacters(output, 12000);
        if (cut.size() < output.size()) output = cut + "\n\u2026 (truncated)";
    }
    co_return output;
}

} // namespace

// With a known app its whole prefix is removed, which matters when the prefix itself has several
// words. Otherwise the first word is taken as the app: GMAIL_LIST_THREADS leaves LIST_THREADS and
// reads, GMAIL_SEND_EMAIL leaves SEND_EMAIL and doesn't. A slug with nothing after the prefix
// counts as a write.
bool readsOnly(std::string_view slug, const std::optional<std::string>& app) {
    std::string upper = upperAscii(slug);
    std::string rest;
    std::string prefix = app ? ComposioClient::actionPrefix(*app) : std::string();
    if (app && upper.starts_with(prefix)) {
        rest = upper.substr(prefix.size());
    } else {
        auto p = pieces(upper);
        for (size_t i = 1; i < p.size(); ++i) rest += (i > 1 ? "_" : "") + p[i];
    }
    auto p = pieces(rest);
    if (p.empty()) return false;
    return std::find(readVerbs.begin(), readVerbs.end(), p.front()) != readVerbs.end();
}

// The longest matching prefix wins: with prefixes FOO_ and FOO_BAR_, the slug FOO_BAR_LIST belongs
// to the second. The shorter one would select the wrong account and leave BAR as the verb. On
// equal prefixes the first app stays, and an empty prefix never matches. The slug must already be
// in capitals.
std::optional<AppConnection> appForAction(const std::vector<AppConnection>& apps, std::string_view upperSlug) {
    std::optional<AppConnection> best;
    size_t bestLength = 0;
    for (auto& a : apps) {
        std::string prefix = ComposioClient::actionPrefix(a.id);
        if (upperSlug.starts_with(prefix) && prefix.size() > bestLength) {
            best = a;
            bestLength = prefix.size();
        }
    }
    return best;
}

asio::awaitable<bool> visible(CallContext ctx) {
    // Tested before the apps are read, so without a client no read is made at all.
    if (!clientOf(ctx)) co_return false;
    try {
        auto apps = co_await appsOf(ctx);
        co_return !apps.empty();
    } catch (const std::exception&) {
        // A failed read only hides the tools.
        co_return false;
    }
}

// Accepts the slug or the display name; the first match wins. The denial lists the apps the
// employee does have, so the agent can correct itself.
asio::awaitable<AppConnection> app(CallContext ctx, std::string name) {
    auto apps = co_await appsOf(ctx);
    std::string key = lowerAscii(name);
    for (auto& a : apps)
        if (a.id == key || lowercased(a.name) == key) co_return a;
    throw OfficeError::denied("You don't have " + name + ". Your apps: " + (apps.empty() ? "none" : names(apps)) +
                              ". Ask your manager if you need another one.");
}

const std::vector<ToolDefinition>& all() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. apps_run is declared as writing because one definition covers every
    // action; appsRun sorts out the reads for each slug.
    static const std::vector<ToolDefinition> tools = {
        ToolDefinition("apps_list",
                       "The outside apps you may use (connected by the CEO), e.g. Gmail, Notion, Slack. Use "
                       "apps_find_actions to see what one can do.",
                       DididTools::obj("", {}), ToolDefinition::Effect::reads, appsList, visible),
        ToolDefinition("apps_find_actions",
                       "What one of your apps can do: action names, what they do, and the JSON schema of their "
                       "arguments, often with a plan for the task. Pass `query` as the task in plain words (e.g. "
                       "\"send an email\", \"find pages about pricing\"), or an exact action name to see its "
                       "arguments.",
                       DididTools::obj(R"("app":{"type":"string","description":"App slug or name, e.g. gmail"},"query":{"type":"string"})",
                                       {"app"}),
                       ToolDefinition::Effect::reads, appsFindActions, visible),
        ToolDefinition("apps_run",
                       "Run an action in one of your apps (slug from apps_find_actions) with JSON arguments. Reading "
                       "is immediate; sending, posting, changing or deleting waits for the CEO's approval.",
                       DididTools::obj(R"("action":{"type":"string","description":"Action slug, e.g. GMAIL_SEND_EMAIL"},"arguments":{"type":"object","description":"Arguments matching the action's schema"})",
                                       {"action"}),
                       ToolDefinition::Effect::writes, appsRun, visible),
    };
    return tools;
}

} // namespace didid::AppTools
