/*
 * Joins the snapshot's employees with the apps centre's grants into one row per employee for the
 * chosen app, and writes grant changes to the office. A change of people, centre state or app
 * leads to rebuild(), which recomputes the rows, name and logo together. The setters do not touch
 * the rows: a new grant shows once the centre's state change has triggered the next rebuild. A
 * bulk change also holds busy_ from its start until its completion callback.
 */
#include "ui/apps/AppAccessModel.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/model/OfficeContext.h"
#include "ui/services/AppsCenter.h"
#include "ui/model/QtValues.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace didid {

namespace {

std::unique_ptr<KeyedListModel<AppAccessRow>> accessRowList(QObject* parent) {
    using Role = KeyedListModel<AppAccessRow>::Role;
    // Makes a role getter from a pointer to a string member, so the id, name and title roles share
    // one conversion.
    auto text = [](std::string AppAccessRow::*field) {
        return [field](const AppAccessRow& r) { return QVariant(QString::fromStdString(r.*field)); };
    };
    return std::make_unique<KeyedListModel<AppAccessRow>>(
        [](const AppAccessRow& r) { return QString::fromStdString(r.id); },
        std::vector<Role>{Role{"employeeId", text(&AppAccessRow::id)},
                          Role{"name", text(&AppAccessRow::name)}, Role{"title", text(&AppAccessRow::title)},
                          Role{"avatar", [](const AppAccessRow& r) { return QVariant(r.avatar); }},
                          Role{"allowed", [](const AppAccessRow& r) { return QVariant(r.allowed); }},
                          Role{"last", [](const AppAccessRow& r) { return QVariant(r.last); }}},
        parent);
}

} // namespace

AppAccessModel::AppAccessModel(QObject* parent) : AppAccessModel(nullptr, nullptr, parent) {}

AppAccessModel::AppAccessModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), rows_(accessRowList(this)) {
    // Runs after the initialiser list has made rows_, which rebuild() both reads and replaces.
    start();
}

void AppAccessModel::start() {
    if (model_) {
        model_->onSnap(snap_part::people, this, [this] { rebuild(); });
        connect(&model_->pages().apps(), &AppsCenter::stateChanged, this, &AppAccessModel::rebuild);
    }
}

AppAccessModel::~AppAccessModel() = default;

void AppAccessModel::setApp(const QString& app) {
    if (app == app_) return;
    app_ = app;
    rebuild();
    Q_EMIT appChanged();
}

// Builds the new state in locals first, so it can be compared with the stored state before
// replacing it. Without a model or an app the locals stay empty, which clears the rows, name and
// logo.
void AppAccessModel::rebuild() {
    std::vector<std::string> granted;
    std::vector<AppAccessRow> rows;
    QString name, logo;
    if (model_ && !app_.isEmpty()) {
        auto slug = app_.toStdString();
        // A connection wins over the catalogue entry; with neither, name and logo stay empty.
        if (const auto* c = model_->pages().apps().connection(slug)) {
            name = QString::fromStdString(c->name);
            logo = QString::fromStdString(c->logoURL.value_or(""));
        } else if (const auto* a = model_->pages().apps().catalogApp(slug)) {
            name = QString::fromStdString(a->name);
            logo = QString::fromStdString(a->logo.value_or(""));
        }
        const auto& grants = model_->pages().apps().grants();
        if (auto it = grants.find(app_.toStdString()); it != grants.end())
            granted.assign(it->second.begin(), it->second.end());
        for (const auto& e : model_->snap().employees) {
            // The binary search needs the granted ids in ascending order, and they are copied
            // above in the order the centre holds them. A container with another order would need
            // a sort here, or granted employees could show as not allowed.
            bool allowed = std::binary_search(granted.begin(), granted.end(), e.id);
            rows.push_back(AppAccessRow{e.id, e.name, e.title, avatarMap(e.avatar), allowed, false});
        }
    }
    if (!rows.empty()) rows.back().last = true;
    // Must come before the moves below, which empty the locals. The grants are compared apart from
    // the rows because they may hold an id that matches no employee: no row changes then, but
    // canNoOne() does.
    bool same = granted == granted_ && rows == rows_->items() && name == name_ && logo == logoURL_;
    granted_ = std::move(granted);
    name_ = name;
    logoURL_ = logo;
    rows_->setItems(std::move(rows));
    if (!same) Q_EMIT changed();
}

