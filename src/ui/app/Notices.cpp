#include "ui/app/Notices.h"

#include "core/ids/IDGen.h"
#include "core/model/Notification.h"
#include "ui/model/PageModel.h"

#include <algorithm>
#include <chrono>

namespace didid {

Notices::Notices(std::shared_ptr<UiTimers> timers, std::shared_ptr<SystemNotifier> notifier, QObject* parent)
    : QObject(parent), timers_(std::move(timers)), notifier_(std::move(notifier)), isActive_([] { return true; }) {}

void Notices::toast(Toast t, double secs) {
    auto id = t.id;
    toasts_.push_back(std::move(t));
    Q_EMIT toastsChanged();
    timers_->after(std::chrono::milliseconds(static_cast<int64_t>(secs * 1000.0)), this,
                   [this, id] { removeToast(id); });
}

void Notices::removeToast(const std::string& id) {
    auto before = toasts_.size();
    std::erase_if(toasts_, [&](const Toast& t) { return t.id == id; });
    if (toasts_.size() != before) Q_EMIT toastsChanged();
}

void Notices::report(std::exception_ptr error) { report(failureText(error)); }

void Notices::report(const std::string& message) {
    toast(Toast::make("Couldn't do that", message, "exclamationmark.triangle"), 5);
}

void Notices::attempt(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        report(std::current_exception());
    }
}

void Notices::deliver(const AppNotification& n, int64_t openItems) {
    // A notice whose words are on screen already says nothing new: a failure of no one
    // workspace is stored in each of them and arrives once per workspace.
    const NoticePreferences prefs = preferences_ ? preferences_() : NoticePreferences{};
    // Reports and briefs (an employee's message to the CEO) stay in the inbox quietly; the
    // badge still counts them.
    if (!prefs.reports && (n.kind == "report" || n.kind == "message")) {
        if (!isActive_()) setBadge(openItems);
        return;
    }
    const auto symbol = notificationSymbol(n.kind);
    bool repeat = std::any_of(toasts_.begin(), toasts_.end(), [&](const Toast& t) {
        return t.title == n.title && t.body == n.body && t.symbol == symbol && t.deeplink == n.deeplink;
    });
    if (!repeat) toast(Toast{IDGen::uuid(), n.title, n.body, symbol, n.deeplink}, 6);
    if (isActive_()) return;
    if (notifier_ && !repeat && prefs.system)
        notifier_->post(n, n.kind == "permission" || n.kind == "approval", prefs.sound);
    setBadge(openItems);
}

void Notices::setBadge(int64_t openItems) {
    if (notifier_) notifier_->setBadge(openItems > 0 ? std::optional<int64_t>(openItems) : std::nullopt);
}

void Notices::lastWindowClosed() {
    if (saidStillRunning_ || !notifier_) return;
    saidStillRunning_ = true;
    AppNotification n;
    n.id = IDGen::uuid();
    n.kind = "info";
    n.title = "Didid is still running";
    n.body = "Your office keeps working without the window. Launch Didid again to bring it back; "
             "to quit, press Ctrl+Q in the window or run didid --quit.";
    n.createdAt = systemClock().now();
    notifier_->post(n, false, true);
}

QVariantList Notices::toastRows() const {
    QVariantList out;
    for (const auto& t : toasts_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(t.id)},
                                  {"title", QString::fromStdString(t.title)},
                                  {"body", QString::fromStdString(t.body)},
                                  {"symbol", QString::fromStdString(t.symbol)},
                                  {"deeplink", QString::fromStdString(t.deeplink.value_or(""))}});
    return out;
}

} // namespace didid
