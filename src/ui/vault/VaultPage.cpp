/*
 * Feeds the vault page its searchable list of logins and passes the page's actions on to the vault
 * store. Work is split in two: rebuild() formats every row and its search text into a cache when
 * the store or the employees change, and filter() picks rows from that cache for the current
 * query. Actions look a login up by id in the store, and their results come back through
 * stateChanged, which rebuilds the list. A smaller model at the end offers the same logins to a
 * chooser.
 */
#include "ui/vault/VaultPage.h"

#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"
#include "ui/services/VaultCenter.h"
#include "ui/vault/VaultEditor.h"
#include "ui/views/ViewValues.h"

namespace didid {

namespace {

KeyedListModel<VaultRowItem>* vaultRowList(QObject* parent) {
    using L = KeyedListModel<VaultRowItem>;
    using R = VaultRowItem;
    // The first function gives each row its key, the login's id. In QML `id` has a meaning of its
    // own, so the role is called `itemId`.
    return new L([](const R& r) { return r.id; },
                 {{"itemId", [](const R& r) { return QVariant(r.id); }},
                  {"name", [](const R& r) { return QVariant(r.name); }},
                  {"site", [](const R& r) { return QVariant(r.site); }},
                  {"sitesText", [](const R& r) { return QVariant(r.sitesText); }},
                  {"hasCode", [](const R& r) { return QVariant(r.hasCode); }},
                  {"askEachTime", [](const R& r) { return QVariant(r.askEachTime); }},
                  {"username", [](const R& r) { return QVariant(r.username); }},
                  {"detail", [](const R& r) { return QVariant(r.detail); }},
                  {"lastUse", [](const R& r) { return QVariant(r.lastUse); }},
                  {"people", [](const R& r) { return QVariant(r.people); }},
                  {"last", [](const R& r) { return QVariant(r.last); }}},
                 parent);
}

// The separator goes before every part but the first, so one part stands alone and no parts give
// an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
    return out;
}

} // namespace

namespace {

// Lower-cased here, so a query must be lower-cased too before it is compared. Name, sites and
// username form one string, which lets "mail ann" match across two neighbouring fields.
QString searchTextOf(const VaultItem& item, const std::string& username) {
    return qText(item.name + " " + joined(item.sites, " ") + " " + username).toLower();
}

} // namespace

// Returns positions in state.items, in their order, not copies of the items. A blank query matches
// all of them, and a login without a known username is searched by name and sites alone.
std::vector<size_t> vaultMatches(const VaultState& state, const QString& query) {
    auto q = text::trimmedSpacesAndTabs(query).toLower();
    std::vector<size_t> out;
    for (size_t i = 0; i < state.items.size(); ++i) {
        const auto& item = state.items[i];
        if (!q.isEmpty()) {
            auto user = state.usernames.find(item.id);
            if (!searchTextOf(item, user == state.usernames.end() ? std::string() : user->second).contains(q)) continue;
        }
        out.push_back(i);
    }
    return out;
}

// Zero gets a sentence instead of a count; otherwise it reads "1 login" or "2 logins".
QString vaultSubtitle(size_t logins) {
    if (logins == 0) return QStringLiteral("Encrypted on this computer. Your team signs in without ever seeing a password.");
    return QString::number(logins) + (logins == 1 ? QStringLiteral(" login") : QStringLiteral(" logins")) +
           QStringLiteral(" · encrypted on this computer");
}

