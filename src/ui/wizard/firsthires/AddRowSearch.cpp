/*
 * Searches the preset roles for someone to add to a team and keeps the highlighted row for the
 * keyboard. Results are not stored: matches(), down() and roleAt() each run addRowMatches() again
 * on the current query and department, so they agree on the order. A match is an index into
 * TeamPreset::roles(), while the highlight counts rows of the result list; roleAt() turns a row
 * into a role.
 */
#include "ui/wizard/firsthires/AddRowSearch.h"

#include "core/templates/RoleTemplates.h"
#include "ui/model/Text.h"

#include <QVariantMap>
#include <algorithm>

namespace didid {

std::vector<int> addRowMatches(std::string_view query, const std::optional<std::string>& department) {
    // Spaces and tabs only: a line break is part of the needle.
    auto needle = text::trimmedSpacesAndTabs(qText(query)).toLower();
    const auto& roles = TeamPreset::roles();
    std::vector<int> order(roles.size());
    for (size_t i = 0; i < roles.size(); ++i) order[i] = int(i);
    if (department)
        std::stable_partition(order.begin(), order.end(),
                              [&](int i) { return roles[size_t(i)].department.name == *department; });
    std::vector<int> out;
    for (int i : order) {
        if (int(out.size()) == addRowResultLimit) break;
        const auto& role = roles[size_t(i)];
        // The fields are joined into one text, so a query can match a title, a duty or a
        // department. An empty query matches every role and gives the first ones up to the limit.
        auto text = qText(role.seat.title + " " + role.seat.owns + " " + role.department.name).toLower();
        if (needle.isEmpty() || text.contains(needle)) out.push_back(i);
    }
    return out;
}

std::string addRowLabel(int depth, const std::string& leader, const std::optional<std::string>& department) {
    if (depth > 1 || department) return "Add to " + leader + "\u2019s team";
    return "Add someone";
}

std::string roleSymbol(const TeamPreset::Role& role) {
    const auto* found = RoleTemplate::named(role.seat.templateId);
    // A template that is not found gives a null pointer, hence the general symbol.
    return found ? found->symbol : "person";
}

void AddRowSearch::setDepth(int depth) {
    if (depth == depth_) return;
    depth_ = depth;
    Q_EMIT shapeChanged();
}

void AddRowSearch::setLeader(const QString& leader) {
    if (leader == leader_) return;
    leader_ = leader;
    Q_EMIT shapeChanged();
}

void AddRowSearch::setDepartment(const QString& department) {
    if (department == department_) return;
    department_ = department;
    Q_EMIT shapeChanged();
    // The department also reorders the results; depth and leader change only the label, so their
    // setters leave this signal out.
    Q_EMIT matchesChanged();
}

std::optional<std::string> AddRowSearch::departmentValue() const {
    if (department_.isEmpty()) return std::nullopt;
    return department_.toStdString();
}

QString AddRowSearch::label() const {
    return qText(addRowLabel(depth_, leader_.toStdString(), departmentValue()));
}

void AddRowSearch::setQuery(const QString& query) {
    if (query != query_) {
        query_ = query;
        Q_EMIT queryChanged();
        Q_EMIT matchesChanged();
    }
    // Outside the if on purpose: setting the same query again still returns the highlight to the
    // first row.
    setHighlighted(0);
}

void AddRowSearch::setHighlighted(int index) {
    if (index == highlighted_) return;
    highlighted_ = index;
    Q_EMIT highlightedChanged();
}

std::vector<int> AddRowSearch::matchIndexes() const {
    return addRowMatches(query_.toStdString(), departmentValue());
}

QVariantList AddRowSearch::matches() const {
    QVariantList out;
    const auto& roles = TeamPreset::roles();
    for (int i : matchIndexes()) {
        const auto& role = roles[size_t(i)];
        out.push_back(QVariantMap{{"roleIndex", i},
                                  {"title", qText(role.seat.title)},
                                  {"owns", qText(role.seat.owns)},
                                  {"department", qText(role.department.name)},
                                  {"symbol", qText(roleSymbol(role))}});
    }
    return out;
}

void AddRowSearch::down() {
    auto count = int(matchIndexes().size());
    // With no matches count - 1 is -1; the inner max lifts it to 0, so the highlight never turns
    // negative.
    setHighlighted(std::min(highlighted_ + 1, std::max(count - 1, 0)));
}

void AddRowSearch::up() { setHighlighted(std::max(highlighted_ - 1, 0)); }

int AddRowSearch::roleAt(int index) const {
    auto found = matchIndexes();
    // The highlight can be 0 with no results at all, so a row must be checked before it is looked
    // up; -1 means no role.
    if (index < 0 || index >= int(found.size())) return -1;
    return found[size_t(index)];
}

void AddRowSearch::reset() {
    setQuery({});
    setHighlighted(0);
}

} // namespace didid
