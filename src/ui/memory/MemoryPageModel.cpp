/*
 * Turns the observed memory entries into the tabs, sections and cards that QML shows, and the
 * CEO's presses into office writes. Changes of workspace, project, scope or search end up in
 * follow, which compares one key and restarts the query; showRows takes what it delivers and
 * rebuildCards makes the lists from it. Writes leave rows_ alone: a pin, save or delete marks its
 * card busy, runs through actOnService and shows its result when the query delivers again. Drafts
 * and busy marks are kept by entry id beside the rows and merged into the cards on each rebuild.
 */
#include "ui/memory/MemoryPageModel.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"
#include "ui/platform/DesktopActions.h"

#include <QLocale>
#include <QQmlEngine>

#include <chrono>
#include <filesystem>

namespace didid {

namespace {

// The first function gives an item's key, the pairs after it the role names that QML delegates
// bind to, so a role renamed here has to be renamed there too.
KeyedListModel<MemoryScopeTabItem>* memoryTabList(QObject* parent) {
    using T = MemoryScopeTabItem;
    using Role = KeyedListModel<T>::Role;
    return new KeyedListModel<T>(
        [](const T& t) { return t.key; },
        std::vector<Role>{
            {"key", [](const T& t) { return QVariant(t.key); }},
            {"title", [](const T& t) { return QVariant(t.title); }},
            {"symbol", [](const T& t) { return QVariant(t.symbol); }},
            {"employeeId", [](const T& t) { return QVariant(t.employeeId); }},
            {"avatar", [](const T& t) { return QVariant(t.avatar); }},
            {"dividerBefore", [](const T& t) { return QVariant(t.dividerBefore); }},
            {"selected", [](const T& t) { return QVariant(t.selected); }},
        },
        parent);
}

KeyedListModel<MemorySectionItem>* memorySectionList(QObject* parent) {
    using T = MemorySectionItem;
    using Role = KeyedListModel<T>::Role;
    return new KeyedListModel<T>(
        [](const T& s) { return s.kind; },
        std::vector<Role>{
            {"kind", [](const T& s) { return QVariant(s.kind); }},
            {"title", [](const T& s) { return QVariant(s.title); }},
            {"count", [](const T& s) { return QVariant(s.count); }},
        },
        parent);
}

// The entry's id goes out as memoryId, since id has a meaning of its own in QML.
KeyedListModel<MemoryCardItem>* memoryCardList(QObject* parent) {
    using T = MemoryCardItem;
    using Role = KeyedListModel<T>::Role;
    auto* list = new KeyedListModel<T>(
        [](const T& c) { return c.id; },
        std::vector<Role>{
            {"memoryId", [](const T& c) { return QVariant(c.id); }},
            {"body", [](const T& c) { return QVariant(c.body); }},
            {"pinned", [](const T& c) { return QVariant(c.pinned); }},
            {"litDots", [](const T& c) { return QVariant(c.litDots); }},
            {"importanceTip", [](const T& c) { return QVariant(c.importanceTip); }},
            {"scopeLabel", [](const T& c) { return QVariant(c.scopeLabel); }},
            {"showScope", [](const T& c) { return QVariant(c.showScope); }},
            {"tags", [](const T& c) { return QVariant(c.tags); }},
            {"authorKind", [](const T& c) { return QVariant(c.authorKind); }},
            {"authorId", [](const T& c) { return QVariant(c.authorId); }},
            {"authorText", [](const T& c) { return QVariant(c.authorText); }},
            {"updatedAt", [](const T& c) { return QVariant(c.updatedAt); }},
            {"editing", [](const T& c) { return QVariant(c.editing); }},
            {"busy", [](const T& c) { return QVariant(c.busy); }},
        },
        parent);
    // The page hands these to QML; they stay the page's.
    QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    return list;
}

// A kind's position in MemoryPage::kinds is also its index in cards_ and in rebuildCards' byKind,
// so the three must keep the same order. A kind missing from the table lands on 0.
size_t kindIndex(MemoryKind kind) {
    for (size_t i = 0; i < MemoryPage::kinds.size(); ++i)
        if (MemoryPage::kinds[i] == kind) return i;
    return 0;
}

} // namespace

MemoryPageModel::MemoryPageModel(QObject* parent) : MemoryPageModel(nullptr, nullptr, parent) {}

MemoryPageModel::MemoryPageModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), tabs_(memoryTabList(this)), sections_(memorySectionList(this)) {
    // The lists are made once and later changed through setItems, so a pointer that QML got from
    // cards() stays good for the page's life.
    for (auto& list : cards_)
        list = memoryCardList(this);
    start();
}

