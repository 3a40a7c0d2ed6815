/*
 * Builds a small working office around one OfficeService for tests to act on. The constructor
 * opens the database, subscribes to the live feed, creates the service on both and then installs
 * hooks that write into the HookLog. Seeding helpers insert rows straight into the database, past
 * the service, so they add nothing to that log. A test seeds, calls the service, then checks
 * stored rows, recorded hook calls and live events. The clock, the log and the event list have a
 * mutex each, so recording and reading may happen on different threads. Times come from the one
 * ticking clock, which makes ordering by time predictable.
 */
#pragma once

// A real database file in a fresh folder, an office service whose hooks record every
// call in order, a live-feed subscriber that records every event, and helpers that seed
// minimal records.

#include "agent/office/OfficeService.h"
#include "core/ids/IDGen.h"
#include "core/model/Audit.h"
#include "core/model/Department.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/runtime/Scheduler.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>

namespace didid::test {

// Moves one millisecond forward at every reading, so rows made one after another have
// distinct, ordered times.
class TickingClock final : public Clock {
public:
    explicit TickingClock(Timestamp start) : now_(start) {}
    Timestamp now() const override {
        // Stepping before returning means the start value itself is never handed out: a clock
        // started at 1000 ms reads 1001, then 1002.
        std::lock_guard lock(mutex_);
        now_ += std::chrono::milliseconds(1);
        return now_;
    }
    // A jump adds to the ticks: after advance(500 ms) at 1002, the next reading is 1503.
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }

private:
    mutable std::mutex mutex_;
    // Mutable because now() is const yet moves the time; the mutex is mutable for the same reason.
    mutable Timestamp now_;
};

// Every hook call, in order, as "hook:argument".
struct HookLog {
    // Guards both lists and is the mutex notifiedChanged waits with. It isn't recursive, so no
    // method here may call another while holding it.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<AppNotification> notifications;
    std::condition_variable notifiedChanged;

    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Arguments of one hook's calls, in call order. The colon is part of the prefix, so of("wake")
    // skips "wakeNow:e1" and turns "wake:e1" into "e1".
    std::vector<std::string> of(const std::string& hook) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.rfind(hook + ":", 0) == 0) out.push_back(c.substr(hook.size() + 1));
        return out;
    }
    std::vector<AppNotification> notified() {
        std::lock_guard lock(mutex);
        return notifications;
    }
    void notify(const AppNotification& n) {
        {
            // Both lists change under one lock, so a reader never finds the call without its
            // notification. Going through add() here would lock the same mutex twice.
            std::lock_guard lock(mutex);
            calls.push_back("notify:" + n.id);
            notifications.push_back(n);
        }
        // Sent after the inner block has released the mutex, so a woken waiter can take it at
        // once.
        notifiedChanged.notify_all();
    }
    // Whether `done` comes to hold for the notifications within `limit`; looked at after each one.
    bool untilNotified(const std::function<bool(const std::vector<AppNotification>&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        // The predicate is tested before the first wait, so a notification that came earlier
        // counts too. `done` runs with the mutex held and must not call back into this log. At the
        // limit the result is whatever `done` says then.
        std::unique_lock lock(mutex);
        return notifiedChanged.wait_for(lock, limit, [&] { return done(notifications); });
    }
    void clear() {
        std::lock_guard lock(mutex);
        calls.clear();
        notifications.clear();
    }
};

// Base for office tests. A derived SetUp() runs after this constructor, so it can already use the
// service and the seeding helpers.
class OfficeFixture : public ::testing::Test {
protected:
    OfficeFixture() {
        db = AppDatabase::onDisk(dir / "didid.sqlite");
        live = std::make_shared<LiveFeed>();
        // Subscribed before the service exists, so events from its construction onwards are
        // caught.
        live->subscribe([this](const LiveEvent& e) {
            std::lock_guard lock(eventsMutex);
            events.push_back(e);
        });
        service = std::make_unique<OfficeService>(db, Paths(dir / "support", dir / "Didid"), live, clock);
        installRecordingHooks();
    }

