// Task creation, the assignment message, delegation and reassignment.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/files/AttachmentStore.h"
#include "core/ids/IDGen.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <algorithm>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

// ---- Shared task helpers

std::filesystem::path OfficeService::attachmentFolder(std::string_view companySlug, std::string_view taskKey) const {
    // Built from slug and key, not from the task's row, so deleteTask can still work out the
    // folder after deleting it.
    return AttachmentStore::taskDir(paths_, companySlug, taskKey);
}

// Up to three names are listed in full; from four on, two are shown and the rest counted, so a, b,
// c, d gives "Attached a, b and 2 more". Only the file name of each path appears.
std::string OfficeService::attachedSummary(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& p : paths) names.push_back(fs::path(p).filename().string());
    std::string out = "Attached ";
    if (names.size() < 4) {
        for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
        return out;
    }
    return out + names[0] + ", " + names[1] + " and " + std::to_string(names.size() - 2) + " more";
}

WorkTask OfficeService::taskOrThrow(Connection& db, std::string_view ref, std::string_view company,
                                    const std::string& sentence) const {
    auto t = Q::taskIn(db, ref, company);
    if (!t) throw OfficeError::notFound(sentence);
    return std::move(*t);
}

TaskActivity OfficeService::activity(const std::string& taskId, const Caller& caller, TaskActivityKind kind,
                                     std::string body) const {
    return TaskActivity::make(taskId, caller.actorKind(), caller.actorId(), kind, std::move(body), clock_);
}

// An employee whose row can't be found becomes a colleague, so the sentence still reads. Capital
// is for the start of a sentence.
std::string OfficeService::who(Connection& db, const Caller& caller, bool capital) const {
    switch (caller.kind()) {
    case Caller::Kind::human: return capital ? "The CEO" : "the CEO";
    case Caller::Kind::system: return capital ? "The office" : "the office";
    case Caller::Kind::employee: break;
    }
    auto e = Q::byId<Employee>(db, *caller.employeeId());
    if (e) return e->name;
    return capital ? "A colleague" : "a colleague";
}

// Builds one message from the contract, description, attachments, due date and open dependencies,
// leaving out whichever is absent, and inserts it in the caller's transaction. It doesn't wake the
// assignee: writeTask, writeReassign and writeUpdate add them to fx.wake themselves.
void OfficeService::notifyAssignment(Connection& db, const WorkTask& task, const std::string& assignee,
                                     const Caller& caller) const {
    auto unresolved = Q::unresolvedDependencies(db, task.id);
    std::string body = who(db, caller, false) + " assigned you " + task.key + ": " + task.title + "\n";
    if (task.contract) body += "\n" + task.contract->markdown() + "\n";
    if (!task.descriptionMD.empty()) body += "\n" + task.descriptionMD + "\n";
    if (!task.attachments.empty()) body += "\n" + AttachmentStore::note(task.attachments) + "\n";
    if (task.dueAt) body += "\nDue: " + abbreviatedDateShortTime(*task.dueAt);
    if (!unresolved.empty()) {
        std::string keys;
        for (size_t i = 0; i < unresolved.size(); ++i) keys += (i ? ", " : "") + unresolved[i].key;
        body += "\nWaiting on: " + keys +
                " — you'll be woken when they're done. Prepare, but don't start dependent work yet.";
    }
    Message::Init init;
    init.id = newId();
    init.companyId = task.companyId;
    init.fromKind = caller.actorKind();
    init.fromId = caller.actorId();
    init.toKind = RecipientKind::employee;
    init.toId = assignee;
    // Only a task free to start asks for action. With open dependencies the message just informs,
    // and resolveDependents sends the request when the last of them is finished.
    init.act = unresolved.empty() ? SpeechAct::request : SpeechAct::inform;
    init.subject = "Task " + task.key + ": " + task.title;
    init.bodyMD = std::move(body);
    init.taskId = task.id;
    init.hops = 0;
    Message m = Message::make(init, clock_);
    m.projectId = task.projectId;
    db.insert(m);
}

// ---- Creation