void MemoryPageModel::start() {
    if (model_) {
        // Noted before the handlers are connected, so projectMoved reacts to later moves and
        // leaves the starting scope as it is.
        lastProject_ = projectId();
        // Scopes are named by the workspace, its projects, departments and people.
        model_->onSnap(snap_part::company | snap_part::projects | snap_part::departments | snap_part::people, this, [this] {
            // The scope moves first, because the tabs mark it as selected and the followed key
            // contains it. When it does move, setScope has already rebuilt the tabs and followed;
            // the calls below are for the case where it stays. A second follow with the same key
            // returns at once.
            projectMoved();
            Q_EMIT targetChanged();
            rebuildTabs();
            // Cards name scopes by the snapshot; most snapshots (a status line) change none.
            std::string names = MemoryPage::scopeNames(model_->snap());
            if (names != builtNames_) {
                builtNames_ = std::move(names);
                built_.clear();
                rebuildCards();
            }
            follow();
        });
        connect(model_, &AppModel::selectedProjectIdChanged, this, [this] {
            projectMoved();
            rebuildTabs();
            follow();
        });
        connect(model_, &AppModel::selectedCompanyIdChanged, this, &MemoryPageModel::follow);
    }
    rebuildTabs();
    follow();
}

// The observation delivers into showRows on this object, so it is stopped before the members go.
MemoryPageModel::~MemoryPageModel() { observation_.cancel(); }

const CompanySnapshot* MemoryPageModel::snap() const { return model_ ? &model_->snap() : nullptr; }

std::optional<std::string> MemoryPageModel::companyId() const {
    return model_ ? model_->selectedCompanyId() : std::nullopt;
}

std::optional<std::string> MemoryPageModel::projectId() const {
    const Project* p = model_ ? model_->currentProject() : nullptr;
    return p ? std::optional<std::string>(p->id) : std::nullopt;
}

// ---- Scope and search

QString MemoryPageModel::scopeKey() const { return QString::fromStdString(scope_.key()); }

void MemoryPageModel::setScopeKey(const QString& key) {
    if (auto next = MemoryScopeSelection::fromKey(key.toStdString())) setScope(*next);
}

void MemoryPageModel::setScope(const Selection& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    // Another scope closes the composer and drops what was typed in it.
    setComposing(false);
    Q_EMIT scopeChanged();
    Q_EMIT targetChanged();
    rebuildTabs();
    follow();
}

// Runs for snapshots as well as for selection changes, so it compares with the last project seen
// and leaves the chosen scope alone when the project is the same.
void MemoryPageModel::projectMoved() {
    auto now = projectId();
    if (now == lastProject_) return;
    lastProject_ = now;
    setScope(MemoryPage::followProject(scope_, now));
}

void MemoryPageModel::setQuery(const QString& query) {
    if (query == query_) return;
    // Read before the query is replaced, to tell whether a search begins or ends here. That switch
    // shows or hides the scope labels on the rows already present, hence the rebuild; new matches
    // arrive later through follow.
    bool was = searching();
    query_ = query;
    Q_EMIT queryChanged();
    // The empty state's texts are derived from the query, so they are announced again even when
    // empty itself keeps its value.
    Q_EMIT emptyChanged();
    if (was != searching()) rebuildCards();
    follow();
}

bool MemoryPageModel::searching() const { return MemoryPage::searching(query_.toStdString()); }

void MemoryPageModel::rebuildTabs() {
    std::vector<MemoryScopeTabItem> items;
    if (const CompanySnapshot* s = snap()) {
        for (auto& tab : MemoryPage::scopeTabs(*s, model_->currentProject())) {
            MemoryScopeTabItem item;
            item.key = QString::fromStdString(tab.key);
            item.title = QString::fromStdString(tab.title);
            item.symbol = QString::fromStdString(tab.symbol);
            if (tab.value.kind == MemoryScopeSelection::Kind::employee) {
                item.employeeId = QString::fromStdString(tab.value.id);
                if (const Employee* e = s->employee(tab.value.id)) item.avatar = avatarMap(e->avatar);
            }
            item.dividerBefore = tab.dividerBefore;
            item.selected = tab.value == scope_;
            items.push_back(std::move(item));
        }
    }
    tabs_->setItems(std::move(items));
}

// ---- The live list

