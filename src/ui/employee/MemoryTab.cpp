/*
 * Drives the memory tab of one employee: the shelves with their counts, the grouped and searchable
 * rows, the composer and the editor in a row. follow() starts a database observation for the
 * employee, shelf and project in force, and showEntries() takes what it delivers. From there
 * entries_ are formatted into shown_, and rebuildRows() filters and groups these into the list
 * model. Both vectors share their indexes, so rebuildShown() has to run before rebuildRows()
 * whenever entries_ change. Writes go to the office service and leave the lists alone; these
 * change when the observation delivers.
 */
#include "ui/employee/MemoryTab.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/views/ViewValues.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace didid {

namespace {

// Keyed by the shelf's key, so a chip keeps its identity when its label, count or selection
// changes.
KeyedListModel<MemoryShelfChip>* memoryShelfList(QObject* parent) {
    using Chip = MemoryShelfChip;
    using Role = KeyedListModel<Chip>::Role;
    return new KeyedListModel<Chip>(
        [](const Chip& c) { return c.key; },
        std::vector<Role>{
            {"key", [](const Chip& c) { return QVariant(c.key); }},
            {"symbol", [](const Chip& c) { return QVariant(c.symbol); }},
            {"label", [](const Chip& c) { return QVariant(c.label); }},
            {"count", [](const Chip& c) { return QVariant(c.count); }},
            {"selected", [](const Chip& c) { return QVariant(c.selected); }},
        },
        parent);
}

// Keyed by the memory's id alone: group fields and the editing mark may change around a row that
// stays the same row.
KeyedListModel<MemoryRowItem>* memoryRowList(QObject* parent) {
    using Item = MemoryRowItem;
    using Role = KeyedListModel<Item>::Role;
    return new KeyedListModel<Item>(
        [](const Item& r) { return r.id; },
        std::vector<Role>{
            {"memoryId", [](const Item& r) { return QVariant(r.id); }},
            {"body", [](const Item& r) { return QVariant(r.body); }},
            {"meta", [](const Item& r) { return QVariant(r.meta); }},
            {"tags", [](const Item& r) { return QVariant(r.tags); }},
            {"pinned", [](const Item& r) { return QVariant(r.pinned); }},
            {"kind", [](const Item& r) { return QVariant(r.kind); }},
            {"groupTitle", [](const Item& r) { return QVariant(r.groupTitle); }},
            {"groupSymbol", [](const Item& r) { return QVariant(r.groupSymbol); }},
            {"groupCount", [](const Item& r) { return QVariant(r.groupCount); }},
            {"firstOfGroup", [](const Item& r) { return QVariant(r.firstOfGroup); }},
            {"lastOfGroup", [](const Item& r) { return QVariant(r.lastOfGroup); }},
            {"firstGroup", [](const Item& r) { return QVariant(r.firstGroup); }},
            {"editing", [](const Item& r) { return QVariant(r.editing); }},
        },
        parent);
}

} // namespace

// There is no model yet, so start() is not called here. The list models are made in both
// constructors because start() already fills shelves_.
MemoryTabModel::MemoryTabModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), shelves_(memoryShelfList(this)), rows_(memoryRowList(this)) {}

MemoryTabModel::MemoryTabModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), shelves_(memoryShelfList(this)), rows_(memoryRowList(this)) {
    start();
}

void MemoryTabModel::start() {
    if (model_) {
        // Names of the employee, its project, its workspace and the rows' authors.
        model_->onSnap(snap_part::company | snap_part::projects | snap_part::people, this, [this] {
            // A snapshot may rename the employee, the project, the workspace or an author. The
            // names sit in the chips and, for authors, in the formatted rows, so all three lists
            // are built again from the entries at hand; follow() reads the database again only
            // when its key changed.
            Q_EMIT employeeChanged();
            Q_EMIT textsChanged();
            follow();
            rebuildShelves();
            rebuildShown();
            rebuildRows();
        });
        // The project is part of the key on every shelf, because its count stands on a chip even
        // while another shelf is open. The rows are not rebuilt here: showEntries() does that when
        // the new read delivers.
        connect(model_, &AppModel::selectedProjectIdChanged, this, [this] {
            Q_EMIT textsChanged();
            follow();
            rebuildShelves();
        });
    }
    // Puts up the chips before anything is loaded, with counts of 0, and does so without a model
    // too.
    rebuildShelves();
}

