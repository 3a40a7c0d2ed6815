// Remembering, recalling, forgetting and editing memory entries.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/model/Audit.h"
#include "core/model/MemoryLimits.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid {

namespace {

// The text as stored: trimmed, not empty, at most memoryTextLimit characters.
std::string checkedMemoryText(const std::string& text) {
    // Trimming comes first, so a text of blanks counts as empty and surrounding space doesn't use
    // up the limit.
    std::string body = trimmed(text);
    if (body.empty()) throw OfficeError::invalid("Memory text is empty.");
    if (officetext::longerThan(body, memoryTextLimit))
        throw OfficeError::invalid("Keep memories under " + std::to_string(memoryTextLimit) +
                                   " characters; split into several entries.");
    return body;
}

} // namespace

// Checks the text, takes a ticket, then resolves workspace and owner and inserts the entry within
// one write. An employee's workspace comes from their own record; companyArg is consulted only for
// other callers.
MemoryEntry OfficeService::remember(const Caller& by, const std::string& text, MemoryKind kind, MemoryScope scope,
                                    const std::vector<std::string>& tags, int64_t importance,
                                    const std::optional<std::string>& companyArg,
                                    const std::optional<std::string>& owner) {
    std::string body = checkedMemoryText(text);
    auto counted = creations_.take(by, Creation::memory, now());

    MemoryEntry stored = db_->write([&](Connection& db) {
        std::optional<Employee> me;
        std::string companyId;
        if (by.isEmployee()) {
            me = employee(db, *by.employeeId());
            companyId = me->companyId;
        } else {
            companyId = companyFor(db, by, companyArg);
        }

        // An owner named by the caller must belong to the same workspace.
        std::optional<std::string> ownerId;
        // ownerId stays empty only for company scope; the other cases set it or throw. recall
        // relies on this when it compares ownerId with the asker's project, department or id.
        switch (scope) {
        case MemoryScope::company:
            break;
        case MemoryScope::project:
            if (owner) {
                if (!Q::projectIn(db, *owner, companyId)) throw OfficeError::notFound("No project " + *owner + ".");
                ownerId = owner;
            } else {
                // With no project named, the one projectId finds for this caller is used. Finding
                // none is an error, since a project entry without an owner would belong nowhere.
                ownerId = projectId(by, db, companyId);
                if (!ownerId)
                    throw OfficeError::invalid(
                        "There's no project to remember this for; use scope self or workspace.");
            }
            break;
        case MemoryScope::department:
            if (owner) {
                if (!Q::departmentIn(db, *owner, companyId))
                    throw OfficeError::notFound("No department " + *owner + ".");
                ownerId = owner;
            } else if (me && me->departmentId) {
                ownerId = me->departmentId;
            } else {
                // Callers who aren't employees also end here when they name no department, because
                // they have none of their own to fall back on.
                throw OfficeError::invalid("You're not in a department; use scope self or company.");
            }
            break;
        case MemoryScope::employee:
            if (owner) {
                auto e = Q::byId<Employee>(db, *owner);
                // byId looks across workspaces, unlike projectIn and departmentIn, so the
                // workspace is compared by hand. An employee of another one is reported just like
                // an unknown id.
                if (!e || e->companyId != companyId) throw OfficeError::notFound("No employee " + *owner + ".");
                ownerId = owner;
            } else if (me) {
                ownerId = me->id;
            } else {
                throw OfficeError::invalid("Personal memory needs an owner.");
            }
            break;
        }

        MemoryEntry::Init init;
        init.id = newId();
        init.companyId = companyId;
        init.scope = scope;
        init.ownerId = ownerId;
        init.authorKind = by.actorKind();
        init.authorId = by.actorId();
        init.kind = kind;
        init.body = body;
        for (const auto& tag : tags) {
            // Tags are stored in lower case with each # removed, wherever it stands: "#Build" and
            // "build" become the same tag.
            std::string t = lowercased(tag);
            std::erase(t, '#');
            init.tags.push_back(std::move(t));
        }
        // Values outside the range are pulled in rather than refused: 0 is stored as 1, and 9 as
        // 3.
        init.importance = std::clamp<int64_t>(importance, 1, 3);
        MemoryEntry entry = MemoryEntry::make(init, clock_);
        // Only an employee's entry records the run it came from.
        if (by.isEmployee()) entry.sourceRunId = by.runId();
        db.insert(entry);
        return entry;
    });
    // Both the ticket and the change notice wait until the write has returned, so a refused owner
    // neither keeps the ticket nor announces an entry.
    counted.keep();
    OfficeEffects fx;
    fx.memoryChanged.push_back(stored.companyId);
    publish(fx);
    return stored;
}

namespace {

// An empty result has two meanings, told apart by nothingPasses. "all" means no filter; an unknown
// name such as "team" sets the flag, so recall returns nothing instead of the unfiltered list.
std::optional<MemoryScope> scopeFilter(const std::string& name, bool& nothingPasses) {
    nothingPasses = false;
    if (name == "all") return std::nullopt;
    if (name == "self") return MemoryScope::employee;
    if (name == "department") return MemoryScope::department;
    if (name == "project") return MemoryScope::project;
    if (name == "company") return MemoryScope::company;
    nothingPasses = true;
    return std::nullopt;
}

} // namespace

