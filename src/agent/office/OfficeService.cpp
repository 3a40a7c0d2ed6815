/*
 * Holds the parts of the office service that its operations share: caller identity, collected
 * effects, hooks, lookups, recipient and project resolution, system messages and inbox items. An
 * operation opens a write on the database, looks up its rows, stores its changes and collects what
 * others must hear in an OfficeEffects. Once the write has returned, publish sends the live events
 * and calls the hooks, so a failed transaction announces nothing. The hooks are shared between
 * threads behind a lock, and are copied out before being called.
 */
#include "agent/office/OfficeService.h"

#include "agent/office/OfficeText.h"
#include "core/ids/IDGen.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/text/Preview.h"
#include "core/text/TextUtil.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/util/BestEffort.h"
#include "core/util/Unicode.h"

#include <set>
#include <unordered_set>

namespace didid {

// ---- Caller, error, effects

ActorKind Caller::actorKind() const {
    // There is no default case, so a compiler can warn when a new kind is not handled; the return
    // after the switch covers a value outside the enum.
    switch (kind_) {
    case Kind::employee: return ActorKind::employee;
    case Kind::human: return ActorKind::human;
    case Kind::system: return ActorKind::system;
    }
    return ActorKind::system;
}

std::string Caller::auditActor() const {
    switch (kind_) {
    // Relies on an employee caller having an id; dereferencing an empty optional would be
    // undefined.
    case Kind::employee: return *employeeId_;
    case Kind::human: return "ceo";
    case Kind::system: return "system";
    }
    return "system";
}

size_t CallerHash::operator()(const Caller& c) const noexcept {
    size_t h = std::hash<int>{}(static_cast<int>(c.kind()));
    auto mix = [&](const std::optional<std::string>& s) {
        // A missing id adds 0 and a present one its hash plus 1, so "no run" and a run whose id
        // hashes to 0 still differ. Multiplying by 31 makes the order count, so swapping the
        // employee and run ids usually changes the result.
        h = h * 31 + (s ? std::hash<std::string>{}(*s) + 1 : 0);
    };
    mix(c.employeeId());
    mix(c.runId());
    return h;
}

std::string_view toString(OfficeError::Kind kind) {
    switch (kind) {
    case OfficeError::Kind::denied: return "denied";
    case OfficeError::Kind::notFound: return "notFound";
    case OfficeError::Kind::invalid: return "invalid";
    case OfficeError::Kind::limit: return "limit";
    }
    return "invalid";
}

// Appends the other record's entries behind the existing ones, keeping their order, and moves them
// out, so the source should not be used afterwards. A new list in OfficeEffects has to be added
// here, in empty() and in publish.
void OfficeEffects::merge(OfficeEffects&& o) {
    auto append = [](auto& into, auto& from) {
        for (auto& v : from) into.push_back(std::move(v));
    };
    append(live, o.live);
    append(notifications, o.notifications);
    append(stop, o.stop);
    append(memoryChanged, o.memoryChanged);
    append(started, o.started);
    append(finished, o.finished);
    append(humanChats, o.humanChats);
    append(wake, o.wake);
}

// publish returns early on this, so a list left out here would be dropped without a trace whenever
// it is the only one filled.
bool OfficeEffects::empty() const {
    return live.empty() && notifications.empty() && stop.empty() && memoryChanged.empty() && started.empty() &&
           finished.empty() && humanChats.empty() && wake.empty();
}

// ---- Service

OfficeService::OfficeService(std::shared_ptr<AppDatabase> db, Paths paths, std::shared_ptr<LiveFeed> live,
                             const Clock& clock)
    : db_(std::move(db)), paths_(std::move(paths)), live_(std::move(live)), clock_(clock),
      creations_([this](const std::string& e, Creation kind, Timestamp since) { return storedCreations(e, kind, since); },
                 [this](const std::string& e, Creation kind, bool perTurn) { tellLimitReached(e, kind, perTurn); }) {}

namespace {

// The kind's name where the stored rows are read and the CEO's notice is marked.
std::string_view storedKind(Creation kind) {
    // These strings are part of the stored notice marks and select the rows to count. Changing one
    // would make earlier marks unfindable, and the CEO would be told again.
    switch (kind) {
    case Creation::department: return "department";
    case Creation::hire: return "hireRequest";
    case Creation::task: return "task";
    case Creation::question: return "question";
    case Creation::memory: return "memory";
    case Creation::colleagueMessage: return "colleagueMessage";
    case Creation::update: return "update";
    case Creation::comment: return "comment";
    }
    return {};
}

} // namespace

std::vector<Timestamp> OfficeService::storedCreations(const std::string& employee, Creation kind,
                                                      Timestamp since) const {
    return db_->read([&](Connection& db) { return Q::creationTimes(db, employee, storedKind(kind), since); });
}

// Runs as a callback of creations_ when a limit is hit. A standard exception is logged and
// swallowed, so a notice that cannot be written does not replace the refusal the employee should
// get.
void OfficeService::tellLimitReached(const std::string& employeeId, Creation kind, bool perTurn) {
    try {
        // Kept in the database beside the rows the hour is counted from, so a restart does
        // not tell the CEO again.
        const std::string mark = "limitNotice." + employeeId + "." + std::string(storedKind(kind)) +
                                 (perTurn ? ".turn" : ".hour");
        // For employee e1 and tasks the mark is "limitNotice.e1.task.turn" or
        // "limitNotice.e1.task.hour", so the two limits are told separately, once each.
        auto [e, told] = db_->read([&](Connection& db) {
            return std::pair(Q::byId<Employee>(db, employeeId), Q::setting<bool>(db, mark).value_or(false));
        });
        if (!e || told) return;
        const CreationLimit& limit = creationLimit(kind);
        NewInboxItem notice;
        notice.company = e->companyId;
        notice.kind = InboxKind::report;
        notice.title = e->name + " reached the limit of " + std::to_string(perTurn ? limit.perTurn : limit.perHour) +
                       " " + std::string(limit.noun) + (perTurn ? " in one turn" : " in an hour");
        notice.body = "Further ones were refused, and " + e->firstName() +
                      " was told to wait. You hear of this limit once for them.";
        notice.caller = Caller::system();
        createInboxItem(notice);
        // Set only after the item is stored: if creating it throws, the mark stays unset and the
        // notice is tried again the next time the limit is reached.
        db_->write([&](Connection& db) { Q::setSetting(db, mark, true); });
    } catch (const std::exception& ex) {
        bestEffortFailed("office.tellLimitReached", ex.what());
    }
}

OfficeHooks OfficeService::hooks() const {
    // The lock covers just the copy. Callers run the hooks from that copy, so a hook may itself
    // call setHooks without deadlocking.
    MutexLock lock(hooksLock_);
    return hooks_;
}

void OfficeService::setHooks(OfficeHooks hooks) {
    MutexLock lock(hooksLock_);
    hooks_ = std::move(hooks);
}

void OfficeService::updateHooks(const std::function<void(OfficeHooks&)>& change) {
    // The change runs outside the lock, like any other call out of the service.
    OfficeHooks copy = hooks();
    change(copy);
    setHooks(std::move(copy));
}

std::string OfficeService::newId() const { return IDGen::make(clock_.now()); }

Employee OfficeService::employee(Connection& db, std::string_view id) const {
    auto e = Q::byId<Employee>(db, id);
    if (!e || e->firedAt) throw OfficeError::notFound("No active employee " + std::string(id) + ".");
    return std::move(*e);
}

Company OfficeService::company(Connection& db, std::string_view id) const {
    auto c = Q::byId<Company>(db, id);
    if (!c) throw OfficeError::notFound("Company not found.");
    return std::move(*c);
}

void OfficeService::wake(const std::vector<std::string>& ids) const {
    if (ids.empty()) return;
    auto hook = hooks().wake;
    if (!hook) return;
    // Keeps the first occurrence and its place: the ids a, b, a wake a and then b.
    std::unordered_set<std::string> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second) hook(id);
}

