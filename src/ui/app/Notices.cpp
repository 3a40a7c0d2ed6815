#include "ui/app/Notices.h"

#include "core/ids/IDGen.h"
#include "core/model/Notification.h"
#include "core/text/Preview.h"
#include "ui/model/PageModel.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <chrono>

namespace didid {

namespace {

// An employee's words as the inbox's rows show them: each line without its Markdown marks,
// blank lines left out.
// Code spans lose their backticks; what they hold stays as written.
std::string withoutCodeMarks(const std::string& text) {
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+)`"));
    return QString::fromStdString(text).replace(code, QStringLiteral("\\1")).toStdString();
}

// Emphasis by one mark (`_x_`, `*x*`) as Markdown reads it: the marks stand at the edges of
// words, so a name_with_underscores or 5 * 2 keeps its own.
std::string withoutEmphasisMarks(const std::string& text) {
    static const QRegularExpression emphasis(QStringLiteral("(?<![\\w*_])([*_])(?=\\S)(.+?)(?<=\\S)\\1(?![\\w*_])"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    return QString::fromStdString(text).replace(emphasis, QStringLiteral("\\2")).toStdString();
}

std::string noticePlain(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = withoutEmphasisMarks(plainMarkdown(text.substr(start, end - start)));
        if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return out;
}

} // namespace

Notices::Notices(std::shared_ptr<UiTimers> timers, std::shared_ptr<SystemNotifier> notifier, QObject* parent)
    : QObject(parent), timers_(std::move(timers)), notifier_(std::move(notifier)), isActive_([] { return true; }) {
    const auto text = [](const std::string& s) { return QVariant(QString::fromStdString(s)); };
    list_ = new KeyedListModel<Toast>(
        [](const Toast& t) { return QString::fromStdString(t.id); },
        {{"toastId", [text](const Toast& t) { return text(t.id); }},
         {"title", [text](const Toast& t) { return text(t.title); }},
         {"body", [text](const Toast& t) { return text(t.body); }},
         {"symbol", [text](const Toast& t) { return text(t.symbol); }},
         {"deeplink", [text](const Toast& t) { return text(t.deeplink.value_or("")); }},
         {"folded", [](const Toast& t) { return QVariant(t.folded); }}},
        this);
}

void Notices::changed() {
    list_->setItems(toasts_);
    Q_EMIT toastsChanged();
}

void Notices::toast(Toast t, double secs) {
    if (toasts_.size() >= maxShown) {
        // The oldest notice gives way, as its item waits in the inbox; without one, the
        // oldest card.
        auto gives = std::find_if(toasts_.begin(), toasts_.end(), [](const Toast& shown) { return shown.inInbox; });
        if (gives == toasts_.end()) gives = toasts_.begin();
        if (gives->inInbox) addMore(1 + gives->folded);
        toasts_.erase(gives);
    }
    auto id = t.id;
    toasts_.push_back(std::move(t));
    changed();
    timers_->after(std::chrono::milliseconds(static_cast<int64_t>(secs * 1000.0)), this,
                   [this, id] { removeToast(id); });
}

void Notices::removeToast(const std::string& id) {
    auto before = toasts_.size();
    std::erase_if(toasts_, [&](const Toast& t) { return t.id == id; });
    if (toasts_.size() != before) changed();
}

void Notices::addMore(int count) {
    more_ += count;
    auto generation = ++moreGeneration_;
    timers_->after(std::chrono::milliseconds(static_cast<int64_t>(noticeSeconds * 1000.0)), this,
                   [this, generation] {
                       if (generation == moreGeneration_) dismissMore();
                   });
}

void Notices::dismissMore() {
    if (more_ == 0) return;
    more_ = 0;
    Q_EMIT toastsChanged();
}

void Notices::showNotice(Toast t) {
    if (t.from) {
        auto card = std::find_if(toasts_.begin(), toasts_.end(), [&](const Toast& shown) { return shown.from == t.from; });
        if (card != toasts_.end()) {
            // The card shows the newest words and leaves at its own time.
            card->title = std::move(t.title);
            card->body = std::move(t.body);
            card->symbol = std::move(t.symbol);
            card->deeplink = std::move(t.deeplink);
            card->inInbox = card->inInbox && t.inInbox;
            ++card->folded;
            changed();
            return;
        }
    }
    toast(std::move(t), noticeSeconds);
}

bool Notices::systemSlot() {
    if (systemPosts_ >= maxSystemPerMinute) return false;
    ++systemPosts_;
    timers_->after(std::chrono::minutes(1), this, [this] { --systemPosts_; });
    return true;
}

void Notices::report(std::exception_ptr error) { report(failureText(error)); }

void Notices::report(const std::string& message) {
    // A failure's words may name files and settings: only code spans lose their marks.
    toast(Toast::make("Couldn't do that", withoutCodeMarks(message), "exclamationmark.triangle"), 5);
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
    const std::string title = noticePlain(n.title), body = noticePlain(n.body);
    bool repeat = std::any_of(toasts_.begin(), toasts_.end(), [&](const Toast& t) {
        return t.title == title && t.body == body && t.symbol == symbol && t.deeplink == n.deeplink;
    });
    // Every notice but a failure of the office is an item of the inbox.
    if (!repeat)
        showNotice(Toast{IDGen::uuid(), title, body, symbol, n.deeplink, n.fromEmployeeId, 0, n.kind != "error"});
    if (isActive_()) return;
    if (notifier_ && !repeat && prefs.system && systemSlot())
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

} // namespace didid
