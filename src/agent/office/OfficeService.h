#pragma once

// The one object through which anything changes the office: the agents' tools, the
// window and the phone call its operations. Every operation is a synchronous, throwing
// method that runs on the caller's thread, does its checks and writes in one write
// transaction, and publishes live events and fires hooks only after the commit.

#include "agent/office/CreationLimits.h"
#include "agent/office/OfficeTypes.h"
#include "agent/office/OrgTypes.h"
#include "agent/office/PermissionBroker.h"
#include "agent/session/LiveFeed.h"
#include "agent/session/OfficeCalls.h"
#include "core/db/AppDatabase.h"
#include "core/model/Apps.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Session.h"
#include "core/model/Vault.h"
#include "core/model/Message.h"
#include "core/model/Routine.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/model/UpdatePost.h"
#include "core/paths/Paths.h"
#include "core/templates/TeamPresets.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

class VaultCrypto;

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
    void sendSystemMessages(const std::vector<SystemNote>& notes) override;
    // The status a run's start and end give the employee, applied to the stored row; an
    // unknown employee is no error.
    void markEmployeeWorking(const std::string& employeeId, Timestamp at) override;
    void settleEmployeeAfterRun(const std::string& employeeId, const RunSettlement& end,
                                Timestamp at) override;
    void setEmployeeStatus(const std::string& employeeId, EmployeeStatus status,
                           const std::optional<std::string>& reason, Timestamp at) override;

    // ---- Messages from the office itself

    // Stores the message at `at`, inside the caller's write access, and adds its live
    // event to `effects` (published by the caller after the commit).
    static Message writeSystemMessage(Connection& db, const SystemNote& note, Timestamp at, OfficeEffects& effects);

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
    // Enabled routines are due at their next time from now; an unknown routine is no error.
    void setRoutineEnabled(const std::string& routineId, bool enabled);

    // ---- Routines the CEO edits

    // Stores the CEO's edit of a routine: its name, employee, kind, schedule, instructions,
    // task title and catch-up are applied to the stored row of `routine.id`, whose state and
    // run fields (enabled, last run and status, zone, creation) stay as the engine left
    // them; a routine without a stored row is inserted as given. The next run is computed
    // in the write from now when the routine is enabled, else none. Refused (invalid) for a
    // blank name or instructions or a schedule that does not parse; the workspace must
    // exist and the employee must be an active one of it (an employee kept unchanged may
    // have been let go meanwhile). Returns the stored row.
    Routine saveRoutine(const Routine& routine);
    // Removes the routine; one already gone is no error. Returns whether a row went.
    bool deleteRoutine(const std::string& routineId);
    // Removes a pending one-off follow-up; one already gone is no error; a recurring
    // routine is refused (invalid).
    void cancelFollowup(const std::string& routineId);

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
    // The CEO's changes of one field of a live entry, applied to the stored row inside the
    // write, so an edit made meanwhile by the employee or the memory file is kept. The text
    // is trimmed and checked as remember() checks it.
    void editMemory(const std::string& memoryId, const std::string& body);
    void setMemoryPinned(const std::string& memoryId, bool pinned);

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
    // Puts a card into `status` at `sortKey`, status change and key in one transaction.
    // `before` names the card it was dropped above, which decides its place when the key
    // no longer fits between its neighbours; the column is then renumbered in 1024 steps.
    // An unknown id changes nothing.
    void moveTask(const std::string& id, TaskStatus status, double sortKey,
                  const std::optional<std::string>& before = std::nullopt);
    void comment(const Caller& by, const std::string& ref, const std::string& body,
                 const std::optional<std::string>& company);
    // Both are task ids of one workspace.
    void addDependency(const std::string& task, const std::string& dependsOn);
    void removeDependency(const std::string& task, const std::string& dependsOn);
    // The repository of the task's coding work (none clears it), in one transaction with
    // its history line. Refused while the task has a worktree, which belongs to the old
    // repository, and for a repository of another workspace. The same repository writes
    // nothing.
    WorkTask setTaskRepo(const Caller& by, const std::string& ref, const std::optional<std::string>& repoId,
                         const std::optional<std::string>& company);
    void deleteTask(const std::string& id);
    // `scope`: "team", "delegated", "company", anything else the employee's own tasks.
    std::vector<WorkTask> listTasks(const std::string& employeeId, const std::string& scope,
                                    const std::optional<std::vector<TaskStatus>>& statuses, int64_t limit);
    // Closes the open inbox items of the task and its descendants (inside the caller's
    // transaction).
    void closeInbox(Connection& db, const WorkTask& task, TaskStatus status) const;
    // Tells the assignees of the tasks the finished task unblocks and wakes them.
    void resolveDependents(Connection& db, const WorkTask& task, OfficeEffects& effects) const;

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

    // ---- Tasks: worktrees and pull requests (the engine does the git work)

    // A line of the office in the task's history.
    void addTaskNote(const std::string& taskId, TaskActivityKind kind, const std::string& body);
    // The new worktree on the task, in its history, and a message telling the assignee.
    void recordWorktree(const std::string& taskId, const std::string& path, const std::string& branch,
                        const std::string& base);
    // The task has no worktree any more; `patch` holds what was not committed.
    void clearWorktree(const std::string& taskId, const std::optional<std::string>& patch);
    void recordPullRequest(const std::string& taskId, const std::string& url);
    // A commit the CEO made in the task's worktree, in its history ("Committed: <message>").
    void recordCommit(const std::string& taskId, const std::string& message);
    // An unknown repository is no error.
    void setRepoDefaultBranch(const std::string& repoId, const std::string& branch);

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
    // What the creation limits count from: the employee's stored creations of a kind.
    std::vector<Timestamp> storedCreations(const std::string& employee, Creation kind, Timestamp since) const;
    // An inbox notice naming the employee and the limit they reached; best effort.
    void tellLimitReached(const std::string& employee, Creation kind, bool perTurn);

    std::shared_ptr<AppDatabase> db_;
    Paths paths_;
    std::shared_ptr<LiveFeed> live_;
    const Clock& clock_;
    mutable Mutex hooksLock_;
    OfficeHooks hooks_ GUARDED_BY(hooksLock_);
    // What each employee has created lately, against the bounds of its turn and hour.
    CreationLimits creations_;

