/*
 * Lets an agent sign in with logins from the vault without seeing passwords or codes. Both fill
 * tools follow one path: find the login, check the open page, get approval if needed, open the
 * secret, hand it to the browser hub and record the use. That order matters, since the secret
 * stays sealed until page and approval have passed. Approvals are remembered for a while in one
 * process-wide store, guarded by a lock. Blocking steps run through offload, and refusals are
 * thrown as messages telling the agent what to do next.
 */
#include "mcp/tools/VaultTools.h"

#include "agent/office/OfficeService.h"
#include "core/browser/BrowserHub.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "core/vault/SiteMatch.h"
#include "core/vault/Totp.h"
#include "core/vault/VaultCrypto.h"
#include "mcp/Offload.h"
#include "mcp/tools/DididTools.h"

#include <nlohmann/json.hpp>

namespace didid::VaultTools {

namespace {

// Shared by the places that find no browser or no page, so the agent gets the same instruction
// from each.
constexpr const char* openFirst = "Open the sign-in page with browser_navigate first, then call this again.";

// Builds the form search expects: outer spaces and tabs removed, letters lower-cased. " GitHub "
// becomes "github".
std::string keyOf(std::string_view name) {
    size_t b = 0, e = name.size();
    while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
    while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
    std::string out(name.substr(b, e - b));
    // The cast to unsigned char is required: tolower is undefined for the negative values that
    // UTF-8 bytes have where char is signed.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& v, std::string_view sep = ", ") {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? std::string(sep) : "") + v[i];
    return out;
}

// Expects a key already made by keyOf. The whole list is tried by id and name before any site is
// compared, so an exact name further down beats an earlier item that merely shares the site.
// Within each pass the first match wins.
std::optional<VaultItem> search(const std::vector<VaultItem>& items, const std::string& key) {
    for (auto& i : items)
        if (i.id == key || lowered(i.name) == key) return i;
    // A key that can't be normalized as a site is compared as it stands.
    std::string site = VaultSites::normalize(key).value_or(key);
    for (auto& i : items)
        if (std::find(i.sites.begin(), i.sites.end(), site) != i.sites.end()) return i;
    return std::nullopt;
}

// Nothing comes back for a missing address, one that doesn't parse or one without a host, so
// callers have a single case to handle.
std::optional<std::string> hostOf(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    auto parts = VaultSites::splitUrl(*url);
    if (!parts || parts->host.empty()) return std::nullopt;
    return parts->host;
}

std::string schemeOf(const std::string& url) {
    auto parts = VaultSites::splitUrl(url);
    return parts && !parts->scheme.empty() ? parts->scheme : "https";
}

// The hosts a fill script accepts: the login's sites and their sign-in hosts.
std::vector<std::string> fillHosts(const VaultItem& item) {
    auto hosts = item.sites;
    auto extra = VaultSites::signInHosts(item.sites);
    hosts.insert(hosts.end(), extra.begin(), extra.end());
    return hosts;
}

// Gives the hub the same page test that page() ran, for use at fill time: an approval can take a
// while and the page may have changed since. The item is captured by copy because the guard is
// moved into the hub and must not depend on the caller's variables.
FillGuard guardFor(const VaultItem& item) {
    return FillGuard{[item](const std::optional<std::string>& url) { return pageProblem(item, url); },
                     fillHosts(item)};
}

BrowserHub& hubOf(const CallContext& ctx) {
    if (!ctx.engine->browsers) throw OfficeError::invalid(openFirst);
    return *ctx.engine->browsers;
}

// Null in two cases: no provider is set, or the provider has no vault to give. Callers must handle
// it; vaultList then leaves usernames out, while openSecret throws.
std::shared_ptr<VaultCrypto> vaultOf(const CallContext& ctx) {
    return ctx.engine->vault ? ctx.engine->vault() : nullptr;
}

// Takes references, so it has to be awaited while the caller's context and item are alive, as both
// fill tools do. The local shared pointer keeps the sealer alive during the offloaded work.
asio::awaitable<VaultSecret> openSecret(const CallContext& ctx, const VaultItem& item) {
    auto crypto = vaultOf(ctx);
    if (!crypto) throw VaultError::locked("no vault sealer");
    // The key may come from the desktop's secret store, which answers over D-Bus.
    co_return co_await offload(ctx.runtime(), [&] { return crypto->open(item.sealed); });
}

asio::awaitable<void> recordUse(const CallContext& ctx, const VaultItem& item, const std::string& url,
                                VaultUse::Kind kind) {
    try {
        auto& service = ctx.service();
        // Of the address, the host alone is recorded; path and query are left out. Building the
        // record sits inside the try as well, so a failure there doesn't spoil a finished fill
        // either.
        auto use = VaultUse::make(item.id, ctx.info.employeeId, hostOf(url).value_or(""), kind, *ctx.engine->clock);
        co_await offload(ctx.runtime(), [&] { service.recordVaultUse(use); });
    } catch (const std::exception&) {
        // The fill happened; a use that could not be written is not the agent's problem.
    }
}

// Lists the company's logins in two groups, those granted to this employee and the rest. Lines are
// built off the coroutine because opening each sealed item may be slow, and then sorted into the
// groups with their order kept.
asio::awaitable<std::string> vaultList(CallContext ctx, ToolArgs) {
    auto& service = ctx.service();
    std::string company = ctx.info.companyId, employee = ctx.info.employeeId;
    auto items = co_await offload(ctx.runtime(), [&] { return service.vaultItems(company); });
    if (items.empty())
        co_return "The vault is empty. If a site needs a login, tell the CEO which one so they can add it in Didid's Vault.";
    auto granted = co_await offload(ctx.runtime(), [&] { return service.vaultItemsOf(employee); });
    auto crypto = vaultOf(ctx);
    auto lines = co_await offload(ctx.runtime(), [&] {
        std::vector<std::pair<bool, std::string>> out;
        for (auto& item : items) {
            std::string line = "- " + item.name + ": " + joined(item.sites);
            auto hosts = VaultSites::signInHosts(item.sites);
            if (!hosts.empty()) line += " (signs in at " + joined(hosts) + ")";
            try {
                if (crypto) {
                    // The whole secret is opened, but the username is the one part copied out. The
                    // rest goes away with `secret` at the end of this block.
                    auto secret = crypto->open(item.sealed);
                    if (!secret.username.empty()) line += " as " + secret.username;
                }
            } catch (const std::exception&) {
                // A login that does not open is listed without its username.
            }
            if (item.hasCode) line += ", has authenticator codes";
            if (item.askEachTime) line += ", the CEO approves each use";
            // Ownership is decided by id, since two logins may share a name.
            bool mine = std::any_of(granted.begin(), granted.end(), [&](const VaultItem& g) { return g.id == item.id; });
            out.emplace_back(mine, std::move(line));
        }
        return out;
    });
    std::vector<std::string> mine, others;
    for (auto& [own, line] : lines) (own ? mine : others).push_back(line);
    std::string text = "Open the site's sign-in page with browser_navigate, then call browser_login with the login's "
                       "name; Didid fills the details in for you.\n\nYours:\n" +
                       (mine.empty() ? std::string("- none yet") : joined(mine, "\n"));
    if (!others.empty())
        text += "\n\nAlso in the vault (browser_login asks the CEO for it the first time):\n" + joined(others, "\n");
    co_return text;
}

asio::awaitable<std::string> browserLogin(CallContext ctx, ToolArgs args) {
    std::string name = args.require("login");
    auto [item, mine] = co_await login(ctx, name);
    std::string url = co_await page(ctx, item);
    // Must stay between the page check and openSecret: the approver is asked about the page
    // actually open, and a refusal throws before anything is unsealed.
    co_await approve(ctx, item, mine, url);
    auto secret = co_await openSecret(ctx, item);
    LoginFill fill;
    fill.username = std::move(secret.username);
    fill.password = std::move(secret.password);
    fill.usernameRef = args.string("username_ref");
    fill.passwordRef = args.string("password_ref");
    fill.submit = args.boolean("submit").value_or(true);
    fill.label = item.name;
    std::string text = co_await hubOf(ctx).fillLogin(ctx.info.employeeId, std::move(fill), guardFor(item));
    // Comes after the fill, so a fill that throws leaves no record of a use.
    co_await recordUse(ctx, item, url, VaultUse::Kind::login);
    co_return text;
}

asio::awaitable<std::string> browserFillCode(CallContext ctx, ToolArgs args) {
    std::string name = args.require("login");
    auto [item, mine] = co_await login(ctx, name);
    // Checked before the page and the approval, so nobody is asked to approve a code that cannot
    // be made.
    if (!item.hasCode)
        throw OfficeError::invalid(item.name +
                                   " has no authenticator in the vault. If the site sent a code by email or text, ask "
                                   "the CEO for it.");
    std::string url = co_await page(ctx, item);
    co_await approve(ctx, item, mine, url);
    auto secret = co_await openSecret(ctx, item);
    // A missing key and one that doesn't parse both end in the error below.
    std::optional<TOTP> totp = secret.totp ? TOTP::parse(*secret.totp) : std::nullopt;
    if (!totp) throw OfficeError::invalid(item.name + "'s authenticator key in the vault isn't valid.");
    Timestamp at = ctx.now();
    // A code about to expire would be stale by the time the site checks it.
    if (totp->remaining(at) <= 2) at += std::chrono::seconds(4);
    CodeFill fill;
    // The moment may have been moved into the next period. With 30-second periods, at second 28
    // two seconds remain, so `at` becomes second 32 and the code is the one for the period that
    // starts at second 30.
    fill.code = totp->code(at);
    fill.ref = args.string("ref");
    fill.submit = args.boolean("submit").value_or(true);
    fill.label = item.name;
    std::string text = co_await hubOf(ctx).fillCode(ctx.info.employeeId, std::move(fill), guardFor(item));
    co_await recordUse(ctx, item, url, VaultUse::Kind::code);
    co_return text;
}

} // namespace

// True while the last approval under this key is younger than the window; an age equal to the
// window no longer counts, nor does an unknown key. The lock is needed because calls from several
// agents share the map.
bool RecentApprovals::covers(const std::string& key, Timestamp now) {
    MutexLock l(lock_);
    auto it = at_.find(key);
    return it != at_.end() && now - it->second < window;
}

void RecentApprovals::record(const std::string& key, Timestamp at) {
    MutexLock l(lock_);
    // Overwrites an earlier time, so a fresh approval restarts the window.
    at_[key] = at;
}

void RecentApprovals::clear() {
    MutexLock l(lock_);
    at_.clear();
}

// One instance for the process, built on first use; the language makes that construction
// thread-safe. It lives in memory, so a restart forgets all approvals.
RecentApprovals& recentApprovals() {
    static RecentApprovals approvals;
    return approvals;
}

// Finds a login by name, id or site and tells whether the employee already holds it. Granted items
// are searched first, so an own login wins over another of the same name in the company. The flag
// decides later in approve() whether to ask. When nothing matches, the error lists the names that
// do exist, so the agent can correct itself.
asio::awaitable<std::pair<VaultItem, bool>> login(CallContext ctx, std::string name) {
    auto& service = ctx.service();
    std::string company = ctx.info.companyId, employee = ctx.info.employeeId;
    std::string key = keyOf(name);
    auto granted = co_await offload(ctx.runtime(), [&] { return service.vaultItemsOf(employee); });
    if (auto hit = search(granted, key)) co_return std::pair{*hit, true};
    auto all = co_await offload(ctx.runtime(), [&] { return service.vaultItems(company); });
    if (auto hit = search(all, key)) co_return std::pair{*hit, false};
    if (all.empty())
        throw OfficeError::denied("The vault is empty. Tell the CEO which site needs a login so they can add it in "
                                  "Didid's Vault.");
    std::vector<std::string> names;
    for (auto& i : all) names.push_back(i.name);
    throw OfficeError::denied("There's no login called " + name + " in the vault (it has " + joined(names) +
                              "). If you need one for another site, tell the CEO which.");
}

// Returns the reason not to fill, or nothing when the page may be filled. The host is tested
// before the scheme, so a wrong site is reported as such even when it also lacks HTTPS.
std::optional<std::string> pageProblem(const VaultItem& item, const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::string(openFirst);
    auto host = hostOf(url);
    if (VaultSites::matches(host, item.sites)) {
        if (VaultSites::secure(url)) return std::nullopt;
        return std::string("This page isn't using HTTPS, so Didid won't fill a login into it.");
    }
    return "This page is on " + host.value_or("an unknown site") + ", but the " + item.name + " login is only for " +
           joined(fillHosts(item)) + ". Open its real sign-in page first. Never use a login on any other site.";
}

asio::awaitable<std::string> page(CallContext ctx, VaultItem item) {
    std::optional<std::string> url;
    if (ctx.engine->browsers) url = co_await ctx.engine->browsers->currentURL(ctx.info.employeeId);
    // Tested here although pageProblem covers it too, because the error differs: no open page is
    // an invalid call the agent can mend, a wrong page is a denial.
    if (!url || url->empty()) throw OfficeError::invalid(openFirst);
    if (auto problem = pageProblem(item, url)) throw OfficeError::denied(*problem);
    co_return *url;
}

// Returns normally when the fill may go ahead and throws when it may not. A granted login without
// askEachTime passes at once; one with askEachTime passes while a recent approval covers it; a
// login not yet granted is put to the permission check even if an approval is on record.
asio::awaitable<void> approve(CallContext ctx, VaultItem item, bool mine, std::string url) {
    // Employee and item together, so one agent's approval doesn't carry over to another agent or
    // another login.
    std::string key = ctx.info.employeeId + "|" + item.id;
    if (mine && !item.askEachTime) co_return;
    // Signing in often takes two calls, such as browser_login and then browser_fill_code. Within
    // the window the second goes through without another question.
    if (mine && recentApprovals().covers(key, ctx.now())) co_return;
    // Scheme and host only, so different pages of one site give the same request text.
    std::string site = schemeOf(url) + "://" + hostOf(url).value_or("");
    // Compact, keys sorted: equal inputs give equal texts.
    std::string input = nlohmann::json{{"login", item.name}, {"url", site}}.dump();
    std::string tool = OfficeService::vaultAccessTool(item.id);
    auto decision = co_await ctx.service().checkPermission(ctx.info.employeeId, ctx.info.runId, tool, input,
                                                           std::nullopt, ctx.engine->permissionTimeout);
    if (!decision.isAllow()) throw OfficeError::denied("Not filled. " + decision.message);
    // An approved request for a login the employee didn't hold becomes a lasting grant. Next time
    // login() finds it among the granted items, and unless it has askEachTime nobody is asked
    // again.
    if (!mine) {
        auto& service = ctx.service();
        std::string employee = ctx.info.employeeId;
        co_await offload(ctx.runtime(), [&] { service.setVaultItem(item.id, employee, true); });
    }
    // The clock is read again here, so the window runs from the decision and not from the request,
    // which may have waited long. A first grant is recorded too, sparing an askEachTime login a
    // second question right away.
    recentApprovals().record(key, ctx.now());
}

const std::vector<ToolDefinition>& all() {
    using E = ToolDefinition::Effect;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The property names in each schema must match the keys its handler reads, and
    // the stated default for submit must match the value_or there. Listing is marked as reading,
    // while both fill tools are marked as writing.
    static const std::vector<ToolDefinition> tools = {
        ToolDefinition("vault_list",
                       "Logins in the CEO's vault: yours to use, and others you can ask for (sites and usernames, "
                       "never passwords). Sign in with browser_login.",
                       DididTools::obj("", {}), E::reads, vaultList),
        ToolDefinition(
            "browser_login",
            "Sign in on the page open in your browser with a login from the CEO's vault. Didid fills the username and "
            "password itself (you never see them) and submits. Only works on the login's own site. If the login isn't "
            "yours yet, this asks the CEO first. Pages that ask for the username first: call it again on the password "
            "page.",
            DididTools::obj(
                R"~("login":{"type":"string","description":"The login's name from vault_list, e.g. GitHub"},"submit":{"type":"boolean","description":"Submit after filling (default true)"},"username_ref":{"type":"string","description":"Optional: the username field's ref if Didid picks the wrong one"},"password_ref":{"type":"string","description":"Optional: the password field's ref"})~",
                {"login"}),
            E::writes, browserLogin),
        ToolDefinition(
            "browser_fill_code",
            "Enter the current verification code (from the login's authenticator in the CEO's vault) on the page open "
            "in your browser, and submit. For logins that have authenticator codes.",
            DididTools::obj(
                R"~("login":{"type":"string","description":"The login's name from vault_list, e.g. GitHub"},"submit":{"type":"boolean","description":"Submit after filling (default true)"},"ref":{"type":"string","description":"Optional: the code field's ref"})~",
                {"login"}),
            E::writes, browserFillCode),
    };
    return tools;
}

} // namespace didid::VaultTools
