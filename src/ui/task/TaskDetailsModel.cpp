/*
 * Gathers what the Details section shows and sends its edits to the office. Snapshot changes, a
 * project switch, new dependencies and late names all end in rebuild(), which computes a fresh
 * Shown and signals only when it differs from the last one. Edits take the other direction: run()
 * carries one write at a time, while saveLabels() has a path of its own. Neither touches shown_,
 * so a stored change appears only when the data comes back.
 */
#include "ui/task/TaskDetailsModel.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/model/OfficeContext.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/QtValues.h"
#include "ui/task/TaskFiles.h"
#include "ui/shared/TaskMetaRules.h"
#include "ui/views/ViewValues.h"

#include <QUrl>

#include <algorithm>

namespace didid {

// With no model yet there is nothing to observe, so start() is not called here.
TaskDetailsModel::TaskDetailsModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), dependencies_(makeTaskLinkList(this)) {}

TaskDetailsModel::TaskDetailsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), dependencies_(makeTaskLinkList(this)) {
    start();
}

void TaskDetailsModel::start() {
    if (model_) {
        model_->onSnap(snap_part::tasks | snap_part::projects | snap_part::people | snap_part::repos, this,
                       [this] { rebuild(); });
        // The candidates come from the current project's tasks, so a project switch changes them
        // even when the snapshot stays the same.
        connect(model_, &AppModel::selectedProjectIdChanged, this, &TaskDetailsModel::rebuild);
    }
}

TaskDetailsModel::~TaskDetailsModel() { dependencyObs_.cancel(); }

// The pointer belongs to the snapshot, so callers use it at once; run() copies the task before its
// work leaves this call.
const WorkTask* TaskDetailsModel::task() const {
    if (!model_ || taskId_.isEmpty()) return nullptr;
    return model_->snap().task(taskId_.toStdString());
}

void TaskDetailsModel::setTaskId(const QString& id) {
    if (id == taskId_) return;
    taskId_ = id;
    Q_EMIT taskIdChanged();
    takeTask();
}

// A new task: the draft takes its labels (also while the field has the focus) and the
// dependencies follow its id.
void TaskDetailsModel::takeTask() {
    // The old observation ends before its rows are cleared, or a late result could put the
    // previous task's dependencies under the new id.
    dependencyObs_.cancel();
    dependencyTasks_.clear();
    dependencies_->setItems({});
    // The mark belongs to the previous task's save; kept, it would make saveLabels() skip the same
    // labels on this task.
    labelsInFlight_.reset();
    shown_ = {};
    const WorkTask* t = task();
    setLabelsDraft(t ? TaskMetaRules::joinLabels(t->labels) : QString());
    rebuild();
    // The test is on the id, not on the found task, so dependencies are observed even while the
    // snapshot lacks the task.
    if (!model_ || !office() || taskId_.isEmpty()) return;
    // Its own handle, not the page's: the next task's observation replaces it.
    dependencyObs_ = observeOnMain<std::vector<WorkTask>>(
        anchor(), office()->database(), office()->runtime(),
        [id = taskId_.toStdString()](Connection& c) { return Q::dependencies(c, id); },
        [this](std::vector<WorkTask> deps) {
            dependencyTasks_ = std::move(deps);
            rebuild();
        },
        false);
}

