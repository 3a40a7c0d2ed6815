#pragma once

// The menu of team presets of the team step: one row per preset in catalogue order, with
// the badge on the suggested one and the check on the one the hires came from. The rows
// are values; QML reads them through the singleton `TeamMenus`.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace didid {

struct TeamMenuRow {
    std::string id;
    std::string name;
    std::string symbol;
    std::string bestFor;
    int headcount = 0;
    bool suggested = false;
    bool current = false;
    bool operator==(const TeamMenuRow&) const = default;
};

// `current`: the preset the hires came from, none when they came from none; an id that
// names no preset marks nothing.
std::vector<TeamMenuRow> teamMenuRows(const std::optional<std::string>& current,
                                      const std::string& suggested);

// The row's fill opacity over the primary colour.
double teamMenuRowFill(bool pressed, bool hovering);

class TeamMenusQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TeamMenus)
    QML_SINGLETON

public:
    static TeamMenusQml* create(QQmlEngine*, QJSEngine*) { return new TeamMenusQml; }

    // Rows {presetId, name, symbol, bestFor, headcount, suggested, current}; `current` ""
    // for none.
    Q_INVOKABLE QVariantList rows(const QString& current, const QString& suggested) const;
    Q_INVOKABLE double rowFill(bool pressed, bool hovering) const {
        return teamMenuRowFill(pressed, hovering);
    }

private:
    TeamMenusQml() = default;
};

} // namespace didid
