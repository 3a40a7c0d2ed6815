#pragma once

// The inbox page: the open items of the project in view (from the app model's snapshot)
// and the resolved ones (observed here), grouped into sections and shown as one keyed list
// that changes row by row; the header's subtitle and count; which item is selected, the
// narrow layout's reading view, the keys' moves, the item that takes over when the
// selected one leaves the list, read marking through the office, and the requests to
// focus an item that links and other pages leave. Main thread only.

#include "core/db/ValueObservation.h"
#include "core/model/Inbox.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace didid {

class AppModel;

// One row of the list as QML reads it.
struct InboxListRow {
    std::string id;
    QString section;
    QString header;      // "Iris Chen · Question"
    QString senderId;    // empty for the office itself
    QString senderName;
    QVariantMap avatar;  // the design system's avatar map; empty for the office
    QString title;
    QString detail;      // empty: no third line
    bool unread = false;
    bool blocking = false;
    QDateTime createdAt;
    bool operator==(const InboxListRow&) const = default;
};

class InboxModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // "Open" or "Resolved".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY openChanged)
    // The number of open items (the Open tab's count).
    Q_PROPERTY(int openCount READ openCount NOTIFY openChanged)
    // Rows {itemId, section, header, senderId, senderName, avatar, office, title, detail,
    // unread, blocking, createdAt}, keyed by item id, of the shown tab in list order.
    Q_PROPERTY(KeyedListBase* rows READ rows CONSTANT)
    // Section title -> number of its items; and the first section's title.
    Q_PROPERTY(QVariantMap sectionCounts READ sectionCounts NOTIFY listChanged)
    Q_PROPERTY(QString firstSection READ firstSection NOTIFY listChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY tabChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY tabChanged)

    // The selected id ("" for none), and the selected item when it is listed.
    Q_PROPERTY(QString selection READ qSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedChanged)

    // The page's width as last measured; with the inspector closed, 700 or more is the
    // side-by-side layout.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY layoutChanged)
    // The narrow layout shows the reading view (and an item is selected).
    Q_PROPERTY(bool reading READ readingShown NOTIFY readingChanged)
    // "3 of 12" of the reading view, and whether its steps can go back and forth.
    Q_PROPERTY(QString counter READ counter NOTIFY selectedChanged)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY selectedChanged)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY selectedChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit InboxModel(QObject* parent = nullptr);
    InboxModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~InboxModel() override;

    enum class Tab { open, resolved };
    Tab tabValue() const { return tab_; }
    QString tab() const;
    void setTab(const QString& tab);
    void setTab(Tab tab);

    QString subtitle() const { return subtitle_; }
    int openCount() const { return openCount_; }
    KeyedListBase* rows() const { return rows_; }
    const std::vector<InboxListRow>& rowItems() const { return rows_->items(); }
    QVariantMap sectionCounts() const { return sectionCounts_; }
    QString firstSection() const { return firstSection_; }
    bool empty() const { return ids_.empty(); }
    QString emptyTitle() const;
    QString emptyMessage() const;

    const std::optional<std::string>& selection() const { return selection_; }
    QString qSelection() const { return QString::fromStdString(selection_.value_or("")); }
    // The selected item when it is listed.
    const InboxItem* selected() const;
    QString selectedId() const;
    int selectedRow() const;
    const std::vector<std::string>& orderedIds() const { return ids_; }
    bool picked() const { return picked_; }

    double width() const { return width_; }
    void setWidth(double width);
    bool sideBySide() const;
    bool readingShown() const { return reading_ && selected() != nullptr; }
    bool readingFlag() const { return reading_; }
    // The detail pane is on screen.
    bool showingItem() const { return sideBySide() || reading_; }
    QString counter() const;
    bool canStepBack() const;
    bool canStepForward() const;

    // ---- Actions
    // The page came on screen: a pending request, else a kept or the first selection.
    Q_INVOKABLE void appear();
    // The page went from the screen: requests are left for the next one.
    Q_INVOKABLE void leave();
    // A row's click (and Return): selects it; the narrow layout reads it.
    Q_INVOKABLE void open(const QString& id) { open(id.toStdString()); }
    void open(const std::string& id);
    // Leaves the reading view.
    Q_INVOKABLE void close();
    // An arrow key in the list: the row to bring into view, -1 for none.
    Q_INVOKABLE int move(int step);
    // The reading view's previous and next.
    Q_INVOKABLE void step(int step);
    // Return in the list: true when it opened the selected item (narrow layout only).
    Q_INVOKABLE bool returnPressed();
    void ensureSelection();

Q_SIGNALS:
    void tabChanged();
    void openChanged();
    void listChanged();
    void selectionChanged();
    void selectedChanged();
    void layoutChanged();
    void readingChanged();
    // The list should take the keyboard focus (the shown item left the reading view).
    void focusListRequested();

private:
    // What the constructors given a model do with it.
    void start() override;
    void rebuild();
    void observeResolved();
    void resolvedDelivered(std::vector<InboxItem> items);
    void setSelection(std::optional<std::string> id);
    void setReading(bool on);
    void setPicked(bool on) { picked_ = on; }
    void advance(const std::vector<std::string>& before, const std::vector<std::string>& after);
    void markRead(const std::optional<std::string>& id);
    void layoutInputsChanged(bool wasSideBySide);
    void focusRequested();
    InboxListRow row(const InboxItem& item, const QString& section);
    QString senderName(const std::optional<std::string>& id);
    const InboxItem* find(const std::string& id) const;

    Tab tab_ = Tab::open;
    std::vector<InboxItem> open_;
    std::vector<InboxItem> resolved_;
    // The workspace and project the resolved items are observed for.
    std::optional<std::string> resolvedKey_;
    ValueObservationHandle resolvedObs_;
    // The shown tab's items in list order (pointing into open_ or resolved_).
    std::vector<const InboxItem*> ordered_;
    std::vector<std::string> ids_;
    QString subtitle_ = QStringLiteral("All caught up");
    int openCount_ = 0;
    QVariantMap sectionCounts_;
    QString firstSection_;
    KeyedListModel<InboxListRow>* rows_;

    std::optional<std::string> selection_;
    bool picked_ = false;
    bool reading_ = false;
    double width_ = 1000;
    bool inspectorOpen_ = false;
    bool appeared_ = false;
    // Items this page asked to mark read; asked once.
    std::set<std::string> readAsked_;
    std::set<std::string> namesAsked_;
    struct CachedRow {
        InboxItem item;
        InboxListRow row;
    };
    std::unordered_map<std::string, CachedRow> rowCache_;
};

} // namespace didid
