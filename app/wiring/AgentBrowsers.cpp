/*
 * Keeps one hub of per-employee browsers and passes the office's requests on to it. Lookups answer
 * at once, from browsers that already exist; loading a page, forgetting, signing out and retiring
 * the shared store are spawned on the runtime, so those calls return before the work is done. Each
 * gets a strand of its own, which puts no order between two requests. The open and change handlers
 * sit in shared holders, so they can be set or replaced after the hub is made.
 */
#include "app/wiring/AgentBrowsers.h"

#include "browser/BrowserView.h"
#include "browser/QtBrowserHub.h"
#include "core/runtime/Runtime.h"
#include "ui/model/AppSettings.h"

namespace didid {

AgentBrowsers::AgentBrowsers(Runtime& runtime, std::filesystem::path storageRoot, AppSettings& settings)
    : runtime_(runtime), onOpen_(std::make_shared<std::function<void(std::string, std::string)>>()),
      onChange_(std::make_shared<std::function<void()>>()) {
    QtBrowserHub::Options o;
    o.storageRoot = std::move(storageRoot);
    // Both callbacks keep a reference to the settings, which must outlive the hub.
    o.sharedStoreRetired = [&settings] { return settings.boolean("browser.sharedStoreRetired"); };
    o.markSharedStoreRetired = [&settings] { settings.set("browser.sharedStoreRetired", true); };
    // Copies the holders rather than this object, so a view destroyed later still finds them;
    // either may hold no handler yet.
    o.onOpen = [handler = onOpen_, change = onChange_](BrowserView& view) {
        // A closed browser's view is deleted; the live views hear of both.
        QObject::connect(&view, &QObject::destroyed, [change] {
            if (*change) (*change)();
        });
        if (*change) (*change)();
        if (*handler) (*handler)(view.employeeId(), view.employeeName());
    };
    hub_ = std::make_shared<QtBrowserHub>(runtime, std::move(o));
}

AgentBrowsers::~AgentBrowsers() = default;

std::shared_ptr<BrowserHub> AgentBrowsers::hub() const { return hub_; }

bool AgentBrowsers::hasSession(const std::string& employeeId) const { return hub_->existing(employeeId) != nullptr; }

// Floating browser windows come with the live views; until then nothing floats.
bool AgentBrowsers::frontFloatingWindow(const std::string&) { return false; }

QObject* AgentBrowsers::view(const std::string& employeeId) const { return hub_->existing(employeeId); }

void AgentBrowsers::setOnChange(std::function<void()> handler) { *onChange_ = std::move(handler); }

void AgentBrowsers::openPage(const std::string& employeeId, const std::string& name, const std::string& url) {
    auto hub = hub_;
    // The lambda captures nothing: its arguments are copied into the coroutine's frame, while
    // captures would go with the temporary closure when this statement ends.
    runtime_.spawn(
        runtime_.makeStrand(),
        [](std::shared_ptr<QtBrowserHub> hub, std::string id, std::string name, std::string url) -> asio::awaitable<void> {
            try {
                co_await hub->navigate(std::move(id), std::move(name), std::move(url));
            } catch (const std::exception&) {
                // The page is shown as far as it loaded.
            }
        }(hub, employeeId, name, url),
        "browser.openPage");
}

void AgentBrowsers::setOnOpen(std::function<void(std::string, std::string)> handler) { *onOpen_ = std::move(handler); }

void AgentBrowsers::retireSharedStore() {
    runtime_.spawn(runtime_.makeStrand(), hub_->retireSharedStore(), "browser.retireSharedStore");
}

void AgentBrowsers::forget(const std::string& employeeId) {
    runtime_.spawn(runtime_.makeStrand(), hub_->forget(employeeId), "browser.forget");
}

void AgentBrowsers::signOut(const std::string& employeeId, const std::vector<std::string>& sites) {
    if (sites.empty()) return;
    runtime_.spawn(runtime_.makeStrand(), hub_->signOut(employeeId, sites), "browser.signOut");
}

} // namespace didid
