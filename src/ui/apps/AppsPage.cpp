/*
 * Derives the Apps page's texts and flags from the apps centre on demand and decides when the
 * catalogue is loaded and the connections are synchronised. Signals from the centre are forwarded
 * as appsStateChanged, on which QML rereads the derived properties. Query, category and key
 * changes lead to restartCatalog(), where a job counter lets only the newest request load.
 * connectChanged() turns a newly connected slug into the open access sheet.
 */
#include "ui/apps/AppsPage.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/model/Ports.h"
#include "ui/services/AppsCenter.h"
#include "ui/platform/DesktopActions.h"

#include <QUrl>

namespace didid {

bool appsSearching(const QString& query) {
    for (QChar c : query)
        if (c != u' ' && c != u'\t') return true;
    return false;
}

QString appsSubtitle(size_t active) {
    if (active == 0) return QStringLiteral("Nothing connected yet");
    return QString::number(active) + QStringLiteral(" connected");
}

AppsCatalogStatus appsCatalogStatus(bool catalogEmpty, bool loading, const QString& error,
                                    const QString& query) {
    // Tiles already loaded win over progress and errors, so loading a further page, or failing to,
    // leaves the grid in place. An error is considered only once loading has ended.
    if (!catalogEmpty) return {QStringLiteral("grid"), {}};
    if (loading) return {QStringLiteral("loading"), QStringLiteral("Loading apps…")};
    if (!error.isEmpty()) return {QStringLiteral("error"), error};
    return {QStringLiteral("empty"), QStringLiteral("No apps match “") + query + QStringLiteral("”.")};
}

QString catalogTileAction(const QString& status, const QString& connecting, const QString& slug,
                          bool connectable, bool hovering) {
    if (status == QLatin1String("active")) return {};
    // Tested before hovering, so the tile being connected keeps its spinner when the pointer
    // leaves. While one app connects, other connectable tiles offer "connectDisabled" on hover.
    if (!connecting.isEmpty() && connecting == slug) return QStringLiteral("spinner");
    if (!hovering) return {};
    if (!connectable) return QStringLiteral("setup");
    return connecting.isEmpty() ? QStringLiteral("connect") : QStringLiteral("connectDisabled");
}

AppsPageModel::AppsPageModel(QObject* parent) : AppsPageModel(nullptr, nullptr, nullptr, parent) {}

AppsPageModel::AppsPageModel(AppModel* model, AppsCenter* apps, std::shared_ptr<UiTimers> timers,
                             QObject* parent)
    : AppBound(model, officeOf(model), parent), timers_(timers ? std::move(timers) : std::make_shared<QtTimers>()) {
    if (apps) setApps(apps);
}

AppsPageModel::~AppsPageModel() = default;

void AppsPageModel::setApps(AppsCenter* apps) {
    if (apps_ == apps) return;
    // The old centre's links go first; otherwise its signals would still reach this page.
    for (auto& link : links_) disconnect(link);
    links_.clear();
    apps_ = apps;
    // Ends the wait of a typing pause begun under the previous centre, even when the new one is
    // null.
    ++catalogJob_;
    if (apps_) {
        auto changed = [this] { Q_EMIT appsStateChanged(); };
        // Direct connections run in the order they were made, so keyChanged() updates ok_ and
        // starts the jobs before QML rereads the page's state.
        links_ << connect(apps_, &AppsCenter::keyChanged, this, &AppsPageModel::keyChanged)
               << connect(apps_, &AppsCenter::keyChanged, this, changed)
               << connect(apps_, &AppsCenter::catalogChanged, this, changed)
               << connect(apps_, &AppsCenter::stateChanged, this, changed)
               << connect(apps_, &AppsCenter::connectChanged, this, changed)
               << connect(apps_, &AppsCenter::connectChanged, this, &AppsPageModel::connectChanged);
        // A slug already set when the page opens opens no sheet.
        seenJust_ = QString::fromStdString(apps_->justConnected().value_or(""));
        // Set directly instead of through keyChanged(), which would do nothing if the previous
        // centre's key was ok too, and the new centre would get no first load or sync.
        ok_ = apps_->keyState() == AppsCenter::KeyState::ok;
        restartCatalog();
        runSync();
    }
    Q_EMIT appsChanged();
    Q_EMIT appsStateChanged();
}

void AppsPageModel::setQuery(const QString& q) {
    if (q == query_) return;
    query_ = q;
    Q_EMIT queryChanged();
    Q_EMIT appsStateChanged();
    restartCatalog();
}

void AppsPageModel::setCategory(const QString& c) {
    if (c == category_) return;
    category_ = c;
    Q_EMIT categoryChanged();
    restartCatalog();
}

bool AppsPageModel::locked() const { return !apps_ || apps_->keyState() != AppsCenter::KeyState::ok; }

QString AppsPageModel::subtitle() const {
    if (locked()) return QStringLiteral("Not set up");
    return appsSubtitle(apps_->active().size());
}

// A search hides the connected section, leaving the catalogue's results.
bool AppsPageModel::showConnected() const { return apps_ && !apps_->connections().empty() && !searching(); }

int AppsPageModel::connectionCount() const { return apps_ ? int(apps_->connections().size()) : 0; }

QVariantList AppsPageModel::tabs() const {
    QVariantList out{QVariantMap{{"id", QString()}, {"name", QStringLiteral("Popular")}}};
    if (!apps_) return out;
    int n = 0;
    for (const auto& c : apps_->categories()) {
        // Indices 0 to 11 pass and the thirteenth category stops the loop, so with "Popular" there
        // are at most 13 tabs.
        if (n++ == kMaxTabs) break;
        out << QVariantMap{{"id", QString::fromStdString(c.id)}, {"name", QString::fromStdString(c.name)}};
    }
    return out;
}

AppsCatalogStatus AppsPageModel::status() const {
    if (!apps_) return appsCatalogStatus(true, false, {}, query_);
    return appsCatalogStatus(apps_->catalog().empty(), apps_->loadingCatalog(),
                             QString::fromStdString(apps_->catalogError().value_or("")), query_);
}

bool AppsPageModel::showMore() const { return apps_ && !apps_->catalog().empty() && apps_->hasMore(); }

QVariantMap AppsPageModel::statuses() const {
    QVariantMap out;
    if (!apps_) return out;
    for (const auto& c : apps_->connections())
        out.insert(QString::fromStdString(c.id), QString::fromStdString(std::string(toString(c.status))));
    return out;
}

void AppsPageModel::loadMore() {
    // Continues the listing loaded last; not bound to the page.
    if (!apps_ || apps_->loadingCatalog()) return;
    apps_->loadCatalog(std::nullopt, std::nullopt, true);
}

void AppsPageModel::dismissError() {
    if (apps_) apps_->setConnectError(std::nullopt);
}

void AppsPageModel::closeSheet() {
    if (access_.isEmpty()) return;
    access_.clear();
    Q_EMIT accessChanged();
}

void AppsPageModel::openSettings() {
    if (!model_) return;
    // The request is stored before navigating, so it is in place when the settings page opens.
    model_->setSettingsRequest(std::string("apps"));
    model_->navigation().navigate(Route::page(Route::Kind::settings));
}

void AppsPageModel::openDashboard() { DesktopActions::shared().openWeb(QUrl(dashboardUrl())); }

void AppsPageModel::keyChanged() {
    bool ok = apps_ && apps_->keyState() == AppsCenter::KeyState::ok;
    // Acts only when the key crosses into or out of ok. On leaving, restartCatalog() still
    // advances the counter, which cancels a waiting load, and then returns without a new one.
    if (ok == ok_) return;
    ok_ = ok;
    restartCatalog();
    runSync();
}

void AppsPageModel::connectChanged() {
    if (!apps_) return;
    auto just = QString::fromStdString(apps_->justConnected().value_or(""));
    // connectChanged also fires for other connection news, so the last slug seen is kept to react
    // to each new value once.
    if (just == seenJust_) return;
    seenJust_ = just;
    if (just.isEmpty()) return;
    // Without its row the slug stays for whoever can use it.
    if (!apps_->connection(just.toStdString())) return;
    // Clears the slug at the centre so it is not taken twice. If that raises connectChanged in
    // turn, the nested call stores an empty seenJust_, and the same app can open the sheet again
    // later.
    apps_->setJustConnected(std::nullopt);
    access_ = just;
    Q_EMIT accessChanged();
}

void AppsPageModel::restartCatalog() {
    // Typing two letters within the pause might start jobs 5 and 6. When the first wait ends, 5 no
    // longer matches the counter and it returns, so one load runs. That load reads the query and
    // category at that moment, not as they were when it was scheduled.
    uint64_t job = ++catalogJob_;
    if (!apps_ || !ok_) return;
    auto load = [this, job] {
        if (job != catalogJob_ || !apps_ || !ok_) return;
        std::optional<std::string> category;
        if (!category_.isEmpty()) category = category_.toStdString();
        apps_->loadCatalog(query_.toStdString(), category, false);
    };
    // An empty or blank query, as after clearing the field or picking a tab, loads without the
    // pause.
    if (!searching()) return load();
    timers_->after(kTypingPause, this, load);
}

void AppsPageModel::runSync() {
    if (!apps_ || !ok_) return;
    // A screenshot run shows its demo rows as they are.
    if (qEnvironmentVariableIsSet("DIDID_SNAPSHOT_DIR")) return;
    apps_->sync();
}

} // namespace didid
