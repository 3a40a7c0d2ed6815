// Task updates, board moves, comments, dependencies, deletion and listing, and the two
// steps every completion shares.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

// Runs inside the caller's transaction and only notes in fx what should happen outside the
// database; updateTask and moveTask publish that once their write has returned. Text limits,
// company, rights and the description check come before the first change, so a refusal leaves the
// row as it was. An unset field of u keeps the task's present value.
WorkTask OfficeService::writeUpdate(Connection& db, const Caller& caller, const std::string& ref,
                                    const TaskUpdate& u, OfficeEffects& fx) const {
    officetext::requireLine(u.title, "title");
    officetext::requireBody(u.description, "description");
    officetext::requireBody(u.note, "note");
    officetext::requireLine(u.blockedReason, "blocked reason");
    std::string companyId = companyFor(db, caller, u.company);
    WorkTask task = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
    if (caller.isEmployee()) {
        const std::string& me = *caller.employeeId();
        OrgSnapshot org = Q::org(db, companyId);
        if (!OrgPolicy::canUpdateTask(me, task, org))
            throw OfficeError::denied(task.key + " belongs to someone else. Message its assignee or their manager.");
        // An assignee who got the task from someone else can't close it here. If A delegated it to
        // B, B setting done is turned away, while A passes this test. Cancelling isn't held back
        // by it.
        if (u.status == TaskStatus::done && task.delegatedById && *task.delegatedById != me && task.assigneeId == me)
            throw OfficeError::invalid("Use report_done so " + task.key +
                                       " goes to review by whoever delegated it.");
    }

    // Guards against overwriting a newer text: the caller sends the description it started from,
    // and if the stored one differs, nothing of the update is applied. Without descriptionWas the
    // last writer wins.
    if (u.descriptionWas && *u.descriptionWas != task.descriptionMD)
        throw OfficeError::invalid("The description of " + task.key + " was changed meanwhile.");
    if (u.title) task.title = officetext::title(*u.title);
    if (u.description) task.descriptionMD = *u.description;
    if (u.priority) task.priority = std::clamp<int64_t>(*u.priority, 0, 3);
    if (u.dueAt) task.dueAt = *u.dueAt;
    if (u.labels) task.labels = *u.labels;

    bool finished = false;
    // Repeating the current status isn't a change: the card keeps its place, the dates stay, and a
    // note goes down as a plain comment in the else branch.
    if (u.status && *u.status != task.status) {
        TaskStatus old = task.status;
        TaskStatus next = *u.status;
        task.status = next;
        // The old key only ordered the card within the column it leaves, so it needs a new one for
        // the column it enters. moveTask may replace this one with the drop position.
        task.sortKey = Q::nextSortKey(db, companyId, next);
        switch (next) {
        case TaskStatus::blocked:
            if (u.blockedReason) task.blockedReason = u.blockedReason;
            else if (u.note) task.blockedReason = u.note;
            break;
        case TaskStatus::inProgress:
            // Set on the first start only, so a task going from in progress to blocked and back
            // keeps its first start time.
            if (!task.startedAt) task.startedAt = now();
            if (task.repoId && !task.worktreePath) fx.started.push_back(task.id);
            task.blockedReason.reset();
            break;
        case TaskStatus::backlog:
        case TaskStatus::todo:
        case TaskStatus::inReview:
            task.blockedReason.reset();
            break;
        case TaskStatus::done:
        case TaskStatus::cancelled:
            task.blockedReason.reset();
            task.completedAt = now();
            finished = true;
            fx.finished.push_back(task.id);
            closeInbox(db, task, next);
            break;
        }
        std::string line = std::string(label(old)) + " → " + std::string(label(next));
        if (u.note) line += ": " + *u.note;
        db.insert(activity(task.id, caller, TaskActivityKind::status, std::move(line)));
        if (caller.isHuman() && task.assigneeId && old == TaskStatus::backlog &&
            (next == TaskStatus::todo || next == TaskStatus::inProgress)) {
            notifyAssignment(db, task, *task.assigneeId, caller);
            fx.wake.push_back(*task.assigneeId);
        }
    } else if (u.note) {
        db.insert(activity(task.id, caller, TaskActivityKind::comment, *u.note));
    }

    task.updatedAt = now();
    // Must come before resolveDependents, which asks the database what each dependent still waits
    // on and would otherwise find this task there with its old status.
    db.update(task);
    if (finished)
        resolveDependents(db, task, fx);
    return task;
}

