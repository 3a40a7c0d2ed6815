#pragma once

// The agent browsers on QtWebEngine: at most one browser per employee, each with a
// website data store of its own (a profile with its own folder) that outlives the
// browser and the application. Made and destroyed on the Qt main thread, after
// prepareWebEngine() and the application object; the engine itself loads with the first
// browser (browser/WebEngine.h).

#include "core/browser/BrowserHub.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace didid {

class BrowserView;
class Runtime;

class QtBrowserHub final : public BrowserHub {
public:
    struct Options {
        // One folder per employee's data store below it.
        std::filesystem::path storageRoot;
        // The search page for terms that are no address.
        std::string searchHost;
        std::chrono::milliseconds scriptTimeout{15'000};
        // The user default "browser.sharedStoreRetired": read and set.
        std::function<bool()> sharedStoreRetired;
        std::function<void()> markSharedStoreRetired;
        // Told on the main thread about every newly opened browser.
        std::function<void(BrowserView&)> onOpen;
    };

    QtBrowserHub(Runtime& runtime, Options options);
    ~QtBrowserHub() override;
    QtBrowserHub(const QtBrowserHub&) = delete;
    QtBrowserHub& operator=(const QtBrowserHub&) = delete;

    // ---- Main thread only: what the interface shows and changes.
    // The employee's open browser, or null; never opens one.
    BrowserView* existing(const std::string& employeeId) const;
    // The employee ids with an open browser.
    std::vector<std::string> openBrowsers() const;

    asio::awaitable<void> open(std::string employeeId, std::string name) override;
    asio::awaitable<std::string> navigate(std::string employeeId, std::string name, std::string raw) override;
    asio::awaitable<std::string> snapshot(std::string employeeId, std::string name) override;
    asio::awaitable<std::string> click(std::string employeeId, std::string name, std::string ref) override;
    asio::awaitable<std::string> type(std::string employeeId, std::string name, std::string ref, std::string text,
                                      bool submit) override;
    asio::awaitable<std::string> press(std::string employeeId, std::string name, std::string key) override;
    asio::awaitable<std::string> scroll(std::string employeeId, std::string name, std::string direction,
                                        std::optional<int64_t> amount) override;
    asio::awaitable<std::string> back(std::string employeeId, std::string name) override;
    asio::awaitable<BrowserScreenshot> screenshot(std::string employeeId, std::string name) override;
    asio::awaitable<void> close(std::string employeeId) override;
    asio::awaitable<std::optional<std::string>> currentURL(std::string employeeId) override;
    asio::awaitable<std::string> fillLogin(std::string employeeId, LoginFill fill, FillGuard guard) override;
    asio::awaitable<std::string> fillCode(std::string employeeId, CodeFill fill, FillGuard guard) override;
    asio::awaitable<void> forget(std::string employeeId) override;
    asio::awaitable<void> signOut(std::string employeeId, std::vector<std::string> sites) override;
    asio::awaitable<void> retireSharedStore() override;
    asio::awaitable<std::vector<BrowserStatus>> browserStatuses() override;
    asio::awaitable<std::optional<std::vector<uint8_t>>> jpegFrame(std::string employeeId, int width,
                                                                   int quality) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace didid
