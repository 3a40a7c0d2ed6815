#include "ui/views/PathFacts.h"

#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "core/util/ThreadSafety.h"
#include "ui/bridge/MainAnchor.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace didid {

// Threads of their own, made as looks need them up to a bound. At the pool's end those
// waiting for a look are joined, and those in a look let go: one stuck in the kernel on a
// mount that never answers stays so, and whoever waited for it would be stuck too. What they
// share outlives the pool for as long as one of them runs.
class PathFacts::Pool {
public:
    Pool(int threads, size_t waiting) : shared_(std::make_shared<Shared>()), threads_(threads), waiting_(waiting) {}
    ~Pool() {
        std::vector<std::thread> waitingOnes;
        {
            MutexLock lock(shared_->mutex);
            shared_->closed = true;
            shared_->jobs.clear();
            for (auto& thread : made_) {
                if (shared_->looking.count(thread.get_id()) != 0) thread.detach();
                else waitingOnes.push_back(std::move(thread));
            }
            made_.clear();
        }
        shared_->wake.notify_all();
        // They end as told: none of them is left ending as the process does.
        for (auto& thread : waitingOnes) thread.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // False when as many looks wait already.
    bool submit(std::function<void()> job) {
        MutexLock lock(shared_->mutex);
        if (shared_->closed || shared_->jobs.size() >= waiting_) return false;
        shared_->jobs.push_back(std::move(job));
        if (shared_->idle > 0 || shared_->running >= threads_) {
            shared_->wake.notify_one();
            return true;
        }
        ++shared_->running;
        try {
            made_.emplace_back([shared = shared_] { work(*shared); });
        } catch (const std::system_error&) {
            // No thread now: the look waits for one, and past the limit its path is unknown.
            --shared_->running;
        }
        return true;
    }

private:
    struct Shared {
        Mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs GUARDED_BY(mutex);
        int running GUARDED_BY(mutex) = 0;
        int idle GUARDED_BY(mutex) = 0;
        // The threads in a look.
        std::set<std::thread::id> looking GUARDED_BY(mutex);
        bool closed GUARDED_BY(mutex) = false;
    };

    static void work(Shared& shared) {
        UniqueLock lock(shared.mutex);
        for (;;) {
            ++shared.idle;
            shared.wake.wait(lock.native(),
                             [&]() NO_THREAD_SAFETY_ANALYSIS { return shared.closed || !shared.jobs.empty(); });
            --shared.idle;
            if (shared.closed) {
                --shared.running;
                return;
            }
            auto job = std::move(shared.jobs.front());
            shared.jobs.pop_front();
            shared.looking.insert(std::this_thread::get_id());
            lock.native().unlock();
            job();
            job = nullptr;
            lock.native().lock();
            shared.looking.erase(std::this_thread::get_id());
        }
    }

    std::shared_ptr<Shared> shared_;
    // Every thread made, touched under the shared mutex.
    std::vector<std::thread> made_;
    const int threads_;
    const size_t waiting_;
};

PathFacts::PathFacts(Runtime* runtime, QObject* parent) : PathFacts(runtime, Options{}, parent) {}

PathFacts::PathFacts(Runtime* runtime, Options options, QObject* parent)
    : QObject(parent), runtime_(runtime), options_(std::move(options)), anchor_(MainAnchor::make(this)),
      pool_(std::make_shared<Pool>(std::max(1, options_.threads), options_.waiting)) {
    if (!options_.look) options_.look = &PathFacts::lookAt;
}

PathFacts::~PathFacts() { anchor_->clear(); }

PathFacts::Facts PathFacts::lookAt(const QString& path) {
    checkMayBlock("file facts");
    if (path.isEmpty() || path.contains(QChar(0))) return {};
    // The system call itself: Qt's file classes would give each of the facts' threads, which
    // live until the process ends, thread data of their own.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, S_ISDIR(st.st_mode)};
}

std::optional<PathFacts::Facts> PathFacts::known(const QString& path) const {
    if (auto it = known_.constFind(path); it != known_.constEnd()) return *it;
    return std::nullopt;
}

void PathFacts::look(const QString& path, std::function<void(Facts, bool)> answered) {
    // Whether the answer came; touched on this object's thread only. The limit's timer is not
    // kept with it: a look that never returns would keep it past the runtime's end.
    struct Pending {
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    const Facts unknown{.unknown = true};
    bool queued = pool_->submit([anchor = anchor_, look = options_.look, path, pending, answered] {
        Facts facts;
        try {
            facts = look(path);
        } catch (...) {
            // A look that failed says nothing of the path.
            facts.unknown = true;
        }
        anchor->post([pending, answered, facts] {
            pending->done = true;
            answered(facts, true);
        });
    });
    if (!queued) {
        anchor_->post([answered, unknown] { answered(unknown, true); });
        return;
    }
    (void)runtime_->scheduler().after(options_.limit, runtime_->executor(), [anchor = anchor_, pending, answered, unknown] {
        anchor->post([pending, answered, unknown] {
            if (!pending->done) answered(unknown, false);
        });
    });
}

std::optional<PathFacts::Facts> PathFacts::ask(const QString& path) {
    std::optional<Facts> found = known(path);
    if (path.isEmpty() || telling_ || !runtime_ || looking_.contains(path)) return found;
    // A look that outlasts the limit still stands for its path: no second one joins it.
    looking_.insert(path);
    look(path, [this, path](Facts facts, bool last) {
        if (last) looking_.remove(path);
        answered(path, facts);
    });
    return found;
}

bool PathFacts::lookOnce(const QString& path, std::function<void(Facts)> answered) {
    if (!runtime_) return false;
    auto told = std::make_shared<bool>(false);
    look(path, [told, answered = std::move(answered)](Facts facts, bool) {
        if (std::exchange(*told, true)) return;
        answered(facts);
    });
    return true;
}

void PathFacts::answered(const QString& path, Facts facts) {
    auto it = known_.find(path);
    if (it != known_.end()) {
        if (*it == facts) return;
        *it = facts;
    } else {
        known_.insert(path, facts);
        order_.append(path);
        while (order_.size() > keptPaths) known_.remove(order_.takeFirst());
    }
    // Answers that come together are told once.
    if (tellQueued_) return;
    tellQueued_ = true;
    QMetaObject::invokeMethod(this, &PathFacts::tell, Qt::QueuedConnection);
}

void PathFacts::tell() {
    tellQueued_ = false;
    ++revision_;
    // The bindings this updates ask again at once: they read what is known, and start no look.
    telling_ = true;
    Q_EMIT changed();
    telling_ = false;
}

} // namespace didid
