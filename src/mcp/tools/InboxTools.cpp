/*
 * Carries an agent's requests to the people who decide: escalations, questions, approvals and
 * hiring proposals, plus the decision on an approval. Each handler reads its arguments on the
 * coroutine first and then makes a single service call through offload. Most of the work lies in
 * filling defaults and choosing what a missing or odd argument means. None of the handlers here
 * waits in its own code for a human's answer; the text returned tells the agent what was filed.
 */
#include "agent/office/OfficeService.h"
#include "mcp/Offload.h"
#include "mcp/tools/OfficeHandlers.h"

namespace didid::officetools {

Result escalate(CallContext ctx, ToolArgs args) {
    std::string subject = args.require("subject");
    std::string body = args.require("body");
    // The kind travels on as plain text and isn't checked here.
    std::string kind = args.string("kind").value_or("decision");
    auto options = args.strings("options");
    auto recommendation = args.string("recommendation");
    auto taskRef = args.string("task_id");
    co_return co_await offload(ctx.runtime(), [&] {
        return ctx.service().escalate(ctx.caller, subject, body, kind, options, recommendation, taskRef);
    });
}

Result askHuman(CallContext ctx, ToolArgs args) {
    std::string question = args.require("question");
    auto options = args.strings("options");
    auto context = args.string("context");
    bool blocking = args.boolean("blocking").value_or(false);
    auto taskRef = args.string("task_id");
    co_return co_await offload(ctx.runtime(), [&] {
        return ctx.service().askHuman(ctx.caller, question, options, context, blocking, taskRef);
    });
}

Result requestApproval(CallContext ctx, ToolArgs args) {
    std::string action = args.require("action");
    std::string rationale = args.require("rationale");
    std::string risk = args.string("risk").value_or("medium");
    auto cost = args.number("est_cost_usd");
    auto taskRef = args.string("task_id");
    auto item = co_await offload(ctx.runtime(), [&] {
        return ctx.service().requestApproval(ctx.caller, action, rationale, risk, cost, taskRef);
    });
    // Both numbers are given: the id is what decideApproval expects as approval_id, and the short
    // number is easier to quote.
    co_return "Approval requested (#" + std::to_string(item.number) + ", id " + item.id +
        "). Don't wait \u2014 continue other work or end your turn.";
}

Result decideApproval(CallContext ctx, ToolArgs args) {
    std::string item = args.require("approval_id");
    // Approval needs the exact word "approve". A missing decision, "Approve" or "yes" all become a
    // denial, so a malformed answer cannot let an action through.
    bool approve = args.string("decision") == std::optional<std::string>("approve");
    auto note = args.string("note");
    InboxDecision decision = approve ? InboxDecision::approve(note, false) : InboxDecision::deny(note);
    co_await offload(ctx.runtime(), [&] { ctx.service().respond(item, decision, ctx.caller); });
    co_return "Decision recorded.";
}

Result hireRequest(CallContext ctx, ToolArgs args) {
    HireDraft draft;
    draft.title = args.require("title");
    draft.name = args.string("name");
    draft.departmentId = args.string("department_id");
    draft.reportsToId = args.string("reports_to");
    draft.roleTemplateId = args.string("role_template");
    auto persona = args.string("persona");
    // A given persona wins. Without one, persona_draft becomes mandatory, so a proposal cannot
    // reach the service with neither of them.
    draft.persona = persona ? *persona : args.require("persona_draft");
    draft.justification = args.require("justification");
    draft.model = args.string("model");
    draft.pitch = args.string("pitch");
    draft.effort = args.string("effort");
    auto responsibilities = args.strings("responsibilities");
    // An empty list leaves the field unset, so the draft shows that no responsibilities were
    // given.
    if (!responsibilities.empty()) draft.responsibilities = responsibilities;
    draft.leadsTeam = args.boolean("leads_team");
    auto item = co_await offload(ctx.runtime(), [&] { return ctx.service().hireRequest(ctx.caller, draft); });
    co_return "Proposed " + draft.name.value_or("the hire") + " to the CEO (#" + std::to_string(item.number) +
        "). You'll be told when they decide.";
}

} // namespace didid::officetools
