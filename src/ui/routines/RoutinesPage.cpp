/*
 * Turns the routines in the workspace snapshot into the cards and follow-up rows that QML shows,
 * and turns clicks into editor drafts or office operations. A changed snapshot part, a refresh, or
 * the start and end of a write leads to rebuild(), which makes both lists afresh and hands them to
 * the keyed models. Stored changes go through write(), which holds the routine's id in busy_ until
 * the operation reports back; the row's content changes once the snapshot does. The constructor
 * calls start(), so editor_ is set before startTemplate() or edit() can use it.
 */
#include "ui/routines/RoutinesPage.h"

#include "agent/office/OfficeService.h"
#include "core/model/Cron.h"
#include "core/model/RoutineSchedule.h"
#include "ui/app/AppModel.h"
#include "ui/model/Text.h"
#include "ui/routines/RoutineEditor.h"
#include "ui/views/ViewValues.h"

#include <QDateTime>
#include <QLocale>

namespace didid {

namespace {

// Shows the moment in the machine's own time zone, not in the routine's, as long date, space and
// short time of the default locale. Parts of a millisecond are dropped.
QString routinesFullDate(Timestamp at) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(" ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

// Both lists show a target, so its four roles are added in one place; Item can be any type with a
// target of RoutineTargetView's shape. QML reads roles by name, so a renamed role must be renamed
// in the delegates too.
template <class Item> void addTargetRoles(std::vector<typename KeyedListModel<Item>::Role>& roles) {
    roles.push_back({"targetKind", [](const Item& i) { return QVariant(i.target.kind); }});
    roles.push_back({"targetEmployeeId", [](const Item& i) { return QVariant(i.target.employeeId); }});
    roles.push_back({"targetName", [](const Item& i) { return QVariant(i.target.name); }});
    roles.push_back({"targetSymbol", [](const Item& i) { return QVariant(i.target.symbol); }});
}

KeyedListModel<RoutineCardItem>* routineCardList(QObject* parent) {
    using Item = RoutineCardItem;
    // Each role pairs the name QML reads with a getter over the item; a new field of the item
    // stays unseen by QML until it has a role here.
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"routineId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"kindLabel", [](const Item& i) { return QVariant(i.kindLabel); }},
        {"createsTask", [](const Item& i) { return QVariant(i.createsTask); }},
        {"schedule", [](const Item& i) { return QVariant(i.schedule); }},
        {"scheduleTip", [](const Item& i) { return QVariant(i.scheduleTip); }},
        {"problem", [](const Item& i) { return QVariant(i.problem); }},
        {"nextText", [](const Item& i) { return QVariant(i.nextText); }},
        {"nextTip", [](const Item& i) { return QVariant(i.nextTip); }},
        {"lastText", [](const Item& i) { return QVariant(i.lastText); }},
        {"enabled", [](const Item& i) { return QVariant(i.enabled); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
    };
    addTargetRoles<Item>(roles);
    // The id is the key that tells rows apart from one setItems() to the next, so it must be
    // unique within the list.
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

KeyedListModel<FollowUpItem>* followUpList(QObject* parent) {
    using Item = FollowUpItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"routineId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"note", [](const Item& i) { return QVariant(i.note); }},
        {"when", [](const Item& i) { return QVariant(i.when); }},
        {"whenTip", [](const Item& i) { return QVariant(i.whenTip); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
    };
    addTargetRoles<Item>(roles);
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

} // namespace

// The first target that applies wins: the routine's own employee, then its department if the
// snapshot has it, then the company's chief of staff, then a fixed name. A routine with both an
// employee and a department therefore shows the employee. A person carries the id alone, which is
// not looked up here.
RoutineTargetView routineTarget(const Routine& routine, const CompanySnapshot& snap) {
    if (routine.employeeId) return {"person", QString::fromStdString(*routine.employeeId), {}, {}};
    if (const Department* d = snap.department(routine.departmentId))
        return {"department", {}, QString::fromStdString(d->name), QString::fromStdString(d->icon)};
    if (snap.company && snap.company->chiefOfStaffId)
        return {"person", QString::fromStdString(*snap.company->chiefOfStaffId), {}, {}};
    return {"text", {}, QStringLiteral("Chief of Staff"), {}};
}

QString upcomingText(Timestamp date, Timestamp now, const std::string& locale) {
    // The bound is exclusive: a run 44 seconds ahead or 44 seconds late reads "now", while one
    // exactly 45 seconds away goes to relativeTime().
    if (std::chrono::abs(date - now) < std::chrono::seconds(45)) return QStringLiteral("now");
    return relativeTime(date, now, locale);
}

// Without a model, start() still makes an editor but follows no snapshot, and rebuild() returns at
// once, so both lists stay empty until the page is bound.
RoutinesPageModel::RoutinesPageModel(QObject* parent) : RoutinesPageModel(nullptr, nullptr, parent) {}

RoutinesPageModel::RoutinesPageModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), routines_(routineCardList(this)), followUps_(followUpList(this)) {
    // Comes after the two lists are made, because rebuild() fills them. Called from a constructor,
    // the virtual start() resolves to this class's version, not to a subclass's.
    start();
}

void RoutinesPageModel::start() {
    // Made again as QML binds the page: QML begins it before it reads a property, so
    // nothing holds the unbound editor yet.
    delete editor_;
    editor_ = new RoutineEditorModel(model_, office(), this);
    if (model_)
        model_->onSnap(snap_part::routines | snap_part::people | snap_part::departments | snap_part::company, this, [this] {
            // canCreate() and menuHelp() read the snapshot directly, so they are announced on each
            // of these changes, whether or not their value moved.
            Q_EMIT staffChanged();
            rebuild();
        });
    rebuild();
}

RoutinesPageModel::~RoutinesPageModel() = default;

bool RoutinesPageModel::canCreate() const { return model_ && !model_->snap().employees.empty(); }

QString RoutinesPageModel::menuHelp() const {
    return canCreate() ? QStringLiteral("Create a routine from a template") : QStringLiteral("Hire someone first");
}

// The result points into the snapshot's own list, so callers use it at once and do not keep it.
// Null means no model or no such routine.
const Routine* RoutinesPageModel::stored(const QString& id) const {
    if (!model_) return nullptr;
    std::string key = id.toStdString();
    for (const auto& r : model_->snap().routines)
        if (r.id == key) return &r;
    return nullptr;
}

void RoutinesPageModel::rebuild() {
    if (!model_) return;
    const CompanySnapshot& snap = model_->snap();
    // One moment serves every row, so their relative times agree with each other. Without an
    // office the system clock stands in for the office's.
    Timestamp now = office() ? office()->runtime().clock().now() : systemClock().now();
    std::string locale = userLocale();
    auto lists = splitRoutines(snap.routines);

    std::vector<RoutineCardItem> cards;
    for (const auto& r : lists.recurring) {
        RoutineCardItem c;
        c.id = QString::fromStdString(r.id);
        c.name = QString::fromStdString(r.name);
        c.kindLabel = qText(label(r.kind));
        c.createsTask = r.taskTitleTemplate.has_value();
        c.target = routineTarget(r, snap);
        c.schedule = QString::fromStdString(CronExpression::describe(r.cron));
        // The tip keeps the raw schedule beside the readable one: cron "0 9 * * 1" in zone
        // "Europe/Berlin" gives "cron: 0 9 * * 1 (Europe/Berlin)".
        c.scheduleTip = QString::fromStdString("cron: " + r.cron + " (" + r.timezone + ")");
        c.enabled = r.enabled;
        if (auto problem = scheduleProblem(r)) c.problem = QString::fromStdString(*problem);
        // A broken schedule is told first: resuming the routine would not mend it.
        if (!c.problem.isEmpty()) {
            c.nextText = QStringLiteral("Broken: ") + c.problem;
        } else if (!r.enabled) {
            c.nextText = QStringLiteral("Paused");
        } else if (r.nextRunAt) {
            c.nextText = QStringLiteral("Next: ") + upcomingText(*r.nextRunAt, now, locale);
            c.nextTip = routinesFullDate(*r.nextRunAt);
        } else {
            // Enabled and readable, but with no next run stored. The tip stays empty here, as it
            // does for broken and paused routines.
            c.nextText = QStringLiteral("Next: \u2014");
        }
        if (r.lastRunAt) {
            c.lastText = QStringLiteral("Last: ") + relativeTime(*r.lastRunAt, now, locale);
            if (r.lastStatus) c.lastText += QStringLiteral(" \u00b7 ") + QString::fromStdString(*r.lastStatus);
        }
        // The busy state comes from this page and not from the snapshot, so write() has to rebuild
        // whenever it changes busy_.
        c.busy = busy_.count(c.id) > 0;
        cards.push_back(std::move(c));
    }
    routines_->setItems(std::move(cards));

    std::vector<FollowUpItem> rows;
    for (const auto& r : lists.followUps) {
        FollowUpItem f;
        f.id = QString::fromStdString(r.id);
        f.name = QString::fromStdString(r.name);
        f.target = routineTarget(r, snap);
        f.note = QString::fromStdString(r.promptTemplate);
        // Without a next run both texts stay empty; a follow-up row has no dash as a card does.
        if (r.nextRunAt) {
            f.when = upcomingText(*r.nextRunAt, now, locale);
            f.whenTip = routinesFullDate(*r.nextRunAt);
        }
        f.busy = busy_.count(f.id) > 0;
        rows.push_back(std::move(f));
    }
    followUps_->setItems(std::move(rows));
}

void RoutinesPageModel::startTemplate(const QString& which) {
    if (!model_) return;
    // The names are matched exactly, case included, and an unknown one opens nothing. They are
    // distinct, so the loop below opens at most one draft although it does not stop at a match.
    static const std::pair<const char*, RoutineTemplate> names[] = {{"standup", RoutineTemplate::dailyStandup},
                                                                    {"retro", RoutineTemplate::weeklyRetro},
                                                                    {"sweep", RoutineTemplate::inboxSweep},
                                                                    {"custom", RoutineTemplate::custom}};
    const CompanySnapshot& snap = model_->snap();
    // A snapshot without a company is treated like a company without a chief of staff: the
    // template gets an empty optional.
    std::optional<std::string> chief = snap.company ? snap.company->chiefOfStaffId : std::nullopt;
    Timestamp now = office() ? office()->runtime().clock().now() : systemClock().now();
    for (const auto& [name, t] : names)
        if (which == QLatin1String(name)) editor_->open(templateDraft(t, chief, snap.employees, now));
}

void RoutinesPageModel::edit(const QString& routineId) {
    if (const Routine* r = stored(routineId)) editor_->open(RoutineDraft::of(*r));
}

void RoutinesPageModel::write(const QString& id, std::function<void(OfficeService&)> work) {
    if (busy_.count(id)) return;
    // Marked before the operation starts, so that even a callback that came at once would find the
    // id to erase. The rebuild shows the row as busy.
    busy_.insert(id);
    rebuild();
    // Success and failure are treated alike: the flag is ignored and the row is freed, since an id
    // left in busy_ would refuse every later write to that routine. The id is copied because the
    // callback may run after this call has returned.
    actOnService(std::move(work), {}, [this, id](bool) {
        busy_.erase(id);
        rebuild();
    });
}

void RoutinesPageModel::setEnabled(const QString& routineId, bool enabled) {
    if (!stored(routineId)) return;
    // The id is captured by value, as the work may run when routineId is gone.
    write(routineId, [id = routineId.toStdString(), enabled](OfficeService& s) { s.setRoutineEnabled(id, enabled); });
}

// Hands the office's operation to act() instead of going through write(), so busy_ plays no part.
// Without an office or a stored routine nothing happens.
void RoutinesPageModel::runNow(const QString& routineId) {
    if (!stored(routineId) || !office()) return;
    act(office()->runRoutineNow(routineId.toStdString()));
}

void RoutinesPageModel::remove(const QString& routineId) {
    // The routine is not looked up first, unlike in setEnabled(): an id that has left the snapshot
    // is still passed to the service.
    write(routineId, [id = routineId.toStdString()](OfficeService& s) { s.deleteRoutine(id); });
}

void RoutinesPageModel::cancelFollowUp(const QString& routineId) {
    write(routineId, [id = routineId.toStdString()](OfficeService& s) { s.cancelFollowup(id); });
}

// An id that is not stored gives empty quotation marks, as the routine may vanish before the
// question is asked.
QString RoutinesPageModel::deleteTitle(const QString& routineId) const {
    const Routine* r = stored(routineId);
    return QStringLiteral("Delete \u201c") + (r ? QString::fromStdString(r->name) : QString()) +
           QStringLiteral("\u201d?");
}

} // namespace didid
