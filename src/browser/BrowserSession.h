#pragma once

// One employee's agent browser as the agent drives it. Every step that touches the page
// runs on the main thread where the view lives; between steps (script answers, pauses,
// load waits) the operation waits holding no thread. Operations run one at a time, in
// the order they were asked for, so two calls never interleave on one page.

#include "browser/AsyncMutex.h"
#include "browser/BrowserView.h"
#include "browser/MainThread.h"
#include "core/browser/BrowserHub.h"

#include <QPointer>

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class Scheduler;

class BrowserSession : public std::enable_shared_from_this<BrowserSession> {
public:
    static constexpr std::string_view takenOver =
        "The CEO has taken control of your browser. Do something else for now and try again later.";

    struct Options {
        std::string searchHost;
        // How long a page script may take before the page counts as gone.
        std::chrono::milliseconds scriptTimeout{15'000};
    };

    BrowserSession(std::string employeeId, std::shared_ptr<MainThread> main, Scheduler& scheduler, Options options);

    const std::string& employeeId() const { return employeeId_; }

    // ---- Main thread only
    BrowserView* view() const { return view_; }
    void setView(BrowserView* view) { view_ = view; }
    bool closed() const { return closed_; }
    // Stops the page and deletes the view; later operations fail.
    void closeOnMain();

    // ---- The agent's operations (any thread)
    asio::awaitable<std::string> navigate(std::string raw);
    asio::awaitable<std::string> snapshot();
    asio::awaitable<std::string> click(std::string ref);
    asio::awaitable<std::string> type(std::string ref, std::string text, bool submit);
    asio::awaitable<std::string> press(std::string key);
    asio::awaitable<std::string> scroll(std::string direction, std::optional<int64_t> amount);
    asio::awaitable<std::string> back();
    asio::awaitable<BrowserScreenshot> screenshot();
    asio::awaitable<std::optional<std::string>> currentURL();
    asio::awaitable<std::string> fillLogin(LoginFill fill, FillGuard guard);
    asio::awaitable<std::string> fillCode(CodeFill fill, FillGuard guard);

private:
    // Runs `f(view)` on the main thread; BrowserError when the browser was closed.
    template <class F> auto onView(F f) -> asio::awaitable<std::invoke_result_t<F&, BrowserView&>>;
    asio::awaitable<void> refuseWhileTakenOver();
    asio::awaitable<ScriptResult> evaluate(std::string script, ScriptWorld world = ScriptWorld::page);
    // The script's text; an "ERR:" answer fails with the rest.
    asio::awaitable<std::string> runRefusable(std::string script, ScriptWorld world = ScriptWorld::page);
    // The page's text for the agent, passwords filled in on the page hidden.
    asio::awaitable<std::string> snapshotText();
    // `text` with every password the office filled in on the page replaced.
    asio::awaitable<std::string> withoutFilledSecrets(std::string text);
    asio::awaitable<void> touch(std::string text);
    asio::awaitable<void> pause(std::chrono::milliseconds d);
    asio::awaitable<void> waitForLoad(std::chrono::milliseconds timeout);

    std::string employeeId_;
    std::shared_ptr<MainThread> main_;
    Scheduler& scheduler_;
    Options options_;
    AsyncMutex serial_;
    // Main thread only.
    QPointer<BrowserView> view_;
    bool closed_ = false;
};

} // namespace didid