// The vector is spelled out because a braced id would choose this same overload and recurse
// without end.
void OfficeService::wake(const std::string& employeeId) { wake(std::vector<std::string>{employeeId}); }

Message OfficeService::writeSystemMessage(Connection& db, const SystemNote& note, Timestamp at,
                                          OfficeEffects& effects) {
    // A clock fixed at the given time makes the message's creation time agree with its id, which
    // is made from that time as well.
    ManualClock clock(at);
    Message::Init m;
    m.id = IDGen::make(at);
    m.companyId = note.companyId;
    m.fromKind = ActorKind::system;
    m.toKind = RecipientKind::employee;
    m.toId = note.toId;
    m.act = note.act;
    m.subject = note.subject;
    m.bodyMD = note.body;
    m.taskId = note.taskId;
    Message message = Message::make(std::move(m), clock);
    // The message takes over the project of its task; without a task, or when the task's row is
    // gone, none is set here.
    if (note.taskId)
        if (auto task = Q::byId<WorkTask>(db, *note.taskId)) message.projectId = task->projectId;
    db.insert(message);
    effects.live.push_back({LiveEvent::MessageSent{note.companyId, std::nullopt, note.toId, note.act}});
    return message;
}

void OfficeService::sendSystemMessages(const std::vector<SystemNote>& notes) {
    if (notes.empty()) return;
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        // Taken once, so the notes of one batch share the same time. They also share the
        // transaction: if one fails, none is stored.
        const Timestamp at = now();
        for (const auto& note : notes) writeSystemMessage(db, note, at, fx);
    });
    publish(fx);
}

