/*
 * Builds the inbox page's keyed list from two sources, the open items of the app model's snapshot
 * and the resolved items observed in the database, and keeps selection, reading view and read
 * marks in step with it. Changes to the snapshot, project, directory or shown resolved items end
 * in rebuild, which regroups the shown tab, swaps in the new rows and lets advance replace a
 * selection that is gone. Selection is held as an id, while ordered_ and ids_ describe the same
 * list in the same order, the former pointing into open_ or resolved_. Layout is derived from the
 * width and the inspector, so code changing either must note the old layout first.
 */
#include "ui/inbox/InboxModel.h"

#include "agent/office/OfficeService.h"
#include "core/query/QInterface.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/decisions/InboxText.h"
#include "ui/inbox/InboxRules.h"
#include "ui/model/QtValues.h"

#include <algorithm>
#include <memory>

namespace didid {

namespace {

// The item id is the row key, so a row whose other fields change still counts as the same row. The
// office role is derived from an empty senderId, so a row with a known or former employee must
// carry that id. The parent owns the list.
KeyedListModel<InboxListRow>* inboxRowList(QObject* parent) {
    using R = InboxListRow;
    using Role = KeyedListModel<R>::Role;
    return new KeyedListModel<R>(
        [](const R& r) { return QString::fromStdString(r.id); },
        std::vector<Role>{
            {"itemId", [](const R& r) { return QVariant(QString::fromStdString(r.id)); }},
            {"section", [](const R& r) { return QVariant(r.section); }},
            {"header", [](const R& r) { return QVariant(r.header); }},
            {"senderId", [](const R& r) { return QVariant(r.senderId); }},
            {"senderName", [](const R& r) { return QVariant(r.senderName); }},
            {"avatar", [](const R& r) { return QVariant(r.avatar); }},
            {"office", [](const R& r) { return QVariant(r.senderId.isEmpty()); }},
            {"title", [](const R& r) { return QVariant(r.title); }},
            {"detail", [](const R& r) { return QVariant(r.detail); }},
            {"unread", [](const R& r) { return QVariant(r.unread); }},
            {"blocking", [](const R& r) { return QVariant(r.blocking); }},
            {"createdAt", [](const R& r) { return QVariant(r.createdAt); }},
        },
        parent);
}

} // namespace

InboxModel::InboxModel(QObject* parent) : AppBound(nullptr, nullptr, parent), rows_(inboxRowList(this)) {
    // Every role reads the row alone.
    rows_->setRolesFollowItems(true);
}

InboxModel::InboxModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), rows_(inboxRowList(this)) {
    rows_->setRolesFollowItems(true);
    // Within the constructor this runs this class's own start. A model made by QML has no app
    // model yet and is started later.
    start();
}

void InboxModel::start() {
    if (!model_) return;
    // Read before the first rebuild, because the layout decides whether a selected item counts as
    // shown and is marked read.
    inspectorOpen_ = model_->navigation().inspector().has_value();
    // The rows name people and show their avatars, not their live status.
    model_->onSnap(snap_part::inbox | snap_part::people | snap_part::projects, this, [this] {
        // The snapshot may bring a different current project, so the observation is checked before
        // the list is rebuilt. With an unchanged key this returns early and costs little.
        observeResolved();
        rebuild();
    });
    connect(model_, &AppModel::selectedProjectIdChanged, this, [this] {
        observeResolved();
        rebuild();
    });
    connect(model_, &AppModel::selectedCompanyIdChanged, this, &InboxModel::observeResolved);
    connect(&model_->directory(), &WorkspaceDirectory::changed, this, &InboxModel::rebuild);
    connect(&model_->navigation(), &Navigation::inspectorChanged, this, [this] {
        // Taken before inspectorOpen_ changes, as sideBySide reads that field; afterwards the old
        // layout could no longer be told.
        bool was = sideBySide();
        inspectorOpen_ = model_->navigation().inspector().has_value();
        layoutInputsChanged(was);
    });
    connect(&model_->navigation(), &Navigation::inboxFocusChanged, this, &InboxModel::focusRequested);
    observeResolved();
    rebuild();
}

InboxModel::~InboxModel() = default;

// ---- Tabs and the list

QString InboxModel::tab() const { return tab_ == Tab::open ? QStringLiteral("Open") : QStringLiteral("Resolved"); }

// Text other than the two tab names is ignored and the current tab stays.
void InboxModel::setTab(const QString& tab) {
    if (tab == QLatin1String("Open"))
        setTab(Tab::open);
    else if (tab == QLatin1String("Resolved"))
        setTab(Tab::resolved);
}

