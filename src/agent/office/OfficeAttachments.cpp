// Attaching files to an existing task and taking them off again.

#include "agent/office/OfficeService.h"
#include "core/files/AttachmentStore.h"
#include "core/query/Q.h"

#include <algorithm>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

// The company of an attachment operation: the employee caller's own, else the argument,
// else the company of the task the reference names by id.
std::string attachmentCompany(const OfficeService& s, Connection& db, const Caller& caller, const std::string& ref,
                              const std::optional<std::string>& company) {
    // The order matters: an employee's own company wins over the argument, so an employee cannot
    // reach another workspace by naming it. Without either, the reference must be a task's id,
    // because this lookup knows no company to search in.
    if (caller.isEmployee()) return s.employee(db, *caller.employeeId()).companyId;
    if (company) return s.company(db, *company).id;
    if (auto t = Q::byId<WorkTask>(db, ref)) return t->companyId;
    throw OfficeError::invalid("Company context required.");
}

} // namespace

std::vector<std::string> OfficeService::attachFiles(const Caller& by, const std::string& ref,
                                                    const std::vector<fs::path>& files,
                                                    const std::optional<std::string>& company) {
    if (files.empty()) return {};
    // The folder path needs the task's key and the company's slug, so both are read before the
    // files are copied.
    auto [task, slug] = db_->read([&](Connection& db) {
        std::string companyId = attachmentCompany(*this, db, by, ref, company);
        WorkTask t = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
        return std::pair(std::move(t), this->company(db, companyId).slug);
    });

    // Copied outside any transaction; copies stay if the write below fails.
    std::vector<std::string> stored = AttachmentStore::importFiles(files, attachmentFolder(slug, task.key));

    OfficeEffects fx;
    db_->write([&](Connection& db) {
        // The task is read again because it may have changed or gone during the copying; saving
        // the earlier row would overwrite such changes.
        auto current = Q::byId<WorkTask>(db, task.id);
        if (!current) throw OfficeError::notFound("No task " + task.id + ".");
        // A path already on the task is not listed twice, though the activity and the message
        // still cover all the stored files.
        for (const auto& p : stored)
            if (std::find(current->attachments.begin(), current->attachments.end(), p) == current->attachments.end())
                current->attachments.push_back(p);
        current->updatedAt = now();
        db.update(*current);
        db.insert(activity(current->id, by, TaskActivityKind::attachment, attachedSummary(stored)));

        // This leaves only the lambda: the attachments and activity are still committed. There is
        // nobody to tell when the task is unassigned or the assignee attached the files.
        if (!current->assigneeId || current->assigneeId == by.employeeId()) return;
        auto assignee = Q::byId<Employee>(db, *current->assigneeId);
        if (assignee && assignee->firedAt) return;
        // An open task outside the backlog sends a request and wakes the assignee; a closed or
        // backlog task only informs them.
        bool wakes = isOpen(current->status) && current->status != TaskStatus::backlog;
        std::string body = who(db, by, true) + " attached " +
                           (stored.size() == 1 ? std::string("a file") : std::to_string(stored.size()) + " files") +
                           " to " + current->key + " \"" + current->title + "\".\n\n" + AttachmentStore::note(stored);
        Message::Init init;
        init.id = newId();
        init.companyId = current->companyId;
        init.fromKind = by.actorKind();
        init.fromId = by.actorId();
        init.toKind = RecipientKind::employee;
        init.toId = current->assigneeId;
        init.act = wakes ? SpeechAct::request : SpeechAct::inform;
        init.subject = "Files attached to " + current->key;
        init.bodyMD = std::move(body);
        init.taskId = current->id;
        init.hops = 0;
        db.insert(Message::make(init, clock_));
        // Only noted here and published after the commit, so nobody is woken for a message that
        // was rolled back.
        if (wakes) fx.wake.push_back(*current->assigneeId);
    });
    publish(fx);
    return stored;
}

void OfficeService::removeAttachment(const Caller& by, const std::string& ref, const std::string& path,
                                     const std::optional<std::string>& company) {
    // An empty result means the path was not on the task, and then nothing on disk is touched.
    auto folder = db_->write([&](Connection& db) -> std::optional<fs::path> {
        std::string companyId = attachmentCompany(*this, db, by, ref, company);
        WorkTask task = taskOrThrow(db, ref, companyId, "No task " + ref + ".");
        // The match is on the exact stored text; another spelling of the same path is not found.
        auto it = std::find(task.attachments.begin(), task.attachments.end(), path);
        if (it == task.attachments.end()) return std::nullopt;
        task.attachments.erase(it);
        task.updatedAt = now();
        db.update(task);
        db.insert(activity(task.id, by, TaskActivityKind::attachment, "Removed " + fs::path(path).filename().string()));
        return attachmentFolder(this->company(db, companyId).slug, task.key);
    });
    if (!folder) return;
    // Only a copy lying directly in the task's own folder is deleted.
    fs::path file = fs::path(path).lexically_normal();
    // Both sides are normalised as text first: "folder/../other/a.txt" becomes "other/a.txt",
    // whose parent is not the folder, so that file stays.
    if (file.parent_path().string() == folder->lexically_normal().string()) {
        // The row is already committed, so a failed deletion is ignored and at worst leaves an
        // unlisted copy behind.
        std::error_code ec;
        fs::remove_all(file, ec);
    }
}

} // namespace didid