WorkTask OfficeService::updateTask(const Caller& by, const std::string& ref, const TaskUpdate& update) {
    OfficeEffects fx;
    WorkTask task = db_->write([&](Connection& db) { return writeUpdate(db, by, ref, update, fx); });
    publish(fx);
    return task;
}

namespace {

// Below this gap two keys are taken as touching: halving it again soon gives a tie.
constexpr double kMoveMinimumGap = 1e-6;

// Whether `key` sits strictly between the keys around slot `at` of `column`, far enough
// from both to leave room for later halvings.
bool moveKeyFits(const std::vector<WorkTask>& column, size_t at, double key) {
    // The negated form makes a NaN key fail here too, as an ordered comparison with NaN is false.
    // At either end of the column the missing neighbour sets no limit.
    if (at > 0 && !(key - column[at - 1].sortKey >= kMoveMinimumGap)) return false;
    if (at < column.size() && !(column[at].sortKey - key >= kMoveMinimumGap)) return false;
    return std::isfinite(key);
}

} // namespace

// Moves a card to a slot in a status column. The given key is stored when it fits between its new
// neighbours, otherwise the whole column is renumbered in steps of 1024. An unknown id changes
// nothing and raises no error.
void OfficeService::moveTask(const std::string& id, TaskStatus status, double sortKey,
                             const std::optional<std::string>& before) {
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        auto task = Q::byId<WorkTask>(db, id);
        if (!task) return;
        if (task->status != status) {
            TaskUpdate u;
            u.status = status;
            u.company = task->companyId;
            // A drop into another column goes through writeUpdate, so it has the same effects as a
            // status update. The returned row replaces the local copy, or the update below would
            // write the old status back.
            task = writeUpdate(db, Caller::human(), id, u, fx);
        }
        std::vector<WorkTask> column = Q::statusColumn(db, task->companyId, status);
        // The card mustn't be its own neighbour. A before that names the moved card itself is
        // therefore not found, and the slot is then chosen by key.
        std::erase_if(column, [&](const WorkTask& t) { return t.id == id; });
        // The slot: above `before` when it is in the column, else after every smaller key.
        size_t at = column.size();
        auto named = before ? std::find_if(column.begin(), column.end(),
                                           [&](const WorkTask& t) { return t.id == *before; })
                            : column.end();
        // The search by key needs the column in ascending key order and puts the card after equal
        // keys: with 1024, 2048, 3072 and a key of 2048 it gets slot 2. The gap to the card above
        // is then 0, so moveKeyFits refuses and the column is renumbered.
        if (named != column.end())
            at = size_t(named - column.begin());
        else
            at = size_t(std::upper_bound(column.begin(), column.end(), sortKey,
                                         [](double k, const WorkTask& t) { return k < t.sortKey; }) -
                        column.begin());
        if (moveKeyFits(column, at, sortKey)) {
            task->sortKey = sortKey;
            db.update(*task);
            return;
        }
        // Renumbering restores room. Cards at 1024 and 1024.0000015 with a drop halfway leave
        // about 0.00000075 on each side, under the minimum, so the three become 1024, 2048 and
        // 3072.
        column.insert(column.begin() + std::ptrdiff_t(at), *task);
        double next = 1024;
        for (auto& t : column) {
            if (t.sortKey != next) {
                t.sortKey = next;
                db.update(t);
            }
            next += 1024;
        }
    });
    publish(fx);
}

