#include "ui/shell/PickerModel.h"

#include "agent/process/ExecutableLocator.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/shell/PickerRules.h"

#include <QTime>

namespace didid {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

QVariantMap avatarMap(const Avatar& a) {
    QVariantMap m{{"hue", a.hue}};
    if (a.emoji) m["emoji"] = q(*a.emoji);
    if (a.symbol) m["symbol"] = q(*a.symbol);
    if (a.glyphSeed) m["glyphSeed"] = q(*a.glyphSeed);
    return m;
}
} // namespace

PickerModel::PickerModel(QObject* parent) : PickerModel(AppModel::instance(), parent) {}

PickerModel::PickerModel(AppModel* model, QObject* parent) : QObject(parent), model_(model) {
    if (!model_) return;
    model_->setThemePreview(std::nullopt);
    for (auto signal : {&AppModel::companiesChanged, &AppModel::workspaceStatsChanged, &AppModel::toolPathsChanged})
        connect(model_, signal, this, &PickerModel::rebuild);
    rebuild();
}

void PickerModel::rebuild() {
    QVariantList rows;
    int index = 0;
    for (const auto& c : model_->companies()) {
        QVariantMap row{{"id", q(c.id)},
                        {"name", q(c.name)},
                        {"mission", c.mission.empty() ? QStringLiteral("No description") : q(c.mission)},
                        {"initial", QString::fromStdString(c.name).left(1).toUpper()},
                        {"hint", q(shell::pickerShortcutHint(index))}};
        QVariantList colors;
        for (const auto& p : c.theme.colors)
            colors.push_back(QVariantMap{{"x", p.x}, {"y", p.y}});
        // The theme as the design system's palette reads it.
        row["theme"] = QVariantMap{{"mode", q(std::string(toString(c.theme.mode)))},
                                   {"colors", colors},
                                   {"grain", c.theme.grain},
                                   {"intensity", c.theme.intensity}};
        auto it = model_->workspaceStats().find(c.id);
        row["hasStats"] = it != model_->workspaceStats().end();
        if (it != model_->workspaceStats().end()) {
            auto status = shell::pickerStatus(it->second);
            row["badge"] = status.badge == shell::PickerStatus::Badge::decisions ? QStringLiteral("decisions")
                           : status.badge == shell::PickerStatus::Badge::working ? QStringLiteral("working")
                                                                                 : QString();
            row["badgeText"] = q(status.badgeText);
            row["projectsText"] = q(status.projectsText);
            QVariantList people;
            for (const auto& p : it->second.people)
                people.push_back(QVariantMap{{"name", q(p.name)},
                                             {"status", q(std::string(toString(p.status)))},
                                             {"avatar", avatarMap(p.avatar)}});
            row["people"] = people;
        }
        rows.push_back(row);
        ++index;
    }
    if (rows == rows_) return;
    rows_ = rows;
    Q_EMIT rowsChanged();
    Q_EMIT selectionChanged();
}

QString PickerModel::greeting() const {
    int hour = hour_.value_or(QTime::currentTime().hour());
    return q(shell::greeting(hour, model_ ? model_->settings().string("ceoName") : std::nullopt));
}

QString PickerModel::versionText() const {
    if (!model_) return {};
    const auto& tools = model_->toolPaths();
    if (!tools || !tools->divozoVersion) return {};
    return q("Divozo Code " + *tools->divozoVersion);
}

void PickerModel::setSelected(int v) {
    if (v == selected_) return;
    selected_ = v;
    Q_EMIT selectionChanged();
}

int PickerModel::highlighted() const {
    std::vector<std::string> ids;
    for (const auto& r : rows_)
        ids.push_back(r.toMap().value("id").toString().toStdString());
    return shell::pickerHighlight(hovered_, selected_, ids);
}

void PickerModel::moveUp() { setSelected(shell::pickerMove(selected_, -1, count())); }
void PickerModel::moveDown() { setSelected(shell::pickerMove(selected_, 1, count())); }

void PickerModel::openIndex(int index) {
    if (!model_ || index < 0 || index >= static_cast<int>(model_->companies().size())) return;
    model_->enterWorkspace(model_->companies()[static_cast<size_t>(index)].id);
}

void PickerModel::hoverEnter(const QString& id, int index) {
    hovered_ = id.toStdString();
    selected_ = index;
    Q_EMIT selectionChanged();
}

void PickerModel::hoverLeave(const QString& id) {
    if (!hovered_ || *hovered_ != id.toStdString()) return;
    hovered_.reset();
    Q_EMIT selectionChanged();
}

void PickerModel::newWorkspace() {
    if (model_) model_->beginNewCompany();
}

} // namespace didid
