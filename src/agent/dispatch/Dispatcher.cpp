/*
 * Keeps pending and running employee ids, plus retry state per chat, and turns requests into
 * wakes. Requests from other threads are posted to one strand and land in pending_. A drain reads
 * the candidates off the strand, sorts them and starts a wake task for those that fit the limit; a
 * finished wake frees its slot and schedules another drain. Sweeps feed the same set from the
 * database, and also start chat turns and nudge stalled tasks. State can change at each co_await,
 * so conditions checked before one are checked again after it where they matter.
 */
#include "agent/dispatch/Dispatcher.h"
#include "core/util/BestEffort.h"

#include "agent/dispatch/WakeRules.h"
#include "core/model/Company.h"
#include "core/model/Message.h"
#include "core/model/Task.h"
#include "core/query/EngineQueries.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace didid {

// The constructor is private, so this is how callers get an instance. Shared ownership has to
// exist before any other method runs: onStrand and the tasks call shared_from_this, which throws
// on an object that no shared_ptr owns.
std::shared_ptr<Dispatcher> Dispatcher::make(Runtime& runtime, std::shared_ptr<AppDatabase> db,
                                             std::function<RuntimeSettings()> settings,
                                             std::shared_ptr<DispatchSessions> sessions,
                                             std::shared_ptr<OfficeCalls> office) {
    return std::shared_ptr<Dispatcher>(
        new Dispatcher(runtime, std::move(db), std::move(settings), std::move(sessions), std::move(office)));
}

Dispatcher::Dispatcher(Runtime& runtime, std::shared_ptr<AppDatabase> db, std::function<RuntimeSettings()> settings,
                       std::shared_ptr<DispatchSessions> sessions, std::shared_ptr<OfficeCalls> office)
    : runtime_(runtime), strand_(runtime.makeStrand()), db_(std::move(db)), settings_(std::move(settings)),
      sessions_(std::move(sessions)), office_(std::move(office)) {}

std::string Dispatcher::nudgeBody(const std::string& key, const std::string& title) {
    return key + " \"" + title +
           "\" is still in progress, but nothing has happened on it for a while (your last session may have been "
           "cut off). Continue it now from where it stands: check your notes, the task and any files you already "
           "wrote. If you're actually blocked, mark it blocked with the reason; if it's finished, report_done.";
}

// Read afresh at each use, so a changed limit or stall time applies from the next drain or sweep.
// With no settings function the defaults hold.
RuntimeSettings Dispatcher::currentSettings() const { return settings_ ? settings_() : RuntimeSettings(); }

// Posts f with a shared_ptr to the dispatcher, which keeps it alive until f has run. Since post
// never runs f inline, a caller returns before its request has taken effect; use settle() to wait
// for that.
template <class F> void Dispatcher::onStrand(F f) {
    asio::post(strand_, [self = shared_from_this(), f = std::move(f)]() mutable { f(*self); });
}

// ---- requests

void Dispatcher::trigger(const std::string& employeeId) {
    onStrand([employeeId](Dispatcher& d) {
        d.pending_.insert(employeeId);
        d.scheduleDrain(d.debounce_);
    });
}

void Dispatcher::triggerNow(const std::string& employeeId) {
    onStrand([employeeId](Dispatcher& d) {
        d.pending_.insert(employeeId);
        // The immediate path starts a drain beside any that is already scheduled or running, so
        // drains can overlap. drainHere allows for this by checking running_ again after its
        // awaits.
        if (!d.ticking_) {
            d.scheduleDrain(d.debounce_);
            return;
        }
        d.spawnDrain();
    });
}

void Dispatcher::setDebounce(Duration value) {
    onStrand([value](Dispatcher& d) { d.debounce_ = value; });
}

void Dispatcher::setPaused(bool paused) {
    onStrand([paused](Dispatcher& d) {
        d.paused_ = paused;
        if (!paused) d.scheduleDrain(afterUnpause);
    });
}

void Dispatcher::hold() {
    onStrand([](Dispatcher& d) { d.held_ = true; });
}

void Dispatcher::release() {
    onStrand([](Dispatcher& d) {
        // Without a hold there is nothing to undo, so a second release schedules no drain.
        // setPaused(false), in contrast, schedules one even when nothing was paused.
        if (!d.held_) return;
        d.held_ = false;
        d.scheduleDrain(afterUnpause);
    });
}