    // Hooks that take one id record it after the hook's name; notify also keeps the whole
    // notification, and humanChat joins its two arguments with a bar, as in "humanChat:e1|-" when
    // the second is absent. The lambdas hold `this`, so they are valid only while the fixture
    // lives.
    void installRecordingHooks() {
        OfficeHooks h;
        h.wake = [this](const std::string& id) { log.add("wake:" + id); };
        h.wakeNow = [this](const std::string& id) { log.add("wakeNow:" + id); };
        h.stopEmployee = [this](const std::string& id) { log.add("stopEmployee:" + id); };
        h.memoryChanged = [this](const std::string& id) { log.add("memoryChanged:" + id); };
        h.notify = [this](const AppNotification& n) { log.notify(n); };
        h.taskStarted = [this](const std::string& id) { log.add("taskStarted:" + id); };
        h.taskFinished = [this](const std::string& id) { log.add("taskFinished:" + id); };
        h.humanChat = [this](const std::string& id, const std::optional<std::string>& s) {
            log.add("humanChat:" + id + "|" + s.value_or("-"));
        };
        service->setHooks(h);
    }

    // Hands out a copy taken under the lock, so a test can walk it while more events arrive.
    std::vector<LiveEvent> liveEvents() {
        std::lock_guard lock(eventsMutex);
        return events;
    }
    // Payloads of the events that carry a T, in the order they arrived; other events are skipped.
    template <class T> std::vector<T> liveOf() {
        std::vector<T> out;
        for (auto& e : liveEvents())
            if (auto* p = e.as<T>()) out.push_back(*p);
        return out;
    }

    // ---- seeding

    Company addCompany(const std::string& id, const std::string& prefix = "AC", int64_t hopCap = 6) {
        Company c = Company::make({id, "Company " + id, id, prefix}, clock);
        // Set before the insert, so the stored row and the returned value agree on it.
        c.settings.hopCap = hopCap;
        db->write([&](Connection& conn) { conn.insert(c); });
        return c;
    }

    // Stored as given: the manager and department ids aren't looked up here, so a test has to add
    // those rows itself.
    Employee addEmployee(const std::string& id, const std::string& name, const std::string& company = "c1",
                         std::optional<std::string> reportsTo = std::nullopt, EmployeeKind kind = EmployeeKind::ic,
                         std::optional<std::string> department = std::nullopt) {
        Employee::Init init;
        init.id = id;
        init.companyId = company;
        init.name = name;
        init.title = "Engineer";
        init.kind = kind;
        init.reportsToId = std::move(reportsTo);
        init.departmentId = std::move(department);
        init.model = "divozo-sonnet-5-5";
        // Lies under the same "Didid" root the service received, for example
        // Didid/c1/people/e1/workspace. This helper doesn't create the folder.
        init.workspacePath = (dir / "Didid" / company / "people" / id / "workspace").string();
        auto e = Employee::make(init, clock);
        db->write([&](Connection& conn) { conn.insert(e); });
        return e;
    }

    // Changes rows behind the service's back, for states a test can't or doesn't want to reach
    // through service calls.
    void change(const std::function<void(Connection&)>& f) { db->write(f); }

