/*
 * Works out what the model picker shows and turns clicks, keys and hovering into changes. The
 * employee's views hold a copy of one employee and its fast-mode refusal; refresh() renews both,
 * and the getters compute their text from that copy on each read. The panel's edits go to the
 * settings object and leave the copy alone, so a new choice shows only after the snapshot brings
 * it back. The configurator has no employee: its owner sets three values, and it answers with
 * edited signals and waits for them to be written in.
 */
#include "ui/modelpicker/ModelPickerModels.h"

#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/model/Text.h"
#include "ui/modelpicker/ModelPickerText.h"
#include "ui/modelpicker/ModelSettings.h"
#include "ui/views/ViewValues.h"

#include <QVariantMap>

#include <algorithm>

namespace didid {

namespace {

std::optional<EffortLevel> pickerLevel(const QString& text) { return fromString<EffortLevel>(text.toStdString()); }

QString pickerLevelName(const std::optional<EffortLevel>& level) {
    return level ? qText(std::string(toString(*level))) : QString();
}

} // namespace

// Every level gets a segment, so the bar keeps its length on a model that takes fewer. Filling
// compares enumerators and so relies on their declaration order: with the lowest three levels
// taken and the second shown, the first two are filled, the second is emphasised, and the levels
// not taken get a tooltip saying so.
std::vector<EffortSegment> effortSegments(const std::vector<EffortLevel>& levels, std::optional<EffortLevel> shown,
                                          const std::string& modelName) {
    std::vector<EffortSegment> out;
    for (EffortLevel level : allCases<EffortLevel>()) {
        EffortSegment s;
        s.level = level;
        s.available = std::find(levels.begin(), levels.end(), level) != levels.end();
        s.filled = s.available && shown && level <= *shown;
        s.emphasised = shown && *shown == level;
        if (!s.available) s.tooltip = std::string(label(level)) + " isn't available on " + modelName;
        out.push_back(std::move(s));
    }
    return out;
}

QVariantList segmentRows(const std::vector<EffortSegment>& segments) {
    QVariantList out;
    for (const auto& s : segments)
        out << QVariantMap{{"level", qText(std::string(toString(s.level)))},
                           {"label", qText(std::string(label(s.level)))},
                           {"available", s.available},
                           {"filled", s.filled},
                           {"emphasised", s.emphasised},
                           {"tooltip", qText(s.tooltip)}};
    return out;
}

// ---- The employee shown

ModelEmployeeView::ModelEmployeeView(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

void ModelEmployeeView::start() {
    // Made again as QML binds the view: nothing has reached the settings yet, since QML
    // begins the view before it sets a property.
    delete settings_;
    settings_ = new ModelSettings(officeOf(model_), employeeId_, this);
    if (!model_) return;
    // Whether the employee is working decides what a change of model applies to.
    model_->onSnap(snap_part::employees, this, [this] { refresh(); });
    // Of the live fields only the refusals are kept here, so other bits cause no work.
    connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        if (fields & LiveActivity::fFastBlocked) refresh();
    });
}

// The old copies are dropped so that nothing of the previous employee remains if the new one isn't
// found. employeeSet() runs after refresh() because an override reads employee(). The closing
// changed may be a second one, and is still needed: refresh() emits nothing when it finds neither
// employee nor refusal, and what it does emit goes out before employeeSet() has set its state.
void ModelEmployeeView::qSetEmployeeId(const QString& id) {
    if (id.toStdString() == employeeId_) return;
    employeeId_ = id.toStdString();
    settings_->setEmployeeId(employeeId_);
    employee_.reset();
    blocked_.reset();
    refresh();
    employeeSet();
    Q_EMIT employeeIdChanged();
    Q_EMIT changed();
}