// The order matters. The selection is cleared before rebuild, so advance finds none and does not
// pick a successor in the other tab's list. ensureSelection comes last because it chooses from the
// ids that rebuild has just stored.
void InboxModel::setTab(Tab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    Q_EMIT tabChanged();
    // A new tab starts from nothing: its own first item, or a pending request.
    setSelection(std::nullopt);
    picked_ = false;
    setReading(false);
    rebuild();
    ensureSelection();
}

QString InboxModel::emptyTitle() const {
    return tab_ == Tab::open ? QStringLiteral("You're all caught up") : QStringLiteral("Nothing resolved yet");
}

QString InboxModel::emptyMessage() const {
    return tab_ == Tab::open ? QStringLiteral("Decisions, questions and reports from your team will show up here.")
                             : QStringLiteral("Items you approve, answer or dismiss are kept here.");
}

void InboxModel::observeResolved() {
    if (!model_) return;
    const auto& company = model_->selectedCompanyId();
    const Project* project = model_->currentProject();
    std::optional<std::string> projectId = project ? std::optional<std::string>(project->id) : std::nullopt;
    std::string key = company.value_or("") + "-" + projectId.value_or("");
    // The first call passes as no key is stored yet. Later calls go on only when the workspace or
    // project differs, so repeated snapshots do not restart the observation.
    if (resolvedKey_ && key == *resolvedKey_) return;
    resolvedKey_ = key;
    resolvedObs_.cancel();
    if (!company || !office()) {
        resolvedDelivered({});
        return;
    }
    // A failed observation ends quietly: the tab keeps what it last showed.
    resolvedObs_ = observeOnMain<std::vector<InboxItem>>(
        anchor(), office()->database(), office()->runtime(),
        [company = *company, projectId](Connection& db) {
            // Company and project are captured by value, so the query stays with the pair its key
            // was made from even if the selection in the app changes.
            return Q::resolvedCeoInbox(db, company, projectId, inbox::kResolvedLimit);
        },
        [this](std::vector<InboxItem> items) { resolvedDelivered(std::move(items)); }, true);
}

void InboxModel::resolvedDelivered(std::vector<InboxItem> items) {
    // An equal delivery leaves the old vector in place, and with it the pointers ordered_ may hold
    // into it.
    if (items == resolved_) return;
    resolved_ = std::move(items);
    // On the Resolved tab ordered_ points into the vector just replaced, so it has to be rebuilt
    // at once. On the Open tab the new items wait until setTab rebuilds.
    if (tab_ == Tab::resolved) rebuild();
}

// Tries the snapshot first, then names the directory already knows, and falls back to a general
// label. An item without a sender belongs to the office.
QString InboxModel::senderName(const std::optional<std::string>& id) {
    if (!id) return qText(inbox::kOfficeName);
    if (const Employee* e = model_->snap().employee(id)) return qText(e->name);
    if (auto known = model_->directory().knownName(*id)) return qText(*known);
    // Read once off this thread; the directory tells when it has the name.
    if (namesAsked_.insert(*id).second) model_->directory().name(id, [](std::string) {});
    return QStringLiteral("Former employee");
}

InboxListRow InboxModel::row(const InboxItem& item, const QString& section) {
    // An item that did not change keeps its texts (headline and preview are the costly part);
    // the sender's name is looked up afresh, as people are renamed and looked up later.
    QString name = senderName(item.fromEmployeeId);
    // The section is compared too, since an unchanged item can be listed under another heading and
    // the cached row carries the old one.
    if (auto cached = rowCache_.find(item.id); cached != rowCache_.end() && cached->second.item == item &&
                                              cached->second.row.senderName == name &&
                                              cached->second.row.section == section)
        return cached->second.row;
    InboxListRow r;
    r.id = item.id;
    r.section = section;
    r.senderName = name;
    r.header = qText(inbox::rowHeader(r.senderName.toStdString(), item.kind));
    if (item.fromEmployeeId) {
        r.senderId = qText(*item.fromEmployeeId);
        if (const Employee* e = model_->snap().employee(item.fromEmployeeId))
            r.avatar = avatarMap(e->avatar);
        else
            r.avatar = QVariantMap{{"hue", inbox::formerSenderHue(*item.fromEmployeeId)}};
    }
    r.title = qText(inbox::rowTitle(item));
    r.detail = qText(inbox::detailLine(item).value_or(""));
    r.unread = inbox::unread(item);
    r.blocking = item.blocking;
    r.createdAt = QDateTime::fromMSecsSinceEpoch(toMillis(item.createdAt));
    rowCache_[item.id] = CachedRow{item, r};
    return r;
}

