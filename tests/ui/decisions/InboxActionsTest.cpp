// The answer buttons of an inbox item: which exist per kind, what each sends, and the note
// field's prompt.

#include "ui/decisions/InboxActions.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Checks three pure lookups of InboxActions against tables: buttons() for what is offered, steps()
// for what a pressed button leads to, and placeholder() for the note prompt. Each test builds its
// items with actionsItem, which sets only id, kind and, unless told otherwise, a sender, and then
// fills in the payload fields that change the answer. Button lists are flattened to one string by
// actionsRow so that a table row can state title, order and flags together. Steps and prompts are
// compared as values. The tests share no state.
InboxItem actionsItem(InboxKind kind, bool sender = true) {
    InboxItem item;
    item.id = "i1";
    item.kind = kind;
    if (sender) item.fromEmployeeId = "e1";
    return item;
}

// Marks follow the title in a fixed order: * for primary, (off) for disabled, < for leading. A
// disabled primary button therefore reads "Send answer*(off)", and expected strings must keep that
// order. Id and help text are left out, so a change in them does not show in a row.
std::string actionsRow(const std::vector<InboxButton>& buttons) {
    std::string out;
    for (const auto& b : buttons) {
        if (!out.empty()) out += " | ";
        out += b.title;
        if (b.primary) out += "*";
        if (!b.enabled) out += "(off)";
        if (b.leading) out += "<";
    }
    return out;
}

TEST(InboxActionsTest, ButtonsPerKind) {
    auto permission = actionsItem(InboxKind::permission);
    // Copies are taken before a tool is named, so permission itself keeps none, which the
    // "permission without tool" row depends on.
    auto bash = permission;
    bash.payload.toolName = "Bash";
    auto plan = permission;
    plan.payload.toolName = "ExitPlanMode";
    auto question = actionsItem(InboxKind::question);
    auto hire = actionsItem(InboxKind::hireRequest);
    auto named = hire;
    named.payload.hire = HireDraft{.title = "QA", .name = std::string("Quinn Avery Lee")};
    auto unnamed = hire;
    unnamed.payload.hire = HireDraft{.title = "QA"};
    struct Case {
        const char* name;
        InboxItem item;
        const char* note;
        const char* want;
    };
    // Always allow needs a named tool, and ExitPlanMode swaps in the plan's own pair. A note
    // counts only if something is left after trimming: " \n " keeps Send answer off, "Yes" turns
    // it on. Without a sender, Resume and Send reply disappear, even when a note is written.
    const Case cases[] = {
        {"approval", actionsItem(InboxKind::approval), "", "Deny< | Approve*"},
        {"permission without tool", permission, "", "Deny< | Approve once*"},
        {"permission", bash, "", "Deny< | Always allow | Approve once*"},
        {"plan", plan, "", "Keep planning< | Approve plan*"},
        {"question without note", question, " \n ", "Dismiss< | Send answer*(off)"},
        {"question with note", question, "Yes", "Dismiss< | Send answer*"},
        {"escalation", actionsItem(InboxKind::escalation), "", "Dismiss< | Send answer*(off)"},
        {"hire without draft", hire, "", "Decline< | Adjust first | Hire*"},
        {"hire with name", named, "", "Decline< | Adjust first | Hire Quinn*"},
        {"hire without name", unnamed, "", "Decline< | Adjust first | Hire*"},
        {"budget", actionsItem(InboxKind::budget), "", "Dismiss< | Resume Ada*"},
        {"breaker without sender", actionsItem(InboxKind::breaker, false), "", "Dismiss<"},
        {"loop", actionsItem(InboxKind::loop), "", "Dismiss< | Resume Ada*"},
        {"report", actionsItem(InboxKind::report), "", "Done*"},
        {"report with note", actionsItem(InboxKind::report), "Thanks", "Send reply< | Done*"},
        {"message without sender", actionsItem(InboxKind::message, false), "Thanks", "Done*"},
    };
    for (const Case& c : cases) EXPECT_EQ(actionsRow(InboxActions::buttons(c.item, "Ada", c.note)), c.want) << c.name;
    // Index 1 relies on the order the table has just checked for bash: Deny, Always allow, Approve
    // once. Help is compared here because actionsRow does not carry it.
    auto always = InboxActions::buttons(bash, "Ada", "")[1];
    EXPECT_EQ(always.help, "Ada won't ask again before using Bash");
}