QString TaskDetailsModel::personName(const std::optional<std::string>& id) {
    if (!model_) return {};
    // The directory answers at once for the people it knows; anyone else is read once, and
    // the answer is kept here (a missing record is not kept there) and draws the rows again.
    if (id) {
        if (auto known = model_->directory().knownName(*id)) return qText(*known);
        if (auto read = readNames_.find(*id); read != readNames_.end()) return read->second.value_or(QString());
        // Leaves an empty entry that marks the id as asked, so a rebuild() before the answer
        // returns "" above instead of asking again.
        readNames_[*id];
    }
    // Holds a value only while this call runs. The callback uses that to tell an answer given at
    // once from one that comes later, and sharing it keeps it alive for the later case.
    auto now = std::make_shared<std::optional<QString>>(QString());
    QPointer<TaskDetailsModel> self(this);
    model_->directory().name(id, [self, now, id](std::string name) {
        // An answer within the call is only handed back: rebuild() is the caller here, and calling
        // it again would nest it.
        if (*now) {
            *now = qText(name);
            return;
        }
        if (!self) return;
        // Stored before rebuild(), which asks for this name again and must find it here.
        if (id) self->readNames_[*id] = qText(name);
        self->rebuild();
    });
    QString shown = now->value_or(QString());
    // From here on an answer counts as late and takes the path that redraws.
    now->reset();
    if (id && !shown.isEmpty()) readNames_[*id] = shown;
    return shown;
}

void TaskDetailsModel::rebuild() {
    Shown next;
    const WorkTask* t = task();
    if (t) {
        const CompanySnapshot& snap = model_->snap();
        next.found = true;
        next.labels = t->labels;
        auto pool = TaskMetaRules::projectTasks(snap.tasks, model_->currentProject());
        // Depends on the dependencies loaded so far, which is why their arrival runs rebuild()
        // again.
        for (const WorkTask* c : TaskMetaRules::dependencyCandidates(pool, t->id, dependencyTasks_))
            next.candidates << QVariantMap{{QStringLiteral("id"), qText(c->id)},
                                           {QStringLiteral("text"), TaskMetaRules::candidateText(*c)}};
        if (const WorkTask* p = snap.task(t->parentTaskId)) next.parent = TaskLink::of(*p, snap).toMap();
        next.repoId = t->repoId ? qText(*t->repoId) : QString();
        for (const Repo& r : snap.repos) {
            next.repos << QVariantMap{{QStringLiteral("id"), qText(r.id)}, {QStringLiteral("name"), qText(r.name)}};
            // With a repository id the snapshot does not know, repoId is set while repoName stays
            // empty.
            if (t->repoId && r.id == *t->repoId) next.repoName = qText(r.name);
        }
        next.hasWorktree = t->worktreePath.has_value();
        if (t->worktreePath) {
            next.branchText = TaskMetaRules::branchText(t->branch, *t->worktreePath);
            next.branchHelp = QStringLiteral("Open the worktree in the file manager — ") + qText(*t->worktreePath);
        }
        if (auto url = TaskMetaRules::pullRequestUrl(t->prURL)) {
            next.prText = TaskMetaRules::pullRequestText(*url, *t->prURL);
            next.prAddress = qText(*t->prURL);
        }
        QString who;
        switch (t->creatorKind) {
        case ActorKind::human: who = QStringLiteral("You"); break;
        case ActorKind::employee: who = personName(t->creatorId); break;
        case ActorKind::system: who = QStringLiteral("Didid"); break;
        }
        next.createdText = TaskMetaRules::createdText(who, t->createdAt, userLocale());
        if (t->delegatedById) next.delegatedText = personName(t->delegatedById);
    }
    // These rows live in their own list model, outside Shown, and are set on each pass because
    // their fields also draw on the snapshot.
    std::vector<TaskLink> links;
    if (model_)
        for (const WorkTask& d : dependencyTasks_) links.push_back(TaskLink::of(d, model_->snap()));
    dependencies_->setItems(std::move(links));

    // Compared before the move below, which empties next and overwrites the old labels.
    bool labelsMoved = next.labels != shown_.labels;
    if (!(next == shown_)) {
        shown_ = std::move(next);
        Q_EMIT shownChanged();
    }
    // The CEO's typing is never replaced while the field has the focus.
    if (labelsMoved && !labelsFocused_ && t) setLabelsDraft(TaskMetaRules::joinLabels(t->labels));
}

void TaskDetailsModel::setLabelsDraft(const QString& text) {
    if (text == labelsDraft_) return;
    labelsDraft_ = text;
    Q_EMIT labelsDraftChanged();
}