std::vector<MemoryEntry> OfficeService::recall(const Caller& by, const std::string& query,
                                               const std::optional<std::string>& scope, int64_t limit,
                                               const std::optional<std::string>& companyArg) {
    // A negative limit is treated as zero, which gives an empty list below instead of an error.
    if (limit <= 0) limit = 0;
    return db_->read([&](Connection& db) {
        std::optional<Employee> me;
        std::string companyId;
        if (by.isEmployee()) {
            me = employee(db, *by.employeeId());
            companyId = me->companyId;
        } else {
            companyId = companyFor(db, by, companyArg);
        }
        auto project = projectId(by, db, companyId);

        std::optional<MemoryScope> filter;
        bool nothingPasses = false;
        if (scope) filter = scopeFilter(*scope, nothingPasses);
        if (nothingPasses || limit == 0) return std::vector<MemoryEntry>{};

        // The search quotes every word, so the agent's text is never read as query syntax.
        // Four times the limit (at least 20); a huge limit must not overflow.
        int64_t searchLimit = limit > (int64_t(1) << 40) ? (int64_t(1) << 42) : std::max<int64_t>(limit * 4, 20);
        // Scope and visibility are tested after the search, so extra rows are fetched to make up
        // for those dropped: limit 3 searches for 20, limit 10 for 40. Fewer than limit may still
        // come back when many are dropped.
        auto found = Q::searchMemory(db, companyId, query, searchLimit);
        std::vector<MemoryEntry> kept;
        for (auto& entry : found) {
            if (filter && entry.scope != *filter) continue;
            // Visibility is narrowed only for employees. Other callers get matches of any scope in
            // the workspace, personal memories included.
            if (me) {
                bool visible = false;
                switch (entry.scope) {
                case MemoryScope::company: visible = true; break;
                // Compares with the single project resolved for this caller, so entries of the
                // workspace's other projects are left out.
                case MemoryScope::project: visible = entry.ownerId == project; break;
                case MemoryScope::department: visible = entry.ownerId == me->departmentId; break;
                case MemoryScope::employee: visible = entry.ownerId == me->id; break;
                }
                if (!visible) continue;
            }
            kept.push_back(std::move(entry));
            // Testing after the push is enough, because a limit of 0 has already returned above.
            // Stopping here keeps the search's order.
            if (int64_t(kept.size()) == limit) break;
        }
        return kept;
    });
}

void OfficeService::forget(const Caller& by, const std::string& memoryId, const std::string& reason) {
    std::string companyId = db_->write([&](Connection& db) {
        // An employee can only name entries of its own workspace; the CEO and the office
        // may name any. The id is compared as text, never as a pattern.
        std::optional<Employee> me;
        if (by.isEmployee()) me = employee(db, *by.employeeId());
        auto matches = Q::memoriesByHandle(db, memoryId, me ? std::optional(me->companyId) : std::nullopt);
        if (matches.empty()) throw OfficeError::notFound("No memory " + memoryId + ".");
        // A handle may fit several entries. Nothing is deleted then, as picking one could forget
        // the wrong memory.
        if (matches.size() > 1)
            throw OfficeError::invalid("More than one memory matches " + memoryId + "; use its full id.");
        MemoryEntry entry = std::move(matches.front());

        if (me) {
            // Three ways to be allowed: having written the entry, owning it as a personal memory,
            // or being chief of staff. Callers who aren't employees skip this test.
            bool allowed = entry.authorId == me->id ||
                           (entry.scope == MemoryScope::employee && entry.ownerId == me->id) ||
                           me->kind == EmployeeKind::chiefOfStaff;
            if (!allowed) throw OfficeError::denied("You can only forget memories you wrote.");
        }
        Timestamp t = now();
        // Forgetting marks the row rather than removing it, and both stamps take the same time.
        entry.deletedAt = t;
        entry.updatedAt = t;
        db.update(entry);
        // The audit line belongs to the same write as the deletion and keeps a short start of the
        // text with the reason given.
        db.insert(AuditLog::make(entry.companyId, by.auditActor(), "forget",
                                 officetext::prefix(entry.body, 80) + " — " + reason, clock_));
        return entry.companyId;
    });
    OfficeEffects fx;
    fx.memoryChanged.push_back(companyId);
    publish(fx);
}

void OfficeService::updateMemory(const MemoryEntry& entry) {
    MemoryEntry copy = entry;
    copy.updatedAt = now();
    db_->write([&](Connection& db) {
        // The row keeps its workspace: an edit can never move an entry into another one.
        if (db.update(copy, {"id", "companyId"}) == 0) throw OfficeError::notFound("No memory " + entry.id + ".");
    });
    OfficeEffects fx;
    fx.memoryChanged.push_back(copy.companyId);
    publish(fx);
}

// Reads the row and applies the change within one write, so editing one field keeps the current
// values of the others. updatedAt is set after apply, which therefore can't override it.
void OfficeService::changeMemory(const std::string& memoryId, const std::function<void(MemoryEntry&)>& apply) {
    std::string companyId = db_->write([&](Connection& db) {
        auto stored = Q::byId<MemoryEntry>(db, memoryId);
        // A forgotten or replaced entry stays as it is: an edit must not bring it back.
        if (!stored || !stored->isLive()) throw OfficeError::notFound("No memory " + memoryId + ".");
        apply(*stored);
        stored->updatedAt = now();
        db.update(*stored);
        return stored->companyId;
    });
    OfficeEffects fx;
    fx.memoryChanged.push_back(companyId);
    publish(fx);
}

void OfficeService::editMemory(const std::string& memoryId, const std::string& body) {
    // Applies the same trimming and limit as remember, and does so before the write starts, so a
    // bad text never touches the row.
    std::string text = checkedMemoryText(body);
    changeMemory(memoryId, [&](MemoryEntry& e) { e.body = text; });
}

void OfficeService::setMemoryPinned(const std::string& memoryId, bool pinned) {
    changeMemory(memoryId, [&](MemoryEntry& e) { e.pinned = pinned; });
}

} // namespace didid
