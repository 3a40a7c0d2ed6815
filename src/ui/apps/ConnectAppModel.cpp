/*
 * Drives the app picker: a delayed catalogue search, a short list of rows built from its results,
 * and the handover of an app once it is usable. Typing restarts the delay timer, search() asks the
 * centre for a page, and the centre's signals bring the outcome back through rebuild(). The
 * connected signal has two sources: choosing an app that is already active, and connectChanged()
 * noticing a newly connected one.
 */
#include "ui/apps/ConnectAppModel.h"

#include <algorithm>

namespace didid {

namespace {

std::unique_ptr<KeyedListModel<ConnectAppRow>> connectRowList(QObject* parent) {
    using Role = KeyedListModel<ConnectAppRow>::Role;
    auto text = [](std::string ConnectAppRow::*field) {
        return [field](const ConnectAppRow& r) { return QVariant(QString::fromStdString(r.*field)); };
    };
    return std::make_unique<KeyedListModel<ConnectAppRow>>(
        [](const ConnectAppRow& r) { return QString::fromStdString(r.slug); },
        std::vector<Role>{Role{"slug", text(&ConnectAppRow::slug)}, Role{"name", text(&ConnectAppRow::name)},
                          Role{"summary", text(&ConnectAppRow::summary)},
                          Role{"logo", text(&ConnectAppRow::logo)},
                          Role{"active", [](const ConnectAppRow& r) { return QVariant(r.active); }}},
        parent);
}

} // namespace

ConnectAppModel::ConnectAppModel(QObject* parent) : QObject(parent), rows_(connectRowList(this)) {
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, &ConnectAppModel::search);
}

ConnectAppModel::~ConnectAppModel() {
    for (auto& c : watching_) QObject::disconnect(c);
}

void ConnectAppModel::setApps(AppsCenter* apps) {
    if (apps == apps_) return;
    for (auto& c : watching_) QObject::disconnect(c);
    watching_.clear();
    apps_ = apps;
    if (apps_) {
        // Only a later change hands an app over, not the value found on opening.
        lastJust_ = apps_->justConnected();
        watching_.push_back(
            connect(apps_.data(), &AppsCenter::catalogChanged, this, &ConnectAppModel::rebuild));
        watching_.push_back(
            connect(apps_.data(), &AppsCenter::stateChanged, this, &ConnectAppModel::rebuild));
        watching_.push_back(
            connect(apps_.data(), &AppsCenter::connectChanged, this, &ConnectAppModel::connectChanged));
        search();
    }
    // Also runs for a null centre, which empties the rows of the previous one.
    rebuild();
    Q_EMIT appsChanged();
}

void ConnectAppModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    Q_EMIT queryChanged();
    // Each edit restarts the wait, so quick typing ends in one search for the final text. Clearing
    // the field searches at once.
    delay_.stop();
    if (query_.isEmpty())
        search();
    else
        delay_.start();
}

void ConnectAppModel::search() {
    // Drops a pending wait, so a direct search is not followed by a second one for the same text.
    delay_.stop();
    // The text goes as typed: the centre decides what a blank one means.
    if (apps_) apps_->loadPage(query_, QString(), false);
}

void ConnectAppModel::rebuild() {
    std::vector<ConnectAppRow> rows;
    if (apps_) {
        const auto& catalog = apps_->catalog();
        auto n = std::min<size_t>(catalog.size(), kRows);
        for (size_t i = 0; i < n; ++i) {
            const auto& app = catalog[i];
            // A pending or failed connection counts as not active, so its row looks like that of
            // an unconnected app.
            const auto* c = apps_->connection(app.slug);
            rows.push_back(ConnectAppRow{app.slug, app.name, app.summary, app.logo.value_or(""),
                                         c && c->status == AppConnection::Status::active});
        }
    }
    rows_->setItems(std::move(rows));
    Q_EMIT changed();
}

void ConnectAppModel::connectChanged() {
    if (!apps_) return;
    auto just = apps_->justConnected();
    // Hands over only a slug that differs from the last one seen, since connectChanged also
    // reports other changes. With "a" already seen, a repeated "a" is ignored and "b" is handed
    // over.
    bool handOver = just && just != lastJust_;
    // Updated before the centre is called below, so a nested connectChanged compares against
    // current state.
    lastJust_ = just;
    if (handOver) {
        // Consumed first, so no other view takes it too.
        apps_->setJustConnected(std::nullopt);
        // Forgets the slug, so connecting the same app again later counts as new. The local copy
        // in just still holds it for the signal.
        lastJust_.reset();
        Q_EMIT connected(QString::fromStdString(*just));
    }
    Q_EMIT changed();
}

// Empty while there are rows to show. Loading comes before an error, so a retry shows progress
// instead of the earlier failure.
QString ConnectAppModel::emptyText() const {
    if (!apps_ || !apps_->catalog().empty()) return {};
    if (apps_->loadingCatalog()) return QStringLiteral("Loading apps…");
    if (apps_->catalogError()) return QString::fromStdString(*apps_->catalogError());
    return QStringLiteral("No apps match.");
}

// Null when nothing is connecting or when the connecting app is not in the loaded catalogue, for
// instance after a new search. The pointer refers into the centre's catalogue, so use it at once
// and do not store it.
const ComposioApp* ConnectAppModel::waiting() const {
    if (!apps_ || !apps_->connecting()) return nullptr;
    for (const auto& app : apps_->catalog())
        if (app.slug == *apps_->connecting()) return &app;
    return nullptr;
}

QString ConnectAppModel::waitingSlug() const {
    auto* app = waiting();
    return app ? QString::fromStdString(app->slug) : QString();
}

QString ConnectAppModel::waitingName() const {
    auto* app = waiting();
    return app ? QString::fromStdString(app->name) : QString();
}

QString ConnectAppModel::waitingLogo() const {
    auto* app = waiting();
    return app ? QString::fromStdString(app->logo.value_or("")) : QString();
}

void ConnectAppModel::choose(const QString& slug) {
    if (!apps_) return;
    auto key = slug.toStdString();
    const auto* c = apps_->connection(key);
    // Checked before the connecting test, so an app that is already active can be picked while
    // another is still signing in.
    if (c && c->status == AppConnection::Status::active) {
        Q_EMIT connected(slug);
        return;
    }
    // One connection at a time: other choices are ignored until this one ends or is cancelled. A
    // slug the catalogue does not know does nothing.
    if (apps_->connecting()) return;
    if (const auto* app = apps_->catalogApp(key)) apps_->connectApp(*app);
}

void ConnectAppModel::cancel() {
    if (apps_) apps_->cancelConnect();
}

} // namespace didid