WorkTask OfficeService::writeTask(Connection& db, const Caller& caller, const std::string& companyId,
                                  const TaskDraft& draft, const std::vector<fs::path>& staged,
                                  std::vector<std::string>& moved, OfficeEffects& fx) const {
    officetext::requireLine(draft.title, "title");
    officetext::requireBody(draft.description, "description");
    OrgSnapshot org = Q::org(db, companyId);
    // Points into org, so org has to live until the repository and department defaults are taken
    // from it below.
    const Employee* assignee = nullptr;
    if (draft.assigneeId) {
        // An employee needs delegation rights only for someone else; giving a task to oneself
        // skips the policy. The human and the office skip it too, but for them as well the
        // assignee must be found in the org.
        if (caller.isEmployee() && *caller.employeeId() != *draft.assigneeId) {
            auto decision = OrgPolicy::canDelegate(*caller.employeeId(), *draft.assigneeId, org);
            if (!decision.isAllowed()) throw OfficeError::denied(decision.reason());
        }
        assignee = org.find(*draft.assigneeId);
        if (!assignee) throw OfficeError::notFound("No active employee " + *draft.assigneeId + ".");
    }
    // Ids the caller names must be of this workspace.
    if (draft.projectId && !Q::projectIn(db, *draft.projectId, companyId))
        throw OfficeError::notFound("No project " + *draft.projectId + ".");
    if (draft.repoId && !Q::repoIn(db, *draft.repoId, companyId))
        throw OfficeError::notFound("No repository " + *draft.repoId + ".");
    if (draft.departmentId && !Q::departmentIn(db, *draft.departmentId, companyId))
        throw OfficeError::notFound("No department " + *draft.departmentId + ".");

    Q::TaskKey key = Q::allocateTaskKey(db, companyId);
    int64_t priority = std::clamp<int64_t>(draft.priority, 0, 3);
    double sortKey = Q::nextSortKey(db, companyId, draft.status);
    WorkTask::Init init;
    init.id = newId();
    init.companyId = companyId;
    init.number = key.number;
    init.key = key.key;
    init.title = officetext::title(draft.title);
    init.descriptionMD = draft.description;
    init.status = draft.status;
    init.priority = priority;
    init.assigneeId = draft.assigneeId;
    init.creatorKind = caller.actorKind();
    init.creatorId = caller.actorId();
    init.sortKey = sortKey;
    WorkTask task = WorkTask::make(init, clock_);

    // Defaults are layered. The parent's repository and project go in first, the draft's own
    // values replace them, and only a field still empty falls back further. A draft without a
    // repository, under a parent with R1 and given to an employee whose default is R2, gets R1.
    std::optional<WorkTask> parent;
    if (draft.parentRef) {
        parent = Q::taskIn(db, *draft.parentRef, companyId);
        if (!parent) throw OfficeError::notFound("No parent task " + *draft.parentRef + ".");
        task.parentTaskId = parent->id;
        task.repoId = parent->repoId;
        task.projectId = parent->projectId;
    }
    if (draft.projectId) task.projectId = draft.projectId;
    else if (!task.projectId) task.projectId = projectId(caller, db, companyId);
    task.labels = draft.labels;
    task.dueAt = draft.dueAt;
    if (draft.repoId) task.repoId = draft.repoId;
    else if (!task.repoId && assignee) task.repoId = assignee->defaultRepoId;
    if (draft.departmentId) task.departmentId = draft.departmentId;
    else if (assignee) task.departmentId = assignee->departmentId;
    task.contract = draft.contract;
    // Marks an employee giving work to someone else, and nothing more. writeUpdate reads it to
    // stop the assignee from closing the task without review.
    if (caller.isEmployee() && draft.assigneeId && *draft.assigneeId != *caller.employeeId())
        task.delegatedById = caller.employeeId();

    if (!staged.empty()) {
        // The copies were made before the transaction; here they only change folder.
        std::string slug = company(db, companyId).slug;
        AttachmentStore::moveFiles(staged, attachmentFolder(slug, task.key), moved);
        task.attachments = moved;
    }
    db.insert(task);

    // Comes after the insert, so the task's row exists when links to it are written. A missing
    // reference throws here, after the files have moved, which is one case the moved cleanup in
    // createTaskIn covers.
    for (const auto& ref : draft.dependsOn) {
        auto dep = Q::taskIn(db, ref, companyId);
        if (!dep) throw OfficeError::notFound("No task " + ref + " to depend on.");
        if (Q::dependencyCreatesCycle(db, task.id, dep->id))
            throw OfficeError::invalid("Dependency cycle via " + dep->key + ".");
        Q::addDependency(db, task.id, dep->id);
    }
    db.insert(activity(task.id, caller, TaskActivityKind::created, "Created " + task.key));
    if (!task.attachments.empty())
        db.insert(activity(task.id, caller, TaskActivityKind::attachment, attachedSummary(task.attachments)));

    // No message goes out for work an employee gives itself, nor for a backlog task, whose
    // assignee hears of it when the human moves it on.
    bool selfAssigned = caller.isEmployee() && draft.assigneeId == caller.employeeId();
    if (draft.assigneeId && !selfAssigned && task.status != TaskStatus::backlog) {
        notifyAssignment(db, task, *draft.assigneeId, caller);
        fx.wake.push_back(*draft.assigneeId);
    }
    return Q::byId<WorkTask>(db, task.id).value_or(task);
}

