/*
 * Turns the press of an answer button into writes through the office. The buttons of an item
 * follow from its kind, payload and note; steps checks the pressed id against that same offer and
 * translates it into InboxStep values, which InboxResponder::run carries out. The responder guards
 * items with two sets: busy_ holds an id from the start of its answer, and answered_ holds it when
 * the answer went through while the snapshot still showed the item open. Such an id leaves both
 * sets when snapshotChanged finds the item gone from the open inbox.
 */
#include "ui/decisions/InboxActions.h"

#include "agent/office/OfficeService.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/model/OfficeContext.h"
#include "ui/decisions/InboxText.h"

#include <algorithm>

namespace didid {

namespace InboxActions {

bool isPlanApproval(const InboxItem& item) {
    return item.kind == InboxKind::permission && item.payload.toolName == std::string(kPlanTool);
}

std::optional<std::string> trimmedNote(std::string_view note) {
    std::string t = trimmed(note);
    if (t.empty()) return std::nullopt;
    return t;
}

namespace {

// Falls back to a plain "Hire" when the name is missing or blank. The trim is needed because
// inboxFirstName gives a name of spaces back unchanged.
std::string inboxHireLabel(const InboxItem& item) {
    if (item.payload.hire && item.payload.hire->name) {
        std::string first = inboxFirstName(*item.payload.hire->name);
        if (!trimmed(first).empty()) return "Hire " + first;
    }
    return "Hire";
}

// A leading button is enabled and never primary; the three flags are positional, in the order
// primary, enabled, leading.
InboxButton inboxLead(std::string id, std::string title, std::string help = {}) {
    return {std::move(id), std::move(title), false, true, true, std::move(help)};
}
InboxButton inboxTrail(std::string id, std::string title, bool primary, bool enabled = true, std::string help = {}) {
    return {std::move(id), std::move(title), primary, enabled, false, std::move(help)};
}

} // namespace

// The note matters for two groups: it enables "Send answer" on questions and escalations, and it
// makes "Send reply" appear on reports and messages that have a sender. A note of spaces counts as
// none. The first name goes into titles and help only, never into ids.
std::vector<InboxButton> buttons(const InboxItem& item, std::string_view firstName, std::string_view note) {
    auto typed = trimmedNote(note);
    std::string first(firstName);
    switch (item.kind) {
    case InboxKind::approval: return {inboxLead("deny", "Deny"), inboxTrail("approve", "Approve", true)};
    case InboxKind::permission: {
        if (isPlanApproval(item))
            return {inboxLead("keepPlanning", "Keep planning"), inboxTrail("approvePlan", "Approve plan", true)};
        std::vector<InboxButton> out{inboxLead("deny", "Deny")};
        // The help text names the tool, so without a tool name there is no "Always allow".
        if (item.payload.toolName)
            out.push_back(inboxTrail("alwaysAllow", "Always allow", false, true,
                                     first + " won't ask again before using " + *item.payload.toolName));
        out.push_back(inboxTrail("approveOnce", "Approve once", true));
        return out;
    }
    case InboxKind::question:
    case InboxKind::escalation:
        return {inboxLead("dismiss", "Dismiss", "Close without answering"),
                inboxTrail("sendAnswer", "Send answer", true, typed.has_value())};
    case InboxKind::hireRequest:
        return {inboxLead("decline", "Decline"),
                inboxTrail("adjust", "Adjust first", false, true, "Open the card to change anything before hiring"),
                inboxTrail("hire", inboxHireLabel(item), true)};
    case InboxKind::budget:
    case InboxKind::breaker:
    case InboxKind::loop: {
        std::vector<InboxButton> out{inboxLead("dismiss", "Dismiss")};
        if (item.fromEmployeeId) out.push_back(inboxTrail("resume", "Resume " + first, true));
        return out;
    }
    case InboxKind::report:
    case InboxKind::message: {
        std::vector<InboxButton> out;
        if (typed && item.fromEmployeeId) out.push_back(inboxLead("sendReply", "Send reply"));
        out.push_back(inboxTrail("done", "Done", true));
        return out;
    }
    }
    return {};
}

std::optional<std::string> placeholder(const InboxItem& item, std::string_view firstName) {
    std::string first(firstName);
    switch (item.kind) {
    case InboxKind::approval: return "Note for " + first + " (optional)";
    case InboxKind::permission:
        if (isPlanApproval(item)) return std::string("What should change? (optional)");
        return "Note for " + first + " (optional)";
    case InboxKind::question:
    case InboxKind::escalation:
        if (item.payload.options && !item.payload.options->empty()) return std::string("Or write your own answer\u2026");
        return "Answer " + first + "\u2026";
    case InboxKind::hireRequest: return std::string("Note if you decline (optional)");
    case InboxKind::budget:
    case InboxKind::breaker:
    case InboxKind::loop: return std::nullopt;
    case InboxKind::report:
    case InboxKind::message:
        if (item.fromEmployeeId) return "Reply to " + first + "\u2026";
        return std::nullopt;
    }
    return std::nullopt;
}

// Rebuilds the offer from the current item and note, so an id that is not offered or is disabled
// yields no steps. The first name can stay empty because neither ids nor the enabled flags depend
// on it.
std::vector<InboxStep> steps(const InboxItem& item, std::string_view buttonId, std::string_view note) {
    auto offered = buttons(item, "", note);
    auto it = std::find_if(offered.begin(), offered.end(), [&](const InboxButton& b) { return b.id == buttonId; });
    if (it == offered.end() || !it->enabled) return {};
    auto typed = trimmedNote(note);
    auto respond = [](InboxDecision d) { return InboxStep{InboxStep::Kind::respond, {}, std::move(d)}; };
    // Reads typed without a check, so it may be called only where a note is certain: "sendReply"
    // is offered only with one, and "done" tests for it first.
    auto reply = [&] { return InboxStep{InboxStep::Kind::reply, *typed}; };
    if (buttonId == "approve" || buttonId == "approveOnce" || buttonId == "approvePlan")
        return {respond(InboxDecision::approve(typed, false))};
    if (buttonId == "alwaysAllow") return {respond(InboxDecision::approve(typed, true))};
    if (buttonId == "deny" || buttonId == "decline") return {respond(InboxDecision::deny(typed))};
    // An empty note still sends the agent an instruction, the standard one, along with the denial.
    if (buttonId == "keepPlanning")
        return {respond(InboxDecision::deny(typed.value_or(std::string(kKeepPlanningNote))))};
    if (buttonId == "dismiss") return {respond(InboxDecision::dismiss())};
    if (buttonId == "sendAnswer") return {respond(InboxDecision::answer(*typed))};
    if (buttonId == "adjust") return {InboxStep{InboxStep::Kind::adjustHire}};
    if (buttonId == "hire") return {InboxStep{InboxStep::Kind::approveHire}};
    // The resume step makes run hold back the dismissal until the employee has resumed.
    if (buttonId == "resume") return {InboxStep{InboxStep::Kind::resume}, respond(InboxDecision::dismiss())};
    if (buttonId == "sendReply") return {reply(), InboxStep{InboxStep::Kind::clearNote}};
    // With a note and a sender this gives a reply followed by a dismissal; otherwise the dismissal
    // alone, and a note without a sender is not sent.
    if (buttonId == "done") {
        std::vector<InboxStep> out;
        if (typed && item.fromEmployeeId) out.push_back(reply());
        out.push_back(respond(InboxDecision::dismiss()));
        return out;
    }
    return {};
}

} // namespace InboxActions

// ---- Responder

InboxResponder::InboxResponder(AppModel& model) : PageModel(model.office(), &model), model_(model) {
    // of() looks the responder up by this name among the model's direct children; with another
    // name or parent, each call would make a new responder with its own empty guards.
    setObjectName(QStringLiteral("inboxResponder"));
    model.onSnap(snap_part::inbox, this, [this] { snapshotChanged(); });
}

InboxResponder& InboxResponder::of(AppModel& model) {
    if (auto* found = model.findChild<InboxResponder*>(QStringLiteral("inboxResponder"), Qt::FindDirectChildrenOnly))
        return *found;
    return *new InboxResponder(model);
}

namespace {

bool inboxStillOpen(const AppModel& model, const std::string& id) {
    const auto& open = model.snap().openInbox;
    return std::any_of(open.begin(), open.end(), [&](const InboxItem& i) { return i.id == id; });
}

} // namespace

// Signals only when the id really was busy, so a repeated release stays silent.
void InboxResponder::release(const std::string& itemId) {
    if (busy_.erase(itemId)) Q_EMIT busyChanged();
}

void InboxResponder::snapshotChanged() {
    for (auto it = answered_.begin(); it != answered_.end();) {
        if (inboxStillOpen(model_, *it)) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the string in the set; erase then returns the
        // next position, so the loop does not advance on this path.
        std::string id = *it;
        it = answered_.erase(it);
        release(id);
    }
}

// A true result means that the action was started, not that it succeeded; the outcome arrives
// through the callbacks.
bool InboxResponder::run(const InboxItem& item, const std::vector<InboxStep>& steps, std::function<void()> clearNote,
                         std::function<void()> succeeded) {
    if (steps.empty() || busy(item.id)) return false;
    using Kind = InboxStep::Kind;
    // Handled before the item is marked busy, and neither callback runs on this path.
    if (steps.front().kind == Kind::adjustHire) {
        // Opens the wizard; the item stays open and takes answers.
        model_.hireFlow().begin(std::nullopt, std::nullopt, item);
        return true;
    }
    if (!office()) return false;
    // Marked before any work starts, so a second press already fails the busy check above. From
    // here on each path has to release the id or leave that to a callback.
    busy_.insert(item.id);
    Q_EMIT busyChanged();
    if (steps.front().kind == Kind::approveHire) {
        model_.conversations().approveHire(item.id, [this, id = item.id] { release(id); }, std::move(succeeded));
        return true;
    }
    // The steps are gathered into one decision, one reply and two flags, so a later respond or
    // reply would replace an earlier one. Their sending order is fixed in send below.
    std::optional<InboxDecision> decision;
    std::optional<std::string> replyText;
    bool clears = false, resumes = false;
    for (const InboxStep& s : steps) {
        switch (s.kind) {
        case Kind::respond: decision = s.decision; break;
        case Kind::reply: replyText = s.text; break;
        case Kind::clearNote: clears = true; break;
        case Kind::resume: resumes = true; break;
        case Kind::adjustHire:
        case Kind::approveHire: break;
        }
    }
    // Holds copies, since it may run after a resume, when run has returned and the item reference
    // may no longer be valid.
    auto send = [this, id = item.id, decision, replyText, clears, clearNote = std::move(clearNote),
                 succeeded = std::move(succeeded)] {
        actOnService(
            [id, decision, replyText](OfficeService& service) {
                // The decision goes out only once the reply is stored: a failed reply keeps
                // the item open with the note, nothing is closed unanswered.
                if (replyText) service.humanReply(id, *replyText);
                if (decision) service.respond(id, *decision, Caller::human());
            },
            {},
            [this, id, clears, clearNote, succeeded,
             answers = decision.has_value() || replyText.has_value()](bool ok) {
                if (ok) {
                    if (clears && clearNote) clearNote();
                    if (succeeded) succeeded();
                    // A decision or a reply resolves the item: it stays guarded until the
                    // snapshot no longer shows it open.
                    if (answers && inboxStillOpen(model_, id)) answered_.insert(id);
                }
                // Releases after a failure, and after a success whose item has already left the
                // snapshot. Otherwise the id is in answered_ and snapshotChanged releases it
                // later.
                if (!answered_.count(id)) release(id);
            });
    };
    if (resumes) {
        // The alert goes only once the employee works again; a failed resume keeps it.
        if (!item.fromEmployeeId) {
            // The id was marked busy above, so it has to be freed before giving up.
            release(item.id);
            return false;
        }
        model_.conversations().resume(*item.fromEmployeeId, [this, id = item.id, send = std::move(send)](bool resumed) {
            if (resumed)
                send();
            else
                release(id);
        });
        return true;
    }
    send();
    return true;
}

} // namespace didid