void MemoryPageModel::follow() {
    // The key holds what the query depends on. followed_ has no value before the first call, so
    // that call gets past the comparison even without a workspace.
    MemoryObservationKey key{companyId(), projectId(), scope_, query_.toStdString()};
    if (followed_ == key) return;
    // Stored before the search delay below, so another call with the same key, such as after a
    // snapshot, doesn't start the wait over. The old rows stay on show until the new query
    // delivers.
    followed_ = key;
    // The running list belongs to another key: it delivers nothing more.
    observation_.cancel();
    uint64_t generation = ++generation_;
    // With no workspace or office there is nothing to read, so the old rows go. loaded_ is left as
    // it is: a page that has had no delivery yet stays "not loaded" instead of showing the empty
    // state.
    if (!key.company || !office()) {
        rows_.clear();
        rebuildCards();
        tellEmpty();
        return;
    }
    if (MemoryPage::searching(key.query) && model_) {
        // Each keystroke starts over, so only a pause in typing searches.
        model_->timers().after(std::chrono::milliseconds(MemoryPage::searchDelayMs), this, [this, generation, key] {
            // Three quick edits may leave three timers with generations 5, 6 and 7; by then
            // generation_ is 7, so the first two do nothing. Clearing the search also raises the
            // number and so drops a waiting timer.
            if (generation == generation_) start(key);
        });
        return;
    }
    start(key);
}

// Needs a key with a company and an office that exists; follow checks both before calling or
// setting the timer. The query captures copies of the key's parts, not the page. A search ignores
// the scope and reads the whole company; its matches, capped at searchLimit, then pass through
// keepCurrentProject, so fewer than the cap may remain. Without search text the scope and its
// owner select the entries.
void MemoryPageModel::start(const MemoryObservationKey& key) {
    std::string search = MemoryPage::searchText(key.query);
    observation_ = observeOnMain<std::vector<MemoryEntry>>(
        anchor(), office()->database(), office()->runtime(),
        [company = *key.company, project = key.project, search, scope = key.scope.memoryScope(),
         owner = key.scope.owner()](Connection& c) {
            if (!search.empty())
                return MemoryPage::keepCurrentProject(Q::searchMemory(c, company, search, MemoryPage::searchLimit),
                                                      project);
            return Q::memories(c, company, scope, owner);
        },
        [this](std::vector<MemoryEntry> rows) { showRows(std::move(rows)); }, true);
}

// The order matters: the rows are replaced first, because entry() looks drafts up in them; drafts
// are dropped before the rebuild, which reads them for the editing flag; and loadedChanged follows
// the rebuild, so its handlers find the cards in place.
void MemoryPageModel::showRows(std::vector<MemoryEntry> rows) {
    rows_ = std::move(rows);
    // An editor whose entry left the list has nothing to save any more.
    std::erase_if(drafts_, [&](const auto& d) { return !entry(d.first); });
    bool first = !loaded_;
    loaded_ = true;
    rebuildCards();
    if (first) Q_EMIT loadedChanged();
    tellEmpty();
}

// empty() is computed from two members and has no setter, so toldEmpty_ remembers what was last
// announced and keeps a delivery that doesn't change it silent.
void MemoryPageModel::tellEmpty() {
    if (empty() == toldEmpty_) return;
    toldEmpty_ = empty();
    Q_EMIT emptyChanged();
}

QString MemoryPageModel::emptySymbol() const {
    return QString::fromStdString(MemoryPage::emptyState(query_.toStdString()).symbol);
}
QString MemoryPageModel::emptyTitle() const {
    return QString::fromStdString(MemoryPage::emptyState(query_.toStdString()).title);
}
QString MemoryPageModel::emptyMessage() const {
    return QString::fromStdString(MemoryPage::emptyState(query_.toStdString()).message);
}

KeyedListBase* MemoryPageModel::cards(const QString& kind) const {
    for (size_t i = 0; i < MemoryPage::kinds.size(); ++i)
        if (qText(toString(MemoryPage::kinds[i])) == kind) return cards_[i];
    return nullptr;
}

const std::vector<MemoryCardItem>& MemoryPageModel::cardItems(MemoryKind kind) const {
    return cards_[kindIndex(kind)]->items();
}

// The pointer leads into rows_ and is dead once showRows or follow replaces or clears them.
// Callers copy what they need before starting a write, and callbacks carry the id instead.
const MemoryEntry* MemoryPageModel::entry(const std::string& id) const {
    for (const auto& e : rows_)
        if (e.id == id) return &e;
    return nullptr;
}

