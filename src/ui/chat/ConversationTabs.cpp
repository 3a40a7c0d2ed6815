/*
 * Builds the tab strip and history menu for one employee from three sources: the observed side
 * chat rows, the app model's chat tab entry and the live activity. follow starts the read for the
 * current employee and project, take sorts its rows into open and closed, and rebuild turns the
 * stored state into the two list models. Actions do not edit the lists themselves: they write
 * through the office or the app model, and the strip changes when the read or a signal reports
 * back. shownChatTab_ is a copy of the app model's entry, so it has to be refreshed before rebuild
 * marks the selected tab.
 */
#include "ui/chat/ConversationTabs.h"

#include "agent/office/OfficeService.h"
#include "core/query/QInterface.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/chat/ConversationTitle.h"
#include "ui/views/ViewValues.h"

#include <algorithm>

namespace didid {

namespace {

// A stored title wins, then one made from the first human message, and a chat with neither gets
// the untitled name.
QString conversationTabTitle(const SideChatRow& row) {
    if (row.session.title) return QString::fromStdString(*row.session.title);
    if (row.firstHumanBody) return ConversationTitle::make(QString::fromStdString(*row.firstHumanBody));
    return QString::fromUtf8(ConversationTitle::untitled);
}

// The key function gives a row its identity, so the office tab goes by "office" and side chats by
// session id. The sessionId role is empty for the office tab, and the office role is derived from
// the missing session.
KeyedListModel<ConversationTab>* conversationTabList(QObject* parent) {
    using Role = KeyedListModel<ConversationTab>::Role;
    return new KeyedListModel<ConversationTab>(
        [](const ConversationTab& t) { return t.key(); },
        std::vector<Role>{
            {"key", [](const ConversationTab& t) { return QVariant(t.key()); }},
            {"sessionId",
             [](const ConversationTab& t) { return QVariant(QString::fromStdString(t.sessionId.value_or(""))); }},
            {"title", [](const ConversationTab& t) { return QVariant(t.title); }},
            {"running", [](const ConversationTab& t) { return QVariant(t.running); }},
            {"selected", [](const ConversationTab& t) { return QVariant(t.selected); }},
            {"office", [](const ConversationTab& t) { return QVariant(!t.sessionId.has_value()); }},
            {"help", [](const ConversationTab& t) { return QVariant(t.help); }},
        },
        parent);
}

KeyedListModel<ConversationTabHistoryItem>* conversationHistoryList(QObject* parent) {
    using Item = ConversationTabHistoryItem;
    using Role = KeyedListModel<Item>::Role;
    return new KeyedListModel<Item>(
        [](const Item& i) { return QString::fromStdString(i.sessionId); },
        std::vector<Role>{
            {"sessionId", [](const Item& i) { return QVariant(QString::fromStdString(i.sessionId)); }},
            {"title", [](const Item& i) { return QVariant(i.title); }},
            {"label", [](const Item& i) { return QVariant(i.label); }},
        },
        parent);
}

} // namespace

ConversationTabsModel::ConversationTabsModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), tabs_(conversationTabList(this)), history_(conversationHistoryList(this)) {}

ConversationTabsModel::ConversationTabsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), tabs_(conversationTabList(this)),
      history_(conversationHistoryList(this)) {
    start();
}

void ConversationTabsModel::start() {
    if (!model_) return;
    // The project in view may have changed with the snapshot, so follow comes first; it does
    // nothing when employee and project are the same. rebuild still runs, because the employee's
    // first name appears in the office tab's tooltip.
    model_->onSnap(snap_part::projects | snap_part::people, this, [this] {
        follow(false);
        rebuild();
    });
    connect(model_, &AppModel::selectedProjectIdChanged, this, [this] { follow(false); });
    connect(model_, &AppModel::chatTabChanged, this, &ConversationTabsModel::chatTabChanged);
    connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        // The fields are a bit mask. Only running sessions and their owners affect the strip, so
        // other live changes cause no rebuild.
        if (fields & (LiveActivity::fRunningSessions | LiveActivity::fSessionOwner)) rebuild();
    });
    rebuild();
}

// The observation's callback uses this, so it is cancelled before the members go.
ConversationTabsModel::~ConversationTabsModel() { observation_.cancel(); }

void ConversationTabsModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    // A rename belongs to a tab of the previous employee and ends here. The selection is then
    // taken from the new employee's entry before rebuild, which would otherwise mark tabs by the
    // old one.
    setRenaming(std::nullopt);
    shownChatTab_.reset();
    if (model_) {
        auto entry = model_->chatTab().find(employeeId_);
        if (entry != model_->chatTab().end()) shownChatTab_ = entry->second;
    }
    Q_EMIT employeeChanged();
    follow(false);
    rebuild();
}

std::optional<std::string> ConversationTabsModel::projectInView() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? std::optional<std::string>(p->id) : std::nullopt;
}

void ConversationTabsModel::follow(bool force) {
    // Without an office, a model or an employee there is nothing to read. Resetting the key makes
    // the next call that has all three start a read, even for the same employee and project as
    // before.
    if (!office() || !model_ || employeeId_.empty()) {
        observation_.cancel();
        followedKey_.reset();
        return;
    }
    auto project = projectInView();
    // Employee "e1" in project "p1" gives "e1-p1", and with no project in view "e1-". An unchanged
    // key keeps the running observation unless force is set.
    std::string key = employeeId_ + "-" + project.value_or("");
    if (!force && followedKey_ == key) return;
    followedKey_ = key;
    // Cancelled here, the old read delivers nothing more: its results would speak of
    // another employee or project, or come from before the selection changed.
    observation_.cancel();
    // The query works on its own copies of the employee and project, so it does not touch this
    // object's members while it runs.
    observation_ = observeOnMain<std::vector<SideChatRow>>(
        anchor(), office()->database(), office()->runtime(),
        [employee = employeeId_, project](Connection& c) { return Q::sideChats(c, employee, project); },
        [this](std::vector<SideChatRow> rows) { take(std::move(rows)); }, true);
}

void ConversationTabsModel::take(std::vector<SideChatRow> rows) {
    // Splits the rows by state and keeps their order within each list. The closed ones are then
    // reversed: rows arriving as A, B, C are listed as C, B, A.
    Loaded next;
    for (auto& r : rows)
        (r.session.state == SessionState::active ? next.open : next.closed).push_back(std::move(r));
    std::reverse(next.closed.begin(), next.closed.end());
    lists_ = std::move(next);
    loaded_ = true;
    // A chat that was closed while its name was being edited has no tab left to rename, so the
    // edit ends.
    if (renaming_ && !openChat(*renaming_)) setRenaming(std::nullopt);
    rebuild();
    // A selection that names no open side chat of the project in view (closed, another
    // project's, another scope) falls back to the office tab.
    if (model_) {
        // Checked only once lists_ holds the new rows, since openChat searches those.
        auto entry = model_->chatTab().find(employeeId_);
        if (entry != model_->chatTab().end() && !openChat(entry->second)) model_->clearChatTab(employeeId_);
    }
}

void ConversationTabsModel::chatTabChanged() {
    if (!model_) return;
    std::optional<std::string> entry;
    auto found = model_->chatTab().find(employeeId_);
    if (found != model_->chatTab().end()) entry = found->second;
    // The signal names no employee, so the entry is compared with the one last seen to tell
    // whether this strip's selection moved. Without that test a change for another employee could
    // restart the read.
    if (entry != shownChatTab_) {
        shownChatTab_ = entry;
        // A chat not shown yet (just made or reopened, or one this strip does not list) is
        // judged by a read that starts now, so a result read before it was stored cannot
        // drop the selection.
        if (entry && !openChat(*entry)) follow(true);
    }
    rebuild();
}

const SideChatRow* ConversationTabsModel::openChat(const std::string& sessionId) const {
    for (const auto& r : lists_.open)
        if (r.session.id == sessionId) return &r;
    return nullptr;
}

QString ConversationTabsModel::firstName() const {
    const Employee* e = model_ ? model_->snap().employee(employeeId_) : nullptr;
    return e ? QString::fromStdString(e->firstName()) : QString();
}

QString ConversationTabsModel::newChatHelp() const {
    return QStringLiteral("New chat with ") + firstName() + QStringLiteral(" (") + QString::fromLatin1(kNewChatKeys) +
           QStringLiteral(")");
}