// False for an empty list as well as when every employee already has the app.
bool AppAccessModel::canEveryone() const {
    const auto& rows = rows_->items();
    return std::any_of(rows.begin(), rows.end(), [](const AppAccessRow& r) { return !r.allowed; });
}

QVariantList AppAccessModel::users() const {
    QVariantList out;
    for (const auto& r : rows_->items())
        if (r.allowed)
            out.push_back(QVariantMap{{"id", QString::fromStdString(r.id)},
                                      {"name", QString::fromStdString(r.name)},
                                      {"avatar", r.avatar}});
    return out;
}

QString AppAccessModel::usage() const {
    std::vector<std::string> names;
    for (const auto& r : rows_->items())
        if (r.allowed) names.push_back(r.name);
    return usageText(names);
}

// For "  Ada Lovelace" start is 2 and the next space is at 5, so three characters are taken:
// "Ada". With no later space, find() gives npos and substr() stops at the end of the string.
std::string AppAccessModel::firstName(const std::string& name) {
    auto start = name.find_first_not_of(' ');
    if (start == std::string::npos) return name;
    return name.substr(start, name.find(' ', start) - start);
}

// Four names starting with Ada and Ben give "Ada, Ben +2", the number being those not named.
QString AppAccessModel::usageText(const std::vector<std::string>& names) {
    auto first = [&](size_t i) { return QString::fromStdString(firstName(names[i])); };
    switch (names.size()) {
    case 0: return QStringLiteral("No one can use it yet");
    case 1: return first(0);
    case 2: return first(0) + QStringLiteral(" and ") + first(1);
    default:
        return first(0) + QStringLiteral(", ") + first(1) + QStringLiteral(" +") +
               QString::number(names.size() - 2);
    }
}

// Any status other than "pending" or "failed" falls through to the usage text.
QString AppAccessModel::statusLine(const QString& status, const QString& usage) {
    if (status == QLatin1String("pending")) return QStringLiteral("Finish signing in, in your browser");
    if (status == QLatin1String("failed")) return QStringLiteral("Sign-in didn't finish");
    return usage;
}

void AppAccessModel::setAllowed(const QString& employeeId, bool allowed) {
    if (!model_ || !office() || app_.isEmpty() || employeeId.isEmpty()) return;
    // On failure the switch goes on showing the stored grant, and the toast says why.
    actOnService([app = app_.toStdString(), employee = employeeId.toStdString(), allowed](OfficeService& s) {
        s.setApp(app, employee, allowed);
    });
}

void AppAccessModel::setAll(bool allowed) {
    // A second bulk change is ignored while one is being written; setAllowed() does not look at
    // busy_.
    if (!model_ || !office() || app_.isEmpty() || busy_) return;
    // Copies the ids now, so the loop works through the list as it stood at the click even if a
    // rebuild replaces the rows meanwhile.
    std::vector<std::string> ids;
    for (const auto& r : rows_->items()) ids.push_back(r.id);
    // Set before the work is handed over, so that even a completion arriving at once would leave
    // the flag false.
    busy_ = true;
    Q_EMIT busyChanged();
    actOnService(
        [app = app_.toStdString(), ids = std::move(ids), allowed](OfficeService& s) {
            // Each its own write: one failure leaves the others, and the first is told.
            std::exception_ptr first;
            for (const auto& id : ids) {
                try {
                    s.setApp(app, id, allowed);
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
            // Thrown only after the loop, so with three employees and a failure on the second, the
            // third is still written before the error is passed on.
            if (first) std::rethrow_exception(first);
        },
        {},
        [this](bool) {
            // The result flag is ignored: success and failure both end the busy state.
            busy_ = false;
            Q_EMIT busyChanged();
        });
}

} // namespace didid
