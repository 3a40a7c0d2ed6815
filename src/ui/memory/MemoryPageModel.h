#pragma once

// The workspace's memory page: the live entries of one scope (the workspace, the project
// in view, a department or a person) by kind, or, while a search is typed, the matches of
// the whole workspace; the scope tabs; the composer that adds an entry to the scope; each
// card's pin, edit and delete; and revealing the scope's Markdown file. It reads through
// one observed query, restarted when the workspace, the project, the scope or the search
// changes (a search only after typing pauses), and writes only through the office, one
// field of the stored entry at a time. A failed write keeps what the CEO typed; a write
// already running takes no second press. Main thread only.

#include "core/db/ValueObservation.h"
#include "core/model/Memory.h"
#include "ui/app/AppBound.h"
#include "ui/memory/MemoryPageRules.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"
#include "ui/model/QtValues.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace didid {

class AppModel;

// One scope tab as QML reads it.
struct MemoryScopeTabItem {
    QString key;
    QString title;
    QString symbol;
    // A person's tab shows their avatar.
    QString employeeId;
    QVariantMap avatar;
    bool dividerBefore = false;
    bool selected = false;
    bool operator==(const MemoryScopeTabItem&) const = default;
};

// One kind's section.
struct MemorySectionItem {
    QString kind;
    QString title;
    int count = 0;
    bool operator==(const MemorySectionItem&) const = default;
};

// One card.
struct MemoryCardItem {
    QString id;
    QString body;
    bool pinned = false;
    int litDots = 2;
    QString importanceTip;
    QString scopeLabel;
    bool showScope = false;
    QStringList tags;
    // "human", "employee" or "system".
    QString authorKind;
    QString authorId;
    // "You", "Didid"; empty for an employee (their chip shows).
    QString authorText;
    QDateTime updatedAt;
    bool editing = false;
    // A pin, save or delete of this card is running.
    bool busy = false;
    bool operator==(const MemoryCardItem&) const = default;
};

class MemoryPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The shown scope's key ("company", "project:<id>", …); a key of no scope changes nothing.
    Q_PROPERTY(QString scope READ scopeKey WRITE setScopeKey NOTIFY scopeChanged)
    // {key, title, symbol, employeeId, avatar, dividerBefore, selected}, keyed by key.
    Q_PROPERTY(KeyedListBase* tabs READ tabsModel CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    // {kind, title, count}, keyed by kind, in the kinds' order; each kind's cards come from
    // cards(kind).
    Q_PROPERTY(KeyedListBase* sections READ sectionsModel CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // Loaded and nothing to show: the empty state shows.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyChanged)

    // The composer.
    Q_PROPERTY(bool composing READ composing WRITE setComposing NOTIFY composingChanged)
    Q_PROPERTY(QString target READ target NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY textChanged)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY textChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY kindChanged)
    Q_PROPERTY(QString kindSymbol READ kindSymbol NOTIFY kindChanged)
    // [{kind, label, symbol}] in the kinds' order.
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    // 1 (High), 2 (Normal), 3 (Low).
    Q_PROPERTY(int importance READ importance WRITE setImportance NOTIFY importanceChanged)
    Q_PROPERTY(QString tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(bool canRemember READ canRemember NOTIFY canRememberChanged)
    Q_PROPERTY(bool remembering READ remembering NOTIFY canRememberChanged)

    // The card whose delete is being confirmed; empty for none.
    Q_PROPERTY(QString pendingDelete READ pendingDelete NOTIFY pendingDeleteChanged)

public:
    using Selection = MemoryScopeSelection;

    explicit MemoryPageModel(QObject* parent = nullptr);
    MemoryPageModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~MemoryPageModel() override;

    const Selection& scopeValue() const { return scope_; }
    void setScope(const Selection& scope);
    QString scopeKey() const;
    void setScopeKey(const QString& key);
    KeyedListBase* tabsModel() const { return tabs_; }
    const std::vector<MemoryScopeTabItem>& tabItems() const { return tabs_->items(); }
    QString query() const { return query_; }
    void setQuery(const QString& query);
    bool searching() const;
    KeyedListBase* sectionsModel() const { return sections_; }
    const std::vector<MemorySectionItem>& sectionItems() const { return sections_->items(); }
    // The cards of one kind ("fact" …); null for another name.
    Q_INVOKABLE KeyedListBase* cards(const QString& kind) const;
    const std::vector<MemoryCardItem>& cardItems(MemoryKind kind) const;
    // The latest result of the live list, in its order.
    const std::vector<MemoryEntry>& rows() const { return rows_; }
    bool loaded() const { return loaded_; }
    bool empty() const { return loaded_ && rows_.empty(); }
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    // The time of a card's last change as its tooltip tells it.
    Q_INVOKABLE QString dateTip(const QDateTime& at) const;
    // Shows what the live list delivered, in its order.
    void showRows(std::vector<MemoryEntry> rows);
    // The key the running list was started for; none before the first start.
    const std::optional<MemoryObservationKey>& followedKey() const { return followed_; }

    bool composing() const { return composing_; }
    void setComposing(bool on);
    Q_INVOKABLE void toggleComposing() { setComposing(!composing_); }
    // Escape in the composer: closes it when nothing is typed in it, and says whether it did.
    // Escape never throws typed text away; Cancel does.
    Q_INVOKABLE bool leaveComposer();
    QString target() const;
    QString text() const { return text_; }
    void setText(const QString& text);
    QString counter() const;
    bool overLimit() const;
    QString kind() const;
    void setKind(const QString& kind);
    QString kindLabel() const { return qText(MemoryPage::kindLabel(kind_)); }
    QString kindSymbol() const { return qText(symbol(kind_)); }
    static QVariantList kinds();
    int importance() const { return importance_; }
    void setImportance(int importance);
    QString tags() const { return tags_; }
    void setTags(const QString& tags);
    bool canRemember() const;
    bool remembering() const { return remembering_; }
    QString pendingDelete() const { return QString::fromStdString(pendingDelete_.value_or("")); }

    // ---- Actions
    // Stores the composer's entry in the shown scope as the CEO; the composer closes once
    // it is stored and keeps everything typed when refused.
    Q_INVOKABLE void remember();
    Q_INVOKABLE void togglePin(const QString& id);
    // Opens the card's editor on the stored text.
    Q_INVOKABLE void beginEdit(const QString& id);
    Q_INVOKABLE void cancelEdit(const QString& id);
    // Escape in the card's editor: closes it when its draft is still the stored text, and
    // says whether it did; a changed draft stays for Save or Cancel.
    Q_INVOKABLE bool leaveEdit(const QString& id);
    Q_INVOKABLE QString draft(const QString& id) const;
    Q_INVOKABLE void setDraft(const QString& id, const QString& text);
    Q_INVOKABLE bool canSave(const QString& text) const { return MemoryPage::canSave(text); }
    // Stores the card's draft as its text; the editor closes once stored and keeps the
    // draft when refused.
    Q_INVOKABLE void save(const QString& id);
    Q_INVOKABLE void requestDelete(const QString& id);
    Q_INVOKABLE void cancelDelete();
    // Forgets the pending card as the CEO.
    Q_INVOKABLE void confirmDelete();
    // Shows the scope's Markdown file in the file manager, or its folder, or tells the CEO
    // it isn't written yet.
    Q_INVOKABLE void reveal();

Q_SIGNALS:
    void scopeChanged();
    void queryChanged();
    void loadedChanged();
    void emptyChanged();
    void composingChanged();
    void targetChanged();
    void textChanged();
    void kindChanged();
    void importanceChanged();
    void tagsChanged();
    void canRememberChanged();
    void pendingDeleteChanged();
    // The composer closed after its entry was stored.
    void remembered();

private:
    // What a constructor given a model does with it.
    void start() override;
    const CompanySnapshot* snap() const;
    std::optional<std::string> companyId() const;
    std::optional<std::string> projectId() const;
    // Starts the list again when its key changed.
    void follow();
    void start(const MemoryObservationKey& key);
    void rebuildTabs();
    void rebuildCards();
    void projectMoved();
    void resetComposer();
    const MemoryEntry* entry(const std::string& id) const;
    void setBusy(const std::string& id, bool busy);
    void tellEmpty();

    Selection scope_;
    QString query_;
    std::optional<MemoryObservationKey> followed_;
    ValueObservationHandle observation_;
    // Counts starts, so a search waiting for typing to pause knows whether it is still wanted.
    uint64_t generation_ = 0;
    std::vector<MemoryEntry> rows_;
    bool loaded_ = false;
    bool toldEmpty_ = false;
    std::optional<std::string> lastProject_;

    bool composing_ = false;
    QString text_;
    MemoryKind kind_ = MemoryKind::fact;
    int importance_ = 2;
    QString tags_;
    bool remembering_ = false;

    // Each shown entry's card as last built, so a delivery rebuilds only what changed;
    // cleared when names or the scope pills change.
    struct BuiltCard {
        MemoryEntry entry;
        MemoryCardItem card;
    };
    std::unordered_map<std::string, BuiltCard> built_;
    bool builtShowScope_ = false;
    std::string builtNames_;

    std::map<std::string, QString> drafts_;
    std::set<std::string> busy_;
    std::optional<std::string> pendingDelete_;

    KeyedListModel<MemoryScopeTabItem>* tabs_;
    KeyedListModel<MemorySectionItem>* sections_;
    std::array<KeyedListModel<MemoryCardItem>*, 5> cards_{};
};

} // namespace didid
