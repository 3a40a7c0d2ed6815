/*
 * Builds the picker's rows from the model's companies and joins in each workspace's figures as
 * they arrive. start() connects the model's signals and the figures to rebuild(), which makes the
 * whole list again and publishes it when it differs. Keyboard and pointer share one selection: the
 * arrows move an index, while hovering sets that index and also remembers the row's id. Opening a
 * row hands its company's id back to the model.
 */
#include "ui/shell/PickerModel.h"

#include "agent/process/ExecutableLocator.h"
#include "ui/app/AppModel.h"
#include "ui/model/QtValues.h"
#include "ui/model/AppSettings.h"
#include "ui/shared/PickerRules.h"

#include <QTime>

namespace didid {

PickerModel::PickerModel(QObject* parent) : PickerModel(nullptr, nullptr, parent) {}

PickerModel::PickerModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent),
      workspaces_(keyedMapList("id",
                               {"id", "name", "mission", "initial", "hint", "theme", "hasStats", "badge", "badgeText",
                                "projectsText", "people"},
                               this)) {
    start();
}

void PickerModel::start() {
    // Without a model there is nothing to follow, and the list stays empty.
    if (!model_) return;
    model_->setThemePreview(std::nullopt);
    for (auto signal : {&AppModel::companiesChanged, &AppModel::toolPathsChanged})
        connect(model_, signal, this, &PickerModel::rebuild);
    connect(model_, &AppModel::startupErrorChanged, this, &PickerModel::startupErrorChanged);
    // Each delivery replaces the whole map, so a workspace left out of it loses its figures in the
    // rebuild.
    observeParts<std::map<std::string, WorkspaceStats>>(WorkspaceStats::parts(),
                                                        [this](std::map<std::string, WorkspaceStats> stats) {
                                                            stats_ = std::move(stats);
                                                            rebuild();
                                                        });
    // Lists the workspaces at once; those without figures yet have hasStats false.
    rebuild();
}

QVariantList PickerModel::rows() const {
    QVariantList out;
    for (const auto& row : workspaces_->items())
        out.push_back(row);
    return out;
}

QString PickerModel::startupError() const {
    return model_ && model_->startupError() ? QString::fromStdString(*model_->startupError()) : QString();
}

void PickerModel::rebuild() {
    if (!model_) return;
    std::vector<QVariantMap> rows;
    // The row's position, which decides its shortcut hint; it has to count the same way as
    // openIndex, which indexes companies() directly.
    int index = 0;
    for (const auto& c : model_->companies()) {
        QVariantMap row{{"id", qText(c.id)},
                        {"name", qText(c.name)},
                        {"mission", c.mission.empty() ? QStringLiteral("No description") : qText(c.mission)},
                        {"initial", QString::fromStdString(c.name).left(1).toUpper()},
                        {"hint", qText(shell::pickerShortcutHint(index))}};
        QVariantList colors;
        for (const auto& p : c.theme.colors)
            colors.push_back(QVariantMap{{"x", p.x}, {"y", p.y}});
        // The theme as the design system's palette reads it.
        row["theme"] = QVariantMap{{"mode", qText(std::string(toString(c.theme.mode)))},
                                   {"colors", colors},
                                   {"grain", c.theme.grain},
                                   {"intensity", c.theme.intensity}};
        // A row without figures has no badge, badgeText, projectsText or people entries at all, so
        // a reader must look at hasStats first.
        auto it = stats_.find(c.id);
        row["hasStats"] = it != stats_.end();
        if (it != stats_.end()) {
            auto status = shell::pickerStatus(it->second);
            row["badge"] = status.badge == shell::PickerStatus::Badge::decisions ? QStringLiteral("decisions")
                           : status.badge == shell::PickerStatus::Badge::working ? QStringLiteral("working")
                                                                                 : QString();
            row["badgeText"] = qText(status.badgeText);
            row["projectsText"] = qText(status.projectsText);
            QVariantList people;
            for (const auto& p : it->second.people)
                people.push_back(QVariantMap{{"name", qText(p.name)},
                                             {"status", qText(std::string(toString(p.status)))},
                                             {"avatar", avatarMap(p.avatar)}});
            row["people"] = people;
        }
        rows.push_back(row);
        ++index;
    }
    if (rows == workspaces_->items()) return;
    workspaces_->setItems(std::move(rows));
    Q_EMIT rowsChanged();
    // The highlighted index is worked out from the row ids, so new rows can change it even when
    // neither the selection nor the hover moved.
    Q_EMIT selectionChanged();
}

// An hour set with setHour wins over the clock. Without a model the greeting is made with no name.
QString PickerModel::greeting() const {
    int hour = hour_.value_or(QTime::currentTime().hour());
    return qText(shell::greeting(hour, model_ ? model_->settings().string("ceoName") : std::nullopt));
}

QString PickerModel::versionText() const {
    if (!model_) return {};
    // Both the tool paths and the version within them can be absent; either way the text is empty.
    const auto& tools = model_->toolPaths();
    if (!tools || !tools->divozoVersion) return {};
    return qText("Divozo Code " + *tools->divozoVersion);
}

void PickerModel::setSelected(int v) {
    if (v == selected_) return;
    selected_ = v;
    Q_EMIT selectionChanged();
}

// The hover is an id and the selection an index, so the rule gets the ids in row order to bring
// the two together into one row index.
int PickerModel::highlighted() const {
    std::vector<std::string> ids;
    for (const auto& r : workspaces_->items())
        ids.push_back(r.value("id").toString().toStdString());
    return shell::pickerHighlight(hovered_, selected_, ids);
}

// The rule gets the row count to place the step, and setSelected signals only if the index really
// changed.
void PickerModel::moveUp() { setSelected(shell::pickerMove(selected_, -1, count())); }
void PickerModel::moveDown() { setSelected(shell::pickerMove(selected_, 1, count())); }

void PickerModel::openIndex(int index) {
    // The range is checked before the cast, as a negative index would turn into a huge size_t.
    // openSelected relies on this too: with no workspaces, selected_ is still 0.
    if (!model_ || index < 0 || index >= static_cast<int>(model_->companies().size())) return;
    model_->enterWorkspace(model_->companies()[static_cast<size_t>(index)].id);
}

// The pointer takes the selection along, so the arrow keys go on from the hovered row. The field
// is set directly to send one signal for both changes.
void PickerModel::hoverEnter(const QString& id, int index) {
    hovered_ = id.toStdString();
    selected_ = index;
    Q_EMIT selectionChanged();
}

void PickerModel::hoverLeave(const QString& id) {
    // Only the row that holds the hover may end it. When the pointer goes from A to B and B's
    // enter comes before A's leave, the late leave finds B's id and changes nothing. The selection
    // stays where the hover put it.
    if (!hovered_ || *hovered_ != id.toStdString()) return;
    hovered_.reset();
    Q_EMIT selectionChanged();
}

void PickerModel::newWorkspace() {
    if (model_) model_->companyFlow().beginNew();
}

} // namespace didid
