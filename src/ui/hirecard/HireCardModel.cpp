/*
 * Gives the hire card its fields, texts and colours, and carries edits back to the app's hire
 * flow. Every reader goes through shown(), which picks a fixed state, the flow's draft or a blank
 * state, in that order. Field setters go through edit(), which works on a copy and hands it to the
 * flow when something differs. Signals from the flow, the snapshot, the vault and the apps are
 * passed on as `changed`. The persona toggle and the entry for a new department are the card's own
 * state and stay out of the draft.
 */
#include "ui/hirecard/HireCardModel.h"

#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/services/AppsCenter.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"
#include "ui/services/VaultCenter.h"
#include "ui/shared/AutonomyLevels.h"

#include <QUuid>

#include <cmath>
#include <random>

namespace didid {

namespace {

QColor hireCardColor(const RGB& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b)); }

// Static, so the reference handed out by shown() stays valid after the call.
const HireState& freshHireCardState() {
    static const HireState fresh;
    return fresh;
}

} // namespace

HireCardModel::HireCardModel(QObject* parent) : AppBound(nullptr, parent) {}

HireCardModel::HireCardModel(AppModel* app, QObject* parent) : AppBound(app, parent) { start(); }

// Run it once for an app: a second run would make each connection again and repeat its signals.
// Without an app there is nothing to connect to.
void HireCardModel::start() {
    if (!model_) return;
    connect(&model_->hireFlow(), &HireFlow::changed, this, &HireCardModel::changed);
    model_->onSnap(snap_part::people | snap_part::departments | snap_part::company, this, [this] { snapshotChanged(); });
    connect(&model_->pages().vault(), &VaultCenter::stateChanged, this, &HireCardModel::changed);
    connect(&model_->pages().apps(), &AppsCenter::keyChanged, this, &HireCardModel::changed);
    connect(&model_->pages().apps(), &AppsCenter::stateChanged, this, &HireCardModel::changed);
    // Fills the manager and department choices now; they would otherwise stay empty until the
    // snapshot next changes.
    snapshotChanged();
}

void HireCardModel::snapshotChanged() {
    QVariantList people, departments;
    for (const auto& e : model_->snap().employees)
        people.push_back(QVariantMap{{"id", qText(e.id)}, {"name", qText(e.name)}});
    for (const auto& d : model_->snap().departments)
        departments.push_back(QVariantMap{{"id", qText(d.id)}, {"name", qText(d.name)}});
    // The choices hold ids and names alone, so choicesChanged stays quiet when, say, a
    // department's hue changes. `changed` still goes out below, because the colours and avatars
    // shown may differ.
    if (people != people_ || departments != departments_) {
        people_ = std::move(people);
        departments_ = std::move(departments);
        Q_EMIT choicesChanged();
    }
    Q_EMIT changed();
}

// Works with no app and no draft, so the getters need no null checks for the state. It returns a
// reference, so read from it before changing the state it came from.
const HireState& HireCardModel::shown() const {
    if (fixed_) return *fixed_;
    if (model_ && model_->hireFlow().state()) return *model_->hireFlow().state();
    return freshHireCardState();
}

void HireCardModel::setEditable(bool v) {
    if (editable_ == v) return;
    editable_ = v;
    Q_EMIT changed();
}

QVariant HireCardModel::fixedState() const { return fixed_ ? QVariant::fromValue(*fixed_) : QVariant(); }

void HireCardModel::setFixedState(const QVariant& v) {
    // The exact type is asked for as well, because canConvert alone would also accept a type with
    // a registered conversion. Any other value, an invalid one included, clears the fixed state.
    if (v.canConvert<HireState>() && v.metaType() == QMetaType::fromType<HireState>())
        setFixed(v.value<HireState>());
    else
        setFixed(std::nullopt);
}

void HireCardModel::setFixed(std::optional<HireState> state) {
    if (fixed_ == state) return;
    fixed_ = std::move(state);
    Q_EMIT changed();
}

// True also means that `model_` and the flow's draft exist; edit and createDepartment rely on that
// when they use them without a check. A fixed state makes the card read-only even while
// `editable_` is set.
bool HireCardModel::canEdit() const { return editable_ && !fixed_ && model_ && model_->hireFlow().state(); }

// Returns true when the draft was replaced, and false when editing is off or the change made no
// difference. Stopping on equal states keeps a field that writes back its own value from causing
// another update. No signal is sent here: it comes through the connection to HireFlow::changed.
bool HireCardModel::edit(const std::function<void(HireState&)>& change) {
    if (!canEdit()) return false;
    const HireState& current = *model_->hireFlow().state();
    HireState next = current;
    change(next);
    if (next == current) return false;
    model_->hireFlow().set(std::move(next));
    return true;
}

