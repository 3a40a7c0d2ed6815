/*
 * Creates, changes, shows, lists and comments on tasks for an agent. Changes are gathered into a
 * draft or update and handed to the service together with the caller; getTask reads the database
 * directly and limits itself to the caller's company. Text for a task comes from DididTools::fmt,
 * with a map of employee names loaded once per answer. Unknown status words don't raise an error
 * here; they are treated as if no status had been given.
 */
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/files/AttachmentStore.h"
#include "core/query/Q.h"
#include "core/query/ToolQueries.h"
#include "core/util/Unicode.h"
#include "mcp/Offload.h"
#include "mcp/tools/DididTools.h"
#include "mcp/tools/OfficeHandlers.h"
#include "core/text/TextUtil.h"

#include <algorithm>

namespace didid::officetools {

namespace {

std::optional<TaskStatus> statusNamed(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    return fromString<TaskStatus>(*name);
}


std::string nameOf(const std::map<std::string, std::string>& names, const std::string& id) {
    auto it = names.find(id);
    return it == names.end() ? id : it->second;
}

} // namespace

Result createTask(CallContext ctx, ToolArgs args) {
    TaskDraft draft;
    draft.title = args.require("title");
    draft.description = args.string("description").value_or("");
    draft.priority = args.integer("priority").value_or(2);
    draft.status = statusNamed(args.string("status")).value_or(TaskStatus::todo);
    draft.parentRef = args.string("parent_task_id");
    // A task created without an assignee goes to the agent that creates it.
    draft.assigneeId = args.string("assignee_id").value_or(ctx.info.employeeId);
    draft.dependsOn = args.strings("depends_on");
    draft.labels = args.strings("labels");
    draft.dueAt = args.date("due_at");
    draft.repoId = args.string("repo_id");
    auto task = co_await offload(ctx.runtime(), [&] { return ctx.service().createTask(ctx.caller, std::nullopt, draft); });
    co_return "Created " + task.key + " (id " + task.id + ").";
}

Result updateTask(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    TaskUpdate update;
    update.status = statusNamed(args.string("status"));
    update.note = args.string("note");
    update.blockedReason = args.string("blocked_reason");
    auto task = co_await offload(ctx.runtime(), [&] { return ctx.service().updateTask(ctx.caller, ref, update); });
    // The status comes from the task the service returned, not from the argument, so the agent
    // sees what now holds even when it sent only a note.
    co_return "Updated " + task.key + ": " + std::string(label(task.status)) + ".";
}

Result getTask(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    co_return co_await offload(ctx.runtime(), [&] {
        return ctx.db().read([&](Connection& db) -> std::string {
            // Only tasks of the caller's own workspace, whether named by key or by id.
            auto task = Q::taskIn(db, ref, ctx.info.companyId);
            // A task of another company gets the same answer as one that doesn't exist, which
            // keeps its existence hidden.
            if (!task) throw OfficeError::notFound("No task " + ref + ".");
            auto names = employeeNames(db, task->companyId);
            // From here each section brings its own line breaks and is skipped when its data is
            // absent, so sections can be moved or added without touching their neighbours.
            std::string text = DididTools::fmt(*task, names) + "\n";
            if (task->delegatedById) text += "Delegated by: " + nameOf(names, *task->delegatedById) + "\n";
            if (!task->descriptionMD.empty()) text += "\n" + task->descriptionMD + "\n";
            if (task->contract) text += "\n" + task->contract->markdown() + "\n";
            if (!task->attachments.empty()) text += "\n" + AttachmentStore::note(task->attachments) + "\n";
            if (task->worktreePath)
                text += "\nWorktree: " + *task->worktreePath + " (branch " + task->branch.value_or("?") + ")\n";
            if (task->prURL) text += "PR: " + *task->prURL + "\n";
            auto deps = Q::dependencies(db, task->id);
            if (!deps.empty()) {
                text += "\nDepends on: ";
                // The separator goes before each entry but the first: keys A and B with statuses x
                // and y give "A (x), B (y)".
                for (size_t i = 0; i < deps.size(); ++i)
                    text += (i ? ", " : "") + deps[i].key + " (" + std::string(label(deps[i].status)) + ")";
                text += "\n";
            }
            auto subs = Q::subtasks(db, task->id);
            if (!subs.empty()) {
                text += "\nSubtasks:\n";
                // The std::string around "- " is needed: without it the line would add two
                // character pointers, which doesn't compile. The same holds for the list in
                // listTasks.
                for (size_t i = 0; i < subs.size(); ++i)
                    text += (i ? "\n" : "") + std::string("- ") + DididTools::fmt(subs[i], names);
                text += "\n";
            }
            if (task->resultMD) text += "\nResult:\n" + *task->resultMD + "\n";
            auto recent = Q::recentActivity(db, task->id, 8);
            if (!recent.empty()) {
                // Reversing comes after the query has picked its entries, so it changes the order
                // of the lines and not which entries appear.
                std::reverse(recent.begin(), recent.end());
                text += "\nRecent activity:";
                for (const auto& a : recent)
                    text += "\n- " + std::string(toString(a.kind)) + ": " + prefixCharacters(a.bodyMD, 300);
            }
            return text;
        });
    });
}

Result listTasks(CallContext ctx, ToolArgs args) {
    std::vector<TaskStatus> statuses;
    // Unknown words are dropped one by one. One known and one unknown word filter by the known
    // one; if none is known, the list stays empty and no filter applies.
    for (const auto& s : args.strings("status"))
        if (auto st = fromString<TaskStatus>(s)) statuses.push_back(*st);
    std::string scope = args.string("scope").value_or("mine");
    // A negative limit would mean "no limit" to the database.
    int64_t limit = std::max<int64_t>(0, args.integer("limit").value_or(30));
    std::optional<std::vector<TaskStatus>> filter;
    // Unset stands for "any status". Passing the empty list itself could be read as matching no
    // status at all.
    if (!statuses.empty()) filter = statuses;
    // The return type is spelled out because one path returns a literal and another a string,
    // which a lambda cannot deduce.
    co_return co_await offload(ctx.runtime(), [&]() -> std::string {
        auto tasks = ctx.service().listTasks(ctx.info.employeeId, scope, filter, limit);
        if (tasks.empty()) return "No matching tasks.";
        // Names are loaded after the empty check, so an empty list costs no second read. An
        // assignee missing from the map is shown by id.
        auto names = ctx.db().read([&](Connection& db) { return employeeNames(db, ctx.info.companyId); });
        std::string text;
        for (size_t i = 0; i < tasks.size(); ++i) text += (i ? "\n" : "") + std::string("- ") + DididTools::fmt(tasks[i], names);
        return text;
    });
}

Result commentTask(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    std::string body = args.require("body");
    co_await offload(ctx.runtime(), [&] { ctx.service().comment(ctx.caller, ref, body, std::nullopt); });
    co_return "Comment added.";
}

} // namespace didid::officetools