QString MemoryPageModel::dateTip(const QDateTime& at) const {
    QLocale locale = QLocale::system();
    return locale.toString(at.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(at.time(), QLocale::ShortFormat);
}

// Runs after deliveries and also after changes of drafts, busy marks or search, which is why
// unchanged cards are taken from built_. Without a model an empty snapshot stands in for the
// names.
void MemoryPageModel::rebuildCards() {
    static const CompanySnapshot none;
    const CompanySnapshot& s = snap() ? *snap() : none;
    bool showScope = searching();
    // The scope flag is part of a stored card but not of its entry, so comparing entries wouldn't
    // notice the switch; the stored cards have to go.
    if (showScope != builtShowScope_) {
        built_.clear();
        builtShowScope_ = showScope;
    }
    std::unordered_map<std::string, BuiltCard> built;
    built.reserve(rows_.size());
    // One slot for each list in cards_. A kind without entries keeps an empty vector, which clears
    // its list at the end.
    std::array<std::vector<MemoryCardItem>, 5> byKind;
    std::vector<MemorySectionItem> sections;
    for (auto& section : MemoryPage::sections(rows_)) {
        auto& cards = byKind[kindIndex(section.kind)];
        cards.reserve(section.members.size());
        for (size_t at : section.members) {
            const MemoryEntry& e = rows_[at];
            auto was = built_.find(e.id);
            // A card is made anew when its id is unknown or its entry no longer equals the stored
            // copy. With 200 rows and one changed pin, one card is made and 199 are reused.
            if (was == built_.end() || !(was->second.entry == e)) {
                MemoryCardItem c;
                c.id = QString::fromStdString(e.id);
                c.body = QString::fromStdString(e.body);
                c.pinned = e.pinned;
                c.litDots = MemoryPage::litDots(e.importance);
                c.importanceTip = QString::fromStdString(MemoryPage::importanceTip(e.importance));
                c.scopeLabel = QString::fromStdString(MemoryPage::scopeLabel(e, s));
                c.showScope = showScope;
                for (const auto& tag : e.tags)
                    c.tags.push_back(QStringLiteral("#") + QString::fromStdString(tag));
                c.authorKind = qText(toString(e.authorKind));
                c.authorId = QString::fromStdString(e.authorId.value_or(""));
                c.authorText = QString::fromStdString(MemoryPage::authorText(e.authorKind));
                c.updatedAt = QDateTime::fromMSecsSinceEpoch(toMillis(e.updatedAt));
                was = built_.insert_or_assign(e.id, BuiltCard{e, std::move(c)}).first;
            }
            // Editing and busy are set on a copy, since they change while the entry stays equal
            // and must not stick to the stored card. The copy has to be taken before the stored
            // card is moved into built.
            MemoryCardItem c = was->second.card;
            c.editing = drafts_.count(e.id) > 0;
            c.busy = busy_.count(e.id) > 0;
            cards.push_back(std::move(c));
            built.insert({e.id, std::move(was->second)});
        }
        sections.push_back({qText(toString(section.kind)), qText(heading(section.kind)),
                            int(section.members.size())});
    }
    // Entries that weren't shown this time were not moved over, so this assignment drops them and
    // the store doesn't grow with each scope visited.
    built_ = std::move(built);
    // Cards first: a new section finds its cards already there.
    for (size_t i = 0; i < cards_.size(); ++i)
        cards_[i]->setItems(std::move(byKind[i]));
    sections_->setItems(std::move(sections));
}

// ---- The composer

void MemoryPageModel::setComposing(bool on) {
    if (on == composing_) return;
    composing_ = on;
    // Whatever was typed goes with the composer; the next one starts afresh.
    if (!on) resetComposer();
    // Emitted after the reset, so a handler finds the fields already back at their defaults.
    Q_EMIT composingChanged();
}

// Text or tags count as typed, even a single space. A chosen kind or importance doesn't hold the
// composer open and is reset with it.
bool MemoryPageModel::leaveComposer() {
    if (!text_.isEmpty() || !tags_.isEmpty()) return false;
    setComposing(false);
    return true;
}

// The setters emit just for fields that differ. Importance 2 and the kind fact repeat the members'
// initial values, so a reopened composer looks like the first one.
void MemoryPageModel::resetComposer() {
    setText(QString());
    setTags(QString());
    setImportance(2);
    if (kind_ != MemoryKind::fact) {
        kind_ = MemoryKind::fact;
        Q_EMIT kindChanged();
    }
}

QString MemoryPageModel::target() const {
    static const CompanySnapshot none;
    return QString::fromStdString(MemoryPage::target(scope_, snap() ? *snap() : none));
}

void MemoryPageModel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged();
    // canRemember is derived from the text as well as from remembering_, so both places announce
    // it.
    Q_EMIT canRememberChanged();
}

