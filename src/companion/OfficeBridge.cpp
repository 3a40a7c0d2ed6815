/*
 * Turns a phone's calls into work on the office and turns database state into the records the
 * phone reads. handle() picks the branch for a call, runs synchronous service and database work on
 * the runtime's blocking pool through offload() and read(), awaits the engine directly, and
 * answers with a LinkReply. Subscriptions and transcript pages are built from separate reads,
 * while the watches hand a read function to observeValue, which delivers its results to a sink.
 * Snapshots and transcript pages pass through fit() before they leave, so their encoded size is
 * held against a budget. The bridge keeps only its engine and options, so whatever a later call
 * needs, such as the resolved project or the cursor, travels in the answer.
 */
#include "companion/OfficeBridge.h"

#include "companion/CompanionFiles.h"
#include "companion/LinkReads.h"
#include "core/files/AttachmentStore.h"
#include "core/model/Routine.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "core/text/ErrorText.h"
#include "core/text/TextUtil.h"
#include "core/util/Unicode.h"

#include <asio/post.hpp>

#include <algorithm>

namespace didid {

namespace {

// The most recent steps of a browser's history that a phone gets; older ones are dropped in
// browsers().
constexpr size_t historySteps = 8;

// Used for limits a phone sends: with bounds 1 and 200, a limit of 0 becomes 1 and 500 becomes
// 200.
int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// Converts between two enums through their shared text names. The result is dereferenced
// unchecked, so each name of L must also be a name of E; a value added to the link enum needs its
// twin in the stored one.
template <StoredEnum E, LinkEnum L> E byName(L value) { return *fromString<E>(toString(value)); }

// Translates the phone's decision into the inbox's own type, keeping the note, the `always` flag
// or the answer text where the alternative has one.
InboxDecision decision(const LinkDecision& d) {
    return std::visit(
        [](const auto& c) -> InboxDecision {
            using C = std::decay_t<decltype(c)>;
            // The last branch takes whatever is not named above it, so a new alternative of
            // LinkDecision would compile and count as a dismissal until it gets a branch of its
            // own.
            if constexpr (std::is_same_v<C, LinkDecision::approve>) return InboxDecision::approve(c.note, c.always);
            else if constexpr (std::is_same_v<C, LinkDecision::deny>) return InboxDecision::deny(c.note);
            else if constexpr (std::is_same_v<C, LinkDecision::answer>) return InboxDecision::answer(c.text);
            else return InboxDecision::dismiss();
        },
        d.value);
}

// A long text cut to `n` characters with "…"; nothing to do for a short one.
void squeeze(std::string& text, size_t n) {
    // size() counts bytes, and a text never has more characters than bytes, so this cheap test
    // settles most short texts without walking them.
    if (text.size() <= n) return;
    std::string cut = prefixCharacters(text, n);
    // Bytes over `n` need not mean characters over `n`: 1500 characters of two bytes each are 3000
    // bytes, and with n = 2000 the prefix is the whole text, so no "…" is added. A text really cut
    // ends up with n characters plus the ellipsis.
    if (cut.size() < text.size()) text = cut + "\u2026";
}

// Encodes the whole value just to measure it, so the cost grows with the value; fit() therefore
// measures the full snapshot at most twice and single items after that.
size_t encodedSize(const auto& value) { return LinkCoding::encode(value).size(); }

LinkReply ok() { return LinkReply{LinkReply::ok{}}; }

// A phone's view that cannot be read stays as last sent; the failure goes to the error feed.
std::function<void(std::exception_ptr)> watchFailed(Runtime& runtime, std::string where) {
    // The runtime is held by reference, so it must outlive each observation that carries this
    // handler.
    return [&runtime, where = std::move(where)](std::exception_ptr failure) {
        runtime.report(where, describeException(failure, "Unknown error"));
    };
}

} // namespace

// The way to make a bridge: handle() calls shared_from_this(), which throws unless a shared_ptr
// already owns the object.
std::shared_ptr<OfficeBridge> OfficeBridge::create(std::shared_ptr<OfficeEngine> engine, Options options) {
    return std::make_shared<OfficeBridge>(std::move(engine), std::move(options));
}

OfficeBridge::OfficeBridge(std::shared_ptr<OfficeEngine> engine, Options options)
    : engine_(std::move(engine)), options_(std::move(options)) {}

// Runs `f` with a database connection on the blocking pool and resumes with its result. The job
// holds its own shared pointer to the database, so the database lives until the job is done. `f`
// runs on another thread, so it should capture values, not references to a caller's locals. The
// template is defined here and not in the header, so only this file can use it.
template <class F> auto OfficeBridge::read(F f) -> asio::awaitable<std::invoke_result_t<F&, Connection&>> {
    auto db = engine_->db();
    co_return co_await engine_->runtime().offload([db, f = std::move(f)]() mutable { return db->read(f); });
}

// For work that needs no connection from here, mainly the synchronous service calls. Callers
// without a result return a plain `true`, which gives the awaitable a value to carry.
template <class F> auto OfficeBridge::offload(F f) -> asio::awaitable<std::invoke_result_t<F&>> {
    co_return co_await engine_->runtime().offload(std::move(f));
}

// Gives the watches an executor that posts their jobs to the same blocking pool. The pool is
// captured by address, so it must outlive the observations using this executor.
ObservationExecutor OfficeBridge::pool() const {
    asio::thread_pool* pool = &engine_->runtime().blockingPool();
    return [pool](std::function<void()> job) { asio::post(*pool, std::move(job)); };
}

// ---------------------------------------------------------------- reads

asio::awaitable<std::optional<std::string>> OfficeBridge::resolveWorkspace(std::optional<std::string> id) {
    std::optional<std::string> wanted = id;
    // The desktop's choice is asked for only when the phone named no workspace. A named id that is
    // not listed goes straight on to the first workspace.
    if (!wanted && options_.selectedCompany) wanted = options_.selectedCompany();
    auto companies = co_await read([](Connection& c) { return Q::companies(c); });
    if (companies.empty()) co_return std::nullopt;
    // An id from the phone or the settings may be stale, so it is returned only after it is found
    // in the list just read.
    if (wanted)
        for (const auto& c : companies)
            if (c.id == *wanted) co_return c.id;
    co_return companies.front().id;
}

// The time is taken once, before the job is queued. Fitting happens inside the job too, so
// encoding a large snapshot burdens the blocking pool and not the coroutine's own thread.
asio::awaitable<std::optional<LinkSnapshot>> OfficeBridge::snapshot(std::string company) {
    const Timestamp now = engine_->runtime().clock().now();
    co_return co_await read([company, now](Connection& c) {
        auto s = LinkReads::snapshot(c, company, now);
        if (s) fit(*s, snapshotBytes);
        return s;
    });
}

// Goes from the employee to the company and on to its default project; the result is empty when
// the employee is gone or the company has no default project.
asio::awaitable<std::optional<std::string>> OfficeBridge::defaultProject(std::string employee) {
    co_return co_await read([employee](Connection& c) -> std::optional<std::string> {
        auto e = Q::employee(c, employee);
        if (!e) return std::nullopt;
        auto p = Q::defaultProject(c, e->companyId);
        if (!p) return std::nullopt;
        return p->id;
    });
}

asio::awaitable<std::vector<LinkChatSession>> OfficeBridge::sessions(std::string employee,
                                                                     std::optional<std::string> project) {
    co_return co_await read([employee, project](Connection& c) { return LinkReads::chatSessions(c, employee, project); });
}

// The id, the snapshot and the workspace list come from separate reads, so the office may change
// between them. The snapshot can thus be empty although an id was resolved, and a caller must
// check both.
asio::awaitable<CompanionBridge::Subscription> OfficeBridge::subscribe(std::optional<std::string> workspaceId,
                                                                       LinkServerInfo info) {
    auto resolved = co_await resolveWorkspace(std::move(workspaceId));
    std::optional<LinkSnapshot> snap;
    if (resolved) snap = co_await snapshot(*resolved);
    auto list = co_await read([](Connection& c) { return LinkReads::workspaces(c); });
    co_return Subscription{LinkHome{std::move(info), std::move(list), std::move(snap), {}}, resolved};
}

// Builds one page in steps: settle the project, find the conversation's record, read events and
// queued messages together, then trim the page to its byte budget. A missing record does not stop
// the page.
asio::awaitable<CompanionBridge::TranscriptPage> OfficeBridge::transcript(std::string employee,
                                                                          std::optional<std::string> session,
                                                                          std::optional<std::string> project,
                                                                          int64_t limit) {
    std::optional<std::string> chosen = project;
    if (chosen) {
        // The phone's project must be one of the employee's workspace.
        bool ours = co_await read([employee, id = *chosen](Connection& c) {
            auto e = Q::byId<Employee>(c, employee);
            return e && Q::projectIn(c, id, e->companyId).has_value();
        });
        if (!ours) throw OfficeError::notFound("No project " + *chosen + ".");
    }
    // Without a project from the phone the default one is used; it may still be empty, and the
    // reads below take an empty project.
    if (!chosen) chosen = co_await defaultProject(employee);
    std::optional<SessionRecord> record;
    if (session) {
        record = co_await read([id = *session](Connection& c) { return Q::agentSession(c, id); });
    } else {
        // Without a session the engine supplies the office conversation. Its record only feeds the
        // conversation id and the context percentage, so a failure costs just those two fields.
        try {
            record = co_await engine_->officeSession(employee, chosen);
        } catch (...) {
            // The page comes without its conversation.
        }
    }
    // The page size is clamped once, and the same `n` is used for the query and for the test for
    // more events below.
    const int64_t n = LinkTranscript::clampPageSize(limit);
    struct Read {
        std::vector<RunEvent> events;
        std::vector<LinkQueuedMessage> queued;
    };
    auto rows = co_await read([employee, session, chosen, n](Connection& c) {
        Read r;
        // A named session selects the events by itself; the project matters to this query only for
        // the office conversation.
        r.events = session ? Q::transcript(c, employee, session, n, std::nullopt)
                           : Q::officeTranscript(c, employee, chosen, n);
        r.queued = LinkReads::queued(c, employee, session, chosen);
        return r;
    });
    TranscriptPage page;
    // The resolved project goes back to the caller because transcriptEvents() and
    // watchTranscript() use the project they are given and look up no default.
    page.project = chosen;
    auto& t = page.transcript;
    t.employeeId = employee;
    t.requestedSessionId = session;
    if (record) {
        t.conversationId = record->id;
        t.contextPercent = LinkTranscript::percentOfContext(record->lastContextTokens, record->contextWindow);
    }
    for (const auto& e : rows.events) t.events.push_back(LinkReads::link(e));
    t.queued = std::move(rows.queued);
    // A full page is taken as a sign of older events, so a history of exactly `n` events also
    // reports more. This must come before fit(), which may shorten the list and make the count
    // meaningless.
    t.hasMore = int64_t(t.events.size()) == n;
    // Taken from the stored rows, whose last one is the newest. fit() removes events from the old
    // end, so the cursor does not depend on the trimming. A page without events has cursor 0.
    page.cursor = rows.events.empty() ? 0 : rows.events.back().id.value_or(0);
    // A page that would not fit a frame keeps its newest events and says there is more.
    if (fit(t.events, transcriptBytes)) t.hasMore = true;
    t.planMode = false;
    co_return page;
}

// Reads the events that follow `after` in one conversation, in link form. The project is used as
// given, so the caller passes the one its page came back with.
asio::awaitable<std::vector<LinkRunEvent>> OfficeBridge::transcriptEvents(std::string employee,
                                                                         std::optional<std::string> session,
                                                                         std::optional<std::string> project,
                                                                         int64_t after) {
    co_return co_await read([employee, session, project, after](Connection& c) {
        std::vector<LinkRunEvent> out;
        for (const auto& e : LinkReads::events(c, employee, session, project, after)) out.push_back(LinkReads::link(e));
        return out;
    });
}

// ---------------------------------------------------------------- watches

ValueObservationHandle OfficeBridge::watchSnapshot(std::string workspace, Sink<std::optional<LinkSnapshot>> deliver) {
    const Clock* clock = &engine_->runtime().clock();
    return observeValue<std::optional<LinkSnapshot>>(
        engine_->db(), pool(),
        [workspace, clock](Connection& c) {
            // The clock is read each time the function runs, not once at subscription, so a later
            // snapshot is computed against its own time. The clock is captured by address and must
            // outlive the watch.
            auto s = LinkReads::snapshot(c, workspace, clock->now());
            if (s) fit(*s, snapshotBytes);
            return s;
        },
        std::move(deliver), true, watchFailed(engine_->runtime(), "companion.snapshot"));
}

ValueObservationHandle OfficeBridge::watchWorkspaces(Sink<std::vector<LinkWorkspace>> deliver) {
    return observeValue<std::vector<LinkWorkspace>>(
        engine_->db(), pool(), [](Connection& c) { return LinkReads::workspaces(c); }, std::move(deliver), true,
        watchFailed(engine_->runtime(), "companion.workspaces"));
}

// Watches a small state, the highest event id and the queued messages, instead of the events,
// which transcriptEvents() reads.
ValueObservationHandle OfficeBridge::watchTranscript(std::string employee, std::optional<std::string> session,
                                                     std::optional<std::string> project, Sink<TranscriptState> deliver) {
    return observeValue<TranscriptState>(
        engine_->db(), pool(),
        [employee, session, project](Connection& c) {
            // The event id is asked for by employee alone, so it can rise through another
            // conversation of the same employee. A change here means there may be new events, not
            // that this conversation has some.
            return TranscriptState{Q::maxRunEventId(c, employee), LinkReads::queued(c, employee, session, project)};
        },
        std::move(deliver), true, watchFailed(engine_->runtime(), "companion.transcript"));
}

// `after` stays fixed for the life of the watch, so a later list can hold notifications already
// delivered; the receiver has to tell the new ones apart.
ValueObservationHandle OfficeBridge::watchNotifications(Timestamp after, Sink<std::vector<LinkNotification>> deliver) {
    return observeValue<std::vector<LinkNotification>>(
        engine_->db(), pool(),
        [after](Connection& c) {
            std::vector<LinkNotification> out;
            for (const auto& n : Q::notificationsAfter(c, after)) out.push_back(LinkReads::link(n));
            return out;
        },
        std::move(deliver), false, watchFailed(engine_->runtime(), "companion.notifications"));
}

// ---------------------------------------------------------------- browsers

asio::awaitable<std::vector<LinkBrowser>> OfficeBridge::browsers(std::set<std::string> employees) {
    std::vector<LinkBrowser> out;
    // Without a hub, or with nobody to show, the hub is not asked at all.
    if (!options_.browsers || employees.empty()) co_return out;
    for (auto& s : co_await options_.browsers->browserStatuses()) {
        if (!employees.count(s.employeeId)) continue;
        LinkBrowser b;
        b.employeeId = s.employeeId;
        b.employeeName = s.employeeName;
        b.url = s.url;
        b.title = s.title;
        b.isLoading = s.isLoading;
        b.lastAction = s.lastAction;
        b.lastUsed = LinkDate::fromTimestamp(s.lastUsed);
        // Picks the start of the last eight steps: a history of 12 starts at index 4, one of 5 at
        // index 0. The comparison comes before the subtraction because the sizes are unsigned and
        // 5 - 8 would wrap to a huge index.
        const size_t from = s.history.size() > historySteps ? s.history.size() - historySteps : 0;
        b.history.assign(s.history.begin() + std::ptrdiff_t(from), s.history.end());
        b.userInControl = s.userInControl;
        out.push_back(std::move(b));
    }
    // Latest used first. The sort is stable, so browsers used in the same second keep the hub's
    // order and do not swap places in the phone's list.
    std::stable_sort(out.begin(), out.end(),
                     [](const LinkBrowser& a, const LinkBrowser& b) { return a.lastUsed.seconds > b.lastUsed.seconds; });
    co_return out;
}

asio::awaitable<std::optional<Bytes>> OfficeBridge::browserFrame(std::string employee) {
    if (!options_.browsers) co_return std::nullopt;
    co_return co_await options_.browsers->jpegFrame(std::move(employee), frameWidth, frameQuality);
}

// ---------------------------------------------------------------- calls

asio::awaitable<LinkReply> OfficeBridge::handle(LinkCall call, std::optional<std::string> workspace) {
    // Keeps the bridge alive across every suspension below; several jobs capture `this` and run on
    // the pool.
    auto self = shared_from_this();
    auto service = engine_->service();
    // `call` was taken by value and lives in the coroutine frame, so the pointers get_if returns
    // into it stay valid after a co_await.
    auto& v = call.value;

    if (auto* c = std::get_if<LinkCall::sessions>(&v))
        co_return LinkReply{LinkReply::sessions{co_await sessions(c->employeeId, c->projectId)}};
    if (auto* c = std::get_if<LinkCall::chat>(&v)) co_return co_await chat(*c);
    if (auto* c = std::get_if<LinkCall::newChat>(&v)) {
        auto record = co_await offload(
            [service, e = c->employeeId, p = c->projectId] { return service->createChatSession(e, p, std::nullopt); });
        auto session = LinkReads::link(record, std::nullopt);
        // Set on the reply here, with no second read to find out which chat is current.
        session.active = true;
        co_return LinkReply{LinkReply::session{std::move(session)}};
    }
    if (auto* c = std::get_if<LinkCall::archiveChat>(&v)) {
        co_await offload([service, id = c->sessionId] {
            service->archiveSession(id);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::interrupt>(&v)) {
        co_await engine_->interrupt(c->employeeId, c->sessionId);
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::pause>(&v)) {
        co_await engine_->pause(c->employeeId);
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::resume>(&v)) {
        co_await engine_->resume(c->employeeId);
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::respond>(&v)) {
        co_await offload([service, item = c->itemId, d = decision(c->decision)] {
            service->respond(item, d, Caller::human());
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::reply>(&v)) {
        co_await offload([service, item = c->itemId, text = c->text] {
            service->humanReply(item, text);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::approveHire>(&v)) {
        auto hired = co_await offload([service, item = c->itemId] { return service->approveHire(item, std::nullopt); });
        co_return LinkReply{LinkReply::hired{LinkReads::link(hired)}};
    }
    if (auto* c = std::get_if<LinkCall::markRead>(&v)) {
        co_await offload([service, item = c->itemId] {
            service->markInboxRead(item);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::resolvedInbox>(&v)) {
        std::vector<LinkInboxItem> items;
        if (workspace) {
            const int64_t n = clamp(c->limit, 1, 200);
            items = co_await read([company = *workspace, n](Connection& db) {
                std::vector<LinkInboxItem> out;
                for (const auto& i : Q::resolvedCeoInbox(db, company, n)) out.push_back(LinkReads::link(i));
                return out;
            });
        }
        co_return LinkReply{LinkReply::inbox{std::move(items)}};
    }
    if (auto* c = std::get_if<LinkCall::task>(&v)) co_return co_await taskDetail(c->taskId);
    if (auto* c = std::get_if<LinkCall::createTask>(&v)) co_return co_await createTask(c->value, workspace);
    if (auto* c = std::get_if<LinkCall::setTaskStatus>(&v)) {
        // Converted before the job is queued, so the job captures only the stored enum.
        const auto status = byName<TaskStatus>(c->status);
        co_await offload([this, service, id = c->taskId, status] {
            // The phone names only the task, so its company is looked up first and sent along with
            // the update. For a task that is gone the company stays empty, and the service is
            // still called and decides the outcome. The reference capture is fine because this
            // inner read finishes before the job goes on.
            auto company = engine_->db()->read([&](Connection& db) -> std::optional<std::string> {
                auto t = Q::byId<WorkTask>(db, id);
                if (!t) return std::nullopt;
                return t->companyId;
            });
            TaskUpdate update;
            update.status = status;
            update.company = company;
            service->updateTask(Caller::human(), id, update);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::comment>(&v)) {
        co_await offload([this, service, id = c->taskId, body = c->body] {
            // The same lookup as for a status change: the comment carries the task's own company,
            // not the workspace the phone has open.
            auto company = engine_->db()->read([&](Connection& db) -> std::optional<std::string> {
                auto t = Q::byId<WorkTask>(db, id);
                if (!t) return std::nullopt;
                return t->companyId;
            });
            service->comment(Caller::human(), id, body, company);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::runRoutine>(&v)) {
        co_await engine_->runRoutineNow(c->routineId);
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::setRoutineEnabled>(&v)) {
        co_await offload([service, id = c->routineId, enabled = c->enabled] {
            service->setRoutineEnabled(id, enabled);
            return true;
        });
        co_return ok();
    }
    if (auto* c = std::get_if<LinkCall::memory>(&v)) {
        std::vector<LinkMemory> entries;
        if (workspace) {
            const int64_t n = clamp(c->limit, 1, 200);
            std::optional<std::string> query;
            if (c->query) {
                // Spaces and tabs only: a memory query keeps its line breaks.
                auto q = trimmedSpacesAndTabs(*c->query);
                // A query of blanks alone counts as no query, so it lists memories instead of
                // searching for nothing.
                if (!q.empty()) query = std::move(q);
            }
            entries = co_await read([company = *workspace, n, query](Connection& db) {
                std::vector<MemoryEntry> found;
                if (query) {
                    // The search takes the limit itself; the plain listing reads all entries of
                    // the company and is cut to `n` afterwards.
                    found = Q::searchMemory(db, company, *query, n);
                } else {
                    found = Q::memories(db, company, std::nullopt, std::nullopt);
                    if (int64_t(found.size()) > n) found.resize(size_t(n));
                }
                std::vector<LinkMemory> out;
                for (const auto& m : found) out.push_back(LinkReads::link(m));
                return out;
            });
        }
        co_return LinkReply{LinkReply::memory{std::move(entries)}};
    }
    if (auto* c = std::get_if<LinkCall::docs>(&v)) {
        if (!workspace) co_return LinkReply{LinkReply::docs{{}}};
        auto docs = co_await offload([this, company = *workspace, project = c->projectId] {
            // Building the scope takes the database, so it belongs inside the job along with the
            // file access.
            auto scope = CompanionFiles::scope(*engine_->db(), engine_->paths(), company, project);
            return CompanionFiles::docs(scope);
        });
        co_return LinkReply{LinkReply::docs{std::move(docs)}};
    }
    if (auto* c = std::get_if<LinkCall::file>(&v)) {
        if (!workspace) throw OfficeError::invalid(std::string(noWorkspaceText));
        const Timestamp now = engine_->runtime().clock().now();
        // Settled before the job starts: the home folder from the options wins, which lets the
        // file rules run against another folder.
        auto home = options_.home ? *options_.home : CompanionFiles::homeFolder();
        auto file = co_await offload([this, company = *workspace, project = c->projectId, path = c->path, home, now] {
            auto scope = CompanionFiles::scope(*engine_->db(), engine_->paths(), company, project);
            return CompanionFiles::read(scope, path, home, now);
        });
        co_return LinkReply{LinkReply::file{std::move(file)}};
    }
    // Moved, not copied, because the call carries the whole file; `c` must not be read after this.
    if (auto* c = std::get_if<LinkCall::attach>(&v)) co_return co_await attach(std::move(*c));
    if (std::holds_alternative<LinkCall::models>(v)) co_return LinkReply{LinkReply::models{LinkReads::modelCatalog()}};
    if (auto* c = std::get_if<LinkCall::setModel>(&v)) co_return co_await setModel(*c);
    // Pairing, ping, subscriptions and watches are the session's own.
    co_return ok();
}

asio::awaitable<LinkReply> OfficeBridge::chat(LinkCall::chat call) {
    const std::string text = trimmed(call.text);
    // A blank message does nothing at all. The test stands before the interrupt, so an empty
    // message with `interrupt` set does not stop a running turn.
    if (text.empty()) co_return ok();
    if (call.interrupt) {
        std::optional<std::string> session = call.sessionId;
        if (!session) {
            try {
                session = (co_await engine_->officeSession(call.employeeId, call.projectId)).id;
            } catch (...) {
                // Interrupts every conversation of the employee instead.
            }
        }
        // Awaited before the message is handed over; in the other order the interrupt could hit
        // the turn that the new message starts.
        co_await engine_->interrupt(call.employeeId, session);
    }
    auto service = engine_->service();
    co_await offload([service, call, text] {
        // Passes the session id as the phone sent it, even when an office session was looked up
        // for the interrupt, so with no id the choice of conversation is left to the service.
        service->humanChat(call.employeeId, text, call.sessionId, call.projectId);
        return true;
    });
    co_return ok();
}

// Both checks run before any work is queued, so a refused draft leaves nothing behind. The title
// is stored trimmed, the description as typed.
asio::awaitable<LinkReply> OfficeBridge::createTask(LinkTaskDraft draft, std::optional<std::string> workspace) {
    if (!workspace) throw OfficeError::invalid(std::string(noWorkspaceText));
    const std::string title = trimmed(draft.title);
    if (title.empty()) throw OfficeError::invalid(std::string(noTitleText));
    TaskDraft d;
    d.title = title;
    d.description = draft.description;
    d.priority = draft.priority;
    d.status = byName<TaskStatus>(draft.status);
    d.assigneeId = draft.assigneeId;
    d.projectId = draft.projectId;
    auto service = engine_->service();
    auto task = co_await offload([service, company = *workspace, d] { return service->createTask(Caller::human(), company, d); });
    co_return LinkReply{LinkReply::createdTask{LinkReads::link(task)}};
}

// Collects the task and its related lists within one read. A missing task comes out as an empty
// result and becomes an error only after the read has ended.
asio::awaitable<LinkReply> OfficeBridge::taskDetail(std::string taskId) {
    auto detail = co_await read([taskId](Connection& db) -> std::optional<LinkTaskDetail> {
        auto t = Q::byId<WorkTask>(db, taskId);
        if (!t) return std::nullopt;
        LinkTaskDetail d;
        d.task = LinkReads::link(*t);
        for (const auto& a : Q::taskActivityOldestFirst(db, taskId)) d.activity.push_back(LinkReads::link(a));
        for (const auto& s : Q::subtasks(db, taskId)) d.subtasks.push_back(LinkReads::link(s));
        for (const auto& s : Q::dependencies(db, taskId)) d.dependencies.push_back(LinkReads::link(s));
        return d;
    });
    if (!detail) throw OfficeError::notFound(std::string(noTaskText));
    co_return LinkReply{LinkReply::task{std::move(*detail)}};
}

asio::awaitable<LinkReply> OfficeBridge::attach(LinkCall::attach call) {
    // Refused before a job is queued or a folder is looked up; a file of exactly the limit still
    // passes.
    if (int64_t(call.data.size()) > LinkProtocol::maxAttachmentBytes) throw OfficeError::limit(std::string(tooBigText));
    auto db = engine_->db();
    const auto root = engine_->paths().workspaceRoot;
    auto path = co_await offload([db, root, call = std::move(call)] {
        auto folder = db->read([&](Connection& c) -> std::optional<std::filesystem::path> {
            auto e = Q::employee(c, call.employeeId);
            if (!e) return std::nullopt;
            auto company = Q::company(c, e->companyId);
            if (!company) return std::nullopt;
            // The folder is built from the stored slugs, not from anything the phone sends; the
            // phone's file name enters only through fileName().
            return root / company->slug / "people" / e->slug / "attachments";
        });
        if (!folder) throw OfficeError::notFound(std::string(goneText));
        try {
            // Only system errors, which include those of std::filesystem, are reworded below;
            // other exceptions pass through unchanged.
            return AttachmentStore::save(call.data, fileName(call.name), *folder);
        } catch (const std::system_error&) {
            // The phone is told in words, not with the file system's message.
            throw OfficeError::invalid(std::string(unsavedText));
        }
    });
    co_return LinkReply{LinkReply::attached{std::move(path)}};
}

asio::awaitable<LinkReply> OfficeBridge::setModel(LinkCall::setModel call) {
    // The model is checked against the known choices first, so an unknown id ends the call before
    // the employee is read.
    const ModelChoice* model = ModelChoice::find(call.model);
    if (!model) throw OfficeError::invalid(std::string(unknownModelText));
    auto service = engine_->service();
    auto db = engine_->db();
    co_await offload([db, service, call, choice = *model] {
        auto e = db->read([&](Connection& c) { return Q::employee(c, call.employeeId); });
        if (!e) throw OfficeError::notFound(std::string(goneText));
        // Only these three: the rest of the row (the status of a turn under way) stays as stored.
        EmployeeChange change;
        change.model = choice.id;
        // Marks the effort as part of the change with an empty value. A level that is missing or
        // unknown thus still goes into the change as empty, instead of being skipped as untouched.
        change.effort.emplace();
        if (call.effort)
            if (auto level = fromString<EffortLevel>(*call.effort)) change.effort = std::string(toString(*level));
        // Fast mode is requested only where the chosen model supports it, so switching to a model
        // without it also turns the flag off.
        change.fastMode = call.fastMode && choice.supportsFast;
        service->updateEmployee(e->id, change);
        return true;
    });
    co_return ok();
}

// ---------------------------------------------------------------- helpers

std::string OfficeBridge::fileName(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    // Keeps only the last path component: "a/b/" loses its trailing slash and then becomes "b". A
    // name of slashes alone is empty by now and gets the fallback name below.
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Line breaks and NUL become spaces; a direction override would make the stored name
    // read otherwise than it is.
    std::string s = AttachmentStore::withoutUnsafeCharacters(name);
    std::replace(s.begin(), s.end(), ':', '-');
    // White space, line breaks and dots at both ends, until none is left.
    for (;;) {
        // One pass is not enough, as removing dots can bare new white space. " . x. " is trimmed
        // to ". x.", loses its dots and becomes " x"; the next pass gives "x", and the one after
        // that changes nothing and ends the loop.
        std::string t = trimmed(s);
        size_t b = 0, e = t.size();
        while (b < e && t[b] == '.') ++b;
        while (e > b && t[e - 1] == '.') --e;
        t = t.substr(b, e - b);
        if (t == s) break;
        s = std::move(t);
    }
    // Names such as "", "/" and ".." have nothing left here.
    if (s.empty()) return "Attachment";
    if (!hasMoreCharacters(s, 120)) return s;
    // The loop above leaves no dot at either end, so a dot found here has text on both sides.
    const auto dot = s.rfind('.');
    if (dot == std::string::npos) return prefixCharacters(s, 100);
    // Shortens the part before the last dot and keeps the extension, so the file type survives:
    // 150 characters followed by ".pdf" become 100 characters followed by ".pdf".
    return prefixCharacters(s.substr(0, dot), 100) + "." + s.substr(dot + 1);
}

// Works in two stages, shortening texts first and dropping whole items only if that was not
// enough. A snapshot already within the budget is returned untouched and unmarked.
void OfficeBridge::fit(LinkSnapshot& s, size_t budget) {
    size_t total = encodedSize(s);
    if (total <= budget) return;
    // The phone learns that what it shows is not all there is.
    s.truncated = true;
    for (auto& t : s.tasks) {
        squeeze(t.description, squeezedText);
        if (t.result) squeeze(*t.result, squeezedText);
    }
    for (auto& i : s.openInbox) {
        squeeze(i.body, squeezedText);
        if (i.toolInput) squeeze(*i.toolInput, squeezedText);
    }
    // Measured afresh, since the shortened texts have made the first total too high; without this,
    // items would be dropped for no reason.
    total = encodedSize(s);
    // The closed tasks come last, so they go first.
    while (total > budget && !s.tasks.empty()) {
        // Subtracts the removed item's own encoding plus one byte instead of encoding the whole
        // snapshot again. With a total of 8,400,000 and a last task of 15,000 bytes, 8,384,999
        // remain, which is under 8 MiB, so one removal is enough. The min keeps the unsigned total
        // from wrapping below zero.
        total -= std::min(total, encodedSize(s.tasks.back()) + 1);
        s.tasks.pop_back();
    }
    // Inbox items go only after every task is gone, so open questions to the CEO outlast the task
    // list.
    while (total > budget && !s.openInbox.empty()) {
        total -= std::min(total, encodedSize(s.openInbox.back()) + 1);
        s.openInbox.pop_back();
    }
}

// The list must be ordered oldest first. Counting starts at the newest event, and the return value
// tells the caller that older ones were removed.
bool OfficeBridge::fit(std::vector<LinkRunEvent>& events, size_t budget) {
    size_t total = 0;
    size_t keep = 0;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const size_t size = encodedSize(*it) + 1;
        // Stops at the first event that does not fit, even if an older, smaller one would, so the
        // kept events form an unbroken run. With a budget of 100 and sizes 50, 30 and 40 from old
        // to new, the totals are 41 and 72, and 123 is too much, so the last two stay. If the
        // newest alone is too big, the list ends up empty.
        if (total + size > budget) break;
        total += size;
        ++keep;
    }
    if (keep == events.size()) return false;
    events.erase(events.begin(), events.end() - std::ptrdiff_t(keep));
    return true;
}

} // namespace didid