// The delivery callback holds `this`, so the observation must end before the members go.
MemoryTabModel::~MemoryTabModel() { observation_.cancel(); }

void MemoryTabModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    Q_EMIT employeeChanged();
    Q_EMIT textsChanged();
    follow();
    rebuildShelves();
}

// Looked up in the current snapshot at each call, not kept as a pointer. It is null without a
// model or when the snapshot lacks the id, and every caller has to handle that.
const Employee* MemoryTabModel::employee() const { return model_ ? model_->snap().employee(employeeId_) : nullptr; }

QString MemoryTabModel::firstName() const {
    const Employee* e = employee();
    return e ? QString::fromStdString(e->firstName()) : QString();
}

double MemoryTabModel::hue() const {
    const Employee* e = employee();
    return e ? e->avatar.hue : 0;
}

QString MemoryTabModel::title() const { return QStringLiteral("What ") + firstName() + QStringLiteral(" remembers"); }

QString MemoryTabModel::intro() const {
    return QStringLiteral("Each conversation starts fresh, so memory is how ") + firstName() +
           QStringLiteral(" keeps what matters: facts, decisions, preferences and lessons. They add to it as they "
                          "work, and you can teach them anything here.");
}

std::optional<std::string> MemoryTabModel::projectInForce() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? std::optional<std::string>(p->id) : std::nullopt;
}

std::optional<std::string> MemoryTabModel::projectName() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? std::optional<std::string>(p->name) : std::nullopt;
}

void MemoryTabModel::setShelf(const QString& key) {
    auto next = MemoryText::shelfNamed(key.toStdString());
    // An unknown name and the shelf already open both change nothing.
    if (!next || *next == shelf_) return;
    shelf_ = *next;
    Q_EMIT shelfChanged();
    Q_EMIT textsChanged();
    follow();
    // Moves the selected mark to the new chip at once, without waiting for the read that follow()
    // started.
    rebuildShelves();
}

QString MemoryTabModel::explainer() const {
    std::optional<std::string> workspace;
    if (model_ && model_->snap().company) workspace = model_->snap().company->name;
    return QString::fromStdString(
        MemoryText::shelfExplainer(shelf_, firstName().toStdString(), projectName(), workspace));
}

QString MemoryTabModel::placeholder() const {
    return QString::fromStdString(MemoryText::composerPlaceholder(shelf_, firstName().toStdString()));
}

// Searching works on the entries already loaded and starts no read. The texts are signalled too
// because the empty state's title and hint depend on the query.
void MemoryTabModel::setQuery(const QString& text) {
    if (text == query_) return;
    query_ = text;
    Q_EMIT queryChanged();
    Q_EMIT textsChanged();
    rebuildRows();
}

void MemoryTabModel::setNewText(const QString& text) {
    if (text == newText_) return;
    newText_ = text;
    Q_EMIT newTextChanged();
}

// The same test on trimmed text as in add(), so the two agree on what is worth sending.
bool MemoryTabModel::canRemember() const { return !trimmed(newText_.toStdString()).empty(); }

QString MemoryTabModel::kind() const { return qText(toString(kind_)); }

void MemoryTabModel::setKind(const QString& kind) {
    for (MemoryKind k : MemoryText::kindOrder)
        if (qText(toString(k)) == kind && k != kind_) {
            kind_ = k;
            Q_EMIT kindChanged();
        }
}

QVariantList MemoryTabModel::kinds() {
    QVariantList out;
    for (MemoryKind k : MemoryText::kindOrder)
        out.push_back(QVariantMap{{QStringLiteral("kind"), qText(toString(k))},
                                  {QStringLiteral("label"), qText(MemoryText::kindChip(k))}});
    return out;
}