// The first request fixes the time, and later ones join it. If a drain is due in 1500 ms and a
// wake then asks for one in 300 ms, the 1500 ms timer stands and no second one is made.
void Dispatcher::scheduleDrain(Duration after) {
    if (drainScheduled_) return;
    drainScheduled_ = true;
    // Only a weak pointer goes into the timer, so a waiting drain does not keep a dropped
    // dispatcher alive.
    std::weak_ptr<Dispatcher> weak = weak_from_this();
    // The timer is never cancelled: a scheduled drain always runs.
    runtime_.scheduler().after(after, strand_, [weak] {
        if (auto self = weak.lock()) self->spawnDrain();
    });
}

void Dispatcher::spawnDrain() { runtime_.spawn(strand_, drainTask(shared_from_this()), "dispatcher.drain"); }

asio::awaitable<void> Dispatcher::drainTask(std::shared_ptr<Dispatcher> self) {
    co_await self->drainHere();
    ++self->stats_.drains;
}

// ---- awaitable operations

asio::awaitable<void> Dispatcher::drain() {
    auto self = shared_from_this();
    // Runs at once without regard to a scheduled drain, and returns when the drain has made its
    // decisions. The wakes it started may still be running.
    co_await asio::co_spawn(strand_, drainTask(self), asio::use_awaitable);
}

asio::awaitable<void> Dispatcher::sweep() {
    auto self = shared_from_this();
    // The dispatcher is passed as a parameter, not captured. Parameters are copied into the
    // coroutine frame, while captures live in the temporary lambda, which is gone before the
    // coroutine finishes. The other operations below follow the same pattern.
    co_await asio::co_spawn(
        strand_, [](std::shared_ptr<Dispatcher> d) -> asio::awaitable<void> { co_await d->sweepHere(); }(self),
        asio::use_awaitable);
}

asio::awaitable<void> Dispatcher::nudgeStalledWork(Timestamp now) {
    auto self = shared_from_this();
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<Dispatcher> d, Timestamp at) -> asio::awaitable<void> { co_await d->nudgeHere(at); }(self,
                                                                                                              now),
        asio::use_awaitable);
}

// The set is copied on the strand, so it is consistent in itself but may be out of date by the
// time the caller looks at it.
asio::awaitable<std::set<std::string>> Dispatcher::runningIds() {
    auto self = shared_from_this();
    co_return co_await asio::co_spawn(
        strand_, [](std::shared_ptr<Dispatcher> d) -> asio::awaitable<std::set<std::string>> { co_return d->running_; }(self),
        asio::use_awaitable);
}

asio::awaitable<std::set<std::string>> Dispatcher::pendingIds() {
    auto self = shared_from_this();
    co_return co_await asio::co_spawn(
        strand_, [](std::shared_ptr<Dispatcher> d) -> asio::awaitable<std::set<std::string>> { co_return d->pending_; }(self),
        asio::use_awaitable);
}

asio::awaitable<Dispatcher::Duration> Dispatcher::debounce() {
    auto self = shared_from_this();
    co_return co_await asio::co_spawn(
        strand_, [](std::shared_ptr<Dispatcher> d) -> asio::awaitable<Duration> { co_return d->debounce_; }(self),
        asio::use_awaitable);
}

asio::awaitable<Dispatcher::Stats> Dispatcher::stats() {
    auto self = shared_from_this();
    co_return co_await asio::co_spawn(
        strand_, [](std::shared_ptr<Dispatcher> d) -> asio::awaitable<Stats> { co_return d->stats_; }(self),
        asio::use_awaitable);
}

// Queues an empty step behind what is already on the strand. Coroutines suspended in a database
// read or a session call are not waited for.
asio::awaitable<void> Dispatcher::settle() {
    auto self = shared_from_this();
    co_await asio::post(strand_, asio::use_awaitable);
}

// ---- drain