// Copies the employee out of the snapshot, so no pointer into it is kept after the call. An
// employee gone from the snapshot leaves the copy empty, and the getters then give their blank
// forms.
void ModelEmployeeView::refresh() {
    std::optional<Employee> next;
    std::optional<std::string> blocked;
    if (model_) {
        if (const Employee* e = model_->snap().employee(employeeId_)) next = *e;
        const auto& refusals = model_->liveState().live().fastBlocked;
        if (auto it = refusals.find(employeeId_); it != refusals.end()) blocked = it->second;
    }
    if (next == employee_ && blocked == blocked_) return;
    employee_ = std::move(next);
    blocked_ = std::move(blocked);
    Q_EMIT changed();
}

// ---- The chip

ModelMenuModel::ModelMenuModel(QObject* parent) : ModelMenuModel(nullptr, parent) {}
ModelMenuModel::ModelMenuModel(AppModel* model, QObject* parent) : ModelEmployeeView(model, parent) {}

QString ModelMenuModel::name() const { return employee() ? qText(ModelChoice::displayName(employee()->model)) : QString(); }

QString ModelMenuModel::effortLabel() const {
    if (!employee()) return {};
    auto level = picker::levelInEffect(employee()->model, employee()->effort);
    return level ? qText(std::string(label(*level))) : QString();
}

// The stored flag alone isn't enough: one left on with a model that lacks fast mode doesn't count
// as shown.
bool ModelMenuModel::fastShown() const {
    return employee() && employee()->fastMode && picker::fastSupported(employee()->model);
}

bool ModelMenuModel::fastBlocked() const { return fastShown() && blocked(); }

QString ModelMenuModel::tooltip() const {
    return fastBlocked() ? qText(picker::fastRefusal(*blocked())) : QStringLiteral("Model, effort and fast mode");
}

// ---- The panel

ModelPanelModel::ModelPanelModel(QObject* parent) : ModelPanelModel(nullptr, parent) {}
ModelPanelModel::ModelPanelModel(AppModel* model, QObject* parent) : ModelEmployeeView(model, parent) {
    // The list's check marks and the effort bar derive from the employee but notify through their
    // own signals, so a change has to be passed on to both.
    connect(this, &ModelEmployeeView::changed, this, [this] {
        Q_EMIT listChanged();
        Q_EMIT effortChanged();
    });
}

void ModelPanelModel::employeeSet() {
    // An employee on an older model opens with the older entries listed.
    const ModelChoice* e = entry();
    // Overwrites an earlier toggle. A model the catalogue lacks has no entry and leaves the older
    // list closed.
    showOlder_ = e && !e->current;
}

const ModelChoice* ModelPanelModel::entry() const { return employee() ? ModelChoice::find(employee()->model) : nullptr; }

std::string ModelPanelModel::modelName() const { return employee() ? ModelChoice::displayName(employee()->model) : ""; }

std::optional<EffortLevel> ModelPanelModel::currentLevel() const {
    return employee() ? picker::levelInEffect(employee()->model, employee()->effort) : std::nullopt;
}

std::optional<EffortLevel> ModelPanelModel::shownLevel() const { return preview_ ? preview_ : currentLevel(); }

void ModelPanelModel::setQuery(const QString& query) {
    if (query.toStdString() == query_) return;
    query_ = query.toStdString();
    // visible() and searching() read query_, so it is stored before the highlight is worked out.
    highlight_ = picker::highlightForQuery(visible(), searching());
    Q_EMIT queryChanged();
    Q_EMIT listChanged();
    Q_EMIT highlightChanged();
}

bool ModelPanelModel::searching() const { return picker::searching(query_); }

std::vector<const ModelChoice*> ModelPanelModel::visible() const { return picker::visibleModels(query_, showOlder_); }

