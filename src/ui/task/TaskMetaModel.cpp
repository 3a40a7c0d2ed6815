/*
 * Keeps one comparable copy of what the meta line shows and turns the CEO's choices into queued
 * office writes. A snapshot change, a new task id or a refresh rebuilds the copy, and shownChanged
 * goes out only when something in it differs. A choice passes through run() into waiting_; next()
 * starts one write, and the end of that write calls next() again, so busy_ stays true until the
 * queue is empty. No write touches shown_, so the display moves only when it is rebuilt from the
 * snapshot.
 */
#include "ui/task/TaskMetaModel.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/record/Enum.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/QtValues.h"
#include "ui/views/ViewValues.h"

#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace didid {

namespace {

Timestamp taskMetaNow() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

Timestamp taskMetaStamp(const QDateTime& at) { return fromMillis(at.toMSecsSinceEpoch()); }

} // namespace

TaskMetaModel::TaskMetaModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

TaskMetaModel::TaskMetaModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent) {
    // Called from a constructor, this reaches this class's own start(); the base has already been
    // given the model by then.
    start();
}

void TaskMetaModel::start() {
    if (model_) model_->onSnap(snap_part::tasks | snap_part::people, this, [this] { rebuild(); });
}

void TaskMetaModel::setTaskId(const QString& id) {
    if (id == taskId_) return;
    taskId_ = id;
    Q_EMIT taskIdChanged();
    rebuild();
}

// The result points into the model's snapshot, so callers use it at once and look it up again
// later instead of keeping it.
const WorkTask* TaskMetaModel::task() const {
    if (!model_ || taskId_.isEmpty()) return nullptr;
    return model_->snap().task(taskId_.toStdString());
}

void TaskMetaModel::refresh() { rebuild(); }

void TaskMetaModel::rebuild() {
    // Starts from the defaults, so a task that is missing or gone clears the whole line and turns
    // found off.
    Shown next;
    if (const WorkTask* t = task()) {
        const CompanySnapshot& snap = model_->snap();
        next.found = true;
        next.key = qText(t->key);
        next.status = qText(toString(t->status));
        next.statusLabel = qText(label(t->status));
        next.assigneeId = t->assigneeId ? qText(*t->assigneeId) : QString();
        if (const Employee* e = snap.employee(t->assigneeId)) {
            next.assigneeKnown = true;
            next.assigneeName = qText(e->name);
            next.assigneeAvatar = avatarMap(e->avatar);
        } else {
            next.assigneeName = QStringLiteral("Unassigned");
        }
        for (const Employee& e : snap.employees)
            next.employees << QVariantMap{{QStringLiteral("id"), qText(e.id)},
                                          {QStringLiteral("text"), qText(e.name) + QStringLiteral(" · ") + qText(e.title)}};
        // Kept beside the clamped value for the comparison below. A stored 7 shows as 3; when 3 is
        // then written the shown number is the same, but storedPriority differs, so shownChanged
        // still goes out.
        next.storedPriority = t->priority;
        next.priority = int(std::clamp<int64_t>(t->priority, 0, 3));
        std::string locale = userLocale();
        next.due = TaskMetaRules::dueLabel(t->status, t->dueAt, taskMetaNow(), QTimeZone::systemTimeZone(), locale);
        next.dueHelp = TaskMetaRules::dueHelp(t->dueAt, locale);
    }
    // The due label is worked out from the current time, so this can differ although the task
    // itself did not change.
    if (next == shown_) return;
    shown_ = std::move(next);
    Q_EMIT shownChanged();
}

QVariantList TaskMetaModel::statuses() const {
    QVariantList out;
    for (TaskStatus s : allCases<TaskStatus>())
        out << QVariantMap{{QStringLiteral("value"), qText(toString(s))}, {QStringLiteral("label"), qText(label(s))}};
    return out;
}

QStringList TaskMetaModel::priorities() const {
    QStringList out;
    for (auto l : WorkTask::priorityLabels) out << qText(l);
    return out;
}

void TaskMetaModel::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    Q_EMIT busyChanged();
}

void TaskMetaModel::run(std::function<void(OfficeService&, const WorkTask&)> op) {
    if (!task() || !office()) return;
    waiting_.push_back(std::move(op));
    // While busy, the end of the running write calls next() and reaches this entry in its turn;
    // when idle nobody else would, so it is started here.
    if (!busy_) next();
}