// Adds an entry to the task's activity. When the human writes it and the task has an assignee, the
// same text also goes to that employee as a request message, and they are woken; an employee's
// comment stops at the activity entry.
void OfficeService::comment(const Caller& by, const std::string& ref, const std::string& body,
                            const std::optional<std::string>& company) {
    officetext::requireBody(body, "comment");
    // Each comment is a row of the task's activity, which everyone on it reads: counted.
    auto counted = creations_.take(by, Creation::comment, now());
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        std::string companyId = companyFor(db, by, company);
        WorkTask task = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
        db.insert(activity(task.id, by, TaskActivityKind::comment, body));
        if (by.isHuman() && task.assigneeId) {
            Message::Init init;
            init.id = newId();
            init.companyId = task.companyId;
            init.fromKind = ActorKind::human;
            init.toKind = RecipientKind::employee;
            init.toId = task.assigneeId;
            init.act = SpeechAct::request;
            init.subject = "CEO comment on " + task.key;
            init.bodyMD = body;
            init.taskId = task.id;
            init.hops = 0;
            db.insert(Message::make(init, clock_));
            fx.wake.push_back(*task.assigneeId);
        }
    });
    counted.keep();
    publish(fx);
}

void OfficeService::addDependency(const std::string& taskId, const std::string& dependsOnId) {
    db_->write([&](Connection& db) {
        // Both ends must exist, in one workspace.
        auto task = Q::byId<WorkTask>(db, taskId);
        if (!task) throw OfficeError::notFound("No task " + taskId + ".");
        auto other = Q::byId<WorkTask>(db, dependsOnId);
        if (!other || other->companyId != task->companyId) throw OfficeError::notFound("No task " + dependsOnId + ".");
        // The cycle test and the insert share one transaction, so no other write can add the
        // closing link between them. If A already waits on B, a request for B to wait on A is
        // refused here.
        if (Q::dependencyCreatesCycle(db, taskId, dependsOnId))
            throw OfficeError::invalid("That would create a dependency cycle.");
        Q::addDependency(db, taskId, dependsOnId);
    });
}

void OfficeService::removeDependency(const std::string& taskId, const std::string& dependsOnId) {
    db_->write([&](Connection& db) { Q::removeDependency(db, taskId, dependsOnId); });
}

WorkTask OfficeService::setTaskRepo(const Caller& by, const std::string& ref, const std::optional<std::string>& repoId,
                                    const std::optional<std::string>& company) {
    return db_->write([&](Connection& db) {
        std::string companyId = companyFor(db, by, company);
        WorkTask task = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
        if (by.isEmployee() && !OrgPolicy::canUpdateTask(*by.employeeId(), task, Q::org(db, companyId)))
            throw OfficeError::denied(task.key + " belongs to someone else. Message its assignee or their manager.");
        // Choosing the repository the task already has returns before the worktree check, so it
        // raises no error and leaves no activity entry or new update time.
        if (task.repoId == repoId) return task;
        // Checked here, not only by the disabled menu: the engine may have made the
        // worktree since the page was drawn, and its cleanup needs the old repository.
        if (task.worktreePath) throw OfficeError::invalid("Remove the worktree before changing repositories.");
        std::string line = "Cleared the repository";
        if (repoId) {
            auto repo = Q::repoIn(db, *repoId, companyId);
            if (!repo) throw OfficeError::notFound("No repository " + *repoId + ".");
            line = "Set the repository to " + repo->name;
        }
        task.repoId = repoId;
        task.updatedAt = now();
        db.update(task);
        db.insert(activity(task.id, by, TaskActivityKind::worktree, std::move(line)));
        return task;
    });
}

void OfficeService::deleteTask(const std::string& id) {
    // The slug and key are read inside the write because the folder path is built from them. The
    // folder itself is removed only after the write has returned, so a failed delete leaves the
    // attachments in place.
    auto folder = db_->write([&](Connection& db) -> std::optional<fs::path> {
        auto task = Q::byId<WorkTask>(db, id);
        if (!task) return std::nullopt;
        auto co = Q::byId<Company>(db, task->companyId);
        Q::deleteById<WorkTask>(db, id);
        if (!co) return std::nullopt;
        return attachmentFolder(co->slug, task->key);
    });
    if (folder) {
        std::error_code ec;
        // The error_code form doesn't throw: the task is already deleted, and files that can't be
        // removed are left without a report.
        fs::remove_all(*folder, ec);
    }
}

