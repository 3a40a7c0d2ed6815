/*
 * Serves app lookups from a fixed table compiled into the program, so they need no network call
 * and no client object. The table is built on first use and never changed afterwards, and the slug
 * list is derived from it. Lookups scan its rows in order and turn a match into a ComposioApp
 * through toApp, where the endpoints decide the logo address. A search that matches no row can
 * still end in one made-up entry, so a caller can offer an app that the table does not hold.
 */
#include "agent/apps/ComposioCatalog.h"

#include "agent/apps/ComposioJson.h"
#include "agent/apps/HttpClient.h"
#include "core/util/Unicode.h"

namespace didid::ComposioCatalog {

const std::vector<Row>& list() {
    // A function-local static is built once, even when several threads make the first call
    // together. It lives until the program exits, so callers may hold references and row pointers.
    // Row order is the order in which find() returns its results.
    static const std::vector<Row> rows = {
        {"gmail", "Gmail", "Read, search, draft and send email; labels and threads.", "Communication"},
        {"slack", "Slack", "Post and read messages, reply in threads, manage channels.", "Communication"},
        {"outlook", "Outlook", "Email and calendar in Microsoft 365.", "Communication"},
        {"microsoft_teams", "Microsoft Teams", "Chats, channels and meetings.", "Communication"},
        {"discord", "Discord", "Messages and channels in your servers.", "Communication"},
        {"zoom", "Zoom", "Schedule meetings and read recordings.", "Communication"},
        {"googlecalendar", "Google Calendar", "Availability, events and invites.", "Productivity"},
        {"googledrive", "Google Drive", "Find, read, upload and share files.", "Productivity"},
        {"googledocs", "Google Docs", "Create, read and edit documents.", "Productivity"},
        {"googlesheets", "Google Sheets", "Read and write rows, ranges and formulas.", "Productivity"},
        {"googlemeet", "Google Meet", "Create meetings and read transcripts.", "Productivity"},
        {"notion", "Notion", "Search, read and write pages and databases.", "Productivity"},
        {"airtable", "Airtable", "Bases, tables and records.", "Productivity"},
        {"asana", "Asana", "Tasks, projects and comments.", "Productivity"},
        {"trello", "Trello", "Boards, lists and cards.", "Productivity"},
        {"clickup", "ClickUp", "Tasks, docs and goals.", "Productivity"},
        {"calendly", "Calendly", "Event types, bookings and invitees.", "Productivity"},
        {"dropbox", "Dropbox", "Files and shared folders.", "Productivity"},
        {"one_drive", "OneDrive", "Files in Microsoft 365.", "Productivity"},
        {"docusign", "DocuSign", "Send envelopes and track signatures.", "Productivity"},
        {"github", "GitHub", "Issues, pull requests, reviews and releases.", "Engineering"},
        {"gitlab", "GitLab", "Merge requests, issues and pipelines.", "Engineering"},
        {"linear", "Linear", "Issues, cycles and projects.", "Engineering"},
        {"jira", "Jira", "Search, create and move issues.", "Engineering"},
        {"confluence", "Confluence", "Spaces and pages.", "Engineering"},
        {"sentry", "Sentry", "Errors, issues and releases.", "Engineering"},
        {"supabase", "Supabase", "Projects, databases and SQL.", "Engineering"},
        {"figma", "Figma", "Files, frames and comments.", "Engineering"},
        {"hubspot", "HubSpot", "Contacts, companies, deals and notes.", "Sales & support"},
        {"salesforce", "Salesforce", "Leads, accounts and opportunities.", "Sales & support"},
        {"pipedrive", "Pipedrive", "Deals, people and activities.", "Sales & support"},
        {"intercom", "Intercom", "Conversations and contacts.", "Sales & support"},
        {"zendesk", "Zendesk", "Tickets, users and macros.", "Sales & support"},
        {"shopify", "Shopify", "Products, orders and customers.", "Sales & support"},
        {"mailchimp", "Mailchimp", "Audiences and campaigns.", "Marketing"},
        {"linkedin", "LinkedIn", "Post and read your profile.", "Marketing"},
        {"twitter", "X (Twitter)", "Post, search and read timelines.", "Marketing"},
        {"youtube", "YouTube", "Videos, playlists and comments.", "Marketing"},
        {"stripe", "Stripe", "Customers, payments, subscriptions and invoices.", "Finance"},
        {"quickbooks", "QuickBooks", "Invoices, bills and accounts.", "Finance"},
        {"xero", "Xero", "Invoices, contacts and bank transactions.", "Finance"},
        {"exa", "Exa", "Search the web for pages and companies.", "Research"},
        {"firecrawl", "Firecrawl", "Scrape and crawl websites.", "Research"},
        {"perplexityai", "Perplexity", "Answers with sources.", "Research"},
        {"hackernews", "Hacker News", "Stories, comments and users. No sign-in.", "Research"},
    };
    return rows;
}

const std::vector<std::string>& slugs() {
    // Copied from list() on first use, so a row added there shows up here without a second edit,
    // in the same order.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (auto& r : list()) out.emplace_back(r.slug);
        return out;
    }();
    return all;
}

