#pragma once

// What the interface tells the CEO: toasts (each leaves by its own timer), failures as a
// toast, the engine's notifications (a toast, and a system notification with the launcher
// badge while the window is in the background), and the one note that the office keeps
// running without its window. Main thread only.
//
// A burst of notices stays small: at most `maxShown` cards, the newest; a sender's notices
// fold into its card while that shows; a notice whose card gave way is counted in one
// "+N more in the inbox" row; system notifications are bounded per minute. The items
// themselves wait in the inbox.

#include "ui/model/Ports.h"
#include "ui/model/KeyedListModel.h"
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
    // The cards, oldest first, as a list model: a view reads rows, never a copied list.
    Q_PROPERTY(KeyedListBase* toastList READ toastList CONSTANT)
    // The notices not shown as cards; the stack's "+N more in the inbox" row.
    Q_PROPERTY(int moreCount READ moreCount NOTIFY toastsChanged)

public:
    static constexpr size_t maxShown = 3;
    static constexpr int maxSystemPerMinute = 5;
    // How long a notice shows, and the "more" row after the last notice it counted.
    static constexpr double noticeSeconds = 6;

    Notices(std::shared_ptr<UiTimers> timers, std::shared_ptr<SystemNotifier> notifier, QObject* parent = nullptr);

    // Whether the application is in front (decides system notifications).
    void setIsActive(std::function<bool()> isActive) { isActive_ = std::move(isActive); }
    // Read at each delivery; without it every kind of notice is on.
    void setPreferences(std::function<NoticePreferences()> read) { preferences_ = std::move(read); }

    const std::vector<Toast>& toasts() const { return toasts_; }
    KeyedListBase* toastList() const { return list_; }
    int moreCount() const { return more_; }
    // Shows the toast for `seconds`; with the stack full, the oldest notice of the inbox
    // (else the oldest card) gives way.
    void toast(Toast toast, double seconds);
    Q_INVOKABLE void dismissToast(const QString& id) { removeToast(id.toStdString()); }
    // The "more" row goes (it was clicked or its time is up).
    Q_INVOKABLE void dismissMore();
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
    // The cards changed: the list model follows and views are told.
    void changed();
    // Counts `count` more notices in the inbox and keeps the row for its time from now.
    void addMore(int count);
    // A notice: folded into its sender's card, else a card of its own.
    void showNotice(Toast toast);
    // Whether a system notification may go out now; counts it for a minute if so.
    bool systemSlot();
    // The launcher badge shows the open inbox; none removes it.
    void setBadge(int64_t openItems);

    std::shared_ptr<UiTimers> timers_;
    std::shared_ptr<SystemNotifier> notifier_;
    std::function<bool()> isActive_;
    std::function<NoticePreferences()> preferences_;
    std::vector<Toast> toasts_;
    KeyedListModel<Toast>* list_ = nullptr;
    int more_ = 0;
    // Tells the "more" row's timers apart: only the latest one removes it.
    uint64_t moreGeneration_ = 0;
    // System notifications posted in the last minute.
    int systemPosts_ = 0;
    bool saidStillRunning_ = false;
};

} // namespace didid
