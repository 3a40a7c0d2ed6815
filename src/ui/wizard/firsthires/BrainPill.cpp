/*
 * Works out the text, symbol and picker entries for a stored model, effort and fast flag. The
 * functions in brain hold the rules and look the model up in the catalogue on each call; the Qt
 * class stores the three raw values and converts their results for QML. Nothing derived is cached,
 * so a single changed signal refreshes everything, and a setter given the value it already holds
 * stays silent, which keeps bindings from echoing.
 */
#include "ui/wizard/firsthires/BrainPill.h"

namespace didid {

namespace brain {

std::string_view pillSuffix(EffortLevel level) {
    if (level == EffortLevel::xhigh) return "X-High";
    return didid::label(level);
}

std::optional<EffortLevel> resolved(std::string_view model, const std::string& effort) {
    const auto* entry = ModelChoice::find(model);
    // The empty text is handled apart from the catalogue: it means no level was chosen, which
    // leads to the bare name in label() and the default text in blurb().
    if (!entry || effort.empty()) return std::nullopt;
    return entry->effort(effort);
}

std::string label(std::string_view model, const std::string& effort) {
    const auto* entry = ModelChoice::find(model);
    if (!entry) return std::string(model);
    auto level = resolved(model, effort);
    if (!level) return entry->name;
    return entry->name + " \u00B7 " + std::string(pillSuffix(*level));
}

std::string blurb(std::string_view model, const std::string& effort) {
    if (auto level = resolved(model, effort)) return std::string(didid::blurb(*level));
    return "The model's default";
}

Choice chooseModel(Choice current, const std::string& model) {
    current.model = model;
    const auto* entry = ModelChoice::find(model);
    // A model outside the catalogue counts as offering neither levels nor fast mode, so both
    // settings are reset.
    if (!entry || entry->efforts.empty()) current.effort.clear();
    if (!entry || !entry->supportsFast) current.fast = false;
    return current;
}

} // namespace brain

void BrainPillModel::setModel(const QString& model) {
    if (model == model_) return;
    model_ = model;
    Q_EMIT changed();
}

void BrainPillModel::setEffort(const QString& effort) {
    if (effort == effort_) return;
    effort_ = effort;
    Q_EMIT changed();
}

void BrainPillModel::setFast(bool fast) {
    if (fast == fast_) return;
    fast_ = fast;
    Q_EMIT changed();
}

QString BrainPillModel::label() const {
    return QString::fromStdString(brain::label(model_.toStdString(), effort_.toStdString()));
}

QString BrainPillModel::symbol() const { return fast_ ? QStringLiteral("bolt.fill") : QStringLiteral("cpu"); }

QVariantList BrainPillModel::models() const {
    QVariantList out;
    const auto model = model_.toStdString();
    for (const auto& choice : ModelChoice::all()) {
        // Models that are not current are left out, so when the stored model is one of them no
        // entry is selected, though the pill still shows its name.
        if (!choice.current) continue;
        out.append(QVariantMap{{"id", QString::fromStdString(choice.id)},
                               {"name", QString::fromStdString(choice.name)},
                               {"note", QString::fromStdString(choice.note)},
                               {"selected", choice.id == model}});
    }
    return out;
}

bool BrainPillModel::hasThinking() const {
    const auto* entry = ModelChoice::find(model_.toStdString());
    return entry && !entry->efforts.empty();
}

QVariantList BrainPillModel::levels() const {
    QVariantList out;
    const auto* entry = ModelChoice::find(model_.toStdString());
    if (!entry) return out;
    auto shown = brain::resolved(model_.toStdString(), effort_.toStdString());
    for (auto level : entry->efforts)
        out.append(QVariantMap{{"id", QString::fromUtf8(toString(level))},
                               {"label", QString::fromUtf8(didid::label(level))},
                               {"selected", shown == level}});
    // The selected entry is the resolved level, not the stored text, so picker and pill agree.
    // With no resolved level the empty optional equals none of the levels and nothing is selected.
    return out;
}

QString BrainPillModel::blurb() const {
    return QString::fromStdString(brain::blurb(model_.toStdString(), effort_.toStdString()));
}

bool BrainPillModel::fastOffered() const {
    const auto* entry = ModelChoice::find(model_.toStdString());
    return entry && entry->supportsFast;
}

} // namespace didid