// Refreshes the open items whichever tab is shown, since the subtitle and count describe them even
// while resolved items are listed.
void InboxModel::rebuild() {
    if (!model_) return;
    open_ = model_->projectInbox();
    auto subtitle = qText(inbox::subtitle(open_));
    int count = static_cast<int>(open_.size());
    if (subtitle != subtitle_ || count != openCount_) {
        subtitle_ = subtitle;
        openCount_ = count;
        Q_EMIT openChanged();
    }

    auto sections = tab_ == Tab::open ? inbox::openSections(open_) : inbox::resolvedSections(resolved_);
    std::vector<InboxListRow> rows;
    QVariantMap counts;
    std::vector<const InboxItem*> ordered;
    for (const auto& s : sections) {
        QString title = qText(s.title);
        counts.insert(title, static_cast<int>(s.items.size()));
        for (const InboxItem* i : s.items) {
            rows.push_back(row(*i, title));
            ordered.push_back(i);
        }
    }
    std::vector<std::string> ids;
    ids.reserve(ordered.size());
    for (const InboxItem* i : ordered) ids.push_back(i->id);

    // Rows of items no longer listed are forgotten.
    if (rowCache_.size() > ids.size() * 2 + 64) {
        // With 20 listed rows the cache may grow to 20 * 2 + 64 = 104 entries; the 105th causes
        // this cut back to the listed ids. Below that, rows of the other tab stay cached across a
        // switch.
        std::unordered_map<std::string, CachedRow> kept;
        for (const auto& id : ids)
            if (auto c = rowCache_.find(id); c != rowCache_.end()) kept.emplace(id, std::move(c->second));
        rowCache_ = std::move(kept);
    }
    // The old order is kept because advance needs it to find which item takes the place of one
    // that left.
    auto before = std::move(ids_);
    ordered_ = std::move(ordered);
    ids_ = std::move(ids);
    rows_->setItems(std::move(rows));
    QString first = sections.empty() ? QString() : qText(sections.front().title);
    if (counts != sectionCounts_ || first != firstSection_ || before.empty() != ids_.empty()) {
        sectionCounts_ = counts;
        firstSection_ = first;
        Q_EMIT listChanged();
    }
    // Runs after ids_ and ordered_ hold the new list, so the successor can be found and marked
    // read when it is selected.
    if (before != ids_) advance(before, ids_);
    // Sent even when the selection is the same, because its place may have moved: an item at "2 of
    // 5" becomes "3 of 6" when a new one is listed above it.
    Q_EMIT selectedChanged();
}

const InboxItem* InboxModel::find(const std::string& id) const {
    for (const InboxItem* i : ordered_)
        if (i->id == id) return i;
    return nullptr;
}

// ---- Selection

const InboxItem* InboxModel::selected() const { return selection_ ? find(*selection_) : nullptr; }

QString InboxModel::selectedId() const {
    const InboxItem* i = selected();
    return i ? qText(i->id) : QString();
}

// The search cannot miss: selected() found the item in ordered_, and ids_ holds the same items.
// The result counts from zero, unlike the counter.
int InboxModel::selectedRow() const {
    if (!selected()) return -1;
    return static_cast<int>(std::find(ids_.begin(), ids_.end(), *selection_) - ids_.begin());
}

void InboxModel::setSelection(std::optional<std::string> id) {
    if (id == selection_) return;
    selection_ = std::move(id);
    Q_EMIT selectionChanged();
    Q_EMIT selectedChanged();
    // In the narrow layout with the list showing, a selection is only a highlight, so the item
    // stays unread until setReading turns on.
    if (showingItem()) markRead(selection_);
}

void InboxModel::setReading(bool on) {
    bool shownBefore = readingShown();
    bool changed = on != reading_;
    reading_ = on;
    // Needed because the item was usually selected while the list was showing, when setSelection
    // did not mark it.
    if (changed && on) markRead(selection_);
    if (shownBefore != readingShown() || changed) Q_EMIT readingChanged();
}

void InboxModel::appear() {
    appeared_ = true;
    ensureSelection();
}