asio::awaitable<void> Dispatcher::drainHere() {
    // Cleared before the first await, so a trigger that arrives while this drain is reading can
    // schedule the next one.
    drainScheduled_ = false;
    if (paused_ || held_) co_return;
    // A copy is needed because pending_ may change while the read is under way. Ids that are
    // running stay in pending_ and are considered again once their wake has ended.
    std::vector<std::string> ids;
    for (auto& id : pending_)
        if (!running_.contains(id)) ids.push_back(id);
    if (ids.empty()) co_return;

    std::vector<Candidate> candidates;
    try {
        candidates = co_await runtime_.offload([db = db_, ids] {
            return db->read([&](Connection& c) {
                std::vector<Candidate> out;
                for (auto& id : ids) {
                    auto e = Q::byId<Employee>(c, id);
                    if (!e) continue;
                    Candidate cand;
                    cand.id = id;
                    auto company = Q::byId<Company>(c, e->companyId);
                    cand.companyArchived = company && company->archivedAt;
                    cand.priority = WakeRules::priority(c, id);
                    cand.fired = e->firedAt.has_value();
                    cand.status = e->status;
                    cand.hasWork = WakeRules::hasWork(c, id);
                    out.push_back(std::move(cand));
                }
                return out;
            });
        });
    } catch (...) {
        // Skipped: the ids stay pending for the next drain.
        runtime_.report("dispatcher.drain");
        co_return;
    }
    int64_t limit = currentSettings().maxConcurrentAgents;
    // The lowest number goes first. Equal priorities keep the order of the ids in pending_,
    // because the sort is stable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });

    std::vector<std::string> waiting;
    for (auto& c : candidates) {
        if (c.fired || !c.hasWork || c.companyArchived || c.status == EmployeeStatus::error ||
            c.status == EmployeeStatus::paused) {
            // Nothing to wake here now, so the request is dropped. New work brings the id back
            // through a trigger or a sweep.
            pending_.erase(c.id);
            continue;
        }
        bool takenOver = false;
        try {
            takenOver = co_await sessions_->takeover(c.id);
        } catch (...) {
            takenOver = true; // unknown: leave it pending for the next drain
            runtime_.report("dispatcher.takeover", {}, std::nullopt, c.id);
        }
        // Keeps its place in pending_ without taking a slot; a sweep schedules a new drain as long
        // as pending_ is not empty.
        if (takenOver) continue;
        // Another drain may have started it while this one waited; a second wake of the
        // same employee would run beside the first and undercount the limit.
        if (running_.contains(c.id)) continue;
        // A pause or hold may have arrived during the takeover call. The remaining candidates stay
        // pending for the drain that follows the release.
        if (paused_ || held_) co_return;
        // Priority 0 or below passes the limit but still counts toward it. With a limit of 2 and
        // two running, a priority 0 candidate starts as the third; a priority 1 candidate after it
        // waits, since 3 < 2 is false.
        if (int64_t(running_.size()) < limit || c.priority <= 0) {
            // Entered before the task is spawned, so the next candidate in this loop and any
            // overlapping drain already see the slot as taken.
            running_.insert(c.id);
            pending_.erase(c.id);
            start(c.id);
        } else {
            // Still in pending_ as well; this list only serves to show the employee as queued.
            waiting.push_back(c.id);
        }
    }
    if (waiting.empty()) co_return;
    try {
        Timestamp now = runtime_.clock().now();
        co_await runtime_.offload([db = db_, waiting, now] {
            db->write([&](Connection& c) {
                for (auto& id : waiting) Q::markQueued(c, id, now);
            });
        });
    } catch (...) {
        // The waiting ids stay pending; their status catches up at the next drain.
        runtime_.report("dispatcher.queued");
    }
}

void Dispatcher::start(const std::string& id) {
    runtime_.spawn(strand_, wakeTask(shared_from_this(), id), "dispatcher.wake");
}

asio::awaitable<void> Dispatcher::wakeTask(std::shared_ptr<Dispatcher> self, std::string id) {
    // Stays false when runWake throws, so a failed wake is handled like one that was not taken up.
    bool ran = false;
    try {
        ran = co_await self->sessions_->runWake(id);
    } catch (...) {
        self->runtime_.report("dispatcher.wake", {}, std::nullopt, id);
    }
    // Reached after a failure too; otherwise the id would stay in running_, holding its slot and
    // blocking further wakes. The counter follows, so whoever sees it rise finds the bookkeeping
    // done.
    co_await self->finished(id, ran);
    ++self->stats_.wakesFinished;
}

asio::awaitable<void> Dispatcher::finished(std::string id, bool ran) {
    // The slot is freed before the first await, so a drain that runs meanwhile can use it.
    running_.erase(id);
    try {
        co_await sessions_->enforceWarmLimit();
    } catch (...) {
        runtime_.report("dispatcher.warmLimit");
    }
    // A wake that was not taken up is not queued again here. Its work would still be there, and
    // the pair would repeat every 300 ms; a later trigger or sweep picks it up.
    if (!ran) co_return;
    bool more = false;
    try {
        more = co_await runtime_.offload([db = db_, id] {
            return db->read([&](Connection& c) {
                auto e = Q::byId<Employee>(c, id);
                if (!e || e->firedAt || e->status == EmployeeStatus::error || e->status == EmployeeStatus::paused)
                    return false;
                return WakeRules::hasWork(c, id);
            });
        });
    } catch (...) {
        // Not known to have more: the next sweep finds what is left.
        more = false;
        runtime_.report("dispatcher.finished", {}, std::nullopt, id);
    }
    if (more) pending_.insert(id);
    // Scheduled even when this employee has nothing more, because the freed slot may let a waiting
    // one start.
    scheduleDrain(afterWake);
}

