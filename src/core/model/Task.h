/*
 * Defines tasks, their statuses and the contract that can go with delegated work, along with the
 * names they are recorded under. A task starts in make from the values in Init; its other members
 * are then assigned directly, as the struct is plain data and enforces no rules between them. Code
 * that moves a task to another status therefore has to keep the related timestamps and reasons in
 * step itself.
 */
#pragma once

#include "core/model/Actor.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

enum class TaskStatus { backlog, todo, inProgress, inReview, blocked, done, cancelled };

// Pairs each status with its text form, which is separate from the wording label gives: inProgress
// is "inProgress" here and "In Progress" there.
DIDID_ENUM_CASES(TaskStatus, {TaskStatus::backlog, "backlog"}, {TaskStatus::todo, "todo"},
                 {TaskStatus::inProgress, "inProgress"}, {TaskStatus::inReview, "inReview"},
                 {TaskStatus::blocked, "blocked"}, {TaskStatus::done, "done"}, {TaskStatus::cancelled, "cancelled"});

// The wording shown to people; empty for a value outside the enumeration.
std::string_view label(TaskStatus status);
// The icon name for the status; empty for a value outside the enumeration.
std::string_view symbol(TaskStatus status);
// True for every status except done and cancelled.
bool isOpen(TaskStatus status);

// The statuses the task board shows as columns, left to right; cancelled tasks have none.
inline constexpr std::array<TaskStatus, 6> boardColumns = {TaskStatus::backlog,  TaskStatus::todo,
                                                           TaskStatus::inProgress, TaskStatus::inReview,
                                                           TaskStatus::blocked,  TaskStatus::done};

// The agreed frame of delegated work; stored inside the task as JSON.
struct TaskContract {
    std::string objective;
    std::string output;
    std::string tools;
    std::string boundaries;

    bool operator==(const TaskContract&) const = default;

    // One line for each part, in the order of the members, each opened by a bold heading.
    std::string markdown() const;
};

template <> struct RecordInfo<TaskContract> {
    static constexpr std::string_view name = "TaskContract";
    static constexpr std::string_view table = "";
    // Names each of the four parts for recording; a part added to the struct needs an entry here
    // as well as a line in markdown.
    static constexpr auto fields =
        fieldList(field("objective", &TaskContract::objective), field("output", &TaskContract::output),
                        field("tools", &TaskContract::tools), field("boundaries", &TaskContract::boundaries));
};

// A piece of work in a workspace, from its place on the board to its assignee, repository details
// and result. Optional members are absent until something sets them.
struct WorkTask {
    std::string id;
    std::string companyId;
    std::optional<std::string> projectId;
    // The number and the key are both supplied by the caller; make does not derive one from the
    // other or check that they are unique.
    int64_t number = 0;
    std::string key;
    std::string title;
    std::string descriptionMD;
    TaskStatus status = TaskStatus::backlog;
    // An index into priorityLabels, where a lower number is more urgent; the default 2 is
    // "Normal". The stored value may lie outside 0 to 3, as only priorityLabel clamps it.
    int64_t priority = 2;
    std::optional<std::string> parentTaskId;
    std::optional<std::string> assigneeId;
    ActorKind creatorKind = ActorKind::human;
    std::optional<std::string> creatorId;
    std::optional<std::string> delegatedById;
    std::optional<std::string> departmentId;
    // Not part of Init, so a contract is attached after make has returned.
    std::optional<TaskContract> contract;
    std::optional<std::string> resultMD;
    std::vector<std::string> labels;
    std::optional<std::string> repoId;
    std::optional<std::string> worktreePath;
    std::optional<std::string> branch;
    std::optional<std::string> baseRef;
    std::optional<std::string> prURL;
    std::optional<Timestamp> dueAt;
    double sortKey = 0;
    // Independent of status: leaving the blocked status does not clear it.
    std::optional<std::string> blockedReason;
    Timestamp createdAt{};
    // Changing another member does not move this stamp; whoever changes the task sets it too.
    Timestamp updatedAt{};
    // make leaves this and completedAt absent whatever status it is given, so even a task created
    // as done has no completion time at first.
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> completedAt;
    std::vector<std::string> attachments;

    // The values a task can be created with. Members missing here, such as the project, parent
    // task, labels and due date, are assigned on the returned task.
    struct Init {
        std::string id;
        std::string companyId;
        int64_t number = 0;
        std::string key;
        std::string title;
        std::string descriptionMD;
        TaskStatus status = TaskStatus::backlog;
        int64_t priority = 2;
        std::optional<std::string> assigneeId;
        ActorKind creatorKind = ActorKind::human;
        std::optional<std::string> creatorId;
        double sortKey = 0;
    };
    // A new task from the given values; everything else absent or empty, both stamps now.
    static WorkTask make(Init init, const Clock& clock = systemClock());

    // Compares every member, including timestamps and the contract, so any edit makes two copies
    // unequal.
    bool operator==(const WorkTask&) const = default;

    // The position is the priority number, so reordering the labels changes what existing tasks
    // show. A fifth label also needs the upper bound 3 in priorityLabel raised.
    static constexpr std::array<std::string_view, 4> priorityLabels = {"Urgent", "High", "Normal", "Low"};
    // The label of the priority, clamped to the known range.
    std::string_view priorityLabel() const;
};

template <> struct RecordInfo<WorkTask> {
    static constexpr std::string_view name = "WorkTask";
    // The table is called "task", unlike the type.
    static constexpr std::string_view table = "task";
    // Lists every data member of the task; one added to the struct needs its own entry here.
    static constexpr auto fields = fieldList(
        field("id", &WorkTask::id), field("companyId", &WorkTask::companyId),
        field("projectId", &WorkTask::projectId), field("number", &WorkTask::number), field("key", &WorkTask::key),
        field("title", &WorkTask::title), field("descriptionMD", &WorkTask::descriptionMD),
        field("status", &WorkTask::status), field("priority", &WorkTask::priority),
        field("parentTaskId", &WorkTask::parentTaskId), field("assigneeId", &WorkTask::assigneeId),
        field("creatorKind", &WorkTask::creatorKind), field("creatorId", &WorkTask::creatorId),
        field("delegatedById", &WorkTask::delegatedById), field("departmentId", &WorkTask::departmentId),
        field("contract", &WorkTask::contract), field("resultMD", &WorkTask::resultMD),
        field("labels", &WorkTask::labels), field("repoId", &WorkTask::repoId),
        field("worktreePath", &WorkTask::worktreePath), field("branch", &WorkTask::branch),
        field("baseRef", &WorkTask::baseRef), field("prURL", &WorkTask::prURL), field("dueAt", &WorkTask::dueAt),
        field("sortKey", &WorkTask::sortKey), field("blockedReason", &WorkTask::blockedReason),
        field("createdAt", &WorkTask::createdAt), field("updatedAt", &WorkTask::updatedAt),
        field("startedAt", &WorkTask::startedAt), field("completedAt", &WorkTask::completedAt),
        field("attachments", &WorkTask::attachments));
};

} // namespace didid
