/*
 * Turns an employee's escalations, questions, approval requests and hire requests into inbox items
 * for the CEO or messages to a manager. Each operation rejects callers who aren't employees, then
 * reads the asker, the org and the task reference together and routes by that snapshot. escalate
 * prefers the manager and uses the inbox when there is none; askHuman hands over to escalate when
 * policy gives no direct line. Inbox writes keep one order: take a creation ticket, store the
 * item, keep the ticket. Messaging the manager about an approval or blocking the task comes only
 * after that.
 */
#include "agent/office/ModelCheck.h"
#include "core/util/BestEffort.h"
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"
#include "core/util/Random.h"

#include <fmt/format.h>

namespace didid {

namespace {

// What the four operations read about the asking employee, in one read.
struct Asker {
    Employee employee;
    OrgSnapshot org;
    // Id found by the lookup, not the text the agent gave; empty when there was no reference or
    // nothing matched.
    std::optional<std::string> taskId;
};

// Raises only ASCII a to z at the start or after a space and passes the rest through: "decision"
// becomes "Decision", but the b in "a-b" stays small.
std::string titleCased(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        start = c == ' ';
    }
    return out;
}

// A uniformly random number in [0, 1).
double randomUnit() {
    uint64_t bits = 0;
    secureRandom().fill(std::span(reinterpret_cast<uint8_t*>(&bits), sizeof bits));
    // Dropping 11 of the 64 bits leaves 53, which a double holds exactly. The largest result is
    // (2^53 - 1) / 2^53, so rounding never reaches 1.
    return double(bits >> 11) / double(uint64_t(1) << 53);
}

} // namespace

namespace {
// A task reference that matches nothing is no error here: taskId stays empty and the operation
// goes on without a task. Employee, org and task come from the same read, so they fit each other.
Asker readAsker(const OfficeService& service, AppDatabase& database, const std::string& id,
                const std::optional<std::string>& taskRef) {
    return database.read([&](Connection& db) {
        Employee e = service.employee(db, id);
        OrgSnapshot org(Q::employees(db, e.companyId, false));
        std::optional<std::string> taskId;
        // Only a task of the asker's own workspace can be named.
        if (taskRef)
            if (auto task = Q::taskIn(db, *taskRef, e.companyId)) taskId = task->id;
        return Asker{std::move(e), std::move(org), std::move(taskId)};
    });
}
} // namespace

std::string OfficeService::escalate(const Caller& by, const std::string& subject, const std::string& body,
                                    const std::string& kind, const std::vector<std::string>& options,
                                    const std::optional<std::string>& recommendation,
                                    const std::optional<std::string>& taskRef) {
    if (!by.isEmployee()) throw OfficeError::invalid("Only employees escalate.");
    officetext::requireLine(subject, "subject");
    officetext::requireBody(body, "message");
    Asker asker = readAsker(*this, *db_, *by.employeeId(), taskRef);
    auto manager = asker.org.managerId(asker.employee.id);

    std::string text = "**" + titleCased(kind) + "**: " + body;
    if (!options.empty()) {
        text += "\n\nOptions:\n";
        // The line break goes before each option but the first, so two options give "1. A" and "2.
        // B" on separate lines with no break at the end.
        for (size_t i = 0; i < options.size(); ++i) text += (i ? "\n" : "") + std::to_string(i + 1) + ". " + options[i];
    }
    if (recommendation) text += "\n\nRecommendation: " + *recommendation;

    if (manager) {
        OutgoingMessage out;
        out.from = by;
        out.to = *manager;
        // Only a decision goes out as a query; any other kind, a blocker included, is sent as a
        // request.
        out.act = kind == "decision" ? SpeechAct::query : SpeechAct::request;
        out.subject = "Escalation: " + subject;
        out.body = text;
        out.taskRef = asker.taskId;
        OfficeEffects fx;
        // writeMessage only collects its effects in fx. finishMessage publishes them after the
        // write has returned and throws when no message was stored, so the steps below run only
        // for a message that went out.
        MessageWrite written = db_->write([&](Connection& db) { return writeMessage(db, out, fx); });
        Message sent = finishMessage(out, written, fx);
        // The task is touched only for a blocker with a resolved task, and the escalation's
        // subject becomes the blocked reason.
        if (kind == "blocker" && asker.taskId) {
            try {
                TaskUpdate blocked;
                blocked.status = TaskStatus::blocked;
                blocked.blockedReason = subject;
                updateTask(by, *asker.taskId, blocked);
            } catch (...) {
                // Marking the task is a courtesy; the escalation itself went out.
            }
        }
        return "Escalated to your manager (message " + sent.id +
               "). Continue other work; you'll be woken with their reply.";
    }

    // Reached only when the asker has no manager. The item is counted under the same creation kind
    // as a question, and an exception before keep() leaves the ticket unkept.
    auto counted = creations_.take(by, Creation::question, now());
    NewInboxItem item;
    item.company = asker.employee.companyId;
    item.kind = InboxKind::escalation;
    item.from = asker.employee.id;
    item.title = subject;
    item.body = text;
    if (!options.empty()) item.payload.options = options;
    item.payload.recommendation = recommendation;
    item.blocking = kind == "blocker";
    item.taskId = asker.taskId;
    item.caller = by;
    InboxItem stored = createInboxItem(item);
    counted.keep();
    return "Escalated to the CEO (inbox #" + std::to_string(stored.number) +
           "). Continue other work; you'll be woken with the answer.";
}

