/*
 * Decides what an operation changes in an employee's row and sends that change through the office
 * service. The rules are stateless and work on the row they are given; the methods of the settings
 * object wrap a rule in a callback and hand it to edit. There the service calls the rule with the
 * stored row, and the row before and after is compared to tell whether to announce a save.
 */
#include "ui/modelpicker/ModelSettings.h"

#include "agent/office/OfficeService.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/modelpicker/ModelPickerText.h"

#include <algorithm>

namespace didid {

// ---- Rules

EmployeeChange ModelRules::select(const Employee&, const ModelChoice& choice) {
    EmployeeChange change;
    change.model = choice.id;
    if (!choice.supportsFast) change.fastMode = false;
    return change;
}

EmployeeChange ModelRules::setEffort(const Employee&, std::optional<EffortLevel> level) {
    EmployeeChange change;
    // Both branches yield an optional string, so clearing assigns an empty one of that type, not a
    // bare nullopt.
    change.effort = level ? std::optional<std::string>(std::string(toString(*level))) : std::nullopt;
    return change;
}

std::optional<EmployeeChange> ModelRules::setFast(const Employee& stored, bool on) {
    if (on && !picker::fastSupported(stored.model)) return std::nullopt;
    EmployeeChange change;
    change.fastMode = on;
    return change;
}

std::optional<EmployeeChange> ModelRules::toggleFast(const Employee& stored) {
    // Fast mode stored as on for a model without it counts as off. Toggling then asks to switch it
    // on, which setFast refuses, so the result is no change.
    const bool inEffect = stored.fastMode && picker::fastSupported(stored.model);
    return setFast(stored, !inEffect);
}

std::optional<EffortLevel> ModelRules::nextEffort(const Employee& stored) {
    const auto levels = picker::levelsOf(stored.model);
    if (levels.empty()) return std::nullopt;
    const auto current = picker::levelInEffect(stored.model, stored.effort);
    // With levels A, B and C, no level leads to A, A to B, and C to none. A level that is not in
    // the list starts again at A.
    auto at = current ? std::find(levels.begin(), levels.end(), *current) : levels.end();
    if (at == levels.end()) return levels.front();
    ++at;
    if (at == levels.end()) return std::nullopt;
    return *at;
}

std::optional<EmployeeChange> ModelRules::cycleEffort(const Employee& stored) {
    // nextEffort answers none both after the last level and for a model without levels. This test
    // tells them apart; without it, cycling on a model that takes no levels would clear the stored
    // effort.
    if (picker::levelsOf(stored.model).empty()) return std::nullopt;
    return setEffort(stored, nextEffort(stored));
}

// ---- Writing them

ModelSettings::ModelSettings(QObject* parent) : ModelSettings(nullptr, {}, parent) {}

ModelSettings::ModelSettings(OfficeRef office, std::string employeeId, QObject* parent)
    : AppBound(nullptr, office, parent), employeeId_(std::move(employeeId)) {}

void ModelSettings::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    Q_EMIT employeeIdChanged();
}

void ModelSettings::select(const QString& model) {
    const ModelChoice* choice = ModelChoice::find(model.toStdString());
    if (!choice) return;
    // The pointer is captured, not a copy, so the catalogue entry must stay valid until the write
    // has run.
    edit([choice](const Employee& stored) { return std::optional(ModelRules::select(stored, *choice)); });
}

int ModelSettings::currentCount() {
    auto n = std::count_if(ModelChoice::all().begin(), ModelChoice::all().end(),
                           [](const ModelChoice& m) { return m.current; });
    return static_cast<int>(std::min<std::ptrdiff_t>(n, 9));
}

void ModelSettings::selectCurrent(int n) {
    int seen = 0;
    for (const auto& m : ModelChoice::all()) {
        if (!m.current) continue;
        // Counting begins at 1, so zero and negative numbers match nothing. The limit of 9 agrees
        // with currentCount.
        if (++seen == n && n <= 9) return select(QString::fromStdString(m.id));
    }
}

void ModelSettings::setEffort(const QString& level) {
    auto parsed = fromString<EffortLevel>(level.toStdString());
    edit([parsed](const Employee& stored) { return std::optional(ModelRules::setEffort(stored, parsed)); });
}

void ModelSettings::cycleEffort() {
    edit([](const Employee& stored) { return ModelRules::cycleEffort(stored); });
}

void ModelSettings::setFast(bool on) {
    edit([on](const Employee& stored) { return ModelRules::setFast(stored, on); });
}

void ModelSettings::toggleFast() {
    edit([](const Employee& stored) { return ModelRules::toggleFast(stored); });
}

void ModelSettings::edit(std::function<std::optional<EmployeeChange>(const Employee&)> decide,
                         std::function<void()> saved) {
    if (employeeId_.empty()) return;
    actOnService(
        [id = employeeId_, decide = std::move(decide)](OfficeService& service) {
            std::optional<Employee> before;
            Employee after = service.editEmployee(id, [&](const Employee& stored) {
                before = stored;
                // A decision of none is passed on as a change with no field set.
                return decide(stored).value_or(EmployeeChange{});
            });
            // If the service never called the rule, there is no earlier row and the result counts
            // as unchanged.
            return before && after != *before;
        },
        [this, saved = std::move(saved)](bool changed) {
            if (!changed) return;
            if (saved) saved();
            // The parameter hides the signal of the same name, hence the explicit this.
            Q_EMIT this->saved();
        });
}

} // namespace didid