QString MemoryTabModel::emptyTitle() const { return QString::fromStdString(MemoryText::emptyTitle(query_.toStdString())); }

QString MemoryTabModel::emptyHint() const {
    return QString::fromStdString(MemoryText::emptyHint(shelf_, firstName().toStdString(), query_.toStdString()));
}

void MemoryTabModel::setEditText(const QString& text) {
    if (text == editText_) return;
    editText_ = text;
    Q_EMIT editTextChanged();
}

QString MemoryTabModel::mirrorFile() const {
    if (!model_ || !office() || !model_->snap().company) return {};
    const Paths& paths = office()->paths();
    const std::string& workspace = model_->snap().company->slug;
    const Project* project = model_->currentProject();
    // The company's file is the starting choice: it stays for the workspace shelf, and for the
    // project shelf while no project is selected. The own shelf has no such fallback and gives an
    // empty path when the employee is not found.
    std::filesystem::path file = paths.companyMemoryFile(workspace);
    if (shelf_ == Shelf::own) {
        const Employee* e = employee();
        if (!e) return {};
        file = paths.personMemoryFile(workspace, e->slug);
    } else if (shelf_ == Shelf::project && project) {
        file = paths.projectMemoryFile(workspace, project->slug);
    }
    return QString::fromStdString(file.string());
}

void MemoryTabModel::openMirrorFile() const {
    QString file = mirrorFile();
    if (!file.isEmpty() && office()) DesktopActions::shared().openFile(office()->runtime(), file);
}

// ---- Loading

void MemoryTabModel::follow() {
    const Employee* e = employee();
    // Forgetting the key matters as much as cancelling: if the same employee came back with the
    // old key still set, the comparison below would match and no read would start.
    if (!office() || !model_ || !e) {
        observation_.cancel();
        followedKey_.reset();
        return;
    }
    auto project = projectInForce();
    // For employee "e1" and project "p1" the key is "e1-", the shelf's key, then "-p1"; without a
    // project it ends in the dash. Whatever else the read comes to depend on must go in here, or a
    // change of it would keep the old observation.
    std::string key = employeeId_ + "-" + std::string(MemoryText::shelfKey(shelf_)) + "-" + project.value_or("");
    if (followedKey_ == key) return;
    followedKey_ = key;
    // The old read delivers nothing more: its lists belong to another shelf or project.
    observation_.cancel();
    // The read captures copies, never `e`: that pointer belongs to the snapshot of this moment,
    // while the observation lives on after this method returns.
    observation_ = observeOnMain<Loaded>(
        anchor(), office()->database(), office()->runtime(),
        [company = e->companyId, employee = e->id, project, shelf = shelf_](Connection& c) {
            // One read: the list and the three counts come from the same state.
            auto own = Q::memories(c, company, MemoryScope::employee, employee);
            std::vector<MemoryEntry> ofProject;
            if (project) ofProject = Q::memories(c, company, MemoryScope::project, project);
            auto workspace = Q::memories(c, company, MemoryScope::company, std::nullopt);
            Loaded out;
            // The sizes are taken before the move below empties one of the lists. Their order,
            // own, project, workspace, must match MemoryText::shelves, since rebuildShelves()
            // picks a count by position. With 4, 2 and 7 memories and the project shelf open, the
            // counts are {4, 2, 7} and the list holds the 2.
            out.counts = {int(own.size()), int(ofProject.size()), int(workspace.size())};
            out.list = std::move(shelf == Shelf::own ? own : shelf == Shelf::project ? ofProject : workspace);
            return out;
        },
        [this](Loaded loaded) { showEntries(std::move(loaded.list), loaded.counts); }, true);
}

void MemoryTabModel::showEntries(std::vector<MemoryEntry> list, std::array<int, 3> counts) {
    entries_ = MemoryText::searchable(std::move(list));
    counts_ = counts;
    countsKnown_ = true;
    // loadedChanged goes out for the first delivery only, and last, so that whoever reacts to it
    // finds the chips and rows already in place.
    bool first = !loaded_;
    loaded_ = true;
    rebuildShelves();
    rebuildShown();
    rebuildRows();
    if (first) Q_EMIT loadedChanged();
}

