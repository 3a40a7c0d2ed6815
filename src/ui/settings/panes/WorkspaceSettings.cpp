/*
 * Serves the pane from the model's current snapshot and turns its edits into office writes. The
 * getters read the snapshot at each call, so rebuild() has only the project rows to refill before
 * it emits changed(), which makes QML read the properties again. An edit is first compared with
 * the snapshot, then goes to write() under a key, with a lambda that fills in just the changed
 * field. Without a model or a company, the getters fall back to empty or default values and the
 * edits do nothing.
 */
#include "ui/settings/panes/WorkspaceSettings.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/shared/FolderFacts.h"
#include "ui/views/ViewValues.h"

#include <QColor>
#include <QDir>

#include <algorithm>

namespace didid {

namespace {

// Rows are matched by the project's id, which QML sees under the role name "projectId".
KeyedListModel<WorkspaceProjectItem>* workspaceProjectList(QObject* parent) {
    using Item = WorkspaceProjectItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"projectId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"caption", [](const Item& i) { return QVariant(i.caption); }},
        {"canArchive", [](const Item& i) { return QVariant(i.canArchive); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
    };
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

} // namespace

QString workspaceSwatch(const ThemeColor& color) {
    // Out-of-range points are clamped first. x becomes the hue, held just below a full turn; y
    // runs against saturation: 0 gives 0.96, 0.5 gives 0.5 and 1 gives 0.04, so no swatch is fully
    // grey or fully saturated.
    const double x = std::clamp(color.x, 0.0, 1.0);
    const double y = std::clamp(color.y, 0.0, 1.0);
    return QColor::fromHsvF(float(std::min(x, 0.9999)), float((1 - y) * 0.92 + 0.04), 0.85f).name();
}

QString chiefCaption(const CompanySnapshot& snap) {
    // A missing company and a chief id that matches no employee both end as null here.
    const Employee* chief = snap.company ? snap.employee(snap.company->chiefOfStaffId) : nullptr;
    if (!chief) return QStringLiteral("None yet.");
    return QString::fromStdString(chief->name) +
           QStringLiteral(" runs the team day to day and is your main point of contact.");
}

QString archiveWorkspaceMessage(const CompanySnapshot& snap) {
    return QStringLiteral("All %1 employees will stop working. Their files stay on disk.")
        .arg(qsizetype(snap.employees.size()));
}

WorkspaceSettingsModel::WorkspaceSettingsModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), projects_(workspaceProjectList(this)) {}

WorkspaceSettingsModel::WorkspaceSettingsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), projects_(workspaceProjectList(this)) {
    // Called here and not left to the base constructor, where the virtual call could not reach
    // this class's start() and projects_ would not exist yet.
    start();
}

void WorkspaceSettingsModel::start() {
    // The mask has to cover each snapshot part the getters and rows read; a getter that uses
    // another part needs its flag here, or QML keeps showing the old value. The rebuild() below
    // fills the rows without waiting for a change.
    if (model_)
        model_->onSnap(snap_part::company | snap_part::projects | snap_part::people | snap_part::spend, this,
                       [this] { rebuild(); });
    rebuild();
}

bool WorkspaceSettingsModel::hasCompany() const { return model_ && model_->snap().company; }

QString WorkspaceSettingsModel::name() const {
    return hasCompany() ? QString::fromStdString(model_->snap().company->name) : QString();
}

QString WorkspaceSettingsModel::mission() const {
    return hasCompany() ? QString::fromStdString(model_->snap().company->mission) : QString();
}

QStringList WorkspaceSettingsModel::swatches() const {
    QStringList out;
    if (!hasCompany()) return out;
    for (const auto& c : model_->snap().company->theme.colors) out << workspaceSwatch(c);
    return out;
}

QString WorkspaceSettingsModel::qChiefCaption() const { return model_ ? chiefCaption(model_->snap()) : QString(); }

QString WorkspaceSettingsModel::chiefId() const {
    if (!hasCompany()) return {};
    // Looked up rather than returned as stored, so an id whose employee is gone comes back empty
    // and openChief() goes nowhere.
    const Employee* chief = model_->snap().employee(model_->snap().company->chiefOfStaffId);
    return chief ? QString::fromStdString(chief->id) : QString();
}

QString WorkspaceSettingsModel::spentToday() const {
    return money(model_ ? model_->snap().spendToday : 0, 2, userLocale());
}

QString WorkspaceSettingsModel::spentThisMonth() const {
    return money(model_ ? model_->snap().spendMonth : 0, 2, userLocale());
}

int WorkspaceSettingsModel::hopCap() const {
    // With no company, the default of a fresh CompanySettings is shown.
    return hasCompany() ? int(model_->snap().company->settings.hopCap) : int(CompanySettings{}.hopCap);
}

QString WorkspaceSettingsModel::archiveTitle() const { return QStringLiteral("Archive ") + name() + QStringLiteral("?"); }

QString WorkspaceSettingsModel::archiveMessage() const {
    return model_ ? archiveWorkspaceMessage(model_->snap()) : QString();
}

void WorkspaceSettingsModel::rebuild() {
    std::vector<WorkspaceProjectItem> rows;
    if (model_) {
        const auto& projects = model_->snap().projects;
        const std::string home = QDir::homePath().toStdString();
        for (const auto& p : projects) {
            WorkspaceProjectItem item;
            item.id = QString::fromStdString(p.id);
            item.name = QString::fromStdString(p.name);
            item.caption = p.path ? QString::fromStdString(abbreviatedHome(*p.path, home)) : QStringLiteral("No folder");
            // Depends on the whole list, not on the row: with one project it is false, with two it
            // is true for both.
            item.canArchive = projects.size() >= 2;
            // Asks by the same key that archiveProject() gives to write(), which ties the busy
            // state to this one row.
            item.busy = busy(item.id);
            rows.push_back(std::move(item));
        }
    }
    // The rows are replaced before the signal, so whoever handles changed() already finds the new
    // ones. Without a model the list is emptied.
    projects_->setItems(std::move(rows));
    Q_EMIT changed();
}

void WorkspaceSettingsModel::commitName(const QString& text) {
    if (!hasCompany()) return;
    // Trimmed before both checks: " Acme " over a stored "Acme" writes nothing.
    const std::string next = text.trimmed().toStdString();
    const Company& company = *model_->snap().company;
    if (next.empty() || next == company.name) return;
    // The id and the new text are captured by value, so the lambda does not rely on the snapshot
    // that `company` refers to.
    write(QStringLiteral("name"), [id = company.id, next](OfficeService& s) {
        CompanyChange change;
        change.name = next;
        s.updateCompany(id, change);
    });
}

void WorkspaceSettingsModel::commitMission(const QString& text) {
    if (!hasCompany()) return;
    // Unlike the name, the mission is neither trimmed nor required: clearing it is a valid write.
    const std::string next = text.toStdString();
    const Company& company = *model_->snap().company;
    if (next == company.mission) return;
    write(QStringLiteral("mission"), [id = company.id, next](OfficeService& s) {
        CompanyChange change;
        change.mission = next;
        s.updateCompany(id, change);
    });
}

void WorkspaceSettingsModel::setHopCap(int value) {
    if (!hasCompany()) return;
    // Clamped before the comparison: at 30, a request for 31 becomes 30 again and no write is
    // made.
    const int next = std::clamp(value, minHopCap, maxHopCap);
    const Company& company = *model_->snap().company;
    if (next == company.settings.hopCap) return;
    write(QStringLiteral("hopCap"), [id = company.id, next](OfficeService& s) {
        CompanyChange change;
        change.hopCap = next;
        s.updateCompany(id, change);
    });
}

void WorkspaceSettingsModel::editTheme() {
    if (hasCompany()) model_->companyFlow().beginEdit();
}

void WorkspaceSettingsModel::newProject() {
    if (hasCompany()) model_->projectFlow().beginNew();
}

void WorkspaceSettingsModel::editProject(const QString& projectId) {
    if (!model_) return;
    // An id no longer in the snapshot opens nothing.
    if (const Project* p = model_->snap().project(projectId.toStdString())) model_->projectFlow().beginEdit(*p);
}

void WorkspaceSettingsModel::archiveProject(const QString& projectId) {
    if (!model_ || !model_->snap().project(projectId.toStdString())) return;
    write(projectId, [id = projectId.toStdString()](OfficeService& s) { s.archiveProject(id); });
}

void WorkspaceSettingsModel::openChief() {
    const QString id = chiefId();
    // A non-empty id implies a model, since chiefId() passes through hasCompany().
    if (!id.isEmpty()) model_->navigation().navigate(Route::employee(id.toStdString()));
}

void WorkspaceSettingsModel::archiveWorkspace() {
    if (!hasCompany()) return;
    // The completion callback may run after the model is gone; the guarded pointer then reads null
    // and no picker is shown.
    QPointer<AppModel> model = model_;
    write(QStringLiteral("archive"), [id = model_->snap().company->id](OfficeService& s) { s.archiveCompany(id); },
          [model](bool) {
              if (model) model->showWorkspacePicker();
          });
}

} // namespace didid
