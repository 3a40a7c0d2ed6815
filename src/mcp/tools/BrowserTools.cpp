/*
 * Turns each browser tool call into one request to the shared BrowserHub, keyed by the caller's
 * employee id. Apart from close, a handler gets the hub through hubOf, looks up the caller's
 * display name with employeeName, and hands both id and name to the hub together with its own
 * arguments. What the hub returns goes back to the agent as it is, except for a screenshot, which
 * is wrapped as an image. The handlers keep no state of their own, so whatever lasts between calls
 * lives behind the hub. The table in all() ties each handler to its tool name, schema and effect.
 */
#include "mcp/tools/BrowserTools.h"

#include "agent/office/OfficeService.h"
#include "core/browser/BrowserHub.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "mcp/Offload.h"
#include "mcp/tools/DididTools.h"

namespace didid::BrowserTools {

namespace {

// A fragment of a schema's properties, without outer braces. Click passes it to obj as it stands,
// while type appends its own properties after a comma, so the fragment must not end in one.
constexpr const char* refProperty =
    R"("ref":{"type":"string","description":"Element ref from browser_snapshot, e.g. e12"})";

// Gives a reference to the engine's hub, or ends the call with a message the agent can read when
// there is none. Handlers call it before employeeName, so an unavailable browser costs no database
// read.
BrowserHub& hubOf(const CallContext& ctx) {
    if (!ctx.engine->browsers) throw OfficeError::invalid("Didid's browser isn't available right now.");
    return *ctx.engine->browsers;
}

asio::awaitable<std::string> navigate(CallContext ctx, ToolArgs args) {
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    // The browser opens before the address is looked at.
    co_await hub.open(ctx.info.employeeId, name);
    std::string url = args.require("url");
    co_return co_await hub.navigate(ctx.info.employeeId, name, url);
}

asio::awaitable<std::string> snapshot(CallContext ctx, ToolArgs) {
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    co_return co_await hub.snapshot(ctx.info.employeeId, name);
}

// The ref is read before anything else, so a call that fails on its arguments touches neither the
// hub nor the database. Type, press and scroll keep the same order.
asio::awaitable<std::string> click(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("ref");
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    co_return co_await hub.click(ctx.info.employeeId, name, ref);
}

asio::awaitable<std::string> type(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("ref");
    std::string text = args.require("text");
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    // Without submit the text is only typed, and Enter is pressed only when the agent asks for it.
    bool submit = args.boolean("submit").value_or(false);
    co_return co_await hub.type(ctx.info.employeeId, name, ref, text, submit);
}

asio::awaitable<std::string> press(CallContext ctx, ToolArgs args) {
    std::string key = args.require("key");
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    co_return co_await hub.press(ctx.info.employeeId, name, key);
}

asio::awaitable<std::string> scroll(CallContext ctx, ToolArgs args) {
    std::string direction = args.require("direction");
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    // An absent amount is passed on unset, and no default is filled in here.
    auto amount = args.integer("amount");
    co_return co_await hub.scroll(ctx.info.employeeId, name, direction, amount);
}

asio::awaitable<std::string> back(CallContext ctx, ToolArgs) {
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    co_return co_await hub.back(ctx.info.employeeId, name);
}

asio::awaitable<std::string> screenshot(CallContext ctx, ToolArgs) {
    auto& hub = hubOf(ctx);
    auto name = co_await employeeName(ctx);
    auto shot = co_await hub.screenshot(ctx.info.employeeId, name);
    // The caption uses the page title and falls back to the address for a page without one.
    co_return ToolDefinition::image(shot.png, "image/png", "Screenshot of " + (shot.title.empty() ? shot.url : shot.title));
}

// Skips hubOf on purpose of outcome: with no hub there is nothing to close, so the call still
// succeeds instead of raising the unavailable error.
asio::awaitable<std::string> close(CallContext ctx, ToolArgs) {
    if (ctx.engine->browsers) co_await ctx.engine->browsers->close(ctx.info.employeeId);
    co_return "Browser closed.";
}

} // namespace

// Two paths end at the fallback name: no record with this id, and an exception during the read. A
// failed lookup therefore never stops a browser call.
asio::awaitable<std::string> employeeName(CallContext ctx) {
    try {
        auto& db = ctx.db();
        std::string id = ctx.info.employeeId;
        // The lambda captures by reference, which holds because db and id live in the coroutine
        // frame until the await completes.
        auto employee = co_await offload(ctx.runtime(), [&] {
            return db.read([&](Connection& c) { return Q::byId<Employee>(c, id); });
        });
        if (employee) co_return employee->name;
    } catch (const std::exception&) {
        // An unreadable record opens the browser under the plain name.
    }
    co_return "Employee";
}

const std::vector<ToolDefinition>& all() {
    using E = ToolDefinition::Effect;
    // Built once, on the first call, and then shared by reference. Snapshot and screenshot are
    // marked as reads; the other seven, scrolling and closing included, count as writes.
    static const std::vector<ToolDefinition> tools = {
        ToolDefinition("browser_navigate",
                       "Open a URL in your browser (or search terms, which go to a search engine). Returns a text "
                       "snapshot of the page with refs like [e12] for clickable and typeable elements. The CEO can "
                       "watch your browser live.",
                       DididTools::obj(R"("url":{"type":"string"})", {"url"}), E::writes, navigate),
        ToolDefinition("browser_snapshot",
                       "Text snapshot of the current page: headings, text, and interactive elements with refs.",
                       DididTools::obj("", {}), E::reads, snapshot),
        ToolDefinition("browser_click",
                       "Click an element by ref (from the latest snapshot). Returns the updated snapshot.",
                       DididTools::obj(refProperty, {"ref"}), E::writes, click),
        ToolDefinition("browser_type",
                       "Type into a text field or choose a select option by ref. Set submit to press Enter afterwards.",
                       DididTools::obj(std::string(refProperty) + R"(,"text":{"type":"string"},"submit":{"type":"boolean"})",
                                       {"ref", "text"}),
                       E::writes, type),
        ToolDefinition("browser_press",
                       "Press a key in the focused element (Enter, Escape, Tab, ArrowDown, \u2026).",
                       DididTools::obj(R"("key":{"type":"string"})", {"key"}), E::writes, press),
        ToolDefinition("browser_scroll", "Scroll the page up or down.",
                       DididTools::obj(R"("direction":{"type":"string","enum":["up","down"]},"amount":{"type":"integer","description":"Pixels, default 700"})",
                                       {"direction"}),
                       E::writes, scroll),
        ToolDefinition("browser_back", "Go back to the previous page.", DididTools::obj("", {}), E::writes, back),
        ToolDefinition("browser_screenshot",
                       "Screenshot of what's visible in your browser, for checking layout or reading images.",
                       DididTools::obj("", {}), E::reads, screenshot),
        ToolDefinition("browser_close", "Close your browser when you're done with it.", DididTools::obj("", {}),
                       E::writes, close),
    };
    return tools;
}

} // namespace didid::BrowserTools