void InboxModel::ensureSelection() {
    if (!model_) return;
    // A request for an item not in the shown list is left pending, and the usual selection is made
    // meanwhile.
    if (const auto& want = model_->navigation().inboxFocus(); want && find(*want)) {
        // Copied first, since want refers to the navigation's own value, which the next line
        // clears.
        std::string id = *want;
        model_->navigation().setInboxFocus(std::nullopt);
        open(id);
        return;
    }
    if (selected()) return;
    setSelection(ids_.empty() ? std::nullopt : std::optional<std::string>(ids_.front()));
}

void InboxModel::leave() { appeared_ = false; }

void InboxModel::focusRequested() {
    // A page on its way out (another route shows) leaves the request to the next one.
    if (!model_ || !appeared_ || !model_->navigation().inboxFocus()) return;
    // Leaves the request untouched while another route is current.
    if (model_->navigation().route().kind != Route::Kind::inbox) return;
    if (tab_ != Tab::open)
        setTab(Tab::open); // carries the request out itself
    else
        ensureSelection();
}

// Selecting before reading lets setReading mark the right item. picked_ records a deliberate
// choice, which layoutInputsChanged uses when the page becomes narrow.
void InboxModel::open(const std::string& id) {
    setSelection(id);
    picked_ = true;
    if (!sideBySide()) setReading(true);
}

void InboxModel::close() { setReading(false); }

int InboxModel::move(int step) {
    auto next = inbox::moved(ids_, selection_, step);
    if (!next) return -1;
    setSelection(next);
    picked_ = true;
    return selectedRow();
}

void InboxModel::step(int step) {
    if (auto next = inbox::stepped(ids_, selection_, step)) setSelection(next);
}

bool InboxModel::returnPressed() {
    if (sideBySide() || !selected()) return false;
    // The id is already selected, so this only sets picked_ and turns the reading view on.
    open(*selection_);
    return true;
}

// Does nothing while the selection is still listed or there is none.
void InboxModel::advance(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (!selection_ || std::find(after.begin(), after.end(), *selection_) != after.end()) return;
    // The reading view closes before the successor is selected; otherwise showingItem would still
    // be true and the successor would be marked read without having been seen.
    if (!sideBySide() && reading_) {
        setReading(false);
        Q_EMIT focusListRequested();
    }
    // The successor is the page's choice, not the user's, so narrowing the page later shows the
    // list and not this item.
    picked_ = false;
    setSelection(inbox::successor(before, after, *selection_));
}

QString InboxModel::counter() const {
    return QString::number(inbox::position(ids_, selection_)) + QStringLiteral(" of ") +
           QString::number(static_cast<int>(ids_.size()));
}

// Positions count from one: at "1 of 12" there is no way back, and at "12 of 12" none forward.
bool InboxModel::canStepBack() const { return inbox::position(ids_, selection_) > 1; }

bool InboxModel::canStepForward() const {
    return inbox::position(ids_, selection_) < static_cast<int>(ids_.size());
}

// ---- Layout

void InboxModel::setWidth(double width) {
    if (width == width_) return;
    bool was = sideBySide();
    width_ = width;
    layoutInputsChanged(was);
}

bool InboxModel::sideBySide() const { return inbox::sideBySide(width_, inspectorOpen_); }

// Widening brings the detail pane on screen, so the selected item is marked read. Narrowing keeps
// it in view only if the user picked it: going from 1000 to 600 with the inspector closed opens
// the reading view for a clicked item, but the list for one selected automatically.
void InboxModel::layoutInputsChanged(bool wasSideBySide) {
    bool now = sideBySide();
    Q_EMIT layoutChanged();
    if (now == wasSideBySide) return;
    if (now)
        markRead(selection_);
    else
        setReading(picked_ && selected() != nullptr);
    Q_EMIT readingChanged();
}

// ---- Read marking

void InboxModel::markRead(const std::optional<std::string>& id) {
    if (!id || !office()) return;
    const InboxItem* item = find(*id);
    if (!item || item->readAt) return;
    // Until the snapshot returns the item with its read time it still looks unread here, so the
    // set stops a second request.
    if (!readAsked_.insert(*id).second) return;
    // The argument is often selection_ itself, which may change before the answer comes, so the
    // callbacks carry their own copy.
    std::string itemId = *id;
    actOnService([itemId](OfficeService& s) { s.markInboxRead(itemId); }, {},
                 [this, itemId](bool ok) {
                     // A failure left it unread: shown again later, it is asked again.
                     if (!ok) readAsked_.erase(itemId);
                 });
}

} // namespace didid