// ---- Fields

QString HireCardModel::name() const { return qText(shown().name); }
void HireCardModel::setName(const QString& v) {
    edit([&](HireState& h) { h.name = v.toStdString(); });
}
QString HireCardModel::title() const { return qText(shown().title); }
void HireCardModel::setTitle(const QString& v) {
    edit([&](HireState& h) { h.title = v.toStdString(); });
}
QString HireCardModel::pitch() const { return qText(shown().pitch); }
void HireCardModel::setPitch(const QString& v) {
    edit([&](HireState& h) { h.pitch = v.toStdString(); });
}
QString HireCardModel::persona() const { return qText(shown().persona); }
void HireCardModel::setPersona(const QString& v) {
    edit([&](HireState& h) { h.persona = v.toStdString(); });
}
QString HireCardModel::model() const { return qText(shown().model); }
void HireCardModel::setModel(const QString& v) {
    edit([&](HireState& h) { h.model = v.toStdString(); });
}
QString HireCardModel::effort() const { return qText(shown().effort); }
void HireCardModel::setEffort(const QString& v) {
    edit([&](HireState& h) { h.effort = v.toStdString(); });
}
void HireCardModel::setFastMode(bool v) {
    edit([&](HireState& h) { h.fastMode = v; });
}
QString HireCardModel::profile() const { return qText(toString(shown().profile)); }
void HireCardModel::setProfile(const QString& v) {
    auto level = fromString<PermissionProfile>(v.toStdString());
    // A word that names no profile leaves the draft as it is.
    if (!level) return;
    edit([&](HireState& h) { h.profile = *level; });
}
QString HireCardModel::managerId() const { return qText(shown().reportsToId.value_or("")); }
void HireCardModel::setManagerId(const QString& v) {
    edit([&](HireState& h) { h.reportsToId = text::nonEmpty(v); });
}
QString HireCardModel::departmentId() const { return qText(shown().departmentId.value_or("")); }
void HireCardModel::setDepartmentId(const QString& v) {
    edit([&](HireState& h) { h.departmentId = text::nonEmpty(v); });
}
QStringList HireCardModel::loginIds() const {
    QStringList out;
    for (const auto& id : shown().logins) out.push_back(qText(id));
    return out;
}
void HireCardModel::setLoginIds(const QStringList& v) {
    // A set drops repeats and order, so the same ids given in another order are no change for
    // edit.
    std::set<std::string> ids;
    for (const auto& id : v) ids.insert(id.toStdString());
    edit([&](HireState& h) { h.logins = ids; });
}

QStringList HireCardModel::appIds() const {
    QStringList out;
    for (const auto& id : shown().apps) out.push_back(qText(id));
    return out;
}
void HireCardModel::setAppIds(const QStringList& v) {
    std::set<std::string> ids;
    for (const auto& id : v) ids.insert(id.toStdString());
    edit([&](HireState& h) { h.apps = ids; });
}

// ---- What the card shows

QStringList HireCardModel::responsibilities() const {
    QStringList out;
    for (const auto& r : shown().responsibilities) out.push_back(qText(r));
    return out;
}
QVariantMap HireCardModel::avatar() const { return avatarMap(shown().avatar); }
QString HireCardModel::avatarName() const { return qText(hireCard::avatarName(shown().name)); }
// Until a seed is set the key follows the name as it is typed; after reseedAvatar it stays put
// through renames.
QString HireCardModel::avatarKey() const { return qText(shown().avatar.glyphSeed.value_or(shown().name)); }
QString HireCardModel::avatarTip() const { return canEdit() ? QStringLiteral("Try a different look") : name(); }
QColor HireCardModel::bandTop() const { return hireCardColor(hireCard::band(shown().avatar.hue).first); }
QColor HireCardModel::bandBottom() const { return hireCardColor(hireCard::band(shown().avatar.hue).second); }
QColor HireCardModel::checkColor() const { return hireCardColor(hireCard::checkColor(shown().avatar.hue)); }
// Passes canEdit() and not `editable_`, so a card without a draft to edit follows the read-only
// rules and hides an empty pitch.
bool HireCardModel::showsPitch() const { return hireCard::showsPitch(canEdit(), shown()); }
QString HireCardModel::personaHint() const { return qText(hireCard::personaHint(shown().name)); }