// Builds rows and search texts side by side: entry i of one belongs to entry i of the other, and
// vaultRowsMatching() depends on that. Anything that skips or reorders a login must do so in both.
VaultRowsCache vaultRowsCache(const VaultState& state, const CompanySnapshot& snap,
                              std::chrono::system_clock::time_point now, const std::string& locale) {
    VaultRowsCache cache;
    for (const auto& item : state.items) {
        VaultRowItem r;
        r.id = qText(item.id);
        r.name = qText(item.name);
        r.site = item.sites.empty() ? QString() : qText(item.sites.front());
        r.sitesText = qText(joined(item.sites, ", "));
        r.hasCode = item.hasCode;
        r.askEachTime = item.askEachTime;
        std::string username;
        if (auto u = state.usernames.find(item.id); u != state.usernames.end()) username = u->second;
        r.username = qText(username);
        QStringList detail;
        if (!r.username.isEmpty()) detail << r.username;
        if (!r.sitesText.isEmpty()) detail << r.sitesText;
        // With both parts this reads "ann · example.com"; with only one, no dot is left hanging.
        r.detail = detail.join(QStringLiteral(" · "));
        if (auto uses = state.uses.find(item.id); uses != state.uses.end() && !uses->second.empty()) {
            // Only the first entry is used, and the check above makes sure there is one.
            const auto& use = uses->second.front();
            const Employee* who = snap.employee(use.employeeId);
            r.lastUse = (who ? qText(who->firstName()) : QStringLiteral("Someone")) + QStringLiteral(" · ") +
                        relativeTime(use.at, now, locale);
        }
        // Walking the snapshot's employees rather than the granted ids gives every row the same
        // order of people, and leaves out ids that match no current employee.
        if (auto g = state.grants.find(item.id); g != state.grants.end())
            for (const auto& e : snap.employees)
                if (g->second.count(e.id))
                    r.people.push_back(QVariantMap{{"name", qText(e.name)},
                                                   {"avatar", avatarMap(e.avatar)},
                                                   {"status", qText(std::string(toString(e.status)))}});
        // Must come before the next login, once per row, to keep the two lists in step.
        cache.searchText.push_back(searchTextOf(item, username));
        cache.rows.push_back(std::move(r));
    }
    return cache;
}

// Works on copies of the cached rows, so the cache can serve the next query unchanged.
std::vector<VaultRowItem> vaultRowsMatching(const VaultRowsCache& cache, const QString& query) {
    auto q = text::trimmedSpacesAndTabs(query).toLower();
    std::vector<VaultRowItem> rows;
    for (size_t i = 0; i < cache.rows.size(); ++i)
        if (q.isEmpty() || cache.searchText[i].contains(q)) rows.push_back(cache.rows[i]);
    // Which row is last depends on the query, so it is marked after filtering. With rows A, B and
    // C and a query matching A and B, B is marked; in the cache none is.
    if (!rows.empty()) rows.back().last = true;
    return rows;
}

std::vector<VaultRowItem> vaultRows(const VaultState& state, const CompanySnapshot& snap, const QString& query,
                                    std::chrono::system_clock::time_point now, const std::string& locale) {
    return vaultRowsMatching(vaultRowsCache(state, snap, now, locale), query);
}

VaultPageModel::VaultPageModel(QObject* parent) : VaultPageModel(nullptr, parent) {}

VaultPageModel::VaultPageModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent), rows_(vaultRowList(this)) {
    // Both constructors end up here, so the page has an editor and a list, empty without a model,
    // from the start.
    start();
}

void VaultPageModel::start() {
    // Made again as QML binds the page: QML begins it before it reads a property, so
    // nothing holds the unbound editor yet.
    delete editor_;
    // The page is the editor's parent and destroys it along with itself.
    editor_ = new VaultEditorModel(model_, this);
    if (model_) {
        connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &VaultPageModel::rebuild);
        // Rows show names, avatars and status of employees, so a change there needs a rebuild even
        // when the vault stays the same.
        model_->onSnap(snap_part::employees, this, [this] { rebuild(); });
    }
    // The signals only report later changes; what the store already holds has to be read now.
    rebuild();
}

VaultPageModel::~VaultPageModel() = default;

VaultCenter* VaultPageModel::vault() const { return model_ ? &model_->pages().vault() : nullptr; }

// The cache doesn't depend on the query, so filtering is enough here.
void VaultPageModel::setQuery(const QString& q) {
    if (q == query_) return;
    query_ = q;
    Q_EMIT queryChanged();
    filter();
}

bool VaultPageModel::hasLogins() const { return model_ && !model_->pages().vault().items().empty(); }

QString VaultPageModel::subtitle() const { return vaultSubtitle(model_ ? model_->pages().vault().items().size() : 0); }