std::string OfficeService::askHuman(const Caller& by, const std::string& question,
                                    const std::vector<std::string>& options, const std::optional<std::string>& context,
                                    bool blocking, const std::optional<std::string>& taskRef) {
    if (!by.isEmployee()) throw OfficeError::invalid("Only employees ask.");
    officetext::requireBody(question, "question");
    officetext::requireBody(context, "context");
    Asker asker = readAsker(*this, *db_, *by.employeeId(), taskRef);
    std::string body = question;
    if (context) body += "\n\n" + *context;

    // This fallback comes before a ticket is taken, because escalate takes its own when it ends in
    // the inbox; taking one here too would count the question twice. The kind "decision" makes the
    // manager's message a query.
    if (!OrgPolicy::canAskHuman(asker.employee.id, asker.org)) {
        std::string sent = escalate(by, officetext::prefix(question, 80), body, "decision", options, std::nullopt,
                                    taskRef);
        return "You don't have a direct line to the CEO, so this was sent to your manager instead. " + sent;
    }

    auto counted = creations_.take(by, Creation::question, now());
    NewInboxItem item;
    item.company = asker.employee.companyId;
    item.kind = InboxKind::question;
    item.from = asker.employee.id;
    // The title is only a shortened form; the body carries the whole question and its context.
    item.title = officetext::prefix(question, 140);
    item.body = body;
    if (!options.empty()) item.payload.options = options;
    item.blocking = blocking;
    item.taskId = asker.taskId;
    item.caller = by;
    InboxItem stored = createInboxItem(item);
    counted.keep();
    // Blocking the task follows the stored question and has its own handlers, so a failure here
    // can't turn an asked question into an error for the employee.
    if (blocking && asker.taskId) {
        try {
            TaskUpdate blocked;
            blocked.status = TaskStatus::blocked;
            blocked.blockedReason = "Waiting on CEO: " + officetext::prefix(question, 60);
            updateTask(by, *asker.taskId, blocked);
        } catch (const OfficeError&) {
            // A task that cannot be blocked now (finished, someone else's) stays as it is;
            // the question itself went out.
        } catch (const std::exception& e) {
            bestEffortFailed("inbox.blockTask", e.what());
        }
    }
    return "Asked the CEO (inbox #" + std::to_string(stored.number) +
           "). Don't wait \u2014 continue other work or end your turn; you'll be woken with the answer.";
}

