/*
 * Builds the preset menu in two stages: plain value rows made from the preset catalogue, then the
 * variant maps QML reads. The fill opacity is worked out apart from the rows.
 */
#include "ui/wizard/firsthires/TeamMenu.h"

#include "core/templates/TeamPresets.h"

#include <QVariantMap>

namespace didid {

// Both marks are set by comparing ids, so one row can carry both. An empty optional equals no id,
// which leaves every row unchecked.
std::vector<TeamMenuRow> teamMenuRows(const std::optional<std::string>& current,
                                      const std::string& suggested) {
    std::vector<TeamMenuRow> out;
    for (const auto& preset : TeamPreset::all())
        out.push_back({preset.id, preset.name, preset.symbol, preset.bestFor, preset.headcount(),
                       preset.id == suggested, current == preset.id});
    return out;
}

// Pressed wins over hovering: a row that is both gets 0.12, not 0.07.
double teamMenuRowFill(bool pressed, bool hovering) {
    if (pressed) return 0.12;
    return hovering ? 0.07 : 0.0;
}

QVariantList TeamMenusQml::rows(const QString& current, const QString& suggested) const {
    std::optional<std::string> from;
    // QML's "" becomes an empty optional here, the form teamMenuRows() takes for no current
    // preset.
    if (!current.isEmpty()) from = current.toStdString();
    QVariantList out;
    for (const auto& row : teamMenuRows(from, suggested.toStdString()))
        out.push_back(QVariantMap{{"presetId", QString::fromStdString(row.id)},
                                  {"name", QString::fromStdString(row.name)},
                                  {"symbol", QString::fromStdString(row.symbol)},
                                  {"bestFor", QString::fromStdString(row.bestFor)},
                                  {"headcount", row.headcount},
                                  {"suggested", row.suggested},
                                  {"current", row.current}});
    return out;
}

} // namespace didid
