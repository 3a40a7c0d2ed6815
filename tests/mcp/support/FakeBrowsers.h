/*
 * Stands in for the browser hub in tests: navigation, input and screenshot calls finish at once
 * with empty results, while the login path has behaviour of its own. A test sets the page the
 * browser should appear to be on; currentURL reports it and fillLogin hands it to the caller's
 * guard. Accepted fills are kept for the test to inspect afterwards.
 */
#pragma once

#include "core/browser/BrowserHub.h"

#include <mutex>

namespace didid::test {

// A browser that is open on a given page and records what it is asked to fill.
class FakeBrowsers final : public BrowserHub {
public:
    std::mutex mutex;
    // Left empty, no page is open: currentURL gives nullopt and the guard's check is handed the
    // same.
    std::optional<std::string> page;
    std::vector<LoginFill> logins;
    std::vector<FillGuard> guards;

    asio::awaitable<void> open(std::string, std::string) override { co_return; }
    asio::awaitable<std::string> navigate(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> snapshot(std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> click(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> type(std::string, std::string, std::string, std::string, bool) override { co_return ""; }
    asio::awaitable<std::string> press(std::string, std::string, std::string) override { co_return ""; }
    asio::awaitable<std::string> scroll(std::string, std::string, std::string, std::optional<int64_t>) override {
        co_return "";
    }
    asio::awaitable<std::string> back(std::string, std::string) override { co_return ""; }
    asio::awaitable<BrowserScreenshot> screenshot(std::string, std::string) override { co_return BrowserScreenshot{}; }
    asio::awaitable<void> close(std::string) override { co_return; }
    asio::awaitable<std::optional<std::string>> currentURL(std::string) override {
        std::lock_guard l(mutex);
        co_return page;
    }
    // Guard and fill are stored together, so logins[i] was made under guards[i]. A refused fill
    // throws BrowserError before either push and leaves both lists unchanged.
    asio::awaitable<std::string> fillLogin(std::string, LoginFill fill, FillGuard guard) override {
        std::lock_guard l(mutex);
        if (guard.check)
            if (auto problem = guard.check(page)) throw BrowserError(*problem);
        logins.push_back(fill);
        guards.push_back(guard);
        co_return "Filled the username and password and submitted.\n\nPage: x";
    }
    asio::awaitable<std::string> fillCode(std::string, CodeFill, FillGuard) override { co_return "code"; }
    asio::awaitable<void> forget(std::string) override { co_return; }
    asio::awaitable<void> signOut(std::string, std::vector<std::string>) override { co_return; }
    asio::awaitable<void> retireSharedStore() override { co_return; }
};

} // namespace didid::test