// Stays empty when the vault itself is empty, so an empty vault isn't reported as a failed search.
// The query is quoted as typed, although matching trims it and ignores case.
QString VaultPageModel::noMatch() const {
    if (!hasLogins() || rows_->count() > 0) return {};
    return QStringLiteral("No logins match “") + query_ + QStringLiteral("”.");
}

// Times such as the last use are worded against the clock at this moment and keep that wording
// until the next rebuild, however often the query changes.
void VaultPageModel::rebuild() {
    if (!model_) return;
    cache_ = vaultRowsCache(model_->pages().vault().state(), model_->snap(), std::chrono::system_clock::now(), userLocale());
    filter();
}

// A keystroke: the rows built with the vault filtered again, nothing opened or formatted.
void VaultPageModel::filter() {
    // The rows are replaced before the signal, so a listener that calls noMatch() sees the new
    // count.
    rows_->setItems(vaultRowsMatching(cache_, query_));
    Q_EMIT rowsChanged();
}

void VaultPageModel::add() {
    if (model_) model_->pages().vault().beginAdding();
}

// An id the store doesn't know does nothing. The page doesn't open the editor itself: the store's
// draft changes, and the editor picks it up in follow().
void VaultPageModel::edit(const QString& id) {
    if (!model_) return;
    if (const VaultItem* item = model_->pages().vault().item(id.toStdString())) model_->pages().vault().beginEditing(*item);
}

void VaultPageModel::copyUsername(const QString& id) {
    if (!model_) return;
    const VaultItem* item = model_->pages().vault().item(id.toStdString());
    if (!item) return;
    auto name = model_->pages().vault().username(*item);
    // An empty username is not copied, so the clipboard keeps what it had.
    if (!name.empty()) DesktopActions::shared().copyText(qText(name));
}

void VaultPageModel::copyPassword(const QString& id) {
    if (!model_) return;
    // The store does the copying itself, so the password never passes through this model, unlike
    // the username above.
    if (const VaultItem* item = model_->pages().vault().item(id.toStdString())) model_->pages().vault().copyPassword(*item);
}

void VaultPageModel::remove(const QString& id) {
    if (model_) model_->pages().vault().remove(id.toStdString());
}

// Names the login as stored, whereas the editor's own question uses the name as typed.
QString VaultPageModel::deleteTitle(const QString& id) const {
    const VaultItem* item = model_ ? model_->pages().vault().item(id.toStdString()) : nullptr;
    return QStringLiteral("Delete the ") + (item ? qText(item->name) : QString()) + QStringLiteral(" login?");
}

// ---- Logins for a chooser

VaultLoginsModel::VaultLoginsModel(QObject* parent) : VaultLoginsModel(nullptr, parent) {}

VaultLoginsModel::VaultLoginsModel(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

// Fills the list once even without a model, then again on each change of the store.
void VaultLoginsModel::start() {
    if (model_) connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &VaultLoginsModel::rebuild);
    rebuild();
}

void VaultLoginsModel::rebuild() {
    QVariantList next;
    if (model_)
        for (const auto& item : model_->pages().vault().items())
            next.push_back(QVariantMap{{"id", qText(item.id)},
                                       {"name", qText(item.name)},
                                       {"site", item.sites.empty() ? QString() : qText(item.sites.front())},
                                       {"sitesText", qText(joined(item.sites, ", "))}});
    // The store's signal also covers changes that don't show here, such as a new use. Comparing
    // the finished lists keeps the chooser from being reset for those.
    if (next == logins_) return;
    logins_ = std::move(next);
    Q_EMIT loginsChanged();
}

// Leaves the given selection as it is and returns a new one. From [a, b], toggling a gives [b] and
// toggling c gives [a, b, c]; new ids go to the end, and repeated ones are all removed together.
QStringList VaultLoginsModel::toggled(const QStringList& selection, const QString& id) {
    QStringList out = selection;
    if (out.contains(id))
        out.removeAll(id);
    else
        out.push_back(id);
    return out;
}

} // namespace didid