void MemoryTabModel::rebuildShelves() {
    std::vector<MemoryShelfChip> chips;
    auto name = firstName().toStdString();
    auto project = projectName();
    for (size_t i = 0; i < MemoryText::shelves.size(); ++i) {
        Shelf s = MemoryText::shelves[i];
        chips.push_back({qText(MemoryText::shelfKey(s)), qText(MemoryText::shelfSymbol(s)),
                         QString::fromStdString(MemoryText::shelfLabel(s, name, project)),
                         countsKnown_ ? counts_[i] : 0, s == shelf_});
    }
    shelves_->setItems(std::move(chips));
}

void MemoryTabModel::rebuildShown() {
    // One day format serves all the entries of a pass. Formatting happens here and not in
    // rebuildRows(), so a keystroke in the search only copies finished rows.
    MemoryText::DayFormat day(userLocale());
    shown_.clear();
    shown_.reserve(entries_.size());
    for (const auto& s : entries_) {
        const MemoryEntry& e = s.entry;
        // Stays empty when the author is not an employee or is no longer in the snapshot; meta()
        // is then told of no name.
        std::optional<std::string> author;
        if (e.authorKind == ActorKind::employee && model_)
            if (const Employee* who = model_->snap().employee(e.authorId)) author = who->firstName();
        MemoryRowItem row;
        row.id = QString::fromStdString(e.id);
        row.body = QString::fromStdString(e.body);
        row.meta = QString::fromStdString(MemoryText::meta(e, author, day));
        row.tags = QString::fromStdString(MemoryText::tagsLine(e.tags));
        row.pinned = e.pinned;
        row.kind = qText(toString(e.kind));
        shown_.push_back(std::move(row));
    }
}

void MemoryTabModel::rebuildRows() {
    // Both steps work with indexes into entries_, which are valid for shown_ as well. Groups of 2
    // and 1 members give three rows: groupCount 2, 2, 1; firstOfGroup true, false, true;
    // lastOfGroup false, true, true; firstGroup true, true, false.
    auto visible = MemoryText::visible(entries_, query_.toStdString());
    auto groups = MemoryText::grouped(entries_, visible);
    std::vector<MemoryRowItem> rows;
    rows.reserve(visible.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        QString title = qText(MemoryText::groupTitle(group.kind));
        QString symbol = qText(MemoryText::groupSymbol(group.kind));
        for (size_t i = 0; i < group.members.size(); ++i) {
            size_t at = group.members[i];
            MemoryRowItem row = shown_[at];
            row.groupTitle = title;
            row.groupSymbol = symbol;
            row.groupCount = int(group.members.size());
            row.firstOfGroup = i == 0;
            row.lastOfGroup = i + 1 == group.members.size();
            row.firstGroup = g == 0;
            // With no edit open editingId_ is an empty optional, which equals no id, so no row is
            // marked.
            row.editing = editingId_ == entries_[at].entry.id;
            rows.push_back(std::move(row));
        }
    }
    rows_->setItems(std::move(rows));
    // rowsChanged reports only a switch between empty and not empty, once the list model has the
    // new rows. Other changes to rows reach the view through the list model itself.
    if (empty() != toldEmpty_) {
        toldEmpty_ = empty();
        Q_EMIT rowsChanged();
    }
}

// Searches all loaded entries, including those the query hides. The pointer goes into entries_ and
// is good only until the next showEntries().
const MemoryEntry* MemoryTabModel::shown(const std::string& id) const {
    for (const auto& s : entries_)
        if (s.entry.id == id) return &s.entry;
    return nullptr;
}

// ---- Actions