    // Stamps firedAt on the stored row without asking the service to fire anyone. The id must
    // exist, because the lookup is dereferenced unchecked.
    void fire(const std::string& id) {
        change([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, id);
            e.firedAt = clock.now();
            c.update(e);
        });
    }
    // Reads, edits and saves the employee inside one write. As in fire(), the id must exist.
    void setEmployee(const std::string& id, const std::function<void(Employee&)>& f) {
        change([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, id);
            f(e);
            c.update(e);
        });
    }

    Project addProject(const std::string& id, const std::string& company = "c1", int64_t sort = 0) {
        auto p = Project::make(id, company, "Project " + id, std::nullopt, std::nullopt, "", sort, clock);
        // Replaces whatever slug make() chose, so a test can predict it: project p1 has slug p1.
        p.slug = id;
        db->write([&](Connection& conn) { conn.insert(p); });
        return p;
    }

    Department addDepartment(const std::string& id, const std::string& company = "c1") {
        auto d = Department::make(id, company, "Dept " + id, "folder", 0.3, std::nullopt, 0, "", clock);
        db->write([&](Connection& conn) { conn.insert(d); });
        return d;
    }

    Repo addRepo(const std::string& id, const std::string& company = "c1") {
        auto r = Repo::make(id, company, "repo-" + id, (dir / ("repo-" + id)).string(), "main", std::nullopt, clock);
        db->write([&](Connection& conn) { conn.insert(r); });
        return r;
    }

    // The caller names no id; it takes the session's id from the returned record, for instance to
    // pass to addRun().
    SessionRecord addSession(const std::string& employee, SessionScope scope,
                             std::optional<std::string> project = std::nullopt) {
        auto s = SessionRecord::make({employee, scope, std::nullopt, "/tmp", "m", "", project}, clock);
        db->write([&](Connection& conn) { conn.insert(s); });
        return s;
    }

    // Written as didid::Run because a plain Run inside this class would find the member function
    // Run of gtest's Test.
    didid::Run addRun(const std::string& company, const std::string& employee, const std::string& session) {
        auto r = didid::Run::make(company, employee, session, RunTrigger::message, "", clock);
        db->write([&](Connection& conn) { conn.insert(r); });
        return r;
    }

    Message addMessage(const std::string& company, ActorKind fromKind, std::optional<std::string> from,
                       RecipientKind toKind, std::optional<std::string> to, int64_t hops = 0,
                       SpeechAct act = SpeechAct::request) {
        Message::Init init;
        // Made from the test clock's time, not the machine's.
        init.id = IDGen::make(clock.now());
        init.companyId = company;
        init.fromKind = fromKind;
        init.fromId = std::move(from);
        init.toKind = toKind;
        init.toId = std::move(to);
        init.act = act;
        init.subject = "Hello";
        init.bodyMD = "Body";
        init.hops = hops;
        auto m = Message::make(init, clock);
        db->write([&](Connection& conn) { conn.insert(m); });
        return m;
    }

    // ---- reading

    template <class R> std::optional<R> row(const std::string& id) {
        return db->read([&](Connection& c) { return Q::byId<R>(c, id); });
    }
    template <class R> std::vector<R> rows(const std::string& sql, const DbArgs& args = {}) {
        return db->read([&](Connection& c) { return c.fetchAll<R>(sql, args); });
    }
    // The table name can't be bound as a parameter, so it is quoted into the text. Rows that are
    // merely marked deleted still count.
    int64_t count(const std::string& table) {
        return db->read([&](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM " + quoteIdentifier(table)).value_or(0);
        });
    }
    std::vector<Message> messagesTo(const std::string& employee) {
        return rows<Message>("SELECT * FROM message WHERE toId = ? ORDER BY createdAt", dbArgs(employee));
    }
    std::vector<InboxItem> inbox(const std::string& company = "c1") {
        return rows<InboxItem>("SELECT * FROM inbox_item WHERE companyId = ? ORDER BY number", dbArgs(company));
    }
    // The newest permission item once `count` exist and a prompt waits on one; none at the
    // limit. The prompt writes its item and then arms its timer: each look follows a change of
    // the timers.
    std::optional<InboxItem> permissionItemAsked(ManualScheduler& timers, size_t count) {
        // Filled by the predicate once both conditions hold, so it stays empty if the wait times
        // out. With count 2, the item of an earlier prompt isn't enough, and back() is the one
        // with the highest number.
        std::optional<InboxItem> found;
        timers.waitUntil(
            [&] {
                auto items = rows<InboxItem>("SELECT * FROM inbox_item WHERE kind = 'permission' ORDER BY number");
                if (items.size() >= count && timers.pending() > 0) found = items.back();
                return found.has_value();
            },
            std::chrono::seconds(30));
        return found;
    }

    // Runs `f`, expecting it to throw exactly `expected`.
    template <class F> void expectError(F&& f, const OfficeError& expected) {
        try {
            f();
            ADD_FAILURE() << "expected " << toString(expected.kind()) << " \"" << expected.message() << "\"";
        } catch (const OfficeError& e) {
            EXPECT_EQ(toString(e.kind()), toString(expected.kind()));
            EXPECT_EQ(e.message(), expected.message());
        }
    }

    // Declared first, so it exists before the members that build paths from it and is destroyed
    // after them.
    TempDir dir;
    // A fixed start keeps times independent of the day the tests run; the first reading is
    // 1'767'225'600'001.
    TickingClock clock{fromMillis(1'767'225'600'000)};
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<LiveFeed> live;
    std::unique_ptr<OfficeService> service;
    HookLog log;
    // Guards `events` between the subscriber and liveEvents(); tests should read through the
    // latter.
    std::mutex eventsMutex;
    std::vector<LiveEvent> events;
};

} // namespace didid::test
