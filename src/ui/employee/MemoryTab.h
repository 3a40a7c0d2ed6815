#pragma once

// The memory tab of an employee's page: the employee's own memories, those of the project
// in force and the workspace's, one shelf at a time, grouped by kind, searched in memory,
// a composer that teaches a new memory, and each row's pin, edit and forget. It reads
// through one observed query (the shown shelf's list and all three counts) and writes only
// through the office, one field of the stored entry at a time; a failed write keeps what
// the CEO typed and reaches the CEO. Main thread only.

#include "core/model/Employee.h"
#include "core/model/Memory.h"
#include "ui/app/AppBound.h"
#include "ui/employee/MemoryText.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
class OfficeService;

// A shelf's chip.
struct MemoryShelfChip {
    QString key;
    QString symbol;
    QString label;
    // 0 when empty or not known yet (no number shows).
    int count = 0;
    bool selected = false;
    bool operator==(const MemoryShelfChip&) const = default;
};

// One row of the tab, with what its group's header and card need when it is the group's
// first or last row.
struct MemoryRowItem {
    QString id;
    QString body;
    QString meta;
    QString tags;
    bool pinned = false;
    QString kind;
    QString groupTitle;
    QString groupSymbol;
    int groupCount = 0;
    bool firstOfGroup = false;
    bool lastOfGroup = false;
    bool firstGroup = false;
    bool editing = false;
    bool operator==(const MemoryRowItem&) const = default;
};

class MemoryTabModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY employeeChanged)
    // The avatar's hue, 0 to 1.
    Q_PROPERTY(double hue READ hue NOTIFY employeeChanged)
    Q_PROPERTY(QString title READ title NOTIFY employeeChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY employeeChanged)
    // "own", "project" or "workspace".
    Q_PROPERTY(QString shelf READ shelf WRITE setShelf NOTIFY shelfChanged)
    // {key, symbol, label, count, selected}, keyed by key, in the shelves' order.
    Q_PROPERTY(KeyedListBase* shelves READ shelvesModel CONSTANT)
    Q_PROPERTY(QString explainer READ explainer NOTIFY textsChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY textsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString newText READ newText WRITE setNewText NOTIFY newTextChanged)
    Q_PROPERTY(bool canRemember READ canRemember NOTIFY newTextChanged)
    // The kind a new memory is stored with ("fact" …).
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    // [{kind, label}] in the tab's order.
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    // {memoryId, body, meta, tags, pinned, kind, groupTitle, groupSymbol, groupCount, firstOfGroup,
    // lastOfGroup, firstGroup, editing}, keyed by id: the visible entries group by group.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // Loaded with nothing visible: the empty state shows.
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY textsChanged)
    // The row in edit mode (empty for none) and its edit buffer.
    Q_PROPERTY(QString editingId READ editingId NOTIFY editingChanged)
    Q_PROPERTY(QString editText READ editText WRITE setEditText NOTIFY editTextChanged)

public:
    using Shelf = MemoryText::Shelf;

    // Made by QML: bound as QML begins it.
    explicit MemoryTabModel(QObject* parent = nullptr);
    MemoryTabModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~MemoryTabModel() override;

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);
    QString firstName() const;
    double hue() const;
    QString title() const;
    QString intro() const;
    QString shelf() const { return QString::fromUtf8(MemoryText::shelfKey(shelf_)); }
    Shelf shelfValue() const { return shelf_; }
    // Other names change nothing.
    void setShelf(const QString& key);
    KeyedListBase* shelvesModel() const { return shelves_; }
    const std::vector<MemoryShelfChip>& shelfChips() const { return shelves_->items(); }
    QString explainer() const;
    QString placeholder() const;
    QString query() const { return query_; }
    void setQuery(const QString& text);
    QString newText() const { return newText_; }
    void setNewText(const QString& text);
    bool canRemember() const;
    QString kind() const;
    void setKind(const QString& kind);
    static QVariantList kinds();
    KeyedListBase* rowsModel() const { return rows_; }
    const std::vector<MemoryRowItem>& rows() const { return rows_->items(); }
    bool loaded() const { return loaded_; }
    bool empty() const { return loaded_ && rows_->items().empty(); }
    QString emptyTitle() const;
    QString emptyHint() const;
    QString editingId() const { return QString::fromStdString(editingId_.value_or("")); }
    QString editText() const { return editText_; }
    void setEditText(const QString& text);
    // The counts of the three shelves as last loaded.
    const std::array<int, 3>& counts() const { return counts_; }
    // The Markdown file that mirrors the shown shelf; empty without a workspace.
    Q_INVOKABLE QString mirrorFile() const;
    // Shows what a read delivered: the shelf's list in its order and the three counts.
    void showEntries(std::vector<MemoryEntry> list, std::array<int, 3> counts);

    // ---- Actions
    // Stores the composer's text; it is emptied once stored and stays when refused.
    Q_INVOKABLE void add();
    // Puts this row (only) into edit mode, its buffer the stored text.
    Q_INVOKABLE void beginEdit(const QString& id);
    Q_INVOKABLE void cancelEdit();
    // Escape in the edit: ends it when the buffer is still the stored text, and says whether
    // it did; a changed buffer stays for Save or Cancel.
    Q_INVOKABLE bool leaveEdit();
    // Stores the edit buffer; edit mode ends once stored and stays, with the text, when refused.
    Q_INVOKABLE void save();
    // Pins or unpins the row as shown.
    Q_INVOKABLE void togglePin(const QString& id);
    Q_INVOKABLE void forget(const QString& id);
    // Opens the mirror file with the desktop's application for it.
    Q_INVOKABLE void openMirrorFile() const;

Q_SIGNALS:
    void employeeChanged();
    void shelfChanged();
    void textsChanged();
    void queryChanged();
    void newTextChanged();
    void kindChanged();
    void loadedChanged();
    void rowsChanged();
    void editingChanged();
    void editTextChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    struct Loaded {
        std::vector<MemoryEntry> list;
        std::array<int, 3> counts{};
        bool operator==(const Loaded&) const = default;
    };

    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }
    const Employee* employee() const;
    std::optional<std::string> projectName() const;
    std::optional<std::string> projectInForce() const;
    // Starts the read again when the employee, the shelf or the project changed.
    void follow();
    void rebuildShelves();
    // What each loaded entry shows whatever the search: its texts and provenance.
    void rebuildShown();
    void rebuildRows();
    const MemoryEntry* shown(const std::string& id) const;
    void setEditing(std::optional<std::string> id);

    std::string employeeId_;
    Shelf shelf_ = Shelf::own;
    std::optional<std::string> followedKey_;
    ValueObservationHandle observation_;
    bool loaded_ = false;
    // What `empty` last told.
    bool toldEmpty_ = false;
    std::vector<MemoryText::Searchable> entries_;
    // By the index of entries_.
    std::vector<MemoryRowItem> shown_;
    std::array<int, 3> counts_{};
    bool countsKnown_ = false;
    QString query_;
    QString newText_;
    bool adding_ = false;
    // Pressed again while a memory was being stored: runs once that store ends.
    bool addAgain_ = false;
    MemoryKind kind_ = MemoryKind::fact;
    std::optional<std::string> editingId_;
    QString editText_;
    KeyedListModel<MemoryShelfChip>* shelves_;
    KeyedListModel<MemoryRowItem>* rows_;
};

} // namespace didid
