#pragma once

// The one object through which anything changes the office: the agents' tools, the
// window and the phone call its operations. Every operation is a synchronous, throwing
// method that runs on the caller's thread, does its checks and writes in one write
// transaction, and publishes live events and fires hooks only after the commit.

#include "agent/office/OfficeTypes.h"
#include "agent/session/SessionServices.h"
#include "core/db/AppDatabase.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Message.h"
#include "core/model/Routine.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/model/UpdatePost.h"
#include "core/paths/Paths.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class OfficeService final : public OfficeCalls {
public:
    OfficeService(std::shared_ptr<AppDatabase> db, Paths paths, std::shared_ptr<LiveFeed> live,
                  const Clock& clock = systemClock());

    // ---- Hooks and shared state

    // A copy of the whole record.
    OfficeHooks hooks() const;
    // Replaces the whole record.
    void setHooks(OfficeHooks hooks);
    // Reads a copy, lets `change` edit it, writes it back.
    void updateHooks(const std::function<void(OfficeHooks&)>& change);

    const Paths& paths() const { return paths_; }
    const std::shared_ptr<LiveFeed>& live() const { return live_; }
    AppDatabase& database() const { return *db_; }
    const Clock& clock() const { return clock_; }

    // ---- Lookups every operation starts with (inside a database access)

    // The employee when it exists and is not fired; else notFound "No active employee <id>.".
    Employee employee(Connection& db, std::string_view id) const;
    // The workspace, archived ones included; else notFound "Company not found.".
    Company company(Connection& db, std::string_view id) const;
    // Calls the wake hook once per distinct id (use a named vector: a braced single id
    // would pick the one-id overload below).
    void wake(const std::vector<std::string>& ids) const;
    // What an agent wrote as a recipient, as an employee of `company` or the CEO.
    Recipient resolveRecipient(Connection& db, std::string_view ref, const std::optional<std::string>& sender,
                               std::string_view company) const;
    // The project an employee caller works in (its run's session), else the workspace's
    // default project.
    std::optional<std::string> projectId(const Caller& caller, Connection& db, std::string_view company) const;
    // Publishes what a committed transaction handed out (see OfficeEffects for the order).
    void publish(const OfficeEffects& effects) const;

    // ---- The session layer's calls (OfficeCalls)

    // The employee's status line: its first 90 characters, none clears it; an unknown
    // employee is no error.
    void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) override;
    // The wake hook for one employee.
    void wake(const std::string& employeeId) override;

    // ---- Inbox items

    // Stores one item (and, for the CEO's items, its notification) in one transaction;
    // fires notify after the commit.
    InboxItem createInboxItem(const NewInboxItem& item);

    // ---- Messages

    Message sendMessage(const OutgoingMessage& message);
    // The message transaction, inside the caller's write access: stores the message (and
    // the CEO's inbox item and notification) and adds what must be published to
    // `effects`, or returns a hop stop having written nothing.
    MessageWrite writeMessage(Connection& db, const OutgoingMessage& message, OfficeEffects& effects) const;
    // After the commit: publishes and returns the message, or for a hop stop puts the
    // loop item into the CEO's inbox and throws limit; throws invalid "Message not sent."
    // when neither came out.
    Message finishMessage(const OutgoingMessage& message, const MessageWrite& written, const OfficeEffects& effects);

    // ---- The CEO's chat and replies

    Message humanChat(const std::string& employee, const std::string& text, const std::optional<std::string>& session,
                      const std::optional<std::string>& project);
    void humanReply(const std::string& item, const std::string& text);
    static bool isSlashCommand(std::string_view text);

    // ---- Reading messages, posts, status lines, follow-ups

    std::vector<Message> readInbox(const std::string& employee, bool unreadOnly, int64_t limit);
    UpdatePost postUpdate(const Caller& from, bool departmentWide, const std::string& body,
                          const std::optional<std::string>& company);
    Routine scheduleFollowup(const std::string& employee, Timestamp at, const std::string& note);

    // ---- Memory

    MemoryEntry remember(const Caller& by, const std::string& text, MemoryKind kind, MemoryScope scope,
                         const std::vector<std::string>& tags, int64_t importance,
                         const std::optional<std::string>& company, const std::optional<std::string>& owner);
    // `scope`: "all", "self", "department", "project" or "company"; none for all.
    std::vector<MemoryEntry> recall(const Caller& by, const std::string& query, const std::optional<std::string>& scope,
                                    int64_t limit, const std::optional<std::string>& company);
    // `memoryId`: the entry's id or the end of its id without hyphens (its short id).
    void forget(const Caller& by, const std::string& memoryId, const std::string& reason);
    // Saves the CEO's edit of an entry.
    void updateMemory(const MemoryEntry& entry);

    // ---- Tasks: creation, delegation, reassignment

    WorkTask createTask(const Caller& by, const std::optional<std::string>& company, const TaskDraft& draft);
    // Stores the assignment message to `assignee` (inside the caller's transaction); wakes
    // nobody.
    void notifyAssignment(Connection& db, const WorkTask& task, const std::string& assignee, const Caller& caller) const;
    // "Attached a.txt, b.txt" or "Attached a.txt, b.txt and 3 more".
    static std::string attachedSummary(const std::vector<std::string>& paths);
    // The task's attachment folder: workspace root / company slug / attachments / key.
    std::filesystem::path attachmentFolder(std::string_view companySlug, std::string_view taskKey) const;

    WorkTask delegate(const Caller& by, const Delegation& delegation);
    WorkTask reassign(const Caller& by, const std::string& taskRef, const std::optional<std::string>& to,
                      const std::optional<TaskContract>& contract);

    // ---- Tasks: updates, moves, comments, dependencies, deletion, listing

    WorkTask updateTask(const Caller& by, const std::string& ref, const TaskUpdate& update);
    void moveTask(const std::string& id, TaskStatus status, double sortKey);
    void comment(const Caller& by, const std::string& ref, const std::string& body,
                 const std::optional<std::string>& company);
    // Both are task ids of one workspace.
    void addDependency(const std::string& task, const std::string& dependsOn);
    void removeDependency(const std::string& task, const std::string& dependsOn);
    void deleteTask(const std::string& id);
    // `scope`: "team", "delegated", "company", anything else the employee's own tasks.
    std::vector<WorkTask> listTasks(const std::string& employeeId, const std::string& scope,
                                    const std::optional<std::vector<TaskStatus>>& statuses, int64_t limit);
    // Closes the open inbox items of the task and its descendants (inside the caller's
    // transaction).
    void closeInbox(Connection& db, const WorkTask& task, TaskStatus status) const;
    // Tells the assignees of the tasks the finished task unblocks; returns whom to wake.
    std::vector<std::string> resolveDependents(Connection& db, const WorkTask& task) const;

    // ---- Tasks: completion and review

    WorkTask reportDone(const Caller& by, const std::string& ref, const std::string& summary,
                        const std::vector<std::string>& deliverables, const std::vector<std::string>& followUps);
    WorkTask review(const Caller& by, const std::string& ref, bool approve, const std::string& feedback);

    // ---- Tasks: attachments

    std::vector<std::string> attachFiles(const Caller& by, const std::string& task,
                                         const std::vector<std::filesystem::path>& files,
                                         const std::optional<std::string>& company);
    void removeAttachment(const Caller& by, const std::string& task, const std::string& path,
                          const std::optional<std::string>& company);

