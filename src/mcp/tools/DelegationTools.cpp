/*
 * Handlers for work that moves between a manager and a report: handing it out, reporting it done,
 * judging it, and opening its pull request. Each one reads its arguments, runs the blocking
 * service or database call through offload, and answers with a sentence built from the result.
 * Opening a pull request may take two calls, the first filing an approval request and a later one,
 * after approval, doing the work.
 */
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/query/ToolQueries.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"

namespace didid::officetools {

// Only a missing contract is refused here. A missing part of it becomes an empty string and
// travels on to the service with the rest.
Result delegateTask(CallContext ctx, ToolArgs args) {
    auto contractArgs = args.object("contract");
    if (!contractArgs) throw OfficeError::invalid("contract is required.");
    Delegation d;
    d.contract.objective = contractArgs->string("objective").value_or("");
    d.contract.output = contractArgs->string("output").value_or("");
    d.contract.tools = contractArgs->string("tools").value_or("");
    d.contract.boundaries = contractArgs->string("boundaries").value_or("");
    d.taskRef = args.string("task_id");
    d.title = args.string("title");
    d.description = args.string("description");
    d.assignee = args.require("assignee_id");
    d.dueAt = args.date("due_at");
    d.priority = args.integer("priority");
    d.dependsOn = args.strings("depends_on");
    auto task = co_await offload(ctx.runtime(), [&] { return ctx.service().delegate(ctx.caller, d); });
    co_return "Delegated as " + task.key + ". They've been notified; you'll be woken when they report done.";
}

Result reportDone(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    std::string summary = args.require("summary");
    auto deliverables = args.strings("deliverables");
    auto followUps = args.strings("follow_ups");
    auto task = co_await offload(ctx.runtime(), [&] {
        return ctx.service().reportDone(ctx.caller, ref, summary, deliverables, followUps);
    });
    // The reply follows the status the service returned, not the arguments; any status other than
    // inReview is worded as done.
    if (task.status == TaskStatus::inReview) co_return task.key + " sent for review.";
    co_return task.key + " marked done and reported.";
}

Result reviewTask(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    // Compares two optionals, so a missing decision is simply unequal. Only the exact word approve
    // approves, and everything else reaches the service as false.
    bool approve = args.string("decision") == std::optional<std::string>("approve");
    std::string feedback = args.require("feedback");
    auto task = co_await offload(ctx.runtime(), [&] { return ctx.service().review(ctx.caller, ref, approve, feedback); });
    co_return task.key + " \u2192 " + std::string(label(task.status)) + ".";
}

} // namespace didid::officetools

namespace didid::officetools {

Result openPullRequest(CallContext ctx, ToolArgs args) {
    std::string ref = args.require("task_id");
    // Shown to the CEO for approval and handed to gh: cleaned and bounded as task titles are.
    std::string title = officetext::pullRequestTitle(args.require("title"));
    // Carries the task and the verdict out of the database read, so the later steps need no second
    // lookup.
    struct Found {
        WorkTask task;
        bool needsApproval = false;
    };
    auto found = co_await offload(ctx.runtime(), [&] {
        return ctx.db().read([&](Connection& db) {
            auto task = Q::taskIn(db, ref, ctx.info.companyId);
            if (!task) throw OfficeError::notFound("No task " + ref + ".");
            std::optional<Repo> repo;
            if (task->repoId) repo = Q::repoIn(db, *task->repoId, ctx.info.companyId);
            // A task without an assignee is refused as well, since an empty optional never equals
            // an id.
            if (task->assigneeId != ctx.info.employeeId) throw OfficeError::denied("Only the assignee opens the PR.");
            bool approved = Q::approvedPullRequestApprovals(db, task->id) > 0;
            // An approval already given for the task settles it. Otherwise a repo with
            // prRequiresApproval set needs one, and so does a task whose repo is unset or not
            // found in the company; only a known repo with the flag off goes straight through.
            return Found{*task, !approved && (!repo || repo->prRequiresApproval)};
        });
    });
    if (found.needsApproval) {
        std::string action = "Open pull request for " + found.task.key + ": " + title;
        std::string rationale = args.require("body");
        auto item = co_await offload(ctx.runtime(), [&] {
            // Only the CEO's decision counts for a pull request, so no manager is asked.
            return ctx.service().requestApproval(ctx.caller, action, rationale, "medium", std::nullopt, found.task.id,
                                                 true);
        });
        // Nothing has been opened on this path. The next call finds the approval counted above and
        // passes on to the opening step.
        co_return "PRs need CEO approval here. Requested (#" + std::to_string(item.number) +
            "); you'll be woken when approved \u2014 then call open_pull_request again.";
    }
    std::string body = args.require("body");
    // A draft unless the agent explicitly passes false.
    bool draft = args.boolean("draft").value_or(true);
    if (!ctx.engine->openPullRequest) throw OfficeError::invalid("GitHub CLI (gh) not found.");
    // Uses the id from the record, because the agent may have named the task by its key.
    std::string url = co_await ctx.engine->openPullRequest(found.task.id, title, body, draft);
    co_return "Opened " + url;
}

} // namespace didid::officetools