InboxItem OfficeService::requestApproval(const Caller& by, const std::string& action, const std::string& rationale,
                                         const std::string& risk, std::optional<double> estCostUSD,
                                         const std::optional<std::string>& taskRef, bool ceoOnly) {
    if (!by.isEmployee()) throw OfficeError::invalid("Only employees request approval.");
    officetext::requireBody(action, "action");
    officetext::requireBody(rationale, "rationale");
    Asker asker = readAsker(*this, *db_, *by.employeeId(), taskRef);
    auto manager = asker.org.managerId(asker.employee.id);

    std::string body = "**Action:** " + action + "\n\n**Why:** " + rationale + "\n\n**Risk:** " + risk;
    // An estimate of 12.5 reads $12.50; without an estimate the line is left out.
    if (estCostUSD) body += fmt::format("\n\n**Estimated cost:** ${:.2f}", *estCostUSD);
    // All three must hold: the CEO wasn't demanded, the employee's route is the manager, and there
    // is a manager. If one fails, the item gets no assignee and no message is sent.
    const bool managerDecides = !ceoOnly && asker.employee.approvalRoute == ApprovalRoute::manager && manager;

    auto counted = creations_.take(by, Creation::question, now());
    NewInboxItem item;
    item.company = asker.employee.companyId;
    item.kind = InboxKind::approval;
    item.from = asker.employee.id;
    item.title = action;
    item.body = body;
    item.payload.risk = risk;
    item.payload.estCostUSD = estCostUSD;
    item.blocking = true;
    item.taskId = asker.taskId;
    if (managerDecides) item.assignee = manager;
    item.caller = by;
    // Must come before the message below, whose body quotes the stored item's id for
    // decide_approval.
    InboxItem stored = createInboxItem(item);
    counted.keep();

    if (managerDecides) {
        OutgoingMessage out;
        out.from = by;
        out.to = *manager;
        out.act = SpeechAct::request;
        out.subject = "Approval needed: " + action;
        out.body = body + "\n\nDecide with decide_approval(approval_id: \"" + stored.id +
                   "\", decision: approve|deny, note).";
        OfficeEffects fx;
        MessageWrite written = db_->write([&](Connection& db) { return writeMessage(db, out, fx); });
        // With no inReplyTo the request starts its own thread at hop 0. The returned message isn't
        // needed, since the caller gets the inbox item.
        finishMessage(out, written, fx);
    }
    return stored;
}

InboxItem OfficeService::hireRequest(const Caller& by, const HireDraft& draft) {
    if (!by.isEmployee()) throw OfficeError::invalid("Only employees request hires.");
    Asker asker = readAsker(*this, *db_, *by.employeeId(), std::nullopt);
    if (!OrgPolicy::canHire(asker.employee.id, asker.org))
        throw OfficeError::denied("Only managers can request hires. Escalate the need instead.");
    const std::string& company = asker.employee.companyId;

    auto counted = creations_.take(by, Creation::hire, now());
    // Defaults and checked values go into this copy, and the copy is what the payload carries, so
    // whoever decides sees the completed draft.
    HireDraft completed = draft;
    completed.name = officetext::name(completed.name, "name");
    completed.title = officetext::name(completed.title, "job title");
    officetext::requireLine(completed.pitch, "pitch");
    officetext::requireBody(completed.persona, "persona");
    officetext::requireBody(completed.justification, "justification");
    // Has to be set before the read below, which dereferences reportsToId without testing it.
    if (!completed.reportsToId) completed.reportsToId = asker.employee.id;
    // The draft's ids are the agent's text: only this workspace's people and departments.
    db_->read([&](Connection& db) {
        if (!asker.org.find(*completed.reportsToId))
            throw OfficeError::notFound("No active employee " + *completed.reportsToId + ".");
        if (completed.departmentId && !Q::departmentIn(db, *completed.departmentId, company))
            throw OfficeError::notFound("No department " + *completed.departmentId + ".");
        // A hire without a department joins the department of the person they'll report to, if
        // that person has one. The find can't fail here, because an unknown id has already thrown
        // above.
        if (!completed.departmentId) completed.departmentId = asker.org.find(*completed.reportsToId)->departmentId;
    });
    // A missing model stays missing, while the effort passes through its check whether or not one
    // was given.
    if (completed.model) completed.model = checkedModel(*completed.model);
    completed.effort = checkedEffort(completed.effort);
    // A hue already in the draft is kept; the random one, from 0 up to but not including 1, only
    // fills a gap.
    if (!completed.avatarHue) completed.avatarHue = randomUnit();

    std::string body;
    if (completed.pitch) body += *completed.pitch + "\n\n";
    body += "**Why now:** " + completed.justification;
    if (completed.responsibilities && !completed.responsibilities->empty()) {
        body += "\n\n**They'll own:**\n";
        for (size_t i = 0; i < completed.responsibilities->size(); ++i)
            body += (i ? "\n- " : "- ") + (*completed.responsibilities)[i];
    }

    NewInboxItem item;
    item.company = company;
    item.kind = InboxKind::hireRequest;
    item.from = asker.employee.id;
    item.title = "Hire " + completed.name.value_or("someone") + " as " + completed.title;
    item.body = body;
    item.payload.hire = completed;
    item.blocking = false;
    auto raised = createInboxItem(item);
    counted.keep();
    return raised;
}

} // namespace didid