public:
    // ======== Organisation, inbox decisions, permissions, vault, apps, projects, sessions

    // ---- Workspaces

    // A workspace that runs by itself: the company, its Chief of Staff, the daily brief,
    // the welcome message, the first project, the folders, and a first wake. One
    // transaction: an error leaves nothing behind.
    Company createCompany(const std::string& name, const std::string& mission, const SpaceTheme& theme,
                          const std::optional<std::string>& cosName, const std::string& cosModel,
                          const std::string& firstProject, const std::optional<std::string>& projectPath);
    // The same with the chief's settings and apps and the first hires with theirs, all in
    // the same transaction: a refused team or grant leaves no workspace behind.
    Company createCompany(const CompanySetup& setup);
    // Applies the set fields to the stored row; throws DatabaseError when there is none.
    void updateCompany(const std::string& id, const CompanyChange& change);
    // Archives the workspace and stops its employees; an unknown id does nothing.
    void archiveCompany(const std::string& id);
    // The company folder and, with an employee, its working folder and memory file (when
    // missing). Never throws.
    void prepareFolders(const Company& company, const std::optional<Employee>& employee) const;

    // ---- Hiring

    // `by` only names the audit actor.
    Employee hire(const HireSpec& spec, const Caller& by, bool wakeManager);
    // The CEO's approval of a hire request; `edits` replaces the request's draft.
    Employee approveHire(const std::string& item, const std::optional<HireDraft>& edits);

    // ---- Team presets

    // Staffs the workspace from a preset in one transaction; the hired employees in the
    // preset's seat order.
    std::vector<Employee> applyTeamPreset(const TeamPreset& preset, const std::string& company);

    // ---- Org changes

    void fire(const std::string& employeeId, const Caller& by);
    // None as the manager: the employee reports to the CEO.
    void reparent(const std::string& employeeId, const std::optional<std::string>& manager, const Caller& by);
    void setPinned(const std::string& employeeId, bool pinned);
    // Applies the set fields to the stored row, checking each changed one; writes nothing
    // when nothing changes. Throws DatabaseError when there is no such row.
    void updateEmployee(const std::string& id, const EmployeeChange& change);
    // The same with the change made from the stored row inside the write, so a toggle
    // flips what is stored rather than an earlier copy; the row as it is afterwards.
    Employee editEmployee(const std::string& id, const std::function<EmployeeChange(const Employee&)>& change);
    // Paused by the CEO, or idle again (dismissing the open budget alerts); an unknown
    // employee is no error.
    void setEmployeePaused(const std::string& employeeId, bool paused);

    // ---- Departments and the org chart

    // The new department, or the workspace's existing one of that name (any letter case).
    // `by` is the asking agent when an agent asks; its head must be in its reporting line.
    Department createDepartment(const std::string& company, const std::string& name, const std::string& icon,
                                double hue, const std::optional<std::string>& head, const std::string& purpose,
                                const Caller& by = Caller::system());
    // Applies the set fields to the stored row; a rename moves the memory file.
    void updateDepartment(const std::string& id, const DepartmentChange& change);
    void assignDepartment(const Caller& by, const std::string& employee, const std::optional<std::string>& department);
    void deleteDepartment(const std::string& id);
    std::string orgChartText(const std::string& company, const std::optional<std::string>& focus, int64_t depth);

    // ---- The CEO's inbox: raising items

    std::string escalate(const Caller& by, const std::string& subject, const std::string& body, const std::string& kind,
                         const std::vector<std::string>& options, const std::optional<std::string>& recommendation,
                         const std::optional<std::string>& taskRef);
    std::string askHuman(const Caller& by, const std::string& question, const std::vector<std::string>& options,
                         const std::optional<std::string>& context, bool blocking,
                         const std::optional<std::string>& taskRef);
    // `ceoOnly`: the CEO decides, whatever the asker's approval route.
    InboxItem requestApproval(const Caller& by, const std::string& action, const std::string& rationale,
                              const std::string& risk, std::optional<double> estCostUSD,
                              const std::optional<std::string>& taskRef, bool ceoOnly = false);
    InboxItem hireRequest(const Caller& by, const HireDraft& draft);

    // ---- The CEO's inbox: decisions

    void respond(const std::string& item, const InboxDecision& decision, const Caller& by);
    void decideApproval(const Caller& by, const std::string& itemId, bool approve,
                        const std::optional<std::string>& note);
    void markInboxRead(const std::string& id);

    // ---- Tool permission checks

    // Allows the calls a standing grant covers (the permission tool itself allows its own
    // server's tools); otherwise asks the CEO through a permission item and waits (holding
    // no thread) up to `timeout`.
    asio::awaitable<PermissionDecision> checkPermission(std::string employee, std::optional<std::string> runId,
                                                        std::string toolName, std::string inputJSON,
                                                        std::optional<std::string> toolUseId,
                                                        std::chrono::milliseconds timeout);
    // First 8 bytes of the SHA-256 of the text, as 16 lowercase hex digits.
    static std::string inputHash(std::string_view inputJSON);
    static std::string permissionPreview(std::string_view tool, std::string_view inputJSON);
    static std::string planText(std::string_view inputJSON);
    // The broker decisions reach waiting checks through; a real-time one until set.
    void setPermissionBroker(std::shared_ptr<PermissionBroker> broker);
    std::shared_ptr<PermissionBroker> permissionBroker() const;
    // Where the check's database work runs: the engine hands it the runtime's blocking pool,
    // as the check is awaited on I/O threads. Unset, the work runs on the awaiting thread.
    using BlockingWork = std::function<asio::awaitable<void>(std::function<void()>)>;
    void setBlockingWork(BlockingWork run);

    // ---- Vault logins and grants

    std::vector<VaultItem> vaultItems(const std::string& company);
    std::vector<VaultItem> vaultItemsOf(const std::string& employee);
    VaultItem saveVaultItem(const VaultItem& item, const VaultSecret& secret, VaultCrypto& crypto);
    // What saveVaultLogin stored: the login and the employees who lost it.
    struct VaultLoginSaved {
        VaultItem item;
        std::vector<std::string> revoked;
    };
    // Stores the login and makes `people` exactly the employees granted it, in one
    // write: a grant that cannot be given stores nothing at all, so the same save may be
    // tried again without making a second login.
    VaultLoginSaved saveVaultLogin(const VaultItem& item, const VaultSecret& secret, VaultCrypto& crypto,
                                   const std::set<std::string>& people);
    // Deletes the login with its grants, uses and standing permissions.
    void deleteVaultItem(const std::string& id);
    VaultSecret vaultSecret(const VaultItem& item, VaultCrypto& crypto);
    void setVaultItem(const std::string& itemId, const std::string& employeeId, bool allowed);
    // The tool name under which permission for a login is asked and granted: by the
    // login's id, so a standing yes stays with that one login.
    static std::string vaultAccessTool(std::string_view itemId);
    void recordVaultUse(const VaultUse& use);

    // ---- Outside-app connections and grants

    std::vector<AppConnection> appConnections(const std::string& company);
    void saveConnection(const AppConnection& connection);
    // Marks the workspace's connection of the app active on `accountId`, keeping what else
    // the stored row says (name, logo, creation time); without a stored row, saves `fresh`
    // active on that account. One transaction.
    void activateConnection(const AppConnection& fresh, const std::string& accountId);
    void removeConnection(const std::string& id, const std::string& company);
    bool accountShared(const std::string& accountId, const std::string& outsideCompany);
    std::set<std::string> accountsElsewhere(const std::string& id, const std::string& outsideCompany);
    std::vector<AppConnection> apps(const std::string& employee);
    std::set<std::string> grantedApps(const std::string& employee);
    void setApp(const std::string& app, const std::string& employee, bool allowed);
    void setApps(const std::set<std::string>& apps, const std::string& employee);

    // ---- Projects and repositories

    Project createProject(const std::string& company, const std::string& name, const std::optional<std::string>& path,
                          const std::optional<SpaceTheme>& theme, const std::string& notes);
    // Applies the change to the stored row; what else changed since the caller read it stays.
    void updateProject(const std::string& id, const ProjectChange& change);
    void archiveProject(const std::string& id);
    Repo ensureRepo(const std::string& company, const std::optional<std::string>& project, const std::string& top,
                    const std::optional<std::string>& fixBranch, const std::optional<std::string>& remote);
    static std::string realPath(const std::string& path);
    // Registers the repository whose work tree's top is `root` with the workspace, named
    // after its folder, with the default worktree settings. Refuses a repository the
    // workspace has already (the same folder, also through a link).
    Repo addRepo(const std::string& company, const std::string& root, const std::string& defaultBranch,
                 const std::optional<std::string>& remote);
    // Applies the set fields to the stored row; throws DatabaseError when it is gone.
    void updateRepo(const std::string& id, const RepoChange& change);
    // The CEO's confirmation of `url` as the remote of repository `id` of `company`, where
    // fetches, pulls and pushes go. Refuses an empty URL, a repository of another workspace
    // or one gone, and one that has a remote already (a registered remote is never replaced).
    Repo registerRemote(const std::string& company, const std::string& id, const std::string& url);
    // Forgets the repository in one write: no employee keeps it as its default (fired
    // ones included), then its row goes. Nothing on disk changes; an unknown id does nothing.
    void removeRepo(const std::string& id);

    // ---- Chat sessions

    SessionRecord createChatSession(const std::string& employee, const std::optional<std::string>& project,
                                    const std::optional<std::string>& title);
    void renameSession(const std::string& id, const std::optional<std::string>& title);
    void archiveSession(const std::string& id);
    void reopenSession(const std::string& id);