bool HireCardModel::hasManager() const { return model_ && hireCard::manager(model_->snap(), shown()); }
QString HireCardModel::managerName() const {
    // Without an app the wording is the same as the fallback of managerLabel.
    return model_ ? qText(hireCard::managerLabel(model_->snap(), shown())) : QStringLiteral("You");
}
QVariantMap HireCardModel::managerAvatar() const {
    const Employee* m = model_ ? hireCard::manager(model_->snap(), shown()) : nullptr;
    return m ? avatarMap(m->avatar) : QVariantMap{};
}
bool HireCardModel::hasDepartment() const { return model_ && hireCard::department(model_->snap(), shown()); }
QString HireCardModel::departmentName() const {
    return model_ ? qText(hireCard::departmentLabel(model_->snap(), shown())) : QStringLiteral("No department");
}
QColor HireCardModel::departmentColor() const {
    const Department* d = model_ ? hireCard::department(model_->snap(), shown()) : nullptr;
    // No department gives an invalid QColor, which isValid() tells apart from a real one.
    return d ? hireCardColor(hireCard::departmentDot(d->hue)) : QColor();
}
QVariantList HireCardModel::autonomyLevels() { return didid::autonomyLevels(); }

bool HireCardModel::showsApps() const {
    return model_ && hireCard::showsApps(model_->pages().apps().keyState() == AppsCenter::KeyState::ok, canEdit(), shown());
}
QString HireCardModel::appsLine() const {
    return model_ ? qText(hireCard::appsLine(model_->pages().apps().active(), shown())) : QString();
}
bool HireCardModel::showsLogins() const {
    return model_ && hireCard::showsLogins(model_->pages().vault().items(), canEdit(), shown());
}
QString HireCardModel::loginsLine() const {
    return model_ ? qText(hireCard::loginsLine(model_->pages().vault().items(), shown())) : QString();
}

// ---- The card's own state

void HireCardModel::setShowPersona(bool v) {
    if (showPersona_ == v) return;
    showPersona_ = v;
    Q_EMIT changed();
}

void HireCardModel::setAddingDepartment(bool v) {
    if (addingDepartment_ == v) return;
    addingDepartment_ = v;
    Q_EMIT changed();
}

void HireCardModel::setNewDepartment(const QString& v) {
    if (newDepartment_ == v) return;
    newDepartment_ = v;
    Q_EMIT changed();
}

// False while a creation is running or the typed name is blank, the same two conditions
// createDepartment checks for itself.
bool HireCardModel::canAddDepartment() const {
    return !creatingDepartment_ && hireCard::departmentName(newDepartment_.toStdString()).has_value();
}

bool HireCardModel::reseedAvatar() {
    // A new identifier on each call, so the draft differs and edit passes it on; on a card that
    // can't be edited it returns false.
    auto seed = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return edit([&](HireState& h) { h.avatar.glyphSeed = seed; });
}

// True means the request was handed to the flow, not that the department is stored; the outcome
// arrives in the second callback.
bool HireCardModel::createDepartment() {
    // canEdit() has to stand before the snapshot is read, as it is what rules out a null `model_`.
    if (creatingDepartment_ || !canEdit() || !model_->snap().company) return false;
    auto name = hireCard::departmentName(newDepartment_.toStdString());
    if (!name) return false;
    std::random_device rd;
    // The distribution leaves out its upper bound, so the bound is the next double above 1.0,
    // which lets 1.0 itself be drawn.
    double hue = std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(rd);
    // Set before the flow is called: if a callback ran during that call, setting it afterwards
    // would undo the reset and block further creations.
    creatingDepartment_ = true;
    Q_EMIT changed();
    // Turns null when this model is destroyed, so a callback arriving later finds that out and
    // does nothing.
    QPointer<HireCardModel> self(this);
    model_->hireFlow().createDepartment(
        *name, "folder", hue,
        [self](std::string id) {
            // Goes through edit, so the id is dropped if the draft has gone or a fixed state was
            // set in the meantime.
            if (self) self->edit([&](HireState& h) { h.departmentId = id; });
        },
        [self](bool stored) {
            if (!self) return;
            // Reset on success and failure alike, so that another try is possible.
            self->creatingDepartment_ = false;
            // A failure (a toast already) keeps the entry open with what was typed.
            if (stored) {
                self->newDepartment_.clear();
                self->addingDepartment_ = false;
            }
            Q_EMIT self->changed();
        });
    return true;
}

} // namespace didid
