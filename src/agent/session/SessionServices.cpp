#include "agent/session/SessionServices.h"

#include "core/ids/IDGen.h"
#include "core/model/Message.h"

#include <asio.hpp>

#include <atomic>
#include <cstdio>
#include <thread>

namespace didid {

// ---- tokens

std::size_t hashValue(const CallerInfo& caller) {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    std::hash<std::string> text;
    mix(text(caller.employeeId));
    mix(text(caller.companyId));
    for (auto* field : {&caller.runId, &caller.sessionId, &caller.projectId}) {
        mix(field->has_value());
        if (*field) mix(text(**field));
    }
    return h;
}

std::string MemoryTokenRegistry::issue(const std::string& employeeId, const std::string& companyId,
                                       const std::optional<std::string>& sessionId,
                                       const std::optional<std::string>& projectId) {
    std::string token = IDGen::token(24);
    CallerInfo caller{employeeId, companyId, std::nullopt, sessionId, projectId};
    MutexLock lock(mutex_);
    callers_.insert_or_assign(token, std::move(caller));
    return token;
}

void MemoryTokenRegistry::setRun(const std::string& token, const std::optional<std::string>& runId) {
    MutexLock lock(mutex_);
    if (auto it = callers_.find(token); it != callers_.end()) it->second.runId = runId;
}

void MemoryTokenRegistry::revoke(const std::string& token) {
    MutexLock lock(mutex_);
    callers_.erase(token);
}

std::optional<CallerInfo> MemoryTokenRegistry::lookup(const std::string& token) const {
    MutexLock lock(mutex_);
    auto it = callers_.find(token);
    if (it == callers_.end()) return std::nullopt;
    return it->second;
}

size_t MemoryTokenRegistry::count() const {
    MutexLock lock(mutex_);
    return callers_.size();
}

// ---- live feed

uint64_t LiveFeed::subscribe(Subscriber subscriber) {
    std::lock_guard lock(mutex_);
    uint64_t id = next_++;
    subscribers_[id] = std::make_shared<Subscriber>(std::move(subscriber));
    return id;
}

void LiveFeed::unsubscribe(uint64_t id) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(id);
}

void LiveFeed::send(const LiveEvent& event) {
    std::vector<std::shared_ptr<Subscriber>> current;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : subscribers_) current.push_back(s);
    }
    for (auto& s : current) (*s)(event);
}

// ---- chat composing

namespace {

constexpr const char* kOutsideChat =
    "(sessionId IS NULL OR sessionId NOT IN (SELECT id FROM agent_session WHERE scope = 'chat'))";

} // namespace

std::vector<Message> WakeComposer::officeUnread(Connection& db, const std::string& employeeId) {
    return db.fetchAll<Message>(std::string("SELECT * FROM message WHERE toKind = 'employee' AND toId = ? AND "
                                            "readAt IS NULL AND ") +
                                    kOutsideChat + " ORDER BY createdAt",
                                dbArgs(employeeId));
}

std::optional<Wake> WakeComposer::composeChat(Connection& db, const std::string& employeeId,
                                              const std::optional<std::string>& sessionId, const std::string& runId,
                                              Timestamp now) {
    std::vector<Message> taken;
    if (sessionId) {
        taken = db.fetchAll<Message>("SELECT * FROM message WHERE sessionId = ? AND toId = ? AND fromKind = 'human' "
                                     "AND readAt IS NULL ORDER BY createdAt",
                                     dbArgs(*sessionId, employeeId));
    } else {
        for (auto& m : officeUnread(db, employeeId))
            if (m.fromKind == ActorKind::human) taken.push_back(std::move(m));
    }
    if (taken.empty()) return std::nullopt;
    Wake wake;
    if (taken.size() == 1 && taken.front().subject == "Command") {
        wake.text = taken.front().bodyMD;
    } else {
        wake.text = "The CEO says:\n";
        for (size_t i = 0; i < taken.size(); ++i) wake.text += (i ? "\n\n" : "") + taken[i].bodyMD;
    }
    wake.trigger = RunTrigger::human;
    wake.priority = 0;
    wake.hasHumanChat = true;
    wake.projectId = taken.front().projectId;
    for (auto& m : taken) {
        db.execute("UPDATE message SET readAt = ?, deliveredRunId = ? WHERE id = ?", dbArgs(now, runId, m.id));
        wake.messageIds.push_back(m.id);
    }
    return wake;
}

// ---- scheduler

namespace {

// Each timer lives on its own strand, so a cancel never races the wait's completion, and
// the posted cancel keeps the timer alive until it ran.
class AsioTimer final : public TimerHandle, public std::enable_shared_from_this<AsioTimer> {
public:
    explicit AsioTimer(asio::thread_pool& pool) : timer(asio::make_strand(pool)) {}
    void cancel() override {
        cancelled = true;
        asio::post(timer.get_executor(), [self = shared_from_this()] { self->timer.cancel(); });
    }
    asio::steady_timer timer;
    std::atomic<bool> cancelled{false};
};

class ThreadScheduler final : public Scheduler {
public:
    explicit ThreadScheduler(int threads) : pool_(std::make_shared<asio::thread_pool>(size_t(threads))) {}
    ~ThreadScheduler() override {
        // Pending timers (a warm process's expiry) are dropped, not waited for. The last
        // owner may be one of the pool's own threads, which cannot join itself.
        pool_->stop();
        if (pool_->get_executor().running_in_this_thread()) std::thread([p = pool_] { p->join(); }).detach();
        else pool_->join();
    }

    std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> work) override {
        auto t = std::make_shared<AsioTimer>(*pool_);
        t->timer.expires_after(delay);
        // The timer keeps itself alive until it has fired or been cancelled.
        t->timer.async_wait([t, work = std::move(work)](const asio::error_code&) {
            if (!t->cancelled) work();
        });
        return t;
    }

    std::function<void(std::function<void()>)> serialQueue() override {
        auto strand = std::make_shared<asio::strand<asio::thread_pool::executor_type>>(pool_->get_executor());
        return [strand](std::function<void()> work) { asio::post(*strand, std::move(work)); };
    }

private:
    std::shared_ptr<asio::thread_pool> pool_;
};

} // namespace

std::shared_ptr<Scheduler> makeThreadScheduler(int threads) { return std::make_shared<ThreadScheduler>(threads); }

void reportBackgroundFailure(const char* where) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "didid: %s failed: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "didid: %s failed\n", where);
    }
}

} // namespace didid