private:
    // Applies `apply` to the stored live entry inside one write, stamping it changed now.
    void changeMemory(const std::string& memoryId, const std::function<void(MemoryEntry&)>& apply);
    // Steps shared inside one write access.
    Employee writeHire(Connection& db, const HireSpec& spec, const Caller& by, OfficeEffects& effects) const;
    Department writeDepartment(Connection& db, const std::string& company, const std::string& name,
                               const std::string& icon, double hue, const std::optional<std::string>& head,
                               const std::string& purpose, const Caller& by) const;
    // The order in which the preset's seats can be hired, after checking its models and
    // efforts; throws before any write when the preset cannot be staffed.
    static std::vector<size_t> checkedTeam(const TeamPreset& preset);
    // Staffs the workspace from a checked preset under its chief, each hire with its seat's
    // apps; the hired employees in the preset's seat order.
    std::vector<Employee> writeTeam(Connection& db, const TeamPreset& preset, const std::string& company,
                                    const std::string& chief, const std::vector<size_t>& order,
                                    const SeatApps& seatApps, OfficeEffects& fx) const;
    Project writeProject(Connection& db, const std::string& company, const std::string& name,
                         const std::optional<std::string>& path, const std::optional<SpaceTheme>& theme,
                         const std::string& notes) const;

    mutable Mutex brokerLock_;
    mutable std::shared_ptr<PermissionBroker> broker_ GUARDED_BY(brokerLock_);
    BlockingWork blockingWork_ GUARDED_BY(brokerLock_);
    asio::awaitable<void> blocking(std::function<void()> work) const;
};

} // namespace didid
