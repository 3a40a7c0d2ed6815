/*
 * Fills an McpEngine from a live office engine. Some parts are copied once as members; the rest
 * become callbacks holding a weak_ptr, locked on each call, so this struct's callbacks do not keep
 * the engine alive.
 */
#include "mcp/EngineAccess.h"

#include "agent/engine/OfficeEngine.h"

namespace didid {

namespace {

// Taking `weak` by value puts it in the coroutine frame, so it outlives the calling lambda. The
// locked engine is then held until the pull request call finishes.
asio::awaitable<std::string> openPullRequest(std::weak_ptr<OfficeEngine> weak, std::string taskId, std::string title,
                                             std::string body, bool draft) {
    auto engine = weak.lock();
    if (!engine) throw OfficeError::invalid("The office is shutting down.");
    co_return co_await engine->openPullRequest(std::move(taskId), std::move(title), std::move(body), draft);
}

} // namespace

McpEngine mcpEngineFor(const std::shared_ptr<OfficeEngine>& engine, std::shared_ptr<BrowserHub> browsers) {
    McpEngine out;
    out.browsers = std::move(browsers);
    // A plain pointer, like `clock` below: what it points to must outlive `out`.
    out.runtime = &engine->runtime();
    out.db = engine->db();
    out.service = engine->service();
    out.tokens = engine->tokens();
    out.clock = &engine->service()->clock();
    std::weak_ptr<OfficeEngine> weak = engine;
    out.setMcpPort = [weak](int port) {
        if (auto e = weak.lock()) e->setMcpPort(port);
    };
    out.composio = [weak]() -> std::shared_ptr<const ComposioClient> {
        auto e = weak.lock();
        return e ? e->composio() : nullptr;
    };
    out.composioUser = [weak]() -> asio::awaitable<std::string> {
        auto e = weak.lock();
        // A gone engine reads as an empty user, not as an error.
        if (!e) co_return std::string();
        co_return co_await e->awaitComposioUser();
    };
    out.vault = [weak]() -> std::shared_ptr<VaultCrypto> {
        auto e = weak.lock();
        return e ? e->vault() : nullptr;
    };
    out.openPullRequest = [weak](std::string taskId, std::string title, std::string body, bool draft) {
        return openPullRequest(weak, std::move(taskId), std::move(title), std::move(body), draft);
    };
    return out;
}

} // namespace didid