// One pass serves either group. The count rises only for rows of the group asked for: if the
// visible models are current, older, current, the current rows get shortcuts 1 and 2. Older rows,
// and all rows during a search, get 0.
QVariantList ModelPanelModel::rows(bool current) const {
    const ModelChoice* mine = entry();
    const bool numbered = current && !searching();
    QVariantList out;
    int n = 0;
    for (const ModelChoice* m : visible()) {
        if (m->current != current) continue;
        ++n;
        out << QVariantMap{{"id", qText(m->id)},
                           {"name", qText(m->name)},
                           {"note", qText(m->note)},
                           {"fast", m->supportsFast},
                           {"checked", mine && mine->id == m->id},
                           {"shortcut", numbered ? n : 0}};
    }
    return out;
}

QVariantList ModelPanelModel::currentRows() const { return rows(true); }

QVariantList ModelPanelModel::olderRows() const {
    if (!searching() && !showOlder_) return {};
    return rows(false);
}

// True only when a search mixes both groups: two current matches and one older give true, three
// older ones alone give false.
bool ModelPanelModel::olderCaption() const {
    if (!searching()) return false;
    auto list = visible();
    const bool anyCurrent = std::any_of(list.begin(), list.end(), [](const ModelChoice* m) { return m->current; });
    const bool anyOlder = std::any_of(list.begin(), list.end(), [](const ModelChoice* m) { return !m->current; });
    return anyCurrent && anyOlder;
}

QString ModelPanelModel::noMatch() const {
    if (!visible().empty()) return {};
    return qText("No models match \u201c" + query_ + "\u201d");
}

QString ModelPanelModel::previewEffort() const { return pickerLevelName(preview_); }

bool ModelPanelModel::hasLevels() const { return employee() && !picker::levelsOf(employee()->model).empty(); }

QVariantList ModelPanelModel::segments() const {
    if (!employee()) return {};
    auto list = effortSegments(picker::levelsOf(employee()->model), shownLevel(), modelName());
    // Available segments come back without a tooltip and get their level's name here; the others
    // keep the reason they can't be chosen.
    for (auto& s : list)
        if (s.available) s.tooltip = label(s.level);
    return segmentRows(list);
}

QString ModelPanelModel::shownLabel() const {
    auto level = shownLevel();
    return level ? qText(std::string(label(*level))) : QStringLiteral("Default");
}

bool ModelPanelModel::showReset() const { return hasLevels() && currentLevel() && !preview_; }

QString ModelPanelModel::resetTooltip() const { return qText("Use " + modelName() + "'s default effort"); }

QString ModelPanelModel::effortLine() const {
    if (!hasLevels()) return qText(modelName() + " doesn't take an effort setting.");
    auto level = shownLevel();
    return level ? qText(std::string(blurb(*level))) : qText(picker::panelDefaultLine(modelName()));
}

bool ModelPanelModel::fastSupported() const { return employee() && picker::fastSupported(employee()->model); }
bool ModelPanelModel::fastOn() const { return fastSupported() && employee()->fastMode; }
QString ModelPanelModel::fastSymbol() const {
    return fastOn() && blocked() ? QStringLiteral("bolt.slash.fill") : QStringLiteral("bolt.fill");
}
bool ModelPanelModel::fastStrong() const { return fastOn(); }

// The order sets the precedence: a model without fast mode is explained first, then a refusal, and
// the price line is left for the rest.
QString ModelPanelModel::fastSubtitle() const {
    if (!fastSupported()) return qText(picker::fastAvailability(userLocale()));
    if (fastOn() && blocked()) return qText(picker::fastRefusal(*blocked()));
    return QStringLiteral("Faster output at a higher price");
}

QString ModelPanelModel::footerNote() const {
    if (!employee() || employee()->status != EmployeeStatus::working) return {};
    return qText("Applies from " + employee()->firstName() + "'s next turn");
}

void ModelPanelModel::move(int step) {
    const ModelChoice* mine = entry();
    auto next = picker::movedHighlight(visible(), highlight_, mine ? std::optional(mine->id) : std::nullopt, step);
    if (next == highlight_) return;
    highlight_ = std::move(next);
    Q_EMIT highlightChanged();
}

