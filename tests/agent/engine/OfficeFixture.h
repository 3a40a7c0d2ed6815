/*
 * Opens a database in a temporary directory and fills it with records built from short test
 * defaults. Helpers that store a row build it, insert it in a write call of their own and return
 * the record by value, so a returned copy does not follow later writes; reading the row again
 * shows its current state. Timestamps come from one shared counter, which makes creation order
 * visible in the data. No helper creates the rows its ids refer to, so a test stores a company
 * before the people in it.
 */
#pragma once

// A migrated database file with helpers that store the office rows the engine reads.

#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Routine.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/query/EngineQueries.h"
#include "support/TempDir.h"

#include <atomic>
#include <memory>
#include <string>

namespace didid::test {

struct OfficeRows {
    // Declared before db because members are built in order: the directory must exist when the
    // database opens. Destruction runs in reverse, so this struct's hold on the database is
    // dropped before the directory goes.
    TempDir dir;
    std::shared_ptr<AppDatabase> db = AppDatabase::onDisk(dir / "didid.sqlite");
    // Rows are stamped from here, one second apart unless told otherwise.
    Timestamp base = fromMillis(1'767'225'600'000); // 2026-01-01 00:00:00 UTC
    // Counts the stamps handed out so far. Helpers that set more than one time use more than one,
    // so the number of rows and the number of seconds can differ.
    std::atomic<int64_t> tick{0};

    // Increments before use, so the first stamp is one second after base and no two calls on one
    // fixture return the same time.
    Timestamp next() { return base + std::chrono::seconds(++tick); }

    // The prefix is the same whatever the name, so task keys handed out for a company made here
    // start with ACME. An archived one takes two stamps, which puts archivedAt one second after
    // createdAt.
    Company company(const std::string& id, const std::string& name = "Acme", bool archived = false) {
        Company c = Company::make({id, name});
        c.slug = id;
        c.taskPrefix = "ACME";
        c.createdAt = next();
        if (archived) c.archivedAt = next();
        db->write([&](Connection& conn) { conn.insert(c); });
        return c;
    }

    Employee employee(const std::string& id, const std::string& companyId, const std::string& name,
                      const std::string& title = "Engineer", std::optional<std::string> reportsTo = std::nullopt) {
        Employee::Init init;
        init.id = id;
        init.companyId = companyId;
        init.name = name;
        init.title = title;
        init.reportsToId = std::move(reportsTo);
        init.model = "divozo-sonnet-5-5";
        // Composes the path below the temporary directory as text; this helper creates no folder
        // there.
        init.workspacePath = (dir.path() / "Didid" / companyId / "people" / id / "workspace").string();
        auto e = Employee::make(init);
        e.slug = id;
        e.hiredAt = next();
        // Reads the counter that next() has just advanced, so people sort in the order they were
        // hired: the third stamp gives hiredAt base + 3 s and sort 3.
        e.sort = tick;
        db->write([&](Connection& conn) { conn.insert(e); });
        return e;
    }

    // Loads, edits and saves the employee inside one write call and returns the edited copy. The
    // id must belong to a stored employee, since the lookup result is dereferenced without a
    // check.
    template <class F> Employee change(const std::string& employeeId, F f) {
        return db->write([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, employeeId);
            f(e);
            c.update(e);
            return e;
        });
    }

    // With only the recipient filled in, this describes a request from an employee without a
    // sender id, in workspace c1. Tests that use another workspace must set companyId.
    struct MessageSpec {
        std::string to;
        ActorKind fromKind = ActorKind::employee;
        std::optional<std::string> fromId;
        SpeechAct act = SpeechAct::request;
        std::string subject = "Hello";
        std::string body = "Body";
        std::optional<std::string> taskId;
        std::optional<std::string> projectId;
        std::optional<std::string> sessionId;
        std::string companyId = "c1";
    };
    Message message(MessageSpec s) {
        Message::Init init;
        // One stamp serves both the id and the clock, so the id is generated for the same instant
        // the message is made at.
        Timestamp at = next();
        init.id = IDGen::make(at);
        init.companyId = s.companyId;
        init.fromKind = s.fromKind;
        init.fromId = s.fromId;
        init.toKind = RecipientKind::employee;
        init.toId = s.to;
        init.act = s.act;
        init.subject = s.subject;
        init.bodyMD = s.body;
        init.taskId = s.taskId;
        ManualClock clock(at);
        auto m = Message::make(init, clock);
        m.projectId = s.projectId;
        m.sessionId = s.sessionId;
        db->write([&](Connection& c) { c.insert(m); });
        return m;
    }