TEST(InboxActionsTest, WhatEachButtonSends) {
    using K = InboxStep::Kind;
    // Wraps a decision in a respond step with an empty text, since most buttons lead to exactly
    // that one step.
    auto respond = [](InboxDecision d) { return InboxStep{K::respond, {}, std::move(d)}; };
    auto bash = actionsItem(InboxKind::permission);
    bash.payload.toolName = "Bash";
    auto plan = bash;
    plan.payload.toolName = "ExitPlanMode";
    struct Case {
        const char* name;
        InboxItem item;
        const char* button;
        const char* note;
        std::vector<InboxStep> want;
    };
    // The wanted steps are in order: resume comes before the dismissal, and a reply before the
    // note is cleared or the item dismissed. Notes are trimmed only at the ends, so "  Split step
    // 2\nplease\n" keeps its inner line break. A blank note becomes no note when approving, but a
    // stock sentence for keepPlanning. Without a sender, resume gives no steps at all, while done
    // drops the reply and still dismisses.
    const std::vector<Case> cases = {
        {"approve once, no note", bash, "approveOnce", " \n", {respond(InboxDecision::approve(std::nullopt, false))}},
        {"always allow with note", bash, "alwaysAllow", "\n ok \n", {respond(InboxDecision::approve("ok", true))}},
        {"deny trimmed", bash, "deny", "  not now\n\n", {respond(InboxDecision::deny("not now"))}},
        {"keep planning blank", plan, "keepPlanning", "  \n",
         {respond(InboxDecision::deny("Keep planning and revise the plan."))}},
        {"keep planning note", plan, "keepPlanning", "  Split step 2\nplease\n",
         {respond(InboxDecision::deny("Split step 2\nplease"))}},
        {"approve plan ignores no note", plan, "approvePlan", "", {respond(InboxDecision::approve(std::nullopt, false))}},
        {"send answer", actionsItem(InboxKind::question), "sendAnswer", " B ", {respond(InboxDecision::answer("B"))}},
        {"send answer without note", actionsItem(InboxKind::question), "sendAnswer", "  ", {}},
        {"dismiss", actionsItem(InboxKind::escalation), "dismiss", "x", {respond(InboxDecision::dismiss())}},
        {"resume", actionsItem(InboxKind::budget), "resume", "", {InboxStep{K::resume}, respond(InboxDecision::dismiss())}},
        {"resume without sender", actionsItem(InboxKind::budget, false), "resume", "", {}},
        {"send reply", actionsItem(InboxKind::report), "sendReply", " Thanks \n",
         {InboxStep{K::reply, "Thanks"}, InboxStep{K::clearNote}}},
        {"done with note", actionsItem(InboxKind::report), "done", "Thanks",
         {InboxStep{K::reply, "Thanks"}, respond(InboxDecision::dismiss())}},
        {"done without sender", actionsItem(InboxKind::report, false), "done", "Thanks", {respond(InboxDecision::dismiss())}},
        {"hire", actionsItem(InboxKind::hireRequest), "hire", "", {InboxStep{K::approveHire}}},
        {"adjust", actionsItem(InboxKind::hireRequest), "adjust", "", {InboxStep{K::adjustHire}}},
        {"a button the kind has not", actionsItem(InboxKind::approval), "approveOnce", "", {}},
    };
    // Buttons are named by id here, not by title. An id the item's kind does not offer must give
    // an empty list, as approveOnce does on an approval, whose own button is Approve.
    for (const Case& c : cases) EXPECT_EQ(InboxActions::steps(c.item, c.button, c.note), c.want) << c.name;
}

TEST(InboxActionsTest, NotePrompts) {
    auto plan = actionsItem(InboxKind::permission);
    plan.payload.toolName = "ExitPlanMode";
    auto withOptions = actionsItem(InboxKind::question);
    withOptions.payload.options = std::vector<std::string>{"A", "B"};
    // The list is present but empty, which must read like no options at all: the prompt is "Answer
    // Ada…", not the one about writing your own answer.
    auto emptyOptions = actionsItem(InboxKind::escalation);
    emptyOptions.payload.options = std::vector<std::string>{};
    struct Case {
        InboxItem item;
        std::optional<std::string> want;
    };
    // No value means the item has no prompt. That holds for budget and loop even with a sender,
    // and for a report without one, as there is nobody to reply to.
    const Case cases[] = {
        {actionsItem(InboxKind::approval), "Note for Ada (optional)"},
        {actionsItem(InboxKind::permission), "Note for Ada (optional)"},
        {plan, "What should change? (optional)"},
        {withOptions, "Or write your own answer\u2026"},
        {emptyOptions, "Answer Ada\u2026"},
        {actionsItem(InboxKind::hireRequest), "Note if you decline (optional)"},
        {actionsItem(InboxKind::budget), std::nullopt},
        {actionsItem(InboxKind::loop), std::nullopt},
        {actionsItem(InboxKind::message), "Reply to Ada\u2026"},
        {actionsItem(InboxKind::report, false), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(InboxActions::placeholder(c.item, "Ada"), c.want) << label(c.item.kind);
}

} // namespace
} // namespace didid
