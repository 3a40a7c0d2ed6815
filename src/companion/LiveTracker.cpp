/*
 * Turns the events of a LiveFeed into LinkLive messages for its listeners and keeps a picture of
 * each running session for current(). handle() updates sessions_ under mutex_ and then calls
 * emit(), which posts the message to strand_. Partial text is gathered in pending_ instead and
 * leaves either with the next emitted event or when the coalescing timer runs flush(). Callbacks
 * hold weak pointers, so the tracker must be owned by a shared_ptr before start() is called.
 */
#include "companion/LiveTracker.h"
#include "core/text/TextUtil.h"

#include "core/util/Unicode.h"

#include <asio/post.hpp>

namespace didid {

namespace {

// The first `n` characters (user-perceived), or the text when it is no longer.
std::string firstCharacters(const std::string& text, size_t n) { return prefixCharacters(text, n); }

std::string lastCharacters(const std::string& text, size_t n) { return suffixCharacters(text, n); }

const char* phaseName(SubagentEvent::Phase p) {
    switch (p) {
    case SubagentEvent::Phase::started: return "started";
    case SubagentEvent::Phase::progress: return "progress";
    case SubagentEvent::Phase::finished: return "finished";
    }
    // Reached only for a value outside the listed phases; actName() ends the same way.
    return "started";
}

const char* actName(SpeechAct a) {
    switch (a) {
    case SpeechAct::request: return "request";
    case SpeechAct::inform: return "inform";
    case SpeechAct::query: return "query";
    case SpeechAct::propose: return "propose";
    case SpeechAct::done: return "done";
    }
    return "request";
}

LinkSubagent linkSubagent(const SubagentEvent& e) {
    return LinkSubagent{phaseName(e.phase), e.taskId,  e.toolUseId, e.description, e.agentType, e.background,
                        e.status,           e.summary, e.tokens,    e.toolUses,    e.durationMs};
}

} // namespace

LiveTracker::LiveTracker(Runtime& runtime) : runtime_(runtime), strand_(runtime.makeStrand()) {}

LiveTracker::~LiveTracker() { stop(); }

void LiveTracker::start(const std::shared_ptr<LiveFeed>& feed, const std::vector<OpenRun>& running) {
    // Drops an earlier subscription, so a second start() doesn't deliver each event twice.
    stop();
    std::weak_ptr<LiveTracker> weak = weak_from_this();
    // Subscribed without holding mutex_, because the callback leads to handle(), which takes it.
    const uint64_t id = feed->subscribe([weak](const LiveEvent& e) {
        if (auto self = weak.lock()) self->handle(e);
    });
    MutexLock lock(mutex_);
    feed_ = feed;
    subscription_ = id;
    for (const auto& run : running) sessions_[run.sessionId] = LinkLiveSession{run.sessionId, run.employeeId, "", {}, {}, {}};
}

void LiveTracker::stop() {
    std::shared_ptr<LiveFeed> feed;
    uint64_t id = 0;
    {
        MutexLock lock(mutex_);
        // Feed and id are taken and cleared together, so a second stop() finds id 0 and does
        // nothing. The unsubscribe call itself runs outside the lock.
        feed = feed_.lock();
        id = subscription_;
        feed_.reset();
        subscription_ = 0;
    }
    if (feed && id) feed->unsubscribe(id);
}

// Finds the session or adds it, for events whose turn start was not seen. The caller must hold
// mutex_ for as long as it uses the reference.
LinkLiveSession& LiveTracker::entry(const std::string& employeeId, const std::string& sessionId) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end())
        it = sessions_.emplace(sessionId, LinkLiveSession{sessionId, employeeId, "", {}, {}, {}}).first;
    return it->second;
}

