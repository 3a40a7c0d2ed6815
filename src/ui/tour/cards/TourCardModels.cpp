/*
 * Ties the check card to its source of findings and converts poses and texts to Qt types for the
 * views. setActions() moves the signal connection to a new source, recompute() builds the pose
 * from the clock and the current findings, and rows() turns that stored pose into maps.
 */
#include "ui/tour/cards/TourCardModels.h"

#include <QVariantMap>

namespace didid {

QStringList ProposedHireModel::meta() {
    return {QString::fromStdString(hireTexts().metaModel), QString::fromStdString(hireTexts().metaReports)};
}

QStringList ProposedHireModel::skills() {
    return {QString::fromStdString(hireTexts().skills[0]), QString::fromStdString(hireTexts().skills[1])};
}

void EngineCheckModel::setActions(TourActions* actions) {
    if (actions == actions_) return;
    // Cuts the old source's connection before the handle is overwritten; on the first call the
    // handle is empty and this does nothing.
    disconnect(toolsChanged_);
    actions_ = actions;
    // A new check's findings show on the next frame even while the clock stands still.
    if (actions)
        toolsChanged_ = connect(actions, &TourActions::toolsChanged, this, &EngineCheckModel::update);
    Q_EMIT actionsChanged();
    update();
}

void EngineCheckModel::recompute() {
    // Stands in while there is no source, including after the source was destroyed and the
    // QPointer became null.
    static const TourActions::Tools none;
    pose_ = enginePose(now(), actions_ ? actions_->tools() : none);
}

QVariantList EngineCheckModel::rows() const {
    // Indexed by the numeric value of ToolMark, so the order here must follow its enumerators.
    static const char* const marks[] = {"pending", "found", "failed", "skipped"};
    QVariantList out;
    for (const auto& row : pose_.rows) {
        out.append(QVariantMap{
            {QStringLiteral("label"), QString::fromStdString(row.label)},
            {QStringLiteral("opacity"), row.opacity},
            {QStringLiteral("offset"), row.offset},
            {QStringLiteral("mark"), QString::fromLatin1(marks[static_cast<int>(row.mark)])},
            {QStringLiteral("status"), QString::fromStdString(row.status)},
            {QStringLiteral("statusOpacity"), row.statusOpacity},
            {QStringLiteral("selectable"), row.selectable},
        });
    }
    return out;
}

} // namespace didid
