/*
 * Default bodies for the operations an office may lack. Most fail with a readable reason, which
 * reaches the caller through the awaitable like any other failure.
 */
#include "ui/model/OfficeContext.h"

#include <stdexcept>

namespace didid {

// An office without the engine (a page test's) has no git work to do, nor runtime settings.
namespace {
[[noreturn]] void withoutEngine() { throw std::runtime_error("Task worktrees need the office engine."); }
[[noreturn]] void settingsWithoutEngine() { throw std::runtime_error("Runtime settings need the office engine."); }
} // namespace

asio::awaitable<RuntimeSettings> OfficeContext::changeSettings(std::function<void(RuntimeSettings&)>) {
    // The `co_return` below is never reached, but it makes this function a coroutine: the
    // exception is raised when the result is awaited, not at the call.
    settingsWithoutEngine();
    co_return RuntimeSettings();
}

asio::awaitable<void> OfficeContext::setToolOverrides(std::map<std::string, std::string>) {
    settingsWithoutEngine();
    co_return;
}

asio::awaitable<std::string> OfficeContext::worktreeDiff(std::string, std::string) {
    withoutEngine();
    co_return std::string();
}

asio::awaitable<void> OfficeContext::commitWorktree(std::string, std::string) {
    withoutEngine();
    co_return;
}

// Completes without doing anything, since this operation promises its callers never to throw.
asio::awaitable<void> OfficeContext::prepareWorktree(std::string) { co_return; }

asio::awaitable<std::optional<std::string>> OfficeContext::cleanupWorktree(std::string) {
    withoutEngine();
    co_return std::nullopt;
}

asio::awaitable<std::string> OfficeContext::openPullRequest(std::string, std::string, std::string, bool) {
    withoutEngine();
    co_return std::string();
}

} // namespace didid
