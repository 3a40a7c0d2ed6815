/*
 * Backs the pane's steppers, pickers and text field with one copy of the runtime settings. A
 * control method works out an absolute new value from settings_, drops out if nothing would move,
 * and otherwise passes a small edit to change(). When the engine answers, its settings replace the
 * whole copy and settingsChanged makes the getters compute again. Pickers work by position, so the
 * rows shown and the list a choice is looked up in must come from the same function.
 */
#include "ui/settings/AgentsSettings.h"

#include "ui/app/AppModel.h"

#include <QLocale>

#include <algorithm>
#include <memory>

namespace didid {

namespace {

// Keeps the order of the choices, because the index QML sends back is used directly on the
// original list.
QVariantList agentsChoiceRows(const std::vector<SettingsChoice>& choices) {
    QVariantList out;
    for (const auto& c : choices) out.push_back(QVariantMap{{"label", c.label}, {"value", c.value}});
    return out;
}

} // namespace

std::vector<SettingsChoice> idleChoices(int64_t seconds) {
    std::vector<SettingsChoice> out = {{"1 minute", qint64(60)},
                                       {"5 minutes", qint64(300)},
                                       {"15 minutes", qint64(900)},
                                       {"30 minutes", qint64(1800)}};
    // For 600 seconds no row matches, so "10 minutes" is added as the fifth; 300 adds nothing.
    // Only the label is cut to whole minutes, the value keeps the exact seconds.
    if (choiceIndex(out, qint64(seconds)) < 0) {
        int64_t minutes = seconds / 60;
        out.push_back({QString::number(minutes) + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes")),
                       qint64(seconds)});
    }
    return out;
}

// These values are minutes, while those of idleChoices are seconds.
std::vector<SettingsChoice> stallChoices() {
    return {{"Off", qint64(0)},
            {"After 5 minutes", qint64(5)},
            {"After 8 minutes", qint64(8)},
            {"After 15 minutes", qint64(15)},
            {"After 30 minutes", qint64(30)}};
}

// Each value is the stored text itself and is compared whole, so the same sources in another order
// match no row.
std::vector<SettingsChoice> settingSourceChoices() {
    return {{"Project and local", QStringLiteral("project,local")},
            {"User, project and local", QStringLiteral("user,project,local")},
            {"None", QString()}};
}

int choiceIndex(const std::vector<SettingsChoice>& choices, const QVariant& value) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return int(i);
    return -1;
}

// Clamping comes before the comparison: with a range of 1 to 24, 23 stepped by 5 gives 24, 24
// stepped by 1 gives none, and a stored 40 is pulled back to 24 by a step either way of 1.
std::optional<int64_t> steppedValue(int64_t value, int64_t step, int64_t low, int64_t high) {
    int64_t next = std::clamp(value + step, low, high);
    if (next == value) return std::nullopt;
    return next;
}

std::optional<int64_t> toolOutputValue(const QString& text, const QLocale& locale) {
    QString t = text.trimmed();
    bool ok = false;
    // The user's locale goes first, so "12.000" reads as 12000 under German grouping; the C locale
    // then gets a try at text the first reading refused. Empty text fails both.
    qlonglong n = locale.toLongLong(t, &ok);
    if (!ok) n = QLocale::c().toLongLong(t, &ok);
    if (!ok) return std::nullopt;
    return int64_t(n);
}

// A small number is raised, not refused: 250 and -5 both become 1000, while 8000 passes unchanged.
int64_t storedToolOutput(int64_t typed) { return std::max<int64_t>(typed, 1000); }

AgentsSettingsModel::AgentsSettingsModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

AgentsSettingsModel::AgentsSettingsModel(AppModel* model, QObject* parent) : AppBound(model, officeOf(model), parent) {
    start();
}

void AgentsSettingsModel::start() {
    // Without an office the copy keeps the defaults of RuntimeSettings, and change() refuses
    // edits.
    if (office()) settings_ = office()->runtimeSettings();
}

// Written with the same default locale that commitToolOutput reads with, so the text shown can be
// committed back as it is.
QString AgentsSettingsModel::toolOutputText() const { return QLocale().toString(qlonglong(settings_.maxToolResultChars)); }