const std::vector<std::string>& categories() {
    // Written by hand, not gathered from the rows. find() compares categories exactly, so each
    // name here must match the text in the rows to the letter, and a new category in list() needs
    // an entry here too.
    static const std::vector<std::string> all = {"Communication", "Productivity", "Engineering", "Sales & support",
                                                 "Marketing",     "Finance",      "Research"};
    return all;
}

namespace {

ComposioApp toApp(const Row& r, const ComposioEndpoints& endpoints) {
    ComposioApp a;
    a.slug = r.slug;
    a.name = r.name;
    a.summary = r.summary;
    // The logo address is the base followed directly by the slug, so the base has to bring its own
    // trailing slash. A base without a web scheme, such as "logos/", gives "logos/gmail", which
    // isWebURL rejects, and the app is returned without a logo.
    std::string logo = endpoints.logoBase + r.slug;
    if (isWebURL(logo)) a.logo = logo;
    a.categories = {r.category};
    a.connectable = true;
    a.noAuth = a.slug == "hackernews";
    return a;
}

} // namespace

std::optional<ComposioApp> named(std::string_view slug, const ComposioEndpoints& endpoints) {
    // The string_view comparison checks the characters, not the pointers. It is exact and
    // case-sensitive: "github" finds its row, "GitHub" gives nullopt.
    for (auto& r : list())
        if (slug == r.slug) return toApp(r, endpoints);
    return std::nullopt;
}

std::vector<ComposioApp> find(const std::optional<std::string>& search, const std::optional<std::string>& category,
                              const ComposioEndpoints& endpoints) {
    // Pointers into the static table, which stay valid because list() never changes after it is
    // built. The category filter runs first, so the text search below sees just the rows that
    // passed it.
    std::vector<const Row*> kept;
    for (auto& r : list())
        if (!category || *category == r.category) kept.push_back(&r);
    std::vector<ComposioApp> out;
    if (!search) {
        for (auto* r : kept) out.push_back(toApp(*r, endpoints));
        return out;
    }
    // Both sides are lower-cased, so case does not matter. An empty search text is found in every
    // row and therefore returns the whole filtered list.
    std::string needle = lowercased(*search);
    for (auto* r : kept) {
        // The spaces keep the end of one field from running into the start of the next and giving
        // a false match. Searching "sql", for example, finds Supabase through its summary.
        std::string hay = lowercased(std::string(r->name) + " " + r->slug + " " + r->summary);
        if (hay.find(needle) != std::string::npos) out.push_back(toApp(*r, endpoints));
    }
    if (!out.empty()) return out;

    // Nothing listed: offer the app by the name the CEO typed.
    std::string slug;
    // Spaces are dropped to form a slug: "Acme CRM" became "acme crm" above and is "acmecrm" here.
    for (char c : needle)
        if (c != ' ') slug.push_back(c);
    // Counted in Unicode scalars, not bytes, so a single accented letter that takes two bytes does
    // not pass the minimum of two. One character outside letters, ASCII digits and "_" rejects the
    // whole text: "acme.io" gets no offer because of the dot.
    auto scalars = toScalars(slug);
    bool ok = scalars.size() >= 2;
    for (char32_t c : scalars)
        if (!(isLetter(c) || (c >= U'0' && c <= U'9') || c == U'_')) ok = false;
    if (!ok) return out;
    ComposioApp offer;
    offer.slug = slug;
    // The name is built from the typed text with its spaces kept, so "acme CRM" is shown as "Acme
    // Crm". Logo and categories stay empty, since nothing but the typed name is known.
    offer.name = composio::capitalisedWords(*search);
    offer.summary = "Not in Didid's list. Try connecting it by name.";
    offer.connectable = true;
    out.push_back(std::move(offer));
    return out;
}

} // namespace didid::ComposioCatalog