void LiveTracker::handle(const LiveEvent& event) {
    if (auto* m = event.as<LiveEvent::MessageSent>()) {
        emit(LinkLive{LinkLive::message{m->from, m->to, actName(m->act)}});
    } else if (auto* t = event.as<LiveEvent::PartialText>()) {
        bool scheduled = false;
        {
            MutexLock lock(mutex_);
            auto& e = entry(t->employeeId, t->sessionId);
            // Only the tail is kept for current(), while listeners get all the text through
            // pending_. If the limit were 5, "abcd" plus "efg" would leave "cdefg".
            e.text = lastCharacters(e.text + t->text, textLimit);
            // Joins only with the last piece, which keeps the order across sessions: A "x", A "y",
            // B "z", A "w" become A "xy", B "z", A "w".
            if (!pending_.empty() && pending_.back().sessionId == t->sessionId) pending_.back().text += t->text;
            else pending_.push_back(Pending{t->employeeId, t->sessionId, t->text});
            // Only the text that finds the flag unset starts a timer; later pieces ride along
            // until flush() clears it.
            scheduled = flushScheduled_;
            flushScheduled_ = true;
        }
        if (!scheduled) {
            std::weak_ptr<LiveTracker> weak = weak_from_this();
            runtime_.scheduler().after(coalescing, strand_, [weak] {
                if (auto self = weak.lock()) self->flush();
            });
        }
    } else if (auto* s = event.as<LiveEvent::TurnStarted>()) {
        {
            MutexLock lock(mutex_);
            // Replaces whatever an earlier turn left under this session id.
            sessions_[s->sessionId] = LinkLiveSession{s->sessionId, s->employeeId, "", {}, {}, {}};
        }
        emit(LinkLive{LinkLive::turnStarted{s->employeeId, s->sessionId}});
    } else if (auto* e = event.as<LiveEvent::TurnEnded>()) {
        {
            MutexLock lock(mutex_);
            // Removed before the event is posted, so a listener hearing of the end no longer finds
            // this turn in current(). Text still waiting in pending_ is unaffected and goes out
            // first.
            sessions_.erase(e->sessionId);
        }
        emit(LinkLive{LinkLive::turnEnded{e->employeeId, e->sessionId}});
    } else if (auto* a = event.as<LiveEvent::ToolActivity>()) {
        auto input = firstCharacters(a->input, toolInputLimit);
        {
            MutexLock lock(mutex_);
            auto& en = entry(a->employeeId, a->sessionId);
            en.toolName = a->name;
            en.toolInput = input;
            // The kept text restarts at each tool call; pending_ is left alone, so listeners lose
            // nothing.
            en.text.clear();
        }
        emit(LinkLive{LinkLive::tool{a->employeeId, a->sessionId, a->name, input}});
    } else if (auto* sub = event.as<LiveEvent::Subagent>()) {
        auto linked = linkSubagent(sub->event);
        {
            MutexLock lock(mutex_);
            auto& en = entry(sub->employeeId, sub->sessionId);
            // Keeps one entry per task, with the latest news last: t1 started, t2 started, t1
            // progress gives t2, t1. A finished task is removed and not added again.
            std::erase_if(en.subagents, [&](const LinkSubagent& x) { return x.taskId == linked.taskId; });
            if (sub->event.phase != SubagentEvent::Phase::finished) en.subagents.push_back(linked);
        }
        emit(LinkLive{LinkLive::subagent{sub->employeeId, sub->sessionId, linked}});
    } else if (auto* p = event.as<LiveEvent::PlanMode>()) {
        // Passed on but not stored, so current() doesn't report plan mode.
        emit(LinkLive{LinkLive::planMode{p->employeeId, p->sessionId, p->on}});
    }
    // Fast mode and command lists are not for phones.
}

void LiveTracker::emit(LinkLive event) {
    std::weak_ptr<LiveTracker> weak = weak_from_this();
    // The text gathered so far goes out ahead of the event, in one delivery posted under
    // the lock, so no later text can overtake it.
    MutexLock lock(mutex_);
    std::vector<Pending> taken;
    // flushScheduled_ stays set: the timer still fires and sends whatever has gathered since,
    // possibly nothing.
    taken.swap(pending_);
    // post never runs the handler inside this call. One run here would deadlock, since send()
    // takes mutex_, which is still held.
    asio::post(strand_, [weak, taken = std::move(taken), event = std::move(event)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        for (auto& p : taken) self->send(LinkLive{LinkLive::text{p.employeeId, p.sessionId, std::move(p.text)}});
        self->send(event);
    });
}

void LiveTracker::flush() {
    std::vector<Pending> taken;
    {
        MutexLock lock(mutex_);
        taken.swap(pending_);
        // Cleared in the same locked step as the swap, so text arriving afterwards starts a new
        // timer and isn't stranded.
        flushScheduled_ = false;
    }
    for (auto& p : taken) send(LinkLive{LinkLive::text{p.employeeId, p.sessionId, std::move(p.text)}});
}

void LiveTracker::send(const LinkLive& event) {
    std::vector<std::function<void(const LinkLive&)>> listeners;
    {
        MutexLock lock(mutex_);
        // Copied so that listeners run without the lock and may call addListener(),
        // removeListener() or current(). One removed meanwhile can still receive this event.
        for (const auto& [_, l] : listeners_) listeners.push_back(l);
    }
    for (const auto& l : listeners) l(event);
}

std::vector<LinkLiveSession> LiveTracker::current(const std::set<std::string>& employees) const {
    MutexLock lock(mutex_);
    std::vector<LinkLiveSession> out;
    for (const auto& [_, s] : sessions_)
        if (employees.count(s.employeeId)) out.push_back(s);
    return out;
}

uint64_t LiveTracker::addListener(std::function<void(const LinkLive&)> listener) {
    MutexLock lock(mutex_);
    // Ids count upwards and are not reused, so a late removeListener() can't hit a newer listener.
    const uint64_t id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void LiveTracker::removeListener(uint64_t id) {
    MutexLock lock(mutex_);
    listeners_.erase(id);
}

} // namespace didid