bool ModelPanelModel::pickReturn() {
    const ModelChoice* m = picker::returnPick(visible(), highlight_, searching());
    if (!m) return false;
    settings()->select(qText(m->id));
    return true;
}

void ModelPanelModel::pick(const QString& id) { settings()->select(id); }

// Moving from row A to row B can deliver B's entry before A's exit. The exit clears the highlight
// only if it still names A, so a late one leaves B highlighted; without that test the highlight
// would vanish.
void ModelPanelModel::hoverRow(const QString& id, bool inside) {
    const std::string row = id.toStdString();
    if (inside) {
        if (highlight_ == row) return;
        highlight_ = row;
    } else {
        if (highlight_ != row) return;
        highlight_.reset();
    }
    Q_EMIT highlightChanged();
}

void ModelPanelModel::toggleOlder() {
    showOlder_ = !showOlder_;
    Q_EMIT listChanged();
}

void ModelPanelModel::previewLevel(const QString& level) {
    auto parsed = pickerLevel(level);
    if (!parsed || !employee() || !picker::takesLevel(employee()->model, *parsed) || preview_ == parsed) return;
    preview_ = parsed;
    Q_EMIT effortChanged();
}

void ModelPanelModel::endPreview() {
    if (!preview_) return;
    preview_.reset();
    Q_EMIT effortChanged();
}

// The callback works on the stored employee, which may differ from the copy drawn here. If the
// clicked level is in effect there, an empty effort is written, otherwise the clicked one. An
// empty optional never equals a level, so with nothing in effect the click is stored.
void ModelPanelModel::clickLevel(const QString& level) {
    auto parsed = pickerLevel(level);
    if (!parsed || !employee() || !picker::takesLevel(employee()->model, *parsed)) return;
    const EffortLevel chosen = *parsed;
    // The level in effect clears back to the default: judged by the stored row.
    settings()->edit([chosen](const Employee& stored) {
        const bool inEffect = picker::levelInEffect(stored.model, stored.effort) == chosen;
        return std::optional(ModelRules::setEffort(stored, inEffect ? std::nullopt : std::optional(chosen)));
    });
    // Ends the preview so that the bar falls back to the level in effect; otherwise a click that
    // clears the effort would still show the hovered level.
    endPreview();
}

void ModelPanelModel::resetEffort() { settings()->setEffort({}); }

void ModelPanelModel::setFast(bool on) { settings()->setFast(on); }

// ---- The configurator

ModelConfiguratorModel::ModelConfiguratorModel(QObject* parent) : QObject(parent) {}

// The guard ends the round trip: when the owner writes back a value already held, nothing is
// emitted. inputChanged announces the value itself, viewChanged what is derived from it.
void ModelConfiguratorModel::setModel(const QString& v) {
    if (v.toStdString() == model_) return;
    model_ = v.toStdString();
    Q_EMIT inputChanged();
    Q_EMIT viewChanged();
}

void ModelConfiguratorModel::setEffort(const QString& v) {
    if (v.toStdString() == effort_) return;
    effort_ = v.toStdString();
    Q_EMIT inputChanged();
    Q_EMIT viewChanged();
}

void ModelConfiguratorModel::setFast(bool v) {
    if (v == fast_) return;
    fast_ = v;
    Q_EMIT inputChanged();
    Q_EMIT viewChanged();
}

QString ModelConfiguratorModel::hoverEffort() const { return pickerLevelName(hover_); }

std::optional<EffortLevel> ModelConfiguratorModel::shownLevel() const {
    return hover_ ? hover_ : picker::choiceLevel(model_, effort_);
}

