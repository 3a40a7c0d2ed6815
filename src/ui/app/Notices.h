#pragma once

// What the interface tells the CEO: toasts (each leaves by its own timer), failures as a
// toast, the engine's notifications (a toast, and a system notification with the launcher
// badge while the window is in the background), and the one note that the office keeps
// running without its window. Main thread only.

#include "ui/app/Ports.h"
#include "ui/model/UiValues.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace didid {

struct AppNotification;

// What the CEO chose under Notifications.
struct NoticePreferences {
    bool system = true;  // system notifications while in the background
    bool sound = true;   // those play the desktop's sound
    bool reports = true; // employees' reports and briefs notify at all
};

class Notices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList toasts READ toastRows NOTIFY toastsChanged)

public:
    Notices(std::shared_ptr<UiTimers> timers, std::shared_ptr<SystemNotifier> notifier, QObject* parent = nullptr);

    // Whether the application is in front (decides system notifications).
    void setIsActive(std::function<bool()> isActive) { isActive_ = std::move(isActive); }
    // Read at each delivery; without it every kind of notice is on.
    void setPreferences(std::function<NoticePreferences()> read) { preferences_ = std::move(read); }

    const std::vector<Toast>& toasts() const { return toasts_; }
    // The toasts as QML reads them.
    QVariantList toastRows() const;
    void toast(Toast toast, double seconds);
    Q_INVOKABLE void dismissToast(const QString& id) { removeToast(id.toStdString()); }
    void report(std::exception_ptr error);
    void report(const std::string& message);
    void attempt(const std::function<void()>& action);
    // A toast; in the background also a system notification, and the badge shows
    // `openItems` (none removes it). The preferences decide whether a report or brief
    // notifies at all, whether the system notification is posted and whether it sounds;
    // approvals and the like reach the inbox whatever they say, and the badge counts in the
    // background either way.
    void deliver(const AppNotification& notification, int64_t openItems);
    // The last window closed while the office keeps running: the first time in a run, a
    // system notification says how to get the window back and how to quit.
    void lastWindowClosed();

Q_SIGNALS:
    void toastsChanged();

private:
    void removeToast(const std::string& id);
    // The launcher badge shows the open inbox; none removes it.
    void setBadge(int64_t openItems);

    std::shared_ptr<UiTimers> timers_;
    std::shared_ptr<SystemNotifier> notifier_;
    std::function<bool()> isActive_;
    std::function<NoticePreferences()> preferences_;
    std::vector<Toast> toasts_;
    bool saidStillRunning_ = false;
};

} // namespace didid
