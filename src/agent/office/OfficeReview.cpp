// Finishing a task (report done) and reviewing finished work.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"

namespace didid {

namespace {

// A newline goes before each line but the first, so "a" and "b" become "- a" and "- b" with no
// trailing break, and an empty list gives an empty string.
std::string bulletList(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n- " : "- ") + lines[i];
    return out;
}

} // namespace

// Sends the task one of two ways: to inReview when another employee has to look at it, or straight
// to done. The stored changes share one transaction, so an error keeps none of them, and the hooks
// and wakes collected in fx go out through publish after it.
WorkTask OfficeService::reportDone(const Caller& by, const std::string& ref, const std::string& summary,
                                   const std::vector<std::string>& deliverables,
                                   const std::vector<std::string>& followUps) {
    officetext::requireBody(summary, "summary");
    if (!by.isEmployee()) throw OfficeError::invalid("Company context required.");
    OfficeEffects fx;
    WorkTask saved = db_->write([&](Connection& db) {
        Employee me = employee(db, *by.employeeId());
        WorkTask task = taskOrThrow(db, ref, me.companyId, "No task " + ref + ".");
        // An unassigned task passes this check, so an active employee of the workspace may report
        // it; once there is an assignee, others are refused.
        if (task.assigneeId && *task.assigneeId != me.id)
            throw OfficeError::denied("Only the assignee can report " + task.key + " done.");

        std::string result = summary;
        if (!deliverables.empty()) result += "\n\nDeliverables:\n" + bulletList(deliverables);
        if (!followUps.empty()) result += "\n\nSuggested follow-ups:\n" + bulletList(followUps);
        task.resultMD = result;

        std::optional<std::string> reviewer;
        // The delegator takes precedence over the creator. A task with no delegator that a human
        // or the system created has no reviewer and goes straight to done.
        if (task.delegatedById) reviewer = task.delegatedById;
        else if (task.creatorKind == ActorKind::employee) reviewer = task.creatorId;
        bool reviewerFired = false;
        // Looked up with Q::byId rather than employee(), which would throw for a fired reviewer
        // and so block the report.
        if (reviewer)
            if (auto r = Q::byId<Employee>(db, *reviewer)) reviewerFired = r->firedAt.has_value();

        bool finished = false;
        // An employee who would review their own work, or a reviewer who was fired, leads to the
        // else branch; otherwise the task would sit in inReview with nobody to answer.
        if (reviewer && *reviewer != me.id && !reviewerFired) {
            task.status = TaskStatus::inReview;
            db.insert(activity(task.id, by, TaskActivityKind::deliverable, result));
            Message::Init init;
            init.id = newId();
            init.companyId = task.companyId;
            init.fromKind = ActorKind::employee;
            init.fromId = me.id;
            init.toKind = RecipientKind::employee;
            init.toId = reviewer;
            init.act = SpeechAct::done;
            init.subject = "Done: " + task.key + " " + task.title;
            init.bodyMD = result + "\n\nReview it with review_task (approve or request_changes).";
            init.taskId = task.id;
            init.hops = 0;
            db.insert(Message::make(init, clock_));
            fx.wake.push_back(*reviewer);
            task.sortKey = Q::nextSortKey(db, task.companyId, TaskStatus::inReview);
        } else {
            task.status = TaskStatus::done;
            // Has to run before the report item below is inserted: that item carries the same task
            // id, so closing afterwards could close it too.
            closeInbox(db, task, TaskStatus::done);
            task.completedAt = now();
            finished = true;
            db.insert(activity(task.id, by, TaskActivityKind::deliverable, result));
            // A subtask that no human created finishes without a report in the CEO's inbox; a
            // top-level task, or one a human created, gets one.
            if (!task.parentTaskId || task.creatorKind == ActorKind::human) {
                InboxItem::Init init;
                init.id = newId();
                init.companyId = task.companyId;
                init.number = Q::nextInboxNumber(db, task.companyId);
                init.kind = InboxKind::report;
                init.fromEmployeeId = me.id;
                init.title = task.key + " done: " + task.title;
                init.bodyMD = result;
                init.payload.deliverables = deliverables;
                init.blocking = false;
                init.priority = 2;
                init.taskId = task.id;
                InboxItem item = InboxItem::make(init, clock_);
                item.projectId = task.projectId;
                db.insert(item);
                auto text = reportNotification(me.name, task.key, task.title, task.id);
                auto n = AppNotification::make(task.companyId, text.kind, text.title, text.body, text.deeplink, clock_);
                db.insert(n);
                n.fromEmployeeId = me.id;
                fx.notifications.push_back(std::move(n));
            }
            task.sortKey = Q::nextSortKey(db, task.companyId, TaskStatus::done);
        }
        task.updatedAt = now();
        db.update(task);
        // Comes after the update, so whatever resolveDependents reads already shows this task as
        // done. A task that went to inReview gets neither step here; review does both on approval.
        if (finished) {
            fx.finished.push_back(task.id);
            resolveDependents(db, task, fx);
        }
        return task;
    });
    publish(fx);
    return saved;
}

WorkTask OfficeService::review(const Caller& by, const std::string& ref, bool approve, const std::string& feedback) {
    officetext::requireBody(feedback, "feedback");
    OfficeEffects fx;
    WorkTask saved = db_->write([&](Connection& db) {
        std::string companyId;
        // An employee's workspace comes from their own row, and a fired one is refused there.
        // Other callers bring no workspace, so it is taken from the task itself, which means they
        // must pass the task's id and not its key.
        if (by.isEmployee()) {
            companyId = employee(db, *by.employeeId()).companyId;
        } else {
            auto byId = Q::byId<WorkTask>(db, ref);
            if (!byId) throw OfficeError::invalid("Company context required.");
            companyId = byId->companyId;
        }
        WorkTask task = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
        // The reporting-line check applies to employees alone; a human or system caller may review
        // any task.
        if (by.isEmployee() && !OrgPolicy::canReview(*by.employeeId(), task, Q::org(db, companyId)))
            throw OfficeError::denied("You didn't delegate " + task.key + ".");

        db.insert(activity(task.id, by, TaskActivityKind::review,
                           (approve ? "Approved: " : "Changes requested: ") + feedback));
        // Writes the feedback to the assignee inside this transaction. It copies task.assigneeId
        // as the recipient, so call it only after checking that there is one.
        auto tell = [&](SpeechAct act, std::string subject) {
            Message::Init init;
            init.id = newId();
            init.companyId = task.companyId;
            init.fromKind = by.actorKind();
            init.fromId = by.actorId();
            init.toKind = RecipientKind::employee;
            init.toId = task.assigneeId;
            init.act = act;
            init.subject = std::move(subject);
            init.bodyMD = feedback;
            init.taskId = task.id;
            init.hops = 0;
            db.insert(Message::make(init, clock_));
        };
        if (approve) {
            task.status = TaskStatus::done;
            closeInbox(db, task, TaskStatus::done);
            task.completedAt = now();
            fx.finished.push_back(task.id);
            // An approval just informs the assignee, while a request for changes below also wakes
            // them, since there the work has to go on.
            if (task.assigneeId) tell(SpeechAct::inform, "Approved: " + task.key);
            task.sortKey = Q::nextSortKey(db, companyId, TaskStatus::done);
        } else {
            task.status = TaskStatus::inProgress;
            if (task.assigneeId) {
                tell(SpeechAct::request, "Changes requested: " + task.key);
                fx.wake.push_back(*task.assigneeId);
            }
            task.sortKey = Q::nextSortKey(db, companyId, TaskStatus::inProgress);
        }
        task.updatedAt = now();
        db.update(task);
        if (approve)
            resolveDependents(db, task, fx);
        return task;
    });
    publish(fx);
    return saved;
}

} // namespace didid
