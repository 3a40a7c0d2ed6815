/*
 * Defines two records about tasks, a dependency between two of them and an entry in a task's
 * history. Each has a RecordInfo specialization that pairs field names with member pointers, so a
 * member added to a struct must be added to its field list as well. TaskActivity::make fills every
 * member of a new entry.
 */
#pragma once

#include "core/model/Actor.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <optional>
#include <string>

namespace didid {

// One task waits for another; the pair is the row's key.
struct TaskDependency {
    // The task that waits; `dependsOnId` is the one it waits for, so (A, B) and (B, A) are
    // different rows.
    std::string taskId;
    std::string dependsOnId;

    bool operator==(const TaskDependency&) const = default;
};

template <> struct RecordInfo<TaskDependency> {
    static constexpr std::string_view name = "TaskDependency";
    static constexpr std::string_view table = "task_dependency";
    static constexpr auto fields =
        fieldList(field("taskId", &TaskDependency::taskId), field("dependsOnId", &TaskDependency::dependsOnId));
};

enum class TaskActivityKind {
    created,
    comment,
    status,
    assign,
    delegate,
    review,
    commit,
    pr,
    deliverable,
    worktree,
    script,
    attachment
};

// Each enumerator is paired with its text by hand, so a new one needs its own pair here.
DIDID_ENUM_CASES(TaskActivityKind, {TaskActivityKind::created, "created"}, {TaskActivityKind::comment, "comment"},
                 {TaskActivityKind::status, "status"}, {TaskActivityKind::assign, "assign"},
                 {TaskActivityKind::delegate, "delegate"}, {TaskActivityKind::review, "review"},
                 {TaskActivityKind::commit, "commit"}, {TaskActivityKind::pr, "pr"},
                 {TaskActivityKind::deliverable, "deliverable"}, {TaskActivityKind::worktree, "worktree"},
                 {TaskActivityKind::script, "script"}, {TaskActivityKind::attachment, "attachment"});

// One entry of a task's history.
struct TaskActivity {
    std::string id;
    std::string taskId;
    Timestamp ts{};
    ActorKind actorKind = ActorKind::system;
    // Absent when the entry names no particular actor; make() takes it as given and does not check
    // it against `actorKind`.
    std::optional<std::string> actorId;
    TaskActivityKind kind = TaskActivityKind::comment;
    std::string bodyMD;

    // A fresh entry: the id is made from the same clock reading as `ts`.
    static TaskActivity make(std::string taskId, ActorKind actorKind, std::optional<std::string> actorId,
                             TaskActivityKind kind, std::string bodyMD, const Clock& clock = systemClock(),
                             RandomSource& random = secureRandom());

    // Compares the id and time too, so two entries with the same task, actor and text are still
    // unequal when their ids differ.
    bool operator==(const TaskActivity&) const = default;
};

template <> struct RecordInfo<TaskActivity> {
    static constexpr std::string_view name = "TaskActivity";
    static constexpr std::string_view table = "task_activity";
    static constexpr auto fields =
        fieldList(field("id", &TaskActivity::id), field("taskId", &TaskActivity::taskId),
                        field("ts", &TaskActivity::ts), field("actorKind", &TaskActivity::actorKind),
                        field("actorId", &TaskActivity::actorId), field("kind", &TaskActivity::kind),
                        field("bodyMD", &TaskActivity::bodyMD));
};

} // namespace didid