// Scope picks the filter: team by a set of assignees, delegated by who handed the task out,
// company by neither, and any other word, even a misspelt one, lists the employee's own tasks.
std::vector<WorkTask> OfficeService::listTasks(const std::string& employeeId, const std::string& scope,
                                               const std::optional<std::vector<TaskStatus>>& statuses,
                                               int64_t limit) {
    return db_->read([&](Connection& db) {
        Employee e = employee(db, employeeId);
        if (limit <= 0) return std::vector<WorkTask>{};
        std::optional<std::vector<std::string>> assignees;
        std::optional<std::string> delegatedBy;
        if (scope == "team") {
            auto team = OrgPolicy::teamIds(e.id, Q::org(db, e.companyId));
            assignees = std::vector<std::string>(team.begin(), team.end());
        } else if (scope == "delegated") {
            delegatedBy = e.id;
        } else if (scope != "company") {
            assignees = std::vector<std::string>{e.id};
        }
        // Without statuses, the backlog and finished tasks are left out. A list that is given but
        // empty isn't replaced by this default.
        auto wanted = statuses.value_or(std::vector<TaskStatus>{TaskStatus::todo, TaskStatus::inProgress,
                                                                TaskStatus::blocked, TaskStatus::inReview});
        return Q::listTasks(db, e.companyId, assignees, delegatedBy, wanted, limit);
    });
}

// ---- Completion steps

void OfficeService::closeInbox(Connection& db, const WorkTask& task, TaskStatus status) const {
    // Gathers the task and its subtasks level by level: T with child U and grandchild V gives the
    // frontiers T, U, V and then none. Cancelling dismisses every open inbox item found for them,
    // completing only the decisions.
    std::vector<std::string> ids{task.id};
    // Holds the ids already reached, so a task met twice is listed once and a loop of parents
    // still ends.
    std::set<std::string> seen{task.id};
    std::vector<std::string> frontier{task.id};
    while (!frontier.empty()) {
        std::vector<std::string> next;
        for (const auto& parent : frontier)
            for (const auto& child : Q::subtasks(db, parent))
                if (seen.insert(child.id).second) {
                    ids.push_back(child.id);
                    next.push_back(child.id);
                }
        frontier = std::move(next);
    }
    for (auto& item : Q::openInboxItems(db, ids)) {
        std::string word;
        if (status == TaskStatus::cancelled) word = "cancelled";
        else if (isDecision(item.kind)) word = "completed";
        else continue;
        item.status = InboxStatus::dismissed;
        item.respondedAt = now();
        item.responseMD = "Closed automatically: " + task.key + " was " + word + ".";
        item.responseDelivered = true;
        db.update(item);
    }
}

// Tells the assignee of each open dependent that has nothing left to wait for. If D waits on A and
// B, finishing A sends nothing because B is still unresolved; finishing B then sends the request
// and wakes D's assignee. Dependents without an assignee are passed over.
void OfficeService::resolveDependents(Connection& db, const WorkTask& task, OfficeEffects& effects) const {
    for (const auto& dep : Q::dependents(db, task.id)) {
        if (!isOpen(dep.status) || !dep.assigneeId) continue;
        if (!Q::unresolvedDependencies(db, dep.id).empty()) continue;
        std::string body = task.key + " \"" + task.title + "\" is done, so " + dep.key + " \"" + dep.title +
                           "\" is unblocked. Start it now.";
        if (task.resultMD) body += "\n\nResult of " + task.key + ":\n" + officetext::prefix(*task.resultMD, 1200);
        writeSystemMessage(db, {task.companyId, *dep.assigneeId, SpeechAct::request, "Unblocked: " + dep.key,
                                std::move(body), dep.id},
                           now(), effects);
        effects.wake.push_back(*dep.assigneeId);
    }
}

} // namespace didid