void TaskDetailsModel::setLabelsFocused(bool on) {
    if (on == labelsFocused_) return;
    labelsFocused_ = on;
    Q_EMIT labelsFocusedChanged();
    if (!on) saveLabels();
}

QString TaskDetailsModel::repoHelp() const {
    return shown_.hasWorktree ? QStringLiteral("Remove the worktree before changing repositories")
                              : QStringLiteral("Repository for coding work");
}

void TaskDetailsModel::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    Q_EMIT busyChanged();
}

void TaskDetailsModel::run(std::function<void(OfficeService&, const WorkTask&)> op) {
    const WorkTask* t = task();
    // A request during a running write is dropped, not queued.
    if (!t || busy_ || !office()) return;
    setBusy(true);
    actOnService([task = *t, op = std::move(op)](OfficeService& service) { op(service, task); }, {},
                 [this](bool) {
                     // Runs after success and failure alike. Busy is cleared before settled, so a
                     // handler of that signal can start the next write.
                     setBusy(false);
                     Q_EMIT settled();
                 });
}

void TaskDetailsModel::saveLabels() {
    const WorkTask* t = task();
    if (!t || !office()) return;
    std::vector<std::string> labels = TaskMetaRules::parseLabels(labelsDraft_);
    // Return followed by losing the focus calls this twice; the second call finds the same list in
    // flight and stops. With nothing in flight the optional is empty and equals no list, not even
    // an empty one.
    if (labels == t->labels || labels == labelsInFlight_) return;
    labelsInFlight_ = labels;
    // Its own write, not held back by another one: the typed text must reach the office.
    actOnService(
        [id = t->id, company = t->companyId, labels](OfficeService& service) {
            // Only the labels and the company are set here; the draft is not touched, so it
            // survives a failed save.
            TaskUpdate u;
            u.labels = labels;
            u.company = company;
            service.updateTask(Caller::human(), id, u);
        },
        {},
        [this, labels](bool) {
            // A newer save may have replaced the mark: if "a" is still being stored when "a, b" is
            // sent, the end of the first must leave the second's mark. Clearing it after a failure
            // lets the same labels be sent again.
            if (labelsInFlight_ == labels) labelsInFlight_.reset();
        });
}

void TaskDetailsModel::addDependency(const QString& dependsOn) {
    run([other = dependsOn.toStdString()](OfficeService& service, const WorkTask& t) {
        service.addDependency(t.id, other);
    });
}

void TaskDetailsModel::removeDependency(const QString& dependsOn) {
    run([other = dependsOn.toStdString()](OfficeService& service, const WorkTask& t) {
        service.removeDependency(t.id, other);
    });
}

void TaskDetailsModel::setRepo(const QString& repoId) {
    const WorkTask* t = task();
    if (!t) return;
    // Stays empty for "", which stands for no repository, so choosing none on a task without one
    // equals the stored value and writes nothing.
    std::optional<std::string> next;
    if (!repoId.isEmpty()) next = repoId.toStdString();
    if (next == t->repoId) return;
    run([next](OfficeService& service, const WorkTask& task) {
        service.setTaskRepo(Caller::human(), task.id, next, task.companyId);
    });
}

void TaskDetailsModel::openWorktree() {
    const WorkTask* t = task();
    if (!t || !t->worktreePath || !office()) return;
    TaskFilesPort::open(office()->runtime(), QUrl::fromLocalFile(qText(*t->worktreePath)));
}

void TaskDetailsModel::openPullRequest() {
    const WorkTask* t = task();
    if (!t) return;
    auto url = TaskMetaRules::pullRequestUrl(t->prURL);
    // rebuild() shows the row for any address that parses, so the check whether it may open has to
    // happen here.
    if (url && TaskMetaRules::opensInBrowser(*url) && office()) TaskFilesPort::open(office()->runtime(), *url);
}

void TaskDetailsModel::openTask(const QString& taskId) {
    if (model_ && !taskId.isEmpty()) model_->navigation().setOpenTaskId(taskId.toStdString());
}

} // namespace didid