private:
    Timestamp now() const { return clock_.now(); }
    std::string newId() const;
    // The company of an operation from the caller or the argument: the employee caller's
    // own, else the (existing) `company`, else invalid "Company context required.".
    std::string companyFor(Connection& db, const Caller& caller, const std::optional<std::string>& company) const;
    // The task of `company` named by `ref`, else notFound with `sentence`.
    WorkTask taskOrThrow(Connection& db, std::string_view ref, std::string_view company,
                         const std::string& sentence) const;
    TaskActivity activity(const std::string& taskId, const Caller& caller, TaskActivityKind kind,
                          std::string body) const;
    // The assignee's name as the message sender words it ("the CEO", "The CEO" …).
    std::string who(Connection& db, const Caller& caller, bool capital) const;
    // The creation steps of a task, inside the caller's write access; `staged` are files
    // already copied beside the attachment folder, moved in once the key is known.
    WorkTask writeTask(Connection& db, const Caller& caller, const std::string& company, const TaskDraft& draft,
                       const std::vector<std::filesystem::path>& staged, std::vector<std::string>& movedFiles,
                       OfficeEffects& effects) const;
    // The reassignment steps, inside the caller's write access.
    WorkTask writeReassign(Connection& db, const Caller& caller, const std::string& taskRef,
                           const std::optional<std::string>& to, const std::optional<TaskContract>& contract,
                           OfficeEffects& effects) const;
    // The update steps, inside the caller's write access.
    WorkTask writeUpdate(Connection& db, const Caller& caller, const std::string& ref, const TaskUpdate& update,
                         OfficeEffects& effects) const;
    // Creates a task with its staged attachments, cleaning up copies when it fails.
    WorkTask createTaskIn(const Caller& caller, const std::function<std::string(Connection&)>& findCompany,
                          const TaskDraft& draft);

    std::shared_ptr<AppDatabase> db_;
    Paths paths_;
    std::shared_ptr<LiveFeed> live_;
    const Clock& clock_;
    mutable Mutex hooksLock_;
    OfficeHooks hooks_ GUARDED_BY(hooksLock_);
};

} // namespace didid