int AgentsSettingsModel::idleIndex() const {
    // Never -1, since idleChoices adds a row for a length it does not list; the stall and source
    // pickers have no such row and can return -1.
    return choiceIndex(idleChoices(settings_.warmTTLSeconds), qint64(settings_.warmTTLSeconds));
}
int AgentsSettingsModel::stallIndex() const { return choiceIndex(stallChoices(), qint64(settings_.stallMinutes)); }
int AgentsSettingsModel::sourceIndex() const {
    return choiceIndex(settingSourceChoices(), QString::fromStdString(settings_.settingSources));
}

QVariantList AgentsSettingsModel::qIdleChoices() const { return agentsChoiceRows(idleChoices(settings_.warmTTLSeconds)); }
QVariantList AgentsSettingsModel::qStallChoices() const { return agentsChoiceRows(stallChoices()); }
QVariantList AgentsSettingsModel::qSourceChoices() const { return agentsChoiceRows(settingSourceChoices()); }

void AgentsSettingsModel::stepConcurrent(int step) {
    // The lower bound keeps at least one agent allowed, whereas warm processes may go down to 0.
    if (auto next = steppedValue(settings_.maxConcurrentAgents, step, 1, 24))
        change([v = *next](RuntimeSettings& s) { s.maxConcurrentAgents = v; });
}

void AgentsSettingsModel::stepWarmProcesses(int step) {
    if (auto next = steppedValue(settings_.maxWarmProcesses, step, 0, 32))
        change([v = *next](RuntimeSettings& s) { s.maxWarmProcesses = v; });
}

void AgentsSettingsModel::chooseIdle(int index) {
    // Built from the settings in force, so the positions agree with the rows qIdleChoices gives.
    // An added fifth row goes away once a fixed length is in force.
    auto choices = idleChoices(settings_.warmTTLSeconds);
    if (index < 0 || size_t(index) >= choices.size() || index == idleIndex()) return;
    change([v = choices[size_t(index)].value.toLongLong()](RuntimeSettings& s) { s.warmTTLSeconds = v; });
}

void AgentsSettingsModel::chooseStall(int index) {
    auto choices = stallChoices();
    if (index < 0 || size_t(index) >= choices.size() || index == stallIndex()) return;
    change([v = choices[size_t(index)].value.toLongLong()](RuntimeSettings& s) { s.stallMinutes = v; });
}

void AgentsSettingsModel::chooseSources(int index) {
    auto choices = settingSourceChoices();
    if (index < 0 || size_t(index) >= choices.size() || index == sourceIndex()) return;
    change([v = choices[size_t(index)].value.toString().toStdString()](RuntimeSettings& s) { s.settingSources = v; });
}

void AgentsSettingsModel::setAutoResume(bool on) {
    if (on == settings_.autoResumeAfterCrash) return;
    change([on](RuntimeSettings& s) { s.autoResumeAfterCrash = on; });
}

bool AgentsSettingsModel::commitToolOutput(const QString& text) {
    auto typed = toolOutputValue(text, QLocale());
    if (!typed) return false;
    change([v = storedToolOutput(*typed)](RuntimeSettings& s) { s.maxToolResultChars = v; });
    // True says that the text was a number, not that the engine has already taken it.
    return true;
}

void AgentsSettingsModel::restoreDefaults() {
    if (!canRestore()) return;
    // Replaces the whole struct, so fields without a control in this pane return to their defaults
    // too.
    change([](RuntimeSettings& s) { s = RuntimeSettings(); });
}

void AgentsSettingsModel::change(std::function<void(RuntimeSettings&)> edit) {
    // A change asked for during another one is dropped, not queued; busy_ is set before the
    // request leaves so that two cannot overlap.
    if (busy_ || !office()) return;
    setBusy(true);
    act<RuntimeSettings>(
        office()->changeSettings(std::move(edit)),
        [this](RuntimeSettings inForce) {
            // Takes the engine's answer rather than applying the edit locally, so the pane cannot
            // show a value that was not accepted.
            settings_ = std::move(inForce);
            // Comes after the assignment because the bound getters read settings_ again on this
            // signal.
            Q_EMIT settingsChanged();
        },
        [this](bool) { setBusy(false); });
}

void AgentsSettingsModel::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    Q_EMIT busyChanged();
}

} // namespace didid