// With attachments, findCompany runs once to place the staged files and again inside the write, so
// it must be repeatable. A failed write removes both staged and moved files; a successful one
// removes only the staging folder, and just then is the count kept and are the effects published.
WorkTask OfficeService::createTaskIn(const Caller& caller, const std::function<std::string(Connection&)>& findCompany,
                                     const TaskDraft& draft) {
    auto counted = creations_.take(caller, Creation::task, now());
    // Attachments are copied before the write transaction (a large folder must not hold
    // up every other write of the office) into a folder beside the task folders, then
    // moved into the task's folder once its key is known.
    fs::path staging;
    std::vector<fs::path> staged;
    auto cleanup = [&](const std::vector<std::string>& moved) {
        std::error_code ec;
        for (const auto& p : moved) fs::remove_all(p, ec);
        if (!staging.empty()) fs::remove_all(staging, ec);
    };
    if (!draft.attachments.empty()) {
        std::string slug = db_->read([&](Connection& db) { return company(db, findCompany(db)).slug; });
        staging = paths_.companyDir(slug) / "attachments" / (".incoming-" + IDGen::uuid());
        try {
            for (auto& p : AttachmentStore::importFiles(draft.attachments, staging)) staged.emplace_back(p);
        } catch (...) {
            // An import may stop halfway with some files copied. Removing the whole staging folder
            // clears them, and nothing has been moved yet, hence the empty list.
            cleanup({});
            throw;
        }
    }
    std::vector<std::string> moved;
    OfficeEffects fx;
    WorkTask task;
    try {
        task = db_->write(
            [&](Connection& db) { return writeTask(db, caller, findCompany(db), draft, staged, moved, fx); });
    } catch (...) {
        cleanup(moved);
        // The moved files have been removed by now, so the task folder they shared can go too.
        // With none moved there is no path to take that folder from.
        if (!moved.empty()) {
            std::error_code ec;
            fs::remove(fs::path(moved.front()).parent_path(), ec); // only when left empty
        }
        throw;
    }
    // Passing moved here would delete the new task's attachments; only the staging folder is to
    // go.
    cleanup({});
    counted.keep();
    publish(fx);
    return task;
}

WorkTask OfficeService::createTask(const Caller& by, const std::optional<std::string>& company,
                                   const TaskDraft& draft) {
    return createTaskIn(by, [&](Connection& db) { return companyFor(db, by, company); }, draft);
}

// ---- Delegation and reassignment

namespace {

// Blank text counts as missing, so an objective of three spaces is refused. Fields are tested in
// the order listed and the first failing one is named.
void checkContract(const TaskContract& c) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"objective", &c.objective}, {"output", &c.output}, {"tools", &c.tools}, {"boundaries", &c.boundaries}};
    for (const auto& [name, value] : fields)
        if (trimmed(*value).empty())
            throw OfficeError::invalid(std::string("Contract field ") + name +
                                       " is required (OBJECTIVE / OUTPUT / TOOLS / BOUNDARIES).");
}

} // namespace

