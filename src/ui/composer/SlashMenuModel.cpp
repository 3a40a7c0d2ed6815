/*
 * Turns the draft, the employee and the agent tool's command lists into the rows of a slash menu.
 * Each change of these ends in recompute, which asks SlashCommands for suggestions and stops when
 * they equal the current ones; otherwise showRows updates the keyed list before rowsChanged goes
 * out. suggestions_ may hold a name twice while the rows hold it once, so a row number counts
 * rows, not suggestions.
 */
#include "ui/composer/SlashMenuModel.h"

#include "ui/app/LiveState.h"
#include "ui/composer/SlashCommands.h"

#include <algorithm>
#include <set>

namespace didid {

SlashMenuModel::SlashMenuModel(LiveState* live, QObject* parent)
    : QObject(parent), live_(live),
      rows_(std::make_unique<KeyedListModel<SlashMenuRow>>(
          [](const SlashMenuRow& r) { return QString::fromStdString(r.name); },
          std::vector<KeyedListModel<SlashMenuRow>::Role>{
              {"name", [](const SlashMenuRow& r) { return QVariant(QString::fromStdString(r.name)); }},
              {"blurb", [](const SlashMenuRow& r) { return QVariant(QString::fromStdString(r.blurb.value_or(""))); }},
              {"isNative", [](const SlashMenuRow& r) { return QVariant(r.native); }},
          })) {
    if (!live_) return;
    connect(live_, &LiveState::liveChanged, this, [this](unsigned fields) {
        // The signal carries a bit set of changed fields; changes that leave the slash commands
        // alone need no new suggestions.
        if (fields & LiveActivity::fSlashCommands) recompute();
    });
    connect(live_, &LiveState::knownSlashCommandsChanged, this, &SlashMenuModel::recompute);
}

SlashMenuModel::~SlashMenuModel() = default;

KeyedListBase* SlashMenuModel::rowsModel() const { return rows_.get(); }

void SlashMenuModel::setEmployee(std::string employeeId) {
    if (employeeId == employeeId_) return;
    employeeId_ = std::move(employeeId);
    recompute();
}

void SlashMenuModel::setDraft(const QString& draft) {
    std::string next = draft.toStdString();
    if (next == draft_) return;
    draft_ = std::move(next);
    recompute();
}

void SlashMenuModel::recompute() {
    // agentNames returns a reference that can point into its arguments, so these empty lists are
    // static: temporaries would be gone before names is read.
    static const std::map<std::string, std::vector<std::string>> noneReported;
    static const std::optional<std::vector<std::string>> noneKnown;
    const auto& names = live_ ? SlashCommands::agentNames(live_->live().slashCommands, employeeId_,
                                                          live_->knownSlashCommands())
                              : SlashCommands::agentNames(noneReported, employeeId_, noneKnown);
    auto next = SlashCommands::suggestions(draft_, names);
    // Equal suggestions leave the rows untouched, descriptions included; refreshBlurbs therefore
    // calls showRows directly.
    if (next == suggestions_) return;
    suggestions_ = std::move(next);
    showRows();
    Q_EMIT rowsChanged();
}

void SlashMenuModel::showRows() {
    std::vector<SlashMenuRow> rows;
    std::set<std::string> seen;
    for (const auto& name : suggestions_)
        // A name the agent reported twice shows once.
        if (seen.insert(name).second)
            rows.push_back({name, SlashCommands::blurb(name), SlashCommands::isNative(name)});
    rows_->setItems(std::move(rows));
}

// selected_ keeps the number last set and is clamped only on reading: with 3 rows a stored 5 reads
// as 2, and as 5 again once there are 6 rows. The empty check comes first because the upper bound
// would otherwise be -1, below the lower one.
int SlashMenuModel::selected() const {
    if (suggestions_.empty()) return 0;
    return std::clamp(selected_, 0, static_cast<int>(rows_->items().size()) - 1);
}

void SlashMenuModel::setSelected(int row) {
    if (row == selected_) return;
    selected_ = row;
    Q_EMIT selectedChanged();
}

std::vector<std::string> SlashMenuModel::rowNames() const {
    std::vector<std::string> out;
    for (const auto& row : rows_->items()) out.push_back(row.name);
    return out;
}

std::optional<std::string> SlashMenuModel::highlighted() const {
    if (suggestions_.empty()) return std::nullopt;
    // In range because non-empty suggestions give at least one row and selected() clamps to the
    // rows.
    return rows_->items()[static_cast<size_t>(selected())].name;
}

QString SlashMenuModel::hint() const { return QStringLiteral("↑↓ to choose · Tab to complete · Enter to run"); }

} // namespace didid
