#pragma once

// The add row that closes a level of the first-hires outline: its closed label and, while
// open, the search over the catalogue of hireable roles with the highlighted result. The
// row's open state lives in the step; this holds what lives as long as the row's view.

#include "core/templates/TeamPresets.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

inline constexpr int addRowResultLimit = 6;

// Indexes into TeamPreset::roles() of the results for `query`: the leader's department's
// roles first, then the rest, each in catalogue order; at most six.
std::vector<int> addRowMatches(std::string_view query, const std::optional<std::string>& department);

// "Add someone" at the top level, else "Add to <leader>’s team".
std::string addRowLabel(int depth, const std::string& leader, const std::optional<std::string>& department);

// The symbol of the role's template, "person" without one.
std::string roleSymbol(const TeamPreset::Role& role);

class AddRowSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY shapeChanged)
    Q_PROPERTY(QString leader READ leader WRITE setLeader NOTIFY shapeChanged)
    // The leader's department; "" at the chief's level.
    Q_PROPERTY(QString department READ department WRITE setDepartment NOTIFY shapeChanged)
    Q_PROPERTY(QString label READ label NOTIFY shapeChanged)
    // Every change of the query highlights the first result again.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
    // Results {roleIndex, title, owns, department, symbol}.
    Q_PROPERTY(QVariantList matches READ matches NOTIFY matchesChanged)

public:
    explicit AddRowSearch(QObject* parent = nullptr) : QObject(parent) {}

    int depth() const { return depth_; }
    void setDepth(int depth);
    QString leader() const { return leader_; }
    void setLeader(const QString& leader);
    QString department() const { return department_; }
    void setDepartment(const QString& department);
    QString label() const;
    QString query() const { return query_; }
    void setQuery(const QString& query);
    int highlighted() const { return highlighted_; }
    void setHighlighted(int index);
    QVariantList matches() const;
    std::vector<int> matchIndexes() const;

    // The arrows: one result down or up, staying within the results.
    Q_INVOKABLE void down();
    Q_INVOKABLE void up();
    // The role (its catalogue index) of result `index`; -1 outside the results.
    Q_INVOKABLE int roleAt(int index) const;
    // The row opened: an empty query, the first result highlighted.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void shapeChanged();
    void queryChanged();
    void highlightedChanged();
    void matchesChanged();

private:
    std::optional<std::string> departmentValue() const;

    int depth_ = 1;
    QString leader_;
    QString department_;
    QString query_;
    int highlighted_ = 0;
};

} // namespace didid