// ---- ticking and the sweep

void Dispatcher::startTicking(Duration every) {
    onStrand([every](Dispatcher& d) {
        if (d.tickTimer_) d.tickTimer_->cancel();
        d.tickTimer_.reset();
        d.ticking_ = true;
        d.tickEvery_ = every;
        // Each start or stop moves the generation on, which ends the earlier loop. If a sweep of
        // generation 3 is under way when 4 begins, it runs to its end, but scheduleTick then sees
        // 3 against 4 and sets no timer.
        uint64_t generation = ++d.tickGeneration_;
        d.runtime_.spawn(d.strand_, tickTask(d.shared_from_this(), generation), "dispatcher.sweep");
    });
}

void Dispatcher::stopTicking() {
    onStrand([](Dispatcher& d) {
        d.ticking_ = false;
        ++d.tickGeneration_;
        if (d.tickTimer_) d.tickTimer_->cancel();
        d.tickTimer_.reset();
    });
}

asio::awaitable<void> Dispatcher::tickTask(std::shared_ptr<Dispatcher> self, uint64_t generation) {
    if (generation != self->tickGeneration_) co_return;
    co_await self->sweepHere();
    // The next timer is set only after the sweep has ended, so sweeps of one loop do not overlap
    // however long they take.
    self->scheduleTick(generation);
}

void Dispatcher::scheduleTick(uint64_t generation) {
    if (generation != tickGeneration_ || !ticking_) return;
    std::weak_ptr<Dispatcher> weak = weak_from_this();
    tickTimer_ = runtime_.scheduler().after(tickEvery_, strand_, [weak, generation] {
        if (auto self = weak.lock())
            self->runtime_.spawn(self->strand_, tickTask(self, generation), "dispatcher.sweep");
    });
}

asio::awaitable<void> Dispatcher::sweepHere() {
    Timestamp now = runtime_.clock().now();
    co_await nudgeHere(now);

    std::vector<std::string> unread;
    std::vector<std::pair<std::string, std::string>> chats;
    try {
        std::tie(unread, chats) = co_await runtime_.offload([db = db_] {
            return db->read([](Connection& c) { return std::make_pair(Q::employeesWithUnreadWork(c), Q::unreadCeoChats(c)); });
        });
    } catch (...) {
        // This sweep finds nothing new; the next one reads again.
        unread.clear();
        chats.clear();
        runtime_.report("dispatcher.sweep");
    }
    // An employee at work is skipped, since finished() looks for remaining work itself when the
    // wake ends.
    for (auto& id : unread)
        if (!running_.contains(id)) pending_.insert(id);

    // Retry state of chats that are no longer unread is dropped.
    std::set<std::pair<std::string, std::string>> found(chats.begin(), chats.end());
    // A running entry is kept even if its chat now looks read. Dropping it would lose the running
    // mark, and a message arriving during the turn could start a second turn beside the first.
    std::erase_if(chats_, [&](auto& entry) { return !entry.second.running && !found.contains(entry.first); });
    // Only a hold stops chats; a pause does not.
    if (!held_)
        for (auto& chat : chats) maybeStartChat(chat, now);

    // Pending and running employees keep their status; the queued mark is reset for others only.
    std::set<std::string> keep = pending_;
    keep.insert(running_.begin(), running_.end());
    // Stale queued marks only show; the next sweep clears them.
    co_await runtime_.offload([db = db_, keep] {
        bestEffort("dispatcher.resetStale", [&] { db->write([&](Connection& c) { Q::resetStaleQueued(c, keep); }); });
    });
    if (!pending_.empty()) scheduleDrain(afterSweep);
    ++stats_.sweeps;
}

void Dispatcher::maybeStartChat(const std::pair<std::string, std::string>& chat, Timestamp now) {
    // A chat seen for the first time gets a fresh entry whose notBefore is the clock's epoch, so
    // it starts at once.
    auto& retry = chats_[chat];
    if (retry.running || now < retry.notBefore) return;
    retry.running = true;
    runtime_.spawn(strand_, chatTask(shared_from_this(), chat), "dispatcher.chat");
}

