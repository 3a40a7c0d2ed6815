#pragma once

// The strip of conversation tabs above an employee's chat: the office tab, one tab per open
// side chat of the employee in the project in view (oldest first) and the history of the
// closed ones (newest first). The strip keeps no selection of its own: the app model's
// chat tab entry for the employee names the selected side chat, none the office tab. It
// reads the side chats through one observed query and writes only through the office
// (rename, close, reopen) and the app model (a new chat); a failure reaches the CEO.
// Main thread only.

#include "core/query/QInterface.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppModel;
class OfficeService;

// One tab of the strip; the office tab has no session.
struct ConversationTab {
    std::optional<std::string> sessionId;
    QString title;
    bool running = false;
    bool selected = false;
    // The tooltip: the whole title of a side chat, what the office tab stands for.
    QString help;

    QString key() const { return sessionId ? QString::fromStdString(*sessionId) : QStringLiteral("office"); }
    bool operator==(const ConversationTab&) const = default;
};

// One closed side chat as the history menu lists it.
struct ConversationTabHistoryItem {
    std::string sessionId;
    QString title;
    // The title, " · " and when it was last active.
    QString label;
    bool operator==(const ConversationTabHistoryItem&) const = default;
};

class ConversationTabsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeChanged)
    // {key, sessionId, title, running, selected, office, help}, keyed by key ("office" or
    // the session id): the office tab first, then the open side chats oldest first.
    Q_PROPERTY(KeyedListBase* tabs READ tabsModel CONSTANT)
    // {sessionId, title, label}, keyed by session id: the closed side chats, newest first.
    Q_PROPERTY(KeyedListBase* history READ historyModel CONSTANT)
    // The session id of the tab being renamed, or empty.
    Q_PROPERTY(QString renaming READ qRenaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)
    Q_PROPERTY(QString newChatHelp READ newChatHelp NOTIFY employeeChanged)

public:
    // The history menu lists at most this many closed chats.
    static constexpr size_t kHistoryLimit = 30;
    // The key of the new-chat shortcut, as the hint names it.
    static constexpr const char* kNewChatKeys = "Ctrl+Shift+T";

    // Made by QML: bound as QML begins it.
    explicit ConversationTabsModel(QObject* parent = nullptr);
    ConversationTabsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~ConversationTabsModel() override;

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);

    // As shown.
    KeyedListBase* tabsModel() const { return tabs_; }
    KeyedListBase* historyModel() const { return history_; }
    const std::vector<ConversationTab>& tabs() const { return tabs_->items(); }
    const std::vector<ConversationTabHistoryItem>& history() const { return history_->items(); }
    const std::optional<std::string>& renaming() const { return renaming_; }
    QString renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    QString newChatHelp() const;
    // The first result of the current read has arrived.
    bool loaded() const { return loaded_; }

    // ---- Actions
    // Selects the tab with this key ("office" for the office tab).
    Q_INVOKABLE void select(const QString& key);
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void beginRename(const QString& sessionId);
    // Stores the rename field's text as typed; the field closes once that worked and stays,
    // with the text, when it failed.
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void close(const QString& sessionId);
    // Reopens a closed chat and selects it.
    Q_INVOKABLE void reopen(const QString& sessionId);
    // Brings the history's "last active" words up to now (the menu is about to show).
    Q_INVOKABLE void refreshHistory();

Q_SIGNALS:
    void employeeChanged();
    void renamingChanged();
    void renameTextChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    struct Loaded {
        std::vector<SideChatRow> open;
        std::vector<SideChatRow> closed;
    };

    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }
    QString qRenaming() const { return QString::fromStdString(renaming_.value_or("")); }

    std::optional<std::string> projectInView() const;
    // Starts the read again when the employee or the project in view changed, or when `force`.
    void follow(bool force);
    void take(std::vector<SideChatRow> rows);
    void chatTabChanged();
    void rebuild();
    QString firstName() const;
    const SideChatRow* openChat(const std::string& sessionId) const;
    void setRenaming(std::optional<std::string> id);

    std::string employeeId_;
    std::optional<std::string> followedKey_;
    ValueObservationHandle observation_;
    bool loaded_ = false;
    Loaded lists_;
    std::optional<std::string> shownChatTab_;
    std::optional<std::string> renaming_;
    QString renameText_;
    KeyedListModel<ConversationTab>* tabs_;
    KeyedListModel<ConversationTabHistoryItem>* history_;
};

} // namespace didid
