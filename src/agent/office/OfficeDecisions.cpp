#include "agent/office/OfficeService.h"
#include "agent/office/PermissionBroker.h"

#include "core/model/Grant.h"
#include "core/model/TaskActivity.h"
#include "core/query/Q.h"
#include "core/util/Unicode.h"

namespace didid {

namespace {

// Whether the person who raised the item needs no answer handed back for this decision.
bool deliveredAtOnce(InboxKind kind, const InboxDecision& decision) {
    const bool dismiss = decision.as<InboxDecision::Dismiss>() != nullptr;
    const bool answer = decision.as<InboxDecision::Answer>() != nullptr;
    switch (kind) {
    case InboxKind::approval:
    case InboxKind::permission:
    case InboxKind::question:
    case InboxKind::hireRequest:
    case InboxKind::escalation: return dismiss;
    case InboxKind::report:
    case InboxKind::message: return !answer;
    case InboxKind::budget:
    case InboxKind::breaker:
    case InboxKind::loop: return true;
    }
    return true;
}

std::string noteOr(const std::optional<std::string>& note) { return note.value_or(std::string()); }

} // namespace

void OfficeService::respond(const std::string& itemId, const InboxDecision& decision, const Caller& by) {
    struct Outcome {
        std::optional<PermissionDecision> permission;
        // The one-call grant this approval stored, if any.
        std::optional<std::string> onceGrant;
        std::vector<std::string> wake;
    };
    Outcome outcome = db_->write([&](Connection& db) {
        Outcome out;
        auto item = Q::byId<InboxItem>(db, itemId);
        if (!item) throw OfficeError::notFound("No inbox item " + itemId + ".");
        if (item->status != InboxStatus::open) return out;
        if (by.isEmployee() && item->assigneeEmployeeId != by.employeeId())
            throw OfficeError::denied("That approval isn't routed to you.");

        const bool permission = item->kind == InboxKind::permission;
        if (const auto* approve = decision.as<InboxDecision::Approve>()) {
            item->status = InboxStatus::approved;
            item->responseMD = noteOr(approve->note);
            if (permission && item->fromEmployeeId && item->payload.toolName) {
                std::optional<std::string> hash;
                if (!approve->always) {
                    const auto& input = item->payload.toolInputJSON;
                    hash = inputHash(input && !input->empty() ? *input : "{}");
                }
                auto grant = ApprovalGrant::make(*item->fromEmployeeId, *item->payload.toolName, hash,
                                                 approve->always ? GrantScope::forever : GrantScope::once,
                                                 std::nullopt, clock_);
                if (grant.scope == GrantScope::once) {
                    out.onceGrant = grant.id;
                    // Stored spent: a check waiting for this item is the one call the approval
                    // allows, and a quick repeat of the same action must not pass on the grant
                    // before that check resumes. Given back below when no check takes it.
                    grant.used = true;
                }
                db.insert(grant);
                out.permission = PermissionDecision::allow();
            }
        } else if (const auto* deny = decision.as<InboxDecision::Deny>()) {
            item->status = InboxStatus::denied;
            item->responseMD = noteOr(deny->note);
            if (permission)
                out.permission = PermissionDecision::deny(deny->note && !deny->note->empty()
                                                              ? *deny->note
                                                              : std::string("The CEO denied this action."));
        } else if (const auto* answer = decision.as<InboxDecision::Answer>()) {
            item->status = InboxStatus::answered;
            item->responseMD = answer->text;
        } else {
            item->status = InboxStatus::dismissed;
        }
        item->respondedAt = now();
        if (!item->readAt) item->readAt = now();
        item->responseDelivered = deliveredAtOnce(item->kind, decision);

        if (item->fromEmployeeId && !item->responseDelivered) {
            out.wake.push_back(*item->fromEmployeeId);
            if (auto asker = Q::byId<Employee>(db, *item->fromEmployeeId);
                asker && asker->status == EmployeeStatus::waitingOnHuman) {
                asker->status = EmployeeStatus::idle;
                asker->statusChangedAt = now();
                db.update(*asker);
            }
        }
        const bool unblocks = item->kind == InboxKind::approval || item->kind == InboxKind::question ||
                              item->kind == InboxKind::escalation;
        if (item->taskId && unblocks)
            if (auto task = Q::byId<WorkTask>(db, *item->taskId); task && task->status == TaskStatus::blocked) {
                task->status = TaskStatus::inProgress;
                task->blockedReason.reset();
                task->updatedAt = now();
                db.update(*task);
                db.insert(TaskActivity::make(task->id, by.actorKind(), by.actorId(), TaskActivityKind::status,
                                             "Unblocked by " + lowercased(label(item->kind)) + " #" +
                                                 std::to_string(item->number),
                                             clock_));
            }
        db.update(*item);
        return out;
    });

    if (outcome.permission && permissionBroker()->resolve(itemId, *outcome.permission)) {
        // The waiting check carries the answer into the agent's running turn. That call is
        // the one call the approval allows, so its one-call grant stays spent: no repeat of
        // the same action passes unasked, whichever tool asked.
        db_->write([&](Connection& db) {
            if (auto item = Q::byId<InboxItem>(db, itemId)) {
                item->responseDelivered = true;
                db.update(*item);
            }
        });
        outcome.wake.clear();
    } else if (outcome.onceGrant) {
        // No check waits for the decision: the grant is for the agent's retry after all,
        // unless a check read the decision from the item itself meanwhile (it marks the item
        // delivered as it takes the grant's one call).
        db_->write([&](Connection& db) {
            auto item = Q::byId<InboxItem>(db, itemId);
            if (item && item->responseDelivered) return;
            if (auto grant = Q::byId<ApprovalGrant>(db, *outcome.onceGrant); grant && grant->used) {
                grant->used = false;
                db.update(*grant);
            }
        });
    }
    wake(outcome.wake);
}

void OfficeService::decideApproval(const Caller& by, const std::string& itemId, bool approve,
                                   const std::optional<std::string>& note) {
    respond(itemId, approve ? InboxDecision::approve(note, false) : InboxDecision::deny(note), by);
}

void OfficeService::markInboxRead(const std::string& id) {
    db_->write([&](Connection& db) {
        auto item = Q::byId<InboxItem>(db, id);
        if (!item || item->readAt) return;
        item->readAt = now();
        db.update(*item);
    });
}

} // namespace didid