// Call it after the commit and outside the write, since the hooks run right here on the calling
// thread. Wakes come last, so an employee starts only after the live events and the other hooks
// have gone out.
void OfficeService::publish(const OfficeEffects& fx) const {
    if (fx.empty()) return;
    if (live_)
        for (const auto& event : fx.live) live_->send(event);
    // One copy serves the whole call, so replacing the hooks meanwhile cannot mix old and new ones
    // within a single publish.
    OfficeHooks h = hooks();
    auto each = [](const auto& hook, const std::vector<std::string>& ids) {
        if (!hook) return;
        for (const auto& id : ids) hook(id);
    };
    if (h.notify)
        for (const auto& n : fx.notifications) h.notify(n);
    each(h.stopEmployee, fx.stop);
    if (h.memoryChanged) {
        // One render request per workspace is enough.
        std::set<std::string> companies(fx.memoryChanged.begin(), fx.memoryChanged.end());
        for (const auto& c : companies) h.memoryChanged(c);
    }
    each(h.taskStarted, fx.started);
    each(h.taskFinished, fx.finished);
    if (h.humanChat)
        for (const auto& [employee, session] : fx.humanChats) h.humanChat(employee, session);
    if (h.wake) {
        std::unordered_set<std::string> seen;
        for (const auto& id : fx.wake)
            if (seen.insert(id).second) h.wake(id);
    }
}

namespace {

// Compares exactly, so the caller has to pass the text already trimmed and in lower case.
bool isCEOAlias(std::string_view key) {
    return key == "human" || key == "ceo" || key == "the ceo" || key == "boss";
}

} // namespace

// Tries the CEO's aliases, then the sender's manager, then an employee id, then names. The earlier
// match wins: an employee called "Boss" cannot be reached by that name, only by id.
Recipient OfficeService::resolveRecipient(Connection& db, std::string_view ref,
                                          const std::optional<std::string>& sender, std::string_view company) const {
    std::string name = trimmed(ref);
    std::string key = lowercased(name);
    if (isCEOAlias(key)) return {RecipientKind::human, std::nullopt};
    if (key == "manager" || key == "my manager") {
        // A missing sender, a sender without a manager and a manager who was fired all lead to the
        // CEO, so a message to the manager has somewhere to go.
        if (!sender) return {RecipientKind::human, std::nullopt};
        Employee s = employee(db, *sender);
        if (!s.reportsToId) return {RecipientKind::human, std::nullopt};
        auto manager = Q::byId<Employee>(db, *s.reportsToId);
        if (!manager || manager->firedAt) return {RecipientKind::human, std::nullopt};
        return {RecipientKind::employee, manager->id};
    }
    // The id is looked up in the case it was written, unlike the names below. One that belongs to
    // a fired employee or another workspace falls through to the name search.
    if (auto byId = Q::byId<Employee>(db, name); byId && !byId->firedAt && byId->companyId == company)
        return {RecipientKind::employee, byId->id};
    // The first match in the query's order wins, so when two colleagues share a first name, the
    // full name or the id is needed to tell them apart.
    for (const auto& e : Q::employees(db, company, false)) {
        if (lowercased(e.name) == key || lowercased(e.firstName()) == key || e.slug == key)
            return {RecipientKind::employee, e.id};
    }
    throw OfficeError::notFound("No colleague matches \"" + std::string(ref) + "\". Use read_org_chart to see ids.");
}