QVariantList ModelConfiguratorModel::tiles() const {
    const ModelChoice* chosen = entry();
    QVariantList out;
    for (const auto& m : ModelChoice::all()) {
        const bool selected = chosen && chosen->id == m.id;
        // A chosen older model keeps its tile with the older list closed, so the selection stays
        // in sight.
        if (!m.current && !showOlder_ && !selected) continue;
        out << QVariantMap{{"id", qText(m.id)},
                           {"name", qText(m.name)},
                           {"subtitle", qText(picker::tileSubtitle(m))},
                           {"fast", m.supportsFast},
                           {"selected", selected}};
    }
    return out;
}

bool ModelConfiguratorModel::hasLevels() const { return !picker::levelsOf(model_).empty(); }

QVariantList ModelConfiguratorModel::segments() const {
    const ModelChoice* chosen = entry();
    auto list = effortSegments(picker::levelsOf(model_), shownLevel(), chosen ? chosen->name : model_);
    for (auto& s : list)
        if (s.available) s.tooltip = blurb(s.level);
    return segmentRows(list);
}

QString ModelConfiguratorModel::effortLine() const {
    const ModelChoice* chosen = entry();
    if (!hasLevels()) return qText(chosen->name + " doesn't take an effort setting.");
    if (auto level = shownLevel()) return qText(std::string(blurb(*level)));
    return qText("Divozo Code picks the effort for " + (chosen ? chosen->name : std::string("this model")) + ".");
}

bool ModelConfiguratorModel::showUseDefault() const { return hasLevels() && !effort_.empty(); }

bool ModelConfiguratorModel::fastSupported() const { return picker::fastSupported(model_); }

QString ModelConfiguratorModel::fastSubtitle() const {
    return fastSupported() ? QStringLiteral("Faster output at a higher price")
                           : qText(picker::fastAvailability(userLocale()));
}

QString ModelConfiguratorModel::label() const { return qText(picker::chipLabel(model_, effort_)); }

void ModelConfiguratorModel::toggleOlder() {
    showOlder_ = !showOlder_;
    Q_EMIT viewChanged();
}

// With fast on and a model that lacks it, the owner hears modelEdited and then fastEdited(false);
// with fast off, only the first. A directly connected slot runs inside the emit, so fast_ may have
// changed by the time it returns.
void ModelConfiguratorModel::chooseModel(const QString& id) {
    const ModelChoice* choice = ModelChoice::find(id.toStdString());
    if (!choice) return;
    // Read before the owner writes the model back.
    const bool fastGoesOff = fast_ && !choice->supportsFast;
    Q_EMIT modelEdited(qText(choice->id));
    if (fastGoesOff) Q_EMIT fastEdited(false);
}

// Unlike the panel, which asks what level is in effect, this compares the clicked name with the
// effort text the owner set.
void ModelConfiguratorModel::clickLevel(const QString& level) {
    auto parsed = pickerLevel(level);
    if (!parsed || !hasLevels() || !picker::takesLevel(model_, *parsed)) return;
    const QString name = qText(std::string(toString(*parsed)));
    // A second click on the stored level returns to the default.
    Q_EMIT effortEdited(name.toStdString() == effort_ ? QString() : name);
}

void ModelConfiguratorModel::useDefault() {
    if (!effort_.empty()) Q_EMIT effortEdited(QString());
}

void ModelConfiguratorModel::switchFast(bool on) {
    if (!fastSupported() || on == fast_) return;
    Q_EMIT fastEdited(on);
}

// As with the panel's rows, an exit clears the hover only if it still names the same level.
// Entering a level the model doesn't take goes to that branch too: it leaves another level's hover
// alone, but drops one held for this level from before the model changed.
void ModelConfiguratorModel::hoverLevel(const QString& level, bool inside) {
    auto parsed = pickerLevel(level);
    if (!parsed) return;
    if (inside && picker::takesLevel(model_, *parsed)) {
        if (hover_ == parsed) return;
        hover_ = parsed;
    } else {
        if (hover_ != parsed) return;
        hover_.reset();
    }
    Q_EMIT viewChanged();
}

} // namespace didid
