/*
 * Carries the hire draft between QML and the hire flow. Getters read the flow's current draft;
 * field setters copy it, change the copy and hand it to write(), while step changes, designing and
 * storing are calls on the flow. The flow's signals come back through refresh() or straight on as
 * changed(), which makes QML read the values again. The people and department lists are rebuilt
 * from the company snapshot, and the inline department field is kept here, outside the draft. The
 * clock at the end is independent of the draft and moves when ticked.
 */
#include "ui/wizard/hire/HireWizardModel.h"

#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/wizard/hire/HireWizardRules.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <QRandomGenerator>

namespace didid {

namespace {

// Rows are keyed by id, so the CEO's row has the key "". That is unique as long as no employee has
// an empty id.
KeyedListModel<HirePersonRow>* hirePeopleList(QObject* parent) {
    using M = KeyedListModel<HirePersonRow>;
    return new M([](const HirePersonRow& r) { return r.id; },
                 {{"personId", [](const HirePersonRow& r) { return QVariant(r.id); }},
                  {"name", [](const HirePersonRow& r) { return QVariant(r.name); }},
                  {"title", [](const HirePersonRow& r) { return QVariant(r.title); }},
                  {"avatar", [](const HirePersonRow& r) { return QVariant(r.avatar); }}},
                 parent);
}

KeyedListModel<HireDepartmentRow>* hireDepartmentList(QObject* parent) {
    using M = KeyedListModel<HireDepartmentRow>;
    return new M([](const HireDepartmentRow& r) { return r.id; },
                 {{"departmentId", [](const HireDepartmentRow& r) { return QVariant(r.id); }},
                  {"name", [](const HireDepartmentRow& r) { return QVariant(r.name); }},
                  {"hue", [](const HireDepartmentRow& r) { return QVariant(r.hue); }}},
                 parent);
}

} // namespace

// Starts with no app model: start() then finds no flow, the lists hold just their fixed first rows
// and the getters answer from an empty draft.
HireWizardModel::HireWizardModel(QObject* parent) : HireWizardModel(nullptr, parent) {}

HireWizardModel::HireWizardModel(AppModel* app, QObject* parent)
    : AppBound(app, parent), people_(hirePeopleList(this)), departments_(hireDepartmentList(this)) {
    people_->setRolesFollowItems(true);
    departments_->setRolesFollowItems(true);
    // A virtual call in a constructor reaches this class's start() but no further override. It has
    // to come after both lists exist, because it fills them.
    start();
}

void HireWizardModel::start() {
    if (model_) {
        flow_ = &model_->hireFlow();
        // The draft setters emit nothing themselves; QML hears of their edits through this
        // connection.
        connect(flow_, &HireFlow::changed, this, &HireWizardModel::refresh);
        connect(flow_, &HireFlow::committingChanged, this, &HireWizardModel::changed);
        // Follows just the people and departments parts of the snapshot. The lists are rebuilt
        // before changed() goes out, so a view that reacts to it finds the new rows.
        model_->onSnap(snap_part::people | snap_part::departments, this, [this] {
            rebuildLists();
            Q_EMIT changed();
        });
    }
    rebuildLists();
    refresh();
}

const HireState& HireWizardModel::draft() const {
    // Static because the function returns a reference: a local draft would be gone by the time the
    // caller read it.
    static const HireState closed;
    if (flow_ && flow_->state()) return *flow_->state();
    return closed;
}

// With no draft open the edit is dropped, so a late setter call cannot open the wizard again. An
// equal draft is not stored either.
void HireWizardModel::write(const HireState& next) {
    if (!flow_ || !flow_->state() || *flow_->state() == next) return;
    flow_->set(next);
}

// A closed wizard counts as a step of its own (nullopt), so closing and reopening also clears the
// inline field, even when both happen on the same step. An edit within a step leaves the field as
// typed.
void HireWizardModel::refresh() {
    auto s = flow_ ? flow_->state() : std::nullopt;
    std::optional<HireState::Step> step = s ? std::optional(s->step) : std::nullopt;
    if (step != shownStep_) {
        // The placement step starts with its inline field closed and empty each time.
        shownStep_ = step;
        if (adding_ || !newDepartment_.isEmpty()) {
            adding_ = false;
            newDepartment_.clear();
            Q_EMIT departmentFieldChanged();
        }
    }
    Q_EMIT changed();
}

// The fixed first rows go in ahead of the snapshot's: "You" and "None" have an empty id, which is
// what the setters receive when one of them is picked. Without a model they are the whole lists.
void HireWizardModel::rebuildLists() {
    std::vector<HirePersonRow> people;
    Avatar ceo;
    ceo.glyphSeed = "ceo";
    people.push_back({QString(), QStringLiteral("You"), QStringLiteral("CEO"), avatarMap(ceo)});
    std::vector<HireDepartmentRow> departments;
    departments.push_back({QString(), QStringLiteral("None"), -1});
    if (model_) {
        for (const auto& e : model_->snap().employees)
            people.push_back({qText(e.id), qText(e.name), qText(e.title), avatarMap(e.avatar)});
        for (const auto& d : model_->snap().departments) departments.push_back({qText(d.id), qText(d.name), d.hue});
    }
    people_->setItems(std::move(people));
    departments_->setItems(std::move(departments));
}

bool HireWizardModel::open() const { return flow_ && flow_->state().has_value(); }

QString HireWizardModel::mode() const {
    return draft().mode == HireState::Mode::role ? QStringLiteral("role") : QStringLiteral("describe");
}

// Anything but "role" is taken as "describe".
void HireWizardModel::setMode(const QString& mode) {
    auto s = draft();
    auto next = mode == QLatin1String("role") ? HireState::Mode::role : HireState::Mode::describe;
    // Returning here also leaves the draft's direction alone when the current mode is chosen
    // again.
    if (s.mode == next) return;
    s.mode = next;
    // Towards the role grid is forward, back to the brief is backward.
    s.forward = next == HireState::Mode::role;
    write(s);
}

int HireWizardModel::step() const { return HireRules::stepIndex(draft()); }
bool HireWizardModel::forward() const { return draft().forward; }
QString HireWizardModel::need() const { return qText(draft().need); }

void HireWizardModel::setNeed(const QString& need) {
    auto s = draft();
    s.need = need.toStdString();
    write(s);
}

QString HireWizardModel::templateId() const { return qText(draft().templateId); }
QString HireWizardModel::name() const { return qText(draft().name); }
QString HireWizardModel::jobTitle() const { return qText(draft().title); }
QVariantMap HireWizardModel::avatar() const { return avatarMap(draft().avatar); }
QString HireWizardModel::reportsToId() const { return text::orEmpty(draft().reportsToId); }

// Picking the same manager again returns early, so it does not touch the department.
void HireWizardModel::setReportsToId(const QString& id) {
    auto s = draft();
    auto next = text::nonEmpty(id);
    if (s.reportsToId == next) return;
    // Worked out before reportsToId is overwritten: the rule receives the draft with the old
    // manager next to the new one.
    if (model_) s.departmentId = HireRules::departmentForManager(s, next, model_->snap());
    s.reportsToId = next;
    write(s);
}

QString HireWizardModel::departmentId() const { return text::orEmpty(draft().departmentId); }

void HireWizardModel::setDepartmentId(const QString& id) {
    auto s = draft();
    s.departmentId = text::nonEmpty(id);
    write(s);
}

bool HireWizardModel::designing() const { return draft().designing; }
double HireWizardModel::progress() const { return HireRules::progress(draft()); }
int HireWizardModel::stepKey() const { return HireRules::stepKey(draft()); }
QString HireWizardModel::title() const { return qText(HireRules::title(draft())); }
QString HireWizardModel::subtitle() const { return qText(HireRules::subtitle(draft())); }
QString HireWizardModel::primaryTitle() const { return qText(HireRules::primaryTitle(draft())); }

// primary() checks this too, so a press that arrives while the hire is being stored does not
// commit it a second time.
bool HireWizardModel::primaryEnabled() const {
    return open() && !committing() && HireRules::primaryEnabled(draft());
}

bool HireWizardModel::wide() const { return HireRules::wide(draft()); }
bool HireWizardModel::hasBack() const { return HireRules::hasBack(draft()); }
bool HireWizardModel::offersRetry() const { return HireRules::offersRetry(draft()); }
QString HireWizardModel::note() const { return qText(HireRules::note(draft())); }
bool HireWizardModel::committing() const { return flow_ && flow_->committing(); }

QStringList HireWizardModel::examples() const {
    QStringList out;
    for (const auto& e : HireRules::exampleBriefs()) out << qText(e);
    return out;
}

QString HireWizardModel::quotedBrief() const { return qText(HireRules::quotedBrief(draft().need)); }

QVariantList HireWizardModel::roles() const {
    QVariantList out;
    for (const auto& t : RoleTemplate::all()) {
        if (t.kind == EmployeeKind::chiefOfStaff) continue;
        // The template with id "custom" gets a fixed card title in place of its own.
        out.push_back(QVariantMap{{"id", qText(t.id)},
                                  {"title", t.id == "custom" ? QStringLiteral("Custom") : qText(t.title)},
                                  {"blurb", qText(t.blurb)}});
    }
    return out;
}

QStringList HireWizardModel::steps() const {
    QStringList out;
    for (const auto& s : HireRules::sidebarSteps(draft())) out << qText(s);
    return out;
}

// One flag per wizard step, at the index that jump() takes.
QVariantList HireWizardModel::jumpable() const {
    QVariantList out;
    auto s = draft();
    for (int i = 0; i < 3; ++i) out << HireRules::canJump(s, i);
    return out;
}

bool HireWizardModel::showsSummary() const { return open() && HireRules::showsSummary(draft()); }

// Without a model the hint is worked out against an empty company.
QString HireWizardModel::hint() const {
    if (!model_) return qText(HireRules::placementHint(draft(), CompanySnapshot{}));
    return qText(HireRules::placementHint(draft(), model_->snap()));
}

void HireWizardModel::setAddingDepartment(bool on) {
    if (adding_ == on) return;
    adding_ = on;
    Q_EMIT departmentFieldChanged();
}

void HireWizardModel::setNewDepartment(const QString& text) {
    if (newDepartment_ == text) return;
    newDepartment_ = text;
    Q_EMIT departmentFieldChanged();
}

// The first two steps move the flow on and the last one commits the hire. primaryEnabled() is
// false without an open draft, so flow_ is set past the check.
void HireWizardModel::primary() {
    if (!primaryEnabled()) return;
    switch (draft().step) {
    case HireState::Step::start: flow_->go(HireState::Step::placement); break;
    case HireState::Step::placement: flow_->go(HireState::Step::candidate); break;
    case HireState::Step::candidate: flow_->commit(); break;
    }
}

void HireWizardModel::back() {
    if (!open()) return;
    switch (draft().step) {
    case HireState::Step::start: break;
    case HireState::Step::placement: flow_->go(HireState::Step::start); break;
    case HireState::Step::candidate: flow_->go(HireState::Step::placement); break;
    }
}

void HireWizardModel::jump(int index) {
    if (!open() || !HireRules::canJump(draft(), index)) return;
    flow_->go(HireRules::jumpTarget(index));
}

// Clears the flow's state directly, since write() takes a draft and cannot express "none". From
// then on open() is false and draft() answers with the empty one.
void HireWizardModel::cancel() {
    if (flow_) flow_->set(std::nullopt);
}

void HireWizardModel::tryAgain() {
    if (open() && offersRetry()) flow_->design();
}

// An index outside the examples is ignored. The text replaces whatever brief was typed.
void HireWizardModel::useExample(int index) {
    const auto& all = HireRules::exampleBriefs();
    if (index < 0 || index >= static_cast<int>(all.size())) return;
    auto s = draft();
    s.need = all[static_cast<size_t>(index)];
    write(s);
}

void HireWizardModel::chooseTemplate(const QString& id) {
    if (open()) flow_->chooseTemplate(id.toStdString());
}

// Stores the typed department through the flow, which answers with two callbacks: one selects the
// new id in the draft, the other ends the wait and tidies the field. When there is nothing to
// store, the field closes but its text stays until the step changes.
void HireWizardModel::createDepartment() {
    auto name = trimmedKeepingLineBreaks(newDepartment_.toStdString());
    if (name.empty() || !open() || !model_ || !model_->snap().company) {
        setAddingDepartment(false);
        return;
    }
    if (creatingDepartment_) return;
    creatingDepartment_ = true;
    // The callbacks may run after this object is gone. The QPointer turns null then, and both
    // check it before touching a member.
    QPointer<HireWizardModel> self(this);
    flow_->createDepartment(
        name, "folder", QRandomGenerator::global()->generateDouble(),
        [self](std::string id) {
            // Goes through write(), so an id that arrives after the wizard closed is dropped.
            if (self) self->setDepartmentId(qText(id));
        },
        [self](bool stored) {
            if (!self) return;
            // Reset before the result is looked at: otherwise one failure would block further
            // tries.
            self->creatingDepartment_ = false;
            // A failure (told as a toast) keeps the entry open with what was typed.
            if (!stored) return;
            self->setNewDepartment(QString());
            self->setAddingDepartment(false);
        });
}

// ---- Designing clock

DesigningClock::DesigningClock(QObject* parent) : QObject(parent) { timer_.start(); }

// The timer is started here as well, but tick() prefers `now` whenever it holds a function.
DesigningClock::DesigningClock(std::function<double()> now, QObject* parent) : QObject(parent), now_(std::move(now)) {
    timer_.start();
}

// Follows the seconds of the last tick, not the present moment, so both properties describe the
// same instant.
QString DesigningClock::phase() const {
    const auto& phases = HireRules::designingPhases();
    return qText(phases[static_cast<size_t>(HireRules::designingPhase(seconds_, static_cast<int>(phases.size())))]);
}

namespace {
// Main thread only, as the views that read it.
std::optional<double>& heldMoment() {
    // One value shared by all clocks, kept inside a function so that it is set up on first use.
    static std::optional<double> held;
    return held;
}
} // namespace

void DesigningClock::holdAt(std::optional<double> seconds) { heldMoment() = seconds; }

void DesigningClock::tick() {
    // The held moment comes first, then the outside source, then the timer, whose nanoseconds
    // become seconds: 1500000000 gives 1.5.
    double next = heldMoment() ? *heldMoment() : now_ ? now_() : double(timer_.nsecsElapsed()) / 1e9;
    // An unchanged moment emits nothing, so a held clock signals at most once and then stays quiet
    // however often it is ticked.
    if (next == seconds_) return;
    seconds_ = next;
    Q_EMIT ticked();
}

} // namespace didid