QString MemoryPageModel::counter() const { return MemoryPage::counterText(text_); }

bool MemoryPageModel::overLimit() const { return MemoryPage::characterCount(text_) > MemoryPage::memoryLimit; }

QString MemoryPageModel::kind() const { return qText(toString(kind_)); }

// A name that matches no kind, or names the current one, changes nothing and emits nothing.
void MemoryPageModel::setKind(const QString& kind) {
    for (MemoryKind k : MemoryPage::kinds)
        if (qText(toString(k)) == kind && k != kind_) {
            kind_ = k;
            Q_EMIT kindChanged();
        }
}

QVariantList MemoryPageModel::kinds() {
    QVariantList out;
    for (MemoryKind k : MemoryPage::kinds)
        out.push_back(QVariantMap{{QStringLiteral("kind"), qText(toString(k))},
                                  {QStringLiteral("label"), qText(MemoryPage::kindLabel(k))},
                                  {QStringLiteral("symbol"), qText(symbol(k))}});
    return out;
}

void MemoryPageModel::setImportance(int importance) {
    // Values out of range are ignored rather than clamped: 0 or 4 leaves the earlier choice in
    // place.
    if (importance < 1 || importance > 3 || importance == importance_) return;
    importance_ = importance;
    Q_EMIT importanceChanged();
}

void MemoryPageModel::setTags(const QString& tags) {
    if (tags == tags_) return;
    tags_ = tags;
    Q_EMIT tagsChanged();
}

bool MemoryPageModel::canRemember() const { return !remembering_ && MemoryPage::canRemember(text_); }

void MemoryPageModel::remember() {
    auto company = companyId();
    if (!canRemember() || !company || !composing_) return;
    // Set before the write starts: canRemember is false from here until the callback, which turns
    // away a second press.
    remembering_ = true;
    Q_EMIT canRememberChanged();
    // The scope as it was at the press. The entry is stored there even if the CEO changes tabs
    // meanwhile, and the callback compares it so that a composer opened on another scope in the
    // meantime isn't closed and emptied.
    Selection scope = scope_;
    actOnService(
        [text = text_.toStdString(), kind = kind_, scope, tags = MemoryPage::splitTags(tags_.toStdString()),
         importance = importance_, company](OfficeService& s) {
            s.remember(Caller::human(), text, kind, scope.memoryScope(), tags, importance, company, scope.owner());
        },
        {},
        [this, scope](bool worked) {
            // Cleared whether or not the write worked; otherwise a refused entry could not be sent
            // again.
            remembering_ = false;
            Q_EMIT canRememberChanged();
            // Refused, the composer stays as typed; stored, it closes (unless the CEO moved on).
            if (worked && composing_ && scope_ == scope) {
                setComposing(false);
                Q_EMIT remembered();
            }
        });
}

// ---- A card's actions

void MemoryPageModel::setBusy(const std::string& id, bool busy) {
    // The marks are kept by id outside rows_, so they outlast a delivery that arrives during the
    // write. Pin, save and delete look here before they start, which gives a card one running
    // write at a time.
    if (busy)
        busy_.insert(id);
    else
        busy_.erase(id);
    rebuildCards();
}

void MemoryPageModel::togglePin(const QString& qid) {
    std::string id = qid.toStdString();
    const MemoryEntry* e = entry(id);
    if (!e || busy_.count(id)) return;
    // The wanted state is worked out at the press and sent as a value, so the service is told
    // "pinned" or "not pinned" rather than asked to flip.
    bool pinned = !e->pinned;
    setBusy(id, true);
    // The outcome isn't needed: the card shows the stored pin from the rows, so a refusal leaves
    // it as it was and just frees the card.
    actOnService([id, pinned](OfficeService& s) { s.setMemoryPinned(id, pinned); }, {},
                 [this, id](bool) { setBusy(id, false); });
}

void MemoryPageModel::beginEdit(const QString& qid) {
    std::string id = qid.toStdString();
    const MemoryEntry* e = entry(id);
    if (!e) return;
    // Every edit starts from the stored text.
    drafts_[id] = QString::fromStdString(e->body);
    rebuildCards();
}

