#pragma once

// What start-up and quit use of neighbours that the application's wiring builds: the
// office's MCP server, the companion server, the agent browser registry, the desktop's notification service and the interface's
// timers. Each is optional for the model: a missing port is skipped.

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

struct AppNotification;

// The office's MCP server, as start-up and quit drive it.
class OfficeServerPort {
public:
    virtual ~OfficeServerPort() = default;
    // Listens on `preferredPort` (another free one when it is taken); the port. Blocks;
    // throws when it cannot listen.
    virtual int start(int preferredPort) = 0;
    virtual void stop() = 0;
};

// What the Mobile settings pane shows of the companion server, read on the main thread.
struct CompanionView {
    struct Phone {
        std::string id;
        std::string name;
        std::string fingerprint;
        std::chrono::sys_time<std::chrono::milliseconds> pairedAt{};
        std::optional<std::chrono::sys_time<std::chrono::milliseconds>> lastSeenAt;
        bool operator==(const Phone&) const = default;
    };
    bool enabled = false;
    bool running = false;
    std::optional<int> port;
    std::optional<std::string> advertisedName;
    std::optional<std::string> lastError;
    std::set<std::string> connected;
    std::vector<Phone> phones;
    // The pairing window's six digits and when it ends; none without a window.
    std::optional<std::string> code;
    std::optional<std::chrono::sys_time<std::chrono::milliseconds>> expiresAt;
    std::string serverName;
    std::string fingerprint;
    bool operator==(const CompanionView&) const = default;
};

// The companion server, as start-up, quit and the Mobile settings pane drive it.
class CompanionPort {
public:
    virtual ~CompanionPort() = default;
    // Called on the main thread with the paired device's name.
    virtual void setOnPaired(std::function<void(std::string deviceName)> handler) = 0;
    virtual void startIfEnabled() = 0;
    // Stops listening and ends every phone session; `done` runs on any thread.
    virtual void stop(std::function<void()> done) = 0;
    // The workspace the desktop shows now (phones follow it by default).
    virtual void setSelectedCompany(std::optional<std::string>) {}

    // ---- The Mobile pane (main thread; a port without a server shows nothing)
    virtual std::optional<CompanionView> view() const { return std::nullopt; }
    // Stores the switch and starts or stops listening.
    virtual void setEnabled(bool) {}
    // Called on the main thread whenever the view may have changed.
    virtual void setOnChange(std::function<void()>) {}
    // Makes a pairing window when none is live (`fresh`: a new one in any case).
    virtual void openPairingWindow(bool /*fresh*/) {}
    // The pairing link the QR code carries; none while the server has no port or window.
    virtual std::optional<std::string> pairingLink() { return std::nullopt; }
    // This computer's IPv4 addresses, without loopback and link-local ones.
    virtual std::vector<std::string> localAddresses() const { return {}; }
    // Forgets a phone and tells a connected copy of it.
    virtual void revoke(const std::string& /*phoneId*/) {}
};

// The agent browser registry.
class BrowserPort {
public:
    virtual ~BrowserPort() = default;
    virtual bool hasSession(const std::string& employeeId) const = 0;
    // Fronts the employee's floating browser window when it has one; false otherwise.
    virtual bool frontFloatingWindow(const std::string& employeeId) = 0;
    // Called on the main thread with the employee's id and name when a browser opens.
    virtual void setOnOpen(std::function<void(std::string employeeId, std::string employeeName)> handler) = 0;
    virtual void retireSharedStore() = 0;
    // Closes the employee's browser and deletes its cookies and site data; never fails.
    virtual void forget(const std::string& employeeId) = 0;
    // Deletes the employee's browser data of these sites (their subdomains and parent
    // domains too) without waiting for it; nothing for no sites. Never fails.
    virtual void signOut(const std::string& employeeId, const std::vector<std::string>& sites) = 0;
    // The employee's open browser as the live views bind to it (its properties and
    // invokable operations), or null. Main thread.
    virtual QObject* view(const std::string&) const { return nullptr; }
    // Called on the main thread whenever a browser opens or closes.
    virtual void setOnChange(std::function<void()>) {}
    // Opens the employee's browser on an address, as the agent would (screenshot runs); a
    // failure is ignored.
    virtual void openPage(const std::string&, const std::string&, const std::string&) {}
};

// The desktop's notification service.
class SystemNotifier {
public:
    virtual ~SystemNotifier() = default;
    // Posts the notification (the approval actions for permission and approval kinds),
    // with the desktop's sound or silent.
    virtual void post(const AppNotification& notification, bool approvalActions, bool sound) = 0;
    // The badge of the application's launcher entry; nothing removes it.
    virtual void setBadge(std::optional<int64_t> count) = 0;
};

// How long streamed text rests between landings on a page (a chat's new rows and live tail,
// the Floor's cards): text read as it streams needs no more, and each landing lays out and
// draws its page again (at 120 ms, a streaming chat's landings were a third of the
// application's CPU with four agents; at 250 ms, redrawing it was still the largest part of
// its main thread).
inline constexpr std::chrono::milliseconds kStreamRest{333};

// One-shot timers of the interface, replaceable in tests.
class UiTimers {
public:
    virtual ~UiTimers() = default;
    // Runs `f` on `context`'s thread after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) = 0;
    // The end of a stream's rest (at most kStreamRest away): on the beat every rest ends on,
    // so the pages landing streamed work draw it in one frame, with the pulses'.
    virtual void afterRest(QObject* context, std::function<void()> f) { after(kStreamRest, context, std::move(f)); }
};

class QtTimers final : public UiTimers {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) override;
    void afterRest(QObject* context, std::function<void()> f) override;
};

} // namespace didid
