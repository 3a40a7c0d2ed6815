#pragma once

// The task board's page state and what it shows: the filters and search, the Cancelled
// switch, the open quick-add column, the drag target, and one keyed list of cards per
// column, worked out once per snapshot or filter change and changed row by row. A drop
// computes the card's new sort key and moves it through the office in one call (a drop
// while a move is stored waits for it, in turn); a click opens the task. It works the
// cards out again only for the parts of the snapshot it shows. Main thread only.

#include "ui/board/BoardRules.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <deque>
#include <string>
#include <unordered_map>

namespace didid {

class AppModel;

class BoardModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // ---- Filters (page state)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filtersChanged)
    // Empty for all departments.
    Q_PROPERTY(QString departmentId READ departmentId WRITE setDepartmentId NOTIFY filtersChanged)
    // "anyone", "unassigned" or "employee:<id>".
    Q_PROPERTY(QString assignee READ assignee WRITE setAssignee NOTIFY filtersChanged)
    // Empty for any label.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY filtersChanged)
    Q_PROPERTY(bool showCancelled READ showCancelled WRITE setShowCancelled NOTIFY filtersChanged)
    Q_PROPERTY(int filterCount READ filterCount NOTIFY filtersChanged)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY filtersChanged)
    Q_PROPERTY(QString departmentTitle READ departmentTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString assigneeTitle READ assigneeTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString labelTitle READ labelTitle NOTIFY filtersChanged)
    // "Filter", or "Filters · 2".
    Q_PROPERTY(QString compactTitle READ compactTitle NOTIFY filtersChanged)
    Q_PROPERTY(QStringList allLabels READ allLabels NOTIFY choicesChanged)
    // {id, name, icon} and {id, name} in the snapshot's order.
    Q_PROPERTY(QVariantList departments READ departments NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList employees READ employees NOTIFY choicesChanged)

    // ---- Counts and texts
    Q_PROPERTY(int openCount READ openCount NOTIFY countsChanged)
    Q_PROPERTY(int routineCount READ routineCount NOTIFY countsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY countsChanged)
    Q_PROPERTY(QString routinesSubtitle READ routinesSubtitle NOTIFY countsChanged)
    // The project has tasks (filters ignored).
    Q_PROPERTY(bool hasTasks READ hasTasks NOTIFY countsChanged)

    // ---- Columns: rows {status, label, count, canAdd, cards}, keyed by status.
    Q_PROPERTY(KeyedListBase* columns READ columnsModel CONSTANT)
    // "todo" while the quick-add card of that column is open, else empty.
    Q_PROPERTY(QString composingIn READ composingIn NOTIFY composingInChanged)
    // The card and the column a drag is over (empty for none).
    Q_PROPERTY(QString targetCard READ targetCard WRITE setTargetCard NOTIFY targetChanged)
    Q_PROPERTY(QString targetColumn READ targetColumn WRITE setTargetColumn NOTIFY targetChanged)
    // A move is being stored; later drops wait for it and follow in order.
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)

public:
    // One column as listed.
    struct Column {
        QString status;
        QString label;
        int count = 0;
        bool canAdd = false;
        KeyedListBase* cards = nullptr;
        bool operator==(const Column&) const = default;
    };

    // Made by QML: bound as QML begins it.
    explicit BoardModel(QObject* parent = nullptr);
    // Over `model`'s snapshot and office.
    explicit BoardModel(AppModel* model, QObject* parent = nullptr);
    BoardModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    QString search() const { return filters_.search; }
    void setSearch(const QString& text);
    QString departmentId() const;
    void setDepartmentId(const QString& id);
    QString assignee() const;
    void setAssignee(const QString& value);
    QString label() const;
    void setLabel(const QString& label);
    bool showCancelled() const { return showCancelled_; }
    void setShowCancelled(bool on);
    int filterCount() const { return BoardRules::filterCount(filters_); }
    bool isFiltering() const { return BoardRules::isFiltering(filters_); }
    QString departmentTitle() const;
    QString assigneeTitle() const;
    QString labelTitle() const;
    QString compactTitle() const;
    QStringList allLabels() const { return allLabels_; }
    QVariantList departments() const { return departments_; }
    QVariantList employees() const { return employees_; }
    const BoardRules::Filters& filters() const { return filters_; }

    int openCount() const { return openCount_; }
    int routineCount() const { return routineCount_; }
    QString subtitle() const { return BoardRules::subtitle(openCount_); }
    QString routinesSubtitle() const { return BoardRules::routinesSubtitle(routineCount_); }
    bool hasTasks() const { return hasTasks_; }

    KeyedListBase* columnsModel() const { return columns_; }
    const std::vector<Column>& columnRows() const { return columns_->items(); }
    // The cards of one status's column (listed only while the column is).
    const std::vector<BoardRules::Card>& cards(TaskStatus status) const;
    Q_INVOKABLE KeyedListBase* cardsOf(const QString& status) const;

    QString composingIn() const { return composingIn_; }
    QString targetCard() const { return targetCard_; }
    void setTargetCard(const QString& id);
    QString targetColumn() const { return targetColumn_; }
    void setTargetColumn(const QString& status);
    bool moving() const { return moving_; }
    // How many times the cards were worked out.
    int rebuilds() const { return rebuilds_; }
    // How many cards were made: a card whose task and neighbours did not change is kept.
    int cardsMade() const { return cardsMade_; }

    // ---- Actions
    // Department, assignee and label back to none; the search and the switch stay.
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void beginQuickAdd(const QString& status);
    Q_INVOKABLE void closeQuickAdd();
    // A leave report: clears the field only while it still holds that value.
    Q_INVOKABLE void leaveCard(const QString& id);
    Q_INVOKABLE void leaveColumn(const QString& status);
    // A card dropped into the column `status` before the card `before` (empty: at the
    // end). Clears the drag target; a card dropped on itself writes nothing. While a move
    // is stored the drop waits, and its slot is worked out when its turn comes.
    Q_INVOKABLE void move(const QString& taskId, const QString& status, const QString& before);
    Q_INVOKABLE void openTask(const QString& taskId);

Q_SIGNALS:
    void filtersChanged();
    void titlesChanged();
    void choicesChanged();
    void countsChanged();
    void composingInChanged();
    void targetChanged();
    void movingChanged();

private:
    // Observes the model's snapshot (when there is one) and builds the board.
    void start() override;
    void rebuild();
    void rebuildChoices();
    // A snapshot's change: the board is worked out once after the deliveries already waiting.
    void rebuildSoon();
    void setMoving(bool on);
    // Stores the next waiting drop that still moves something; idle when none is left.
    void nextDrop();

    BoardRules::Filters filters_;
    bool showCancelled_ = false;
    QString composingIn_;
    QString targetCard_;
    QString targetColumn_;
    bool moving_ = false;
    int rebuilds_ = 0;
    bool rebuildQueued_ = false;
    int cardsMade_ = 0;
    // Each shown task's card with what it was made from. A task moved by an agent changes
    // one card; making every card again cost about 5 ms of the window's thread per move.
    struct MadeCard {
        BoardRules::CardInputs inputs;
        BoardRules::Card card;
    };
    std::unordered_map<std::string, MadeCard> made_;
    struct Drop {
        QString taskId, status, before;
    };
    std::deque<Drop> drops_;
    int openCount_ = 0;
    int routineCount_ = 0;
    bool hasTasks_ = false;
    QStringList allLabels_;
    QVariantList departments_;
    QVariantList employees_;
    KeyedListModel<Column>* columns_;
    // By TaskStatus.
    std::array<KeyedListModel<BoardRules::Card>*, 7> cards_{};
};

} // namespace didid