void MemoryTabModel::add() {
    const Employee* e = employee();
    std::string text = trimmed(newText_.toStdString());
    if (text.empty() || !e) return;
    // One memory is sent at a time. However many calls come meanwhile, they are remembered as a
    // single one, made when the answer arrives.
    if (adding_) {
        addAgain_ = true;
        return;
    }
    MemoryScope scope = MemoryScope::employee;
    // The owner follows the scope: the employee's id on the own shelf, the current project's id on
    // the project shelf, none for the workspace.
    std::optional<std::string> owner = e->id;
    if (shelf_ == Shelf::project) {
        scope = MemoryScope::project;
        owner = projectInForce();
    } else if (shelf_ == Shelf::workspace) {
        scope = MemoryScope::company;
        owner.reset();
    }
    adding_ = true;
    // Kept untrimmed, because it is compared with the composer's raw text later. If "A" is sent
    // and the CEO types "B" and sends again, the answer finds "B" in the composer, leaves it
    // there, and the remembered call sends it.
    QString sent = newText_;
    actOnService(
        [text, kind = kind_, scope, company = e->companyId, owner](OfficeService& s) {
            s.remember(Caller::human(), text, kind, scope, {}, 2, company, owner);
        },
        {},
        [this, sent](bool worked) {
            // Cleared before the remembered call below, which would otherwise only note itself
            // again and send nothing.
            adding_ = false;
            // Refused, the text stays for the CEO to shorten; stored, the composer empties
            // unless the CEO typed on meanwhile.
            if (worked && newText_ == sent) setNewText(QString());
            // What the CEO sent meanwhile (the text as it is now; nothing when it was the
            // same text, now emptied).
            if (std::exchange(addAgain_, false)) add();
        });
}

void MemoryTabModel::setEditing(std::optional<std::string> id) {
    if (id == editingId_) return;
    editingId_ = std::move(id);
    Q_EMIT editingChanged();
    // The editing mark is a field of the rows, so they are built again to move it.
    rebuildRows();
}

void MemoryTabModel::beginEdit(const QString& id) {
    const MemoryEntry* e = shown(id.toStdString());
    if (!e) return;
    // Every edit starts from the stored text; another row's open edit is dropped.
    setEditText(QString::fromStdString(e->body));
    // Set after the text, so the row that turns into an editor finds its text ready.
    setEditing(e->id);
}

void MemoryTabModel::cancelEdit() {
    // The row leaves editing first, so its open editor is not handed the emptied text.
    setEditing(std::nullopt);
    setEditText(QString());
}

// Tells whether the editor is closed afterwards. False means it holds unsaved text and stays open.
// The comparison is untrimmed, so even an added space counts as a change; an entry that is no
// longer loaded has nothing to compare with, and its edit is dropped.
bool MemoryTabModel::leaveEdit() {
    if (!editingId_) return true;
    const MemoryEntry* e = shown(*editingId_);
    if (e && editText_ != QString::fromStdString(e->body)) return false;
    cancelEdit();
    return true;
}

void MemoryTabModel::save() {
    if (!editingId_) return;
    std::string text = trimmed(editText_.toStdString());
    // Empty text is not sent, and the editor stays open.
    if (text.empty()) return;
    std::string id = *editingId_;
    // The raw text and the id are kept for the answer: the editor closes only if it is still on
    // this row with this text, so typing on or moving to another row meanwhile loses nothing.
    QString sent = editText_;
    actOnService([id, text](OfficeService& s) { s.editMemory(id, text); }, {},
                 [this, id, sent](bool worked) {
                     // Refused, the editor stays open with the CEO's text.
                     if (worked && editingId_ == id && editText_ == sent) cancelEdit();
                 });
}

void MemoryTabModel::togglePin(const QString& id) {
    const MemoryEntry* e = shown(id.toStdString());
    if (!e) return;
    // Sends the opposite of the loaded state as a fixed value. It is worked out here, since `e`
    // may be gone when the service runs the call.
    actOnService([id = e->id, pinned = !e->pinned](OfficeService& s) { s.setMemoryPinned(id, pinned); });
}

void MemoryTabModel::forget(const QString& id) {
    auto memoryId = id.toStdString();
    if (!shown(memoryId)) return;
    actOnService([memoryId](OfficeService& s) { s.forget(Caller::human(), memoryId, "Removed by the CEO"); });
}


} // namespace didid