// Turns a delegation into one of three writes: no task reference makes a new task, a reference to
// work being split makes a subtask, and any other reference hands the task itself over. Assignee
// and contract are checked first for all three. The reads end before the write starts, so
// writeTask and writeReassign look things up again in their own transaction.
WorkTask OfficeService::delegate(const Caller& by, const Delegation& d) {
    auto [companyId, assignee] = db_->read([&](Connection& db) {
        std::string companyId = companyFor(db, by, d.company);
        Recipient r = resolveRecipient(db, d.assignee, by.employeeId(), companyId);
        if (r.kind != RecipientKind::employee)
            throw OfficeError::invalid("Delegate to an employee id from read_org_chart.");
        return std::pair(companyId, *r.employeeId);
    });
    checkContract(d.contract);

    auto sameCompany = [&, companyId = companyId](Connection& db) { return companyFor(db, by, companyId); };
    if (!d.taskRef) {
        if (!d.title) throw OfficeError::invalid("Provide task_id or title.");
        TaskDraft draft;
        draft.title = *d.title;
        draft.description = d.description.value_or("");
        draft.priority = d.priority.value_or(2);
        draft.status = TaskStatus::todo;
        draft.assigneeId = assignee;
        draft.dependsOn = d.dependsOn;
        draft.dueAt = d.dueAt;
        draft.contract = d.contract;
        return createTaskIn(by, sameCompany, draft);
    }

    WorkTask task = db_->read([&](Connection& db) {
        return taskOrThrow(db, *d.taskRef, companyFor(db, by, companyId), "No task " + *d.taskRef + ".");
    });
    bool subtask = false;
    // An employee passing on part of their own task gets a subtask; on someone else's task it is a
    // reassignment, subject to the rights check in writeReassign. The human's call makes a subtask
    // in either case. The office splits an unassigned task and reassigns one that has an assignee.
    switch (by.kind()) {
    case Caller::Kind::employee: subtask = task.assigneeId == by.employeeId(); break;
    case Caller::Kind::human: subtask = true; break;
    case Caller::Kind::system: subtask = !task.assigneeId; break;
    }
    if (subtask) {
        TaskDraft draft;
        // Title, priority and due date fall back to the parent's, so a part of a priority 3 task
        // is priority 3 too unless told otherwise. The description doesn't fall back.
        draft.title = d.title.value_or(task.title);
        draft.description = d.description.value_or("");
        draft.priority = d.priority.value_or(task.priority);
        draft.status = TaskStatus::todo;
        draft.parentRef = task.id;
        draft.assigneeId = assignee;
        draft.dependsOn = d.dependsOn;
        draft.dueAt = d.dueAt ? d.dueAt : task.dueAt;
        draft.repoId = task.repoId;
        draft.contract = d.contract;
        return createTaskIn(by, [&](Connection&) { return task.companyId; }, draft);
    }
    OfficeEffects fx;
    WorkTask handed = db_->write(
        [&](Connection& db) { return writeReassign(db, by, task.id, assignee, d.contract, fx); });
    publish(fx);
    return handed;
}

WorkTask OfficeService::writeReassign(Connection& db, const Caller& caller, const std::string& taskRef,
                                      const std::optional<std::string>& to,
                                      const std::optional<TaskContract>& contract, OfficeEffects& fx) const {
    std::string companyId;
    // An employee's company comes from their own record. For the human and the office it is read
    // from the task, so taskRef must then be the task's id, which is what delegate passes.
    if (caller.isEmployee()) {
        companyId = employee(db, *caller.employeeId()).companyId;
    } else {
        auto byId = Q::byId<WorkTask>(db, taskRef);
        if (!byId) throw OfficeError::invalid("Company context required.");
        companyId = byId->companyId;
    }
    WorkTask task = taskOrThrow(db, taskRef, companyId, "No task " + taskRef + ".");
    OrgSnapshot org = Q::org(db, companyId);
    if (caller.isEmployee()) {
        const std::string& me = *caller.employeeId();
        if (!OrgPolicy::canUpdateTask(me, task, org)) throw OfficeError::denied("You can't reassign " + task.key + ".");
        if (to && *to != me) {
            auto decision = OrgPolicy::canDelegate(me, *to, org);
            if (!decision.isAllowed()) throw OfficeError::denied(decision.reason());
        }
    } else if (to && !org.find(*to)) {
        // The CEO's and the office's target must be an active employee of the task's workspace.
        throw OfficeError::notFound("No active employee " + *to + ".");
    }

    auto previous = task.assigneeId;
    task.assigneeId = to;
    if (contract) task.contract = contract;
    // An employee taking the task over leaves the earlier delegatedById alone; handing it on, or
    // to nobody, puts the employee there.
    if (caller.isEmployee() && (!to || *to != *caller.employeeId())) task.delegatedById = caller.employeeId();
    task.updatedAt = now();
    if (task.status == TaskStatus::inProgress && previous != to) task.status = TaskStatus::todo;
    db.update(task);

    std::string name = "nobody";
    if (to)
        if (auto e = Q::byId<Employee>(db, *to)) name = e->name;
    db.insert(activity(task.id, caller, TaskActivityKind::assign, "Assigned to " + name));

    bool toSelf = caller.isEmployee() && to == caller.employeeId();
    // An employee taking a task for itself, or a change of hands in the backlog or after
    // completion, sends no message.
    if (to && !toSelf && task.status != TaskStatus::backlog && task.status != TaskStatus::done) {
        notifyAssignment(db, task, *to, caller);
        fx.wake.push_back(*to);
    }
    return task;
}

WorkTask OfficeService::reassign(const Caller& by, const std::string& taskRef, const std::optional<std::string>& to,
                                 const std::optional<TaskContract>& contract) {
    OfficeEffects fx;
    WorkTask task = db_->write([&](Connection& db) { return writeReassign(db, by, taskRef, to, contract, fx); });
    publish(fx);
    return task;
}

} // namespace didid
