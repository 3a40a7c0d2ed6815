#include "agent/office/OfficeService.h"
#include "core/util/BestEffort.h"
#include "core/text/TextUtil.h"
#include "agent/office/PermissionBroker.h"

#include "core/model/Grant.h"
#include "core/model/Vault.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/query/ToolQueries.h"
#include "core/util/Unicode.h"

#include <nlohmann/json.hpp>

namespace didid {

namespace {

constexpr std::string_view kDenied = "The CEO denied this action.";

// The first `max` characters (as the user sees them), and a line that says how many
// were left out, so the CEO never approves text that was cut without knowing it.
struct Cut {
    std::string shown;
    std::string marker; // empty when nothing was cut
};

Cut cut(std::string_view text, size_t max) {
    Cut out;
    out.shown = prefixCharacters(text, max);
    if (out.shown.size() == text.size()) return out;
    // The rest is only counted, never split into pieces.
    out.marker = "\n\u2026 (" + std::to_string(characterCount(text.substr(out.shown.size()))) + " more characters)";
    return out;
}

std::string fenced(std::string_view info, std::string_view text, size_t max) {
    Cut c = cut(text, max);
    return "```" + std::string(info) + "\n" + c.shown + "\n```" + c.marker;
}

const nlohmann::json* stringMember(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &*it;
}

} // namespace

std::string OfficeService::inputHash(std::string_view inputJSON) { return grantInputDigest(inputJSON); }

std::string OfficeService::planText(std::string_view inputJSON) {
    auto parsed = nlohmann::json::parse(inputJSON, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object())
        if (const auto* plan = stringMember(parsed, "plan")) return plan->get<std::string>();
    return std::string(inputJSON);
}

std::string OfficeService::permissionPreview(std::string_view, std::string_view inputJSON) {
    auto parsed = nlohmann::json::parse(inputJSON, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return fenced("", inputJSON, 1500);
    if (const auto* command = stringMember(parsed, "command")) {
        std::string text = fenced("sh", command->get_ref<const std::string&>(), 2000);
        if (const auto* description = stringMember(parsed, "description"))
            text += "\n" + description->get<std::string>();
        return text;
    }
    if (const auto* path = stringMember(parsed, "file_path")) return "File: `" + path->get<std::string>() + "`";
    if (const auto* url = stringMember(parsed, "url")) return "URL: " + url->get<std::string>();
    std::string pretty;
    try {
        // nlohmann's objects keep their keys sorted.
        pretty = parsed.dump(2);
    } catch (...) {
        // Shown as the agent sent it.
        pretty = std::string(inputJSON);
    }
    return fenced("json", pretty, 2000);
}

void OfficeService::setPermissionBroker(std::shared_ptr<PermissionBroker> broker) {
    MutexLock lock(brokerLock_);
    broker_ = std::move(broker);
}

std::shared_ptr<PermissionBroker> OfficeService::permissionBroker() const {
    MutexLock lock(brokerLock_);
    if (!broker_) broker_ = PermissionBroker::makeRealTime();
    return broker_;
}

void OfficeService::setBlockingWork(BlockingWork run) {
    MutexLock lock(brokerLock_);
    blockingWork_ = std::move(run);
}

asio::awaitable<void> OfficeService::blocking(std::function<void()> work) const {
    BlockingWork run;
    {
        MutexLock lock(brokerLock_);
        run = blockingWork_;
    }
    if (run) co_await run(std::move(work));
    else work();
}

asio::awaitable<PermissionDecision> OfficeService::checkPermission(std::string employeeId,
                                                                   std::optional<std::string> runId,
                                                                   std::string toolName, std::string inputJSON,
                                                                   std::optional<std::string> toolUseId,
                                                                   std::chrono::milliseconds timeout) {
    const std::string hash = inputHash(inputJSON);
    bool granted = false;
    try {
        co_await blocking([&] {
            granted = db_->write([&](Connection& db) {
                for (auto& grant : Q::grantsFor(db, employeeId, toolName)) {
                    switch (checkGrant(grant, employeeId, toolName, hash, now())) {
                    case GrantVerdict::doesNotApply: break;
                    case GrantVerdict::allows: return true;
                    case GrantVerdict::allowsOnceAndIsSpent:
                        grant.used = true;
                        db.update(grant);
                        return true;
                    }
                }
                return false;
            });
        });
    } catch (...) {
        // Unreadable grants allow nothing: the CEO is asked instead.
        granted = false;
    }
    // The office's own tools are allowed by the permission tool itself, which knows exactly
    // which names are its server's; a name merely starting "mcp__didid__" is not one.
    if (granted) co_return PermissionDecision::allow();

    std::optional<Employee> asker;
    std::optional<std::string> loginName;
    try {
        co_await blocking([&] {
            db_->read([&](Connection& db) {
                asker = Q::byId<Employee>(db, employeeId);
                // A vault login is asked for by id; the CEO reads its name.
                if (auto login = vaultLoginItemId(toolName); login && asker)
                    if (auto item = Q::byId<VaultItem>(db, *login);
                        item && item->companyId == asker->companyId)
                        loginName = item->name;
            });
        });
    } catch (...) {
        // Denied, never allowed unasked; the agent reads why.
        co_return PermissionDecision::deny("Could not check who is asking.");
    }
    if (!asker) co_return PermissionDecision::deny("Unknown employee.");

    const bool plan = toolName == "ExitPlanMode";
    const std::string shownTool = loginName ? vaultLoginPhrase(*loginName) : toolName;
    NewInboxItem request;
    request.company = asker->companyId;
    request.kind = InboxKind::permission;
    request.from = asker->id;
    request.title = plan ? asker->firstName() + "'s plan is ready" : asker->name + " wants to use " + shownTool;
    request.body = plan ? planText(inputJSON) : permissionPreview(toolName, inputJSON);
    request.payload.toolName = toolName;
    request.payload.toolInputJSON = inputJSON;
    request.payload.toolUseId = toolUseId.value_or(std::string());
    request.blocking = true;
    request.caller = Caller::employee(employeeId, runId);
    InboxItem item;
    try {
        co_await blocking([&] { item = createInboxItem(request); });
    } catch (...) {
        // Denied, never allowed unasked; the agent reads why.
        co_return PermissionDecision::deny("Could not create approval request.");
    }

    try {
        co_await blocking([&] {
            db_->write([&](Connection& db) {
                auto e = Q::byId<Employee>(db, employeeId);
                if (!e) return;
                e->statusLine =
                    plan ? "Waiting for you to approve the plan" : "Waiting for approval: " + shownTool;
                db.update(*e);
            });
        });
    } catch (...) {
        // The wait goes on without the status line.
    }

    auto broker = permissionBroker();
    // The slot opens before the item is looked at again: a decision made from here on is
    // kept for the wait below, and one made before is read from the item itself.
    broker->expect(item.id);
    std::optional<PermissionDecision> early;
    try {
        std::optional<InboxItem> again;
        co_await blocking(
            [&] { again = db_->read([&](Connection& db) { return Q::byId<InboxItem>(db, item.id); }); });
        if (again && again->status == InboxStatus::approved) early = PermissionDecision::allow();
        if (again && again->status == InboxStatus::denied)
            early = PermissionDecision::deny(again->responseMD && !again->responseMD->empty() ? *again->responseMD
                                                                                              : std::string(kDenied));
    } catch (...) {
        // Not read now: the wait below still gets the decision.
        early.reset();
    }
    if (early) {
        broker->forget(item.id);
        // The decision stands; an undelivered mark is only shown again.
        co_await blocking([&] {
            bestEffort("permissions.delivered", [&] {
                db_->write([&](Connection& db) {
                    if (auto again = Q::byId<InboxItem>(db, item.id)) {
                        again->responseDelivered = true;
                        db.update(*again);
                    }
                    // Decided before anyone waited: this call is still the one the approval
                    // allows, so it spends the approval's one-call grant.
                    if (early->isAllow())
                        Q::spendOnceGrantsSince(db, employeeId, toolName, hash, item.createdAt);
                });
            });
        });
        co_return *early;
    }

    auto decision = co_await broker->wait(item.id, timeout);
    if (decision) co_return *decision;
    co_return PermissionDecision::deny("Pending CEO approval (inbox #" + std::to_string(item.number) +
                                       "). Do not retry now \u2014 continue other work or end your turn; you'll be "
                                       "woken when it's decided.");
}

} // namespace didid