// Starts at most one write and returns. Entries that find no task or no office are dropped, and
// the loop goes on to the next.
void TaskMetaModel::next() {
    while (!waiting_.empty()) {
        auto op = std::move(waiting_.front());
        waiting_.pop_front();
        const WorkTask* t = task();
        if (!t || !office()) continue;
        setBusy(true);
        // The snapshot may not show the write before yet: the op sees the stored task.
        actOnService(
            [db = office()->database(), task = *t, op = std::move(op)](OfficeService& service) {
                // Falls back to the snapshot's copy when the database has no such task.
                auto stored = db->read([&](Connection& c) { return Q::byId<WorkTask>(c, task.id); });
                op(service, stored ? *stored : task);
            },
            {},
            [this](bool) {
                // Sent while busy_ is still true: a choice made by a listener joins the end of the
                // queue and does not start a second write beside it.
                Q_EMIT settled();
                next();
            });
        return;
    }
    // Reached only with an empty queue, since starting a write returns above.
    setBusy(false);
}

void TaskMetaModel::update(const TaskUpdate& change) {
    // The change is captured by value because the op may wait in the queue long after the caller's
    // object is gone.
    run([change](OfficeService& service, const WorkTask& t) {
        TaskUpdate u = change;
        u.company = t.companyId;
        service.updateTask(Caller::human(), t.id, u);
    });
}

// While a write runs the snapshot is no guide: a waiting choice is compared with the
// stored value when its turn comes.
void TaskMetaModel::setStatus(const QString& status) {
    const WorkTask* t = task();
    auto next = fromString<TaskStatus>(status.toStdString());
    // Example: blocked is stored and done is being written. Choosing blocked again equals the
    // snapshot, yet it has to be queued, or the task would end as done. A status text that names
    // no case is ignored.
    if (!t || !next || (!busy_ && *next == t->status)) return;
    run([to = *next](OfficeService& service, const WorkTask& task) {
        if (to == task.status) return;
        TaskUpdate u;
        u.status = to;
        u.company = task.companyId;
        service.updateTask(Caller::human(), task.id, u);
    });
}

void TaskMetaModel::reassign(const QString& employeeId) {
    const WorkTask* t = task();
    if (!t) return;
    std::optional<std::string> to;
    // An empty id becomes an empty optional, which equals the stored value of an unassigned task,
    // so choosing none twice writes nothing.
    if (!employeeId.isEmpty()) to = employeeId.toStdString();
    if (!busy_ && to == t->assigneeId) return;
    run([to](OfficeService& service, const WorkTask& task) {
        if (to == task.assigneeId) return;
        service.reassign(Caller::human(), task.id, to, std::nullopt);
    });
}

void TaskMetaModel::setPriority(int priority) {
    const WorkTask* t = task();
    // Compared with the stored value as it is, so an out-of-range one is put right.
    if (!t || (!busy_ && priority == t->priority)) return;
    run([priority](OfficeService& service, const WorkTask& task) {
        if (priority == task.priority) return;
        TaskUpdate u;
        u.priority = priority;
        u.company = task.companyId;
        service.updateTask(Caller::human(), task.id, u);
    });
}

void TaskMetaModel::setDueIn(int days) {
    setDueAt(TaskMetaRules::at5pm(QDateTime::currentDateTime(), days, QTimeZone::systemTimeZone()));
}

void TaskMetaModel::setDueAt(const QDateTime& at) {
    if (!at.isValid()) return;
    TaskUpdate u;
    u.dueAt = std::optional<Timestamp>(taskMetaStamp(at));
    update(u);
}

void TaskMetaModel::clearDue() {
    TaskUpdate u;
    // The outer optional says that the due date changes, the inner empty one that it changes to
    // none. Assigning std::nullopt instead would leave the field out of the update.
    u.dueAt = std::optional<Timestamp>();
    update(u);
}

QDateTime TaskMetaModel::draftDue() const {
    const WorkTask* t = task();
    if (t && t->dueAt) return QDateTime::fromMSecsSinceEpoch(toMillis(*t->dueAt));
    return TaskMetaRules::at5pm(QDateTime::currentDateTime(), 1, QTimeZone::systemTimeZone());
}

} // namespace didid