void ConversationTabsModel::rebuild() {
    const LiveActivity* live = model_ ? &model_->liveState().live() : nullptr;
    std::set<std::string> listed;
    for (const auto* list : {&lists_.open, &lists_.closed})
        for (const auto& r : *list) listed.insert(r.session.id);
    // The office tab runs when a running session belongs to the employee but is none of the listed
    // side chats, open or closed. With s1 and s2 running for this employee and s1 an open side
    // chat, s1 marks its own tab and s2 marks the office tab.
    bool officeRunning = false;
    if (live && !employeeId_.empty())
        for (const auto& s : live->runningSessions) {
            if (listed.count(s)) continue;
            auto owner = live->sessionOwner.find(s);
            if (owner != live->sessionOwner.end() && owner->second == employeeId_) officeRunning = true;
        }

    std::vector<ConversationTab> tabs;
    // No entry in the app model means the office tab is the selected one.
    tabs.push_back({std::nullopt, QStringLiteral("Office"), officeRunning, !shownChatTab_.has_value(),
                    firstName() + QStringLiteral("\u2019s main conversation for this project: org work, tasks "
                                                 "and your messages")});
    for (const auto& r : lists_.open) {
        QString title = conversationTabTitle(r);
        tabs.push_back({r.session.id, title, live && live->runningSessions.count(r.session.id) > 0,
                        shownChatTab_ == r.session.id, title});
    }
    tabs_->setItems(std::move(tabs));

    std::vector<ConversationTabHistoryItem> history;
    auto now = std::chrono::system_clock::now();
    auto locale = userLocale();
    for (const auto& r : lists_.closed) {
        // The closed chats are newest first, so stopping here drops the oldest: of 45, the 30
        // latest are listed.
        if (history.size() == kHistoryLimit) break;
        QString title = conversationTabTitle(r);
        history.push_back({r.session.id, title,
                           title + QStringLiteral(" \u00b7 ") + relativeTime(r.session.lastActiveAt, now, locale)});
    }
    history_->setItems(std::move(history));
}

// The relative times are worked out in rebuild from the current clock, so the rows already held
// are enough and no new read is started.
void ConversationTabsModel::refreshHistory() { rebuild(); }

void ConversationTabsModel::setRenameText(const QString& text) {
    if (text == renameText_) return;
    renameText_ = text;
    Q_EMIT renameTextChanged();
}

void ConversationTabsModel::setRenaming(std::optional<std::string> id) {
    if (id == renaming_) return;
    renaming_ = std::move(id);
    Q_EMIT renamingChanged();
}

// ---- Actions

void ConversationTabsModel::select(const QString& key) {
    if (!model_ || employeeId_.empty()) return;
    // The office tab is selected by removing the employee's entry, not by storing a key for it.
    if (key == QStringLiteral("office")) return model_->clearChatTab(employeeId_);
    auto id = key.toStdString();
    // A key that no longer names an open chat, such as one closed a moment ago, is ignored.
    if (openChat(id)) model_->setChatTab(employeeId_, id);
}

void ConversationTabsModel::newChat() {
    if (model_ && !employeeId_.empty()) model_->conversations().newChat(employeeId_);
}

void ConversationTabsModel::beginRename(const QString& sessionId) {
    const SideChatRow* row = openChat(sessionId.toStdString());
    if (!row) return;
    // The text is set before renaming_, so whoever reacts to renamingChanged already finds the
    // current title in the field.
    setRenameText(conversationTabTitle(*row));
    setRenaming(row->session.id);
}

void ConversationTabsModel::commitRename() {
    if (!renaming_) return;
    auto id = *renaming_;
    auto typed = renameText_.toStdString();
    // The id and text are copied because the answer comes later. By then another tab may be under
    // rename, so the field closes only if it still belongs to this id.
    actOnService([id, typed](OfficeService& s) { s.renameSession(id, typed); }, {},
                 [this, id](bool worked) {
                     if (worked && renaming_ == id) setRenaming(std::nullopt);
                 });
}

void ConversationTabsModel::cancelRename() { setRenaming(std::nullopt); }

void ConversationTabsModel::close(const QString& sessionId) {
    auto id = sessionId.toStdString();
    // The tab is left alone here; it moves to the history when the observed read delivers the chat
    // as no longer active.
    actOnService([id](OfficeService& s) { s.archiveSession(id); });
}

void ConversationTabsModel::reopen(const QString& sessionId) {
    auto id = sessionId.toStdString();
    // Remembered now, because the strip may show another employee by the time the callback runs,
    // and the selection must go to the chat's own employee.
    auto employee = employeeId_;
    actOnService([id](OfficeService& s) { s.reopenSession(id); }, {},
                 [this, id, employee](bool) {
                     // Selected whether or not the reopen worked: the next read drops a
                     // selection that names no open chat.
                     if (model_ && !employee.empty()) model_->setChatTab(employee, id);
                 });
}


} // namespace didid
