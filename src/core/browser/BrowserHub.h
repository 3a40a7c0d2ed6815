#pragma once

// The office's view of the agent browsers: one browser per employee, driven by agents
// through text snapshots with element references. The browsers themselves live on the
// interface's main thread (src/browser); callers anywhere await these operations and
// hold no thread while a page loads.

#include "core/util/Time.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

// A failure of the browser of the office's own making; the message reaches the agent
// unchanged.
class BrowserError : public std::runtime_error {
public:
    explicit BrowserError(const std::string& message) : std::runtime_error(message) {}
};

struct BrowserScreenshot {
    std::vector<uint8_t> png;
    std::string title;
    std::string url;
};

// A vault login's values for one fill. They go into the page and nowhere else.
struct LoginFill {
    std::string username;
    std::string password;
    std::optional<std::string> usernameRef;
    std::optional<std::string> passwordRef;
    bool submit = true;
    // The login's name, for the history.
    std::string label;
};

struct CodeFill {
    std::string code;
    std::optional<std::string> ref;
    bool submit = true;
    std::string label;
};

// What a fill checks once more right before the values enter the page, after any wait
// for the CEO: the page address (a refusal message, or none to go ahead), and the hosts
// the page script itself accepts (a host equal to one of them or below it; https, or
// http on localhost and 127.0.0.1 only).
struct FillGuard {
    std::function<std::optional<std::string>(const std::optional<std::string>& url)> check;
    std::vector<std::string> hosts;
};

// What a paired phone sees of one open browser.
struct BrowserStatus {
    std::string employeeId;
    std::string employeeName;
    std::string url;
    std::string title;
    bool isLoading = false;
    // The one-line description of the agent's last action, and when it was.
    std::string lastAction;
    Timestamp lastUsed{};
    // The texts of the history's steps, oldest first.
    std::vector<std::string> history;
    bool userInControl = false;
    bool operator==(const BrowserStatus&) const = default;
};

class BrowserHub {
public:
    virtual ~BrowserHub() = default;

    // ---- The agent's operations. Each opens the employee's browser under `name` when
    // it is not open (or renames it); two operations on one browser never interleave.
    virtual asio::awaitable<void> open(std::string employeeId, std::string name) = 0;
    virtual asio::awaitable<std::string> navigate(std::string employeeId, std::string name, std::string raw) = 0;
    virtual asio::awaitable<std::string> snapshot(std::string employeeId, std::string name) = 0;
    virtual asio::awaitable<std::string> click(std::string employeeId, std::string name, std::string ref) = 0;
    virtual asio::awaitable<std::string> type(std::string employeeId, std::string name, std::string ref,
                                              std::string text, bool submit) = 0;
    virtual asio::awaitable<std::string> press(std::string employeeId, std::string name, std::string key) = 0;
    virtual asio::awaitable<std::string> scroll(std::string employeeId, std::string name, std::string direction,
                                                std::optional<int64_t> amount) = 0;
    virtual asio::awaitable<std::string> back(std::string employeeId, std::string name) = 0;
    virtual asio::awaitable<BrowserScreenshot> screenshot(std::string employeeId, std::string name) = 0;
    // Closes the employee's browser; its website data stays. Nothing when none is open.
    virtual asio::awaitable<void> close(std::string employeeId) = 0;

    // ---- Sign-in. These act only on a browser that is already open.
    // The address of the page the employee's open browser shows; none without one.
    virtual asio::awaitable<std::optional<std::string>> currentURL(std::string employeeId) = 0;
    virtual asio::awaitable<std::string> fillLogin(std::string employeeId, LoginFill fill, FillGuard guard) = 0;
    virtual asio::awaitable<std::string> fillCode(std::string employeeId, CodeFill fill, FillGuard guard) = 0;

    // ---- Website data. Never fail.
    // Closes the browser and deletes the employee's website data; a new browser for the
    // employee waits until that is done.
    virtual asio::awaitable<void> forget(std::string employeeId) = 0;
    // Removes the employee's stored data of these sites (and of the domains around them).
    virtual asio::awaitable<void> signOut(std::string employeeId, std::vector<std::string> sites) = 0;
    // Clears the engine's shared default store once per user account.
    virtual asio::awaitable<void> retireSharedStore() = 0;

    // ---- For the companion. Never open a browser and never fail; the defaults see no
    // browser at all.
    // Every open browser, in the registry's order.
    virtual asio::awaitable<std::vector<BrowserStatus>> browserStatuses() { co_return std::vector<BrowserStatus>{}; }
    // A still picture of the employee's open browser as JPEG bytes, `width` pixels wide
    // (the height in proportion) at `quality` (0 to 100); nothing without an open browser
    // or a picture.
    virtual asio::awaitable<std::optional<std::vector<uint8_t>>> jpegFrame(std::string employeeId, int width,
                                                                           int quality) {
        (void)employeeId, (void)width, (void)quality;
        co_return std::nullopt;
    }
};

} // namespace didid