    WorkTask task(const std::string& id, const std::string& companyId, const std::string& key,
                  const std::string& title, TaskStatus status = TaskStatus::todo,
                  std::optional<std::string> assignee = std::nullopt,
                  const std::function<void(WorkTask&)>& more = {}) {
        WorkTask::Init init;
        init.id = id;
        init.companyId = companyId;
        init.key = key;
        // Numbers are unique in a workspace; far above the ones the office hands out.
        init.number = 100'000 + int64_t(++fixtureTaskNumber_);
        init.title = title;
        init.status = status;
        init.assigneeId = std::move(assignee);
        init.creatorKind = ActorKind::system;
        // Uses the number that next() is about to produce on the following line, so later tasks
        // sort lower in the list. With the counter at 3, the key is 4 × 1024 = 4096 and the clock
        // reads base + 4 s.
        init.sortKey = double(tick + 1) * 1024;
        ManualClock clock(next());
        auto t = WorkTask::make(init, clock);
        // Runs after the defaults and before the insert, so a callback can override any field and
        // the stored row and the returned copy agree.
        if (more) more(t);
        db->write([&](Connection& c) { c.insert(t); });
        return t;
    }

    size_t fixtureTaskNumber_ = 0;

    InboxItem inboxItem(const std::string& id, const std::string& companyId, InboxKind kind, int64_t number,
                        std::optional<std::string> from, const std::string& title, InboxStatus status,
                        const std::function<void(InboxItem&)>& more = {}) {
        InboxItem::Init init;
        init.id = id;
        init.companyId = companyId;
        init.number = number;
        init.kind = kind;
        init.fromEmployeeId = std::move(from);
        init.title = title;
        ManualClock clock(next());
        auto item = InboxItem::make(init, clock);
        item.status = status;
        // An item that starts out answered gets a response time one stamp after its creation; an
        // open one is given none here. The callback runs afterwards and can still replace either.
        if (status != InboxStatus::open) item.respondedAt = next();
        if (more) more(item);
        db->write([&](Connection& c) { c.insert(item); });
        return item;
    }

    Project project(const std::string& id, const std::string& companyId, const std::string& name) {
        Project p;
        p.id = id;
        p.companyId = companyId;
        p.name = name;
        p.slug = id;
        p.createdAt = next();
        db->write([&](Connection& c) { c.insert(p); });
        return p;
    }

    Department department(const std::string& id, const std::string& name, std::optional<std::string> head,
                          const std::string& companyId = "c1") {
        // Takes no stamp, so adding departments leaves the times of later rows unchanged. The head
        // id is stored as given, which lets tests name a fired or foreign employee.
        auto d = Department::make(id, companyId, name, "star", 0.5, std::nullopt, 0, "");
        d.headEmployeeId = std::move(head);
        db->write([&](Connection& c) { c.insert(d); });
        return d;
    }

    SessionRecord session(const std::string& employeeId, SessionScope scope, std::optional<std::string> taskId = {},
                          std::string cwd = "/tmp") {
        auto s = SessionRecord::make({employeeId, scope, std::move(taskId), std::move(cwd), "m", ""});
        db->write([&](Connection& c) { c.insert(s); });
        return s;
    }

    // Reads the row afresh; an unknown id gives an empty optional, which callers must test before
    // dereferencing when the row may be absent.
    template <Record R> std::optional<R> get(const std::string& id) {
        return db->read([&](Connection& c) { return Q::byId<R>(c, id); });
    }
    template <Record R> std::vector<R> all(const std::string& sql, const DbArgs& args = {}) {
        return db->read([&](Connection& c) { return c.fetchAll<R>(sql, args); });
    }
};

} // namespace didid::test
