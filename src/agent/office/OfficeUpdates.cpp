// Reading messages, update posts and follow-ups (status lines are in the core, where the
// session layer calls them).

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/query/Q.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>

namespace didid {

// A limit of zero or less gives an empty list without opening a read at all.
std::vector<Message> OfficeService::readInbox(const std::string& employeeId, bool unreadOnly, int64_t limit) {
    if (limit <= 0) return {};
    return db_->read([&](Connection& db) { return Q::inboxMessages(db, employeeId, unreadOnly, limit); });
}

// The body is checked first, so an over-long text fails before the caller's allowance is touched.
// The count is taken before the write and kept only once the write has returned; an exception in
// the transaction skips keep().
UpdatePost OfficeService::postUpdate(const Caller& from, bool departmentWide, const std::string& body,
                                     const std::optional<std::string>& companyArg) {
    officetext::requireBody(body, "update");
    // Each post is a row of every feed shown: counted.
    auto counted = creations_.take(from, Creation::update, now());
    UpdatePost stored = db_->write([&](Connection& db) {
        std::string companyId;
        std::optional<std::string> department;
        // An employee posts into the company and department of its own row, and companyArg is not
        // looked at. Other callers have no department, so their post stays company-wide even when
        // departmentWide is set.
        if (from.isEmployee()) {
            Employee e = employee(db, *from.employeeId());
            companyId = e.companyId;
            department = e.departmentId;
        } else {
            companyId = companyFor(db, from, companyArg);
        }
        if (!departmentWide) department.reset();
        UpdatePost post = UpdatePost::make(companyId, department, from.actorKind(), from.actorId(), body, clock_);
        db.insert(post);
        return post;
    });
    counted.keep();
    return stored;
}

Routine OfficeService::scheduleFollowup(const std::string& employeeId, Timestamp at, const std::string& note) {
    return db_->write([&](Connection& db) {
        Employee e = employee(db, employeeId);
        // Counted in the transaction that inserts: with four pending the fifth is stored, and the
        // call after it throws.
        if (Q::pendingOneShots(db, e.id) >= 5) throw OfficeError::limit("You already have 5 pending follow-ups.");
        Routine::Init init;
        init.id = newId();
        init.companyId = e.companyId;
        init.employeeId = e.id;
        // The name takes the first 40 characters of the note; the prompt below carries it whole.
        init.name = "Follow-up: " + officetext::prefix(note, 40);
        init.kind = RoutineKind::followup;
        init.cron = "@daily";
        init.promptTemplate = "Follow-up you scheduled: " + note;
        init.timezone = std::string(currentZone()->name());
        init.oneShot = true;
        // The requested time is stored directly, not computed from the cron text.
        init.nextRunAt = at;
        Routine r = Routine::make(init, clock_);
        db.insert(r);
        return r;
    });
}

// An unknown id is ignored. Disabling clears the next run; enabling computes a new one from the
// present moment, replacing whatever time was stored.
void OfficeService::setRoutineEnabled(const std::string& routineId, bool enabled) {
    db_->write([&](Connection& db) {
        auto r = Q::byId<Routine>(db, routineId);
        if (!r) return;
        r->enabled = enabled;
        r->nextRunAt = enabled ? r->computeNext(now()) : std::nullopt;
        db.update(*r);
    });
}

} // namespace didid