asio::awaitable<void> Dispatcher::chatTask(std::shared_ptr<Dispatcher> self, std::pair<std::string, std::string> chat) {
    try {
        co_await self->sessions_->runChat(chat.first, chat.second);
    } catch (...) {
        self->runtime_.report("dispatcher.chat", {}, std::nullopt, chat.first);
    }
    co_await self->chatDone(std::move(chat));
    ++self->stats_.chatsFinished;
}

asio::awaitable<void> Dispatcher::chatDone(std::pair<std::string, std::string> chat) {
    int64_t unread = 1;
    try {
        unread = co_await runtime_.offload([db = db_, chat] {
            return db->read([&](Connection& c) { return Q::chatUnreadCount(c, chat.first, chat.second); });
        });
    } catch (const std::exception& e) {
        // Counted as unread: the chat is tried again later, never dropped.
        bestEffortFailed("dispatcher.chatUnread", e.what());
    }
    // Looked up again after the await, because a sweep may have changed the map in between.
    auto& retry = chats_[chat];
    retry.running = false;
    if (unread == 0) {
        chats_.erase(chat);
        co_return;
    }
    // The turn left the CEO's message unread (its launch failed): wait longer each time
    // instead of starting a process at every sweep.
    ++retry.failures;
    // After the first failure the wait is 20 s * 2 = 40 s, then 80, 160, 320 and 640; the sixth
    // would be 1280 and is cut to 900. Holding the exponent at 10 keeps the shift in range however
    // many failures add up.
    auto wait = chatRetryBase * (int64_t(1) << std::min(retry.failures, 10));
    retry.notBefore = runtime_.clock().now() + std::min<std::chrono::milliseconds>(wait, chatRetryCap);
}

// ---- stalled work

asio::awaitable<void> Dispatcher::nudgeHere(Timestamp now) {
    int64_t stall = currentSettings().stallMinutes;
    // Zero or a negative number of minutes turns nudging off.
    if (stall <= 0) co_return;
    // With 30 minutes at 12:00 the cutoff is 11:30.
    Timestamp cutoff = now - std::chrono::minutes(stall);
    std::set<std::string> runningCopy = running_;
    // Nudges older than the interval no longer hold anything back.
    std::erase_if(nudged_, [&](auto& entry) { return now - entry.second >= nudgeInterval; });

    std::vector<WorkTask> tasks;
    try {
        tasks = co_await runtime_.offload(
            [db = db_, cutoff] { return db->read([&](Connection& c) { return Q::stalledTasks(c, cutoff); }); });
    } catch (...) {
        // No nudges this sweep; the next one reads again.
        runtime_.report("dispatcher.nudge");
        co_return;
    }
    std::vector<std::pair<WorkTask, std::string>> nudges;
    for (auto& t : tasks) {
        if (!t.assigneeId) continue;
        const std::string& assignee = *t.assigneeId;
        if (runningCopy.contains(assignee)) continue;
        // The limit is per task: one nudged at 10:00 is left alone until 10:30, while another task
        // of the same assignee can still be nudged.
        if (auto it = nudged_.find(t.id); it != nudged_.end() && now < it->second + nudgeInterval) continue;
        int active = 0;
        try {
            active = co_await sessions_->activeRuns(assignee);
        } catch (...) {
            // Unknown counts as busy: no nudge into a turn that may be running.
            active = 1;
            runtime_.report("dispatcher.nudge", {}, t.companyId, assignee);
        }
        if (active >= 1) continue;
        nudges.emplace_back(t, assignee);
    }
    if (nudges.empty()) co_return;
    try {
        // The subject must keep its "Pick up" prefix: OfficeWakeComposer::compose recognises it
        // and gives the wake the resume trigger.
        std::vector<SystemNote> notes;
        for (auto& [task, assignee] : nudges)
            notes.push_back({task.companyId, assignee, SpeechAct::request, "Pick up " + task.key,
                             nudgeBody(task.key, task.title), task.id});
        co_await runtime_.offload([office = office_, notes] { office->sendSystemMessages(notes); });
    } catch (...) {
        // Recorded as nudged anyway: the drain drops assignees with nothing else to do.
        runtime_.report("dispatcher.nudge");
    }
    // Two stalled tasks of one assignee give two notes and two entries here, but a single pending
    // wake.
    for (auto& [task, assignee] : nudges) {
        nudged_[task.id] = now;
        pending_.insert(assignee);
    }
    scheduleDrain(afterSweep);
}

} // namespace didid
