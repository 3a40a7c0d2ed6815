/*
 * Lets an agent store, search and remove memory entries, and schedule a follow-up for itself.
 * Entries are shown as "[m:<short id>]" by remember and recall, and forget accepts that id with or
 * without the "m:" mark. Scope and kind words are translated here between what the agent writes
 * and what the service takes, with fallbacks for unknown words. Numbers are clamped before they
 * reach a search or date arithmetic.
 */
#include "agent/office/OfficeService.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"
#include "core/text/DateText.h"

#include <algorithm>

namespace didid::officetools {

namespace {

// These words face the agent and differ from the enum names: employee is shown as "personal" and
// company as "workspace". The return after the switch covers a value outside the four cases.
std::string scopeWord(MemoryScope scope) {
    switch (scope) {
    case MemoryScope::employee: return "personal";
    case MemoryScope::department: return "department";
    case MemoryScope::company: return "workspace";
    case MemoryScope::project: return "project";
    }
    return "personal";
}

// A full id or a short id: hexadecimal digits and hyphens, nothing a LIKE pattern reads.
bool plausibleMemoryId(const std::string& id) {
    // all_of is true for an empty range, so an empty id has to be refused first.
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    });
}

} // namespace

Result remember(CallContext ctx, ToolArgs args) {
    std::string scopeText = args.string("scope").value_or("self");
    // The narrowest scope is the starting point. "self", the default, and any unrecognised word
    // stay here, so a misspelt scope keeps the entry personal instead of sharing it.
    MemoryScope scope = MemoryScope::employee;
    if (scopeText == "department") scope = MemoryScope::department;
    else if (scopeText == "company" || scopeText == "workspace") scope = MemoryScope::company;
    else if (scopeText == "project") scope = MemoryScope::project;
    std::string text = args.require("text");
    // A kind that is missing or not recognised is stored as a fact; it doesn't make the call fail.
    MemoryKind kind = MemoryKind::fact;
    if (auto k = args.string("kind"))
        if (auto named = fromString<MemoryKind>(*k)) kind = *named;
    auto tags = args.strings("tags");
    int64_t importance = args.integer("importance").value_or(2);
    auto entry = co_await offload(ctx.runtime(), [&] {
        return ctx.service().remember(ctx.caller, text, kind, scope, tags, importance, std::nullopt, std::nullopt);
    });
    co_return "Remembered [m:" + entry.shortId() + "].";
}

Result recall(CallContext ctx, ToolArgs args) {
    std::optional<std::string> scope = args.string("scope");
    // Results show the company scope as "workspace", so an agent may send that word back; it is
    // turned into the word passed to the search.
    if (scope == std::optional<std::string>("workspace")) scope = "company";
    std::string query = args.require("query");
    // Bounded, so the search's fourfold candidate count cannot overflow.
    int64_t limit = std::clamp<int64_t>(args.integer("limit").value_or(8), 0, 1000);
    auto entries = co_await offload(ctx.runtime(), [&] {
        return ctx.service().recall(ctx.caller, query, scope, limit, std::nullopt);
    });
    if (entries.empty()) co_return "Nothing found.";
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (i) text += "\n";
        text += "[m:" + e.shortId() + "] (" + scopeWord(e.scope) + " " + std::string(toString(e.kind)) + ") " + e.body;
        if (!e.tags.empty()) {
            for (const auto& t : e.tags) text += " #" + t;
        }
    }
    co_return text;
}

Result forget(CallContext ctx, ToolArgs args) {
    std::string id = args.require("memory_id");
    // The search restarts after each removal, so marks that form when text closes up go as well:
    // "mm::12" becomes "m:12" and then "12". Brackets stay, and "[m:12]" is then refused by the
    // check below.
    for (size_t at; (at = id.find("m:")) != std::string::npos;) id.erase(at, 2);
    std::string reason = args.require("reason");
    // What is left must name an entry, never act as a pattern that matches others.
    if (!plausibleMemoryId(id)) throw OfficeError::notFound("No memory " + id + ".");
    co_await offload(ctx.runtime(), [&] { ctx.service().forget(ctx.caller, id, reason); });
    co_return "Forgotten.";
}

Result scheduleFollowup(CallContext ctx, ToolArgs args) {
    Timestamp at;
    // An absolute time wins and in_minutes is then ignored. With neither, the follow-up falls 60
    // minutes from now. The clamp's bound is 525,600 minutes in a 365-day year times 100; negative
    // minutes are kept and give a time in the past.
    if (auto date = args.date("at")) {
        at = *date;
    } else {
        // Kept within a century so the arithmetic cannot overflow.
        int64_t minutes = std::clamp<int64_t>(args.integer("in_minutes").value_or(60), -52'560'000, 52'560'000);
        at = ctx.now() + std::chrono::minutes(minutes);
    }
    std::string note = args.require("note");
    co_await offload(ctx.runtime(), [&] { ctx.service().scheduleFollowup(ctx.info.employeeId, at, note); });
    co_return "Follow-up scheduled for " + abbreviatedDateShortTime(at) + ".";
}

} // namespace didid::officetools