std::optional<std::string> OfficeService::projectId(const Caller& caller, Connection& db,
                                                    std::string_view company) const {
    if (caller.isEmployee() && caller.runId()) {
        auto run = Q::byId<Run>(db, *caller.runId());
        // A run of someone else says nothing about this caller's project.
        if (run && run->employeeId == *caller.employeeId()) {
            // Goes from the run to its session and on to the session's project, which counts only
            // if it is found in this workspace. A gap anywhere along the way ends at the default
            // project.
            auto session = Q::byId<SessionRecord>(db, run->sessionId);
            if (session && session->projectId && Q::projectIn(db, *session->projectId, company))
                return session->projectId;
        }
    }
    auto fallback = Q::defaultProject(db, company);
    if (!fallback) return std::nullopt;
    return fallback->id;
}

void OfficeService::setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) {
    db_->write([&](Connection& db) {
        auto e = Q::byId<Employee>(db, employeeId);
        if (!e) return;
        e->statusLine = line ? std::optional<std::string>(officetext::prefix(*line, 90)) : std::nullopt;
        db.update(*e);
    });
}

std::string OfficeService::companyFor(Connection& db, const Caller& caller,
                                      const std::optional<std::string>& company) const {
    // For an employee the argument is ignored, so an agent cannot act in another workspace by
    // naming it.
    if (caller.isEmployee()) return employee(db, *caller.employeeId()).companyId;
    if (!company) throw OfficeError::invalid("Company context required.");
    return this->company(db, *company).id;
}

// ---- Inbox item creation

InboxItem OfficeService::createInboxItem(const NewInboxItem& spec) {
    OfficeEffects fx;
    InboxItem stored = db_->write([&](Connection& db) {
        InboxItem::Init init;
        init.id = newId();
        init.companyId = spec.company;
        init.number = Q::nextInboxNumber(db, spec.company);
        init.kind = spec.kind;
        init.fromEmployeeId = spec.from;
        init.title = headline(spec.title, 140);
        init.bodyMD = spec.body;
        init.payload = spec.payload;
        init.blocking = spec.blocking;
        init.priority = isDecision(spec.kind) ? 1 : 2;
        init.taskId = spec.taskId;
        InboxItem item = InboxItem::make(init, clock_);
        item.assigneeEmployeeId = spec.assignee;

        // The task's project comes first, provided the task belongs to this workspace, then the
        // project of the caller's run. For other callers the item is inserted without one.
        std::optional<std::string> project;
        if (spec.taskId) {
            auto task = Q::byId<WorkTask>(db, *spec.taskId);
            if (task && task->companyId == spec.company) project = task->projectId;
        }
        if (!project && spec.caller && spec.caller->isEmployee() && spec.caller->runId())
            project = projectId(*spec.caller, db, spec.company);
        item.projectId = project;
        db.insert(item);

        std::optional<Employee> sender;
        if (spec.from) sender = Q::byId<Employee>(db, *spec.from);
        // An item assigned to an employee is not the CEO's to answer, so it raises no
        // notification.
        if (!spec.assignee) {
            auto text = inboxItemNotification(sender ? std::optional(sender->name) : std::nullopt, spec.kind,
                                              spec.title, item.id);
            auto n = AppNotification::make(spec.company, text.kind, text.title, text.body, text.deeplink, clock_);
            db.insert(n);
            // Set after the insert, so the sender reaches the notify hook with this copy and is
            // not part of what was inserted.
            if (sender) n.fromEmployeeId = sender->id;
            fx.notifications.push_back(std::move(n));
        }
        // Marks a sender who now has to wait for an answer. One who is still working keeps that
        // status, and permission items are left out altogether.
        if (spec.blocking && sender && spec.kind != InboxKind::permission &&
            sender->status != EmployeeStatus::working) {
            sender->status = EmployeeStatus::waitingOnHuman;
            sender->statusChangedAt = now();
            db.update(*sender);
        }
        // The insert trigger may have given the item a project.
        return Q::byId<InboxItem>(db, item.id).value_or(item);
    });
    publish(fx);
    return stored;
}

} // namespace didid