void MemoryPageModel::cancelEdit(const QString& qid) {
    if (drafts_.erase(qid.toStdString())) rebuildCards();
}

// True means no editor is open on this card any more, which includes the case where none was. A
// draft whose entry is gone from the rows has nothing to be compared with and is closed.
bool MemoryPageModel::leaveEdit(const QString& qid) {
    const std::string id = qid.toStdString();
    auto it = drafts_.find(id);
    if (it == drafts_.end()) return true;
    const MemoryEntry* e = entry(id);
    if (e && it->second != QString::fromStdString(e->body)) return false;
    cancelEdit(qid);
    return true;
}

QString MemoryPageModel::draft(const QString& id) const {
    auto it = drafts_.find(id.toStdString());
    return it == drafts_.end() ? QString() : it->second;
}

// No rebuild here: a card item carries the editing flag but not the draft, so typing leaves the
// lists alone. Text for a card without an open editor is ignored and can't open one.
void MemoryPageModel::setDraft(const QString& qid, const QString& text) {
    auto it = drafts_.find(qid.toStdString());
    if (it != drafts_.end()) it->second = text;
}

void MemoryPageModel::save(const QString& qid) {
    std::string id = qid.toStdString();
    auto it = drafts_.find(id);
    if (it == drafts_.end() || busy_.count(id) || !MemoryPage::canSave(it->second)) return;
    // A copy of what goes to the service, kept so the callback can tell whether the draft has
    // changed since.
    QString sent = it->second;
    setBusy(id, true);
    actOnService([id, text = sent.toStdString()](OfficeService& s) { s.editMemory(id, text); }, {},
                 [this, id, sent](bool worked) {
                     // Refused, the editor stays open with the CEO's text.
                     if (worked) {
                         // Looked up again, because the draft may have been cancelled or edited
                         // during the write. If "ab" was sent and the draft is now "abc", the
                         // editor stays open with "abc".
                         auto d = drafts_.find(id);
                         if (d != drafts_.end() && d->second == sent) drafts_.erase(d);
                     }
                     // Comes after the draft is erased, because the rebuild it triggers is what
                     // takes the editing flag off the card.
                     setBusy(id, false);
                 });
}

void MemoryPageModel::requestDelete(const QString& id) {
    // An id that isn't in the current rows asks for no confirmation. A second request replaces the
    // first, so one delete at most is pending.
    if (!entry(id.toStdString())) return;
    pendingDelete_ = id.toStdString();
    Q_EMIT pendingDeleteChanged();
}

void MemoryPageModel::cancelDelete() {
    if (!pendingDelete_) return;
    pendingDelete_.reset();
    Q_EMIT pendingDeleteChanged();
}

void MemoryPageModel::confirmDelete() {
    if (!pendingDelete_) return;
    // Copied first, since cancelDelete resets the optional it comes from. The confirmation closes
    // even when the card is busy and the delete isn't sent.
    std::string id = *pendingDelete_;
    cancelDelete();
    if (busy_.count(id)) return;
    setBusy(id, true);
    actOnService([id](OfficeService& s) { s.forget(Caller::human(), id, "Removed by CEO"); }, {},
                 [this, id](bool) { setBusy(id, false); });
}

// ---- The Markdown file

void MemoryPageModel::reveal() {
    const CompanySnapshot* s = snap();
    if (!s || !office()) return;
    // Gives nothing when the scope has no file of its own to show; the press then does nothing.
    auto file = MemoryPage::mirrorFile(scope_, *s, office()->paths());
    if (!file) return;
    OfficeContext* office = this->office();
    // 0: neither is there; 1: the file; 2: only its folder.
    startJob<int>(
        anchor(), office->runtime(), JobKind::read,
        [file = *file] {
            // With an error_code these calls don't throw. A file that can't be examined counts as
            // absent, and the check goes on to its folder.
            std::error_code ec;
            if (std::filesystem::exists(file, ec)) return 1;
            if (std::filesystem::is_directory(file.parent_path(), ec)) return 2;
            return 0;
        },
        [office, file = *file](std::optional<int> found, std::exception_ptr) {
            // A job that ended without a value counts as 0, so the CEO gets the message instead of
            // silence.
            int where = found.value_or(0);
            if (where == 1)
                DesktopActions::shared().reveal(office->runtime(), QString::fromStdString(file.string()));
            else if (where == 2)
                DesktopActions::shared().reveal(office->runtime(), QString::fromStdString(file.parent_path().string()));
            else
                office->report(std::string(MemoryPage::revealMissing));
        });
}

} // namespace didid
