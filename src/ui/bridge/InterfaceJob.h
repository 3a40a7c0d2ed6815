#pragma once

// The one way the interface starts work off its thread. A job is
//   - its work: a blocking function, run on the runtime's pool, or a coroutine, run on a
//     strand of its own (never the GUI thread, never an I/O thread's other work);
//   - its kind (JobKind), which decides what the quit does with it: a read is cancelled
//     (a coroutine ends at its next suspension, a queued function is not started, what it
//     found is dropped), a write and an engine action are waited for, a step of the quit
//     itself is neither (it runs after the jobs were closed);
//   - its end: `ended` runs where the work ended (a pool thread or the job's strand) with
//     the result or the failure, never after a cancel. Where the failure goes (a toast, the
//     holder's own words, a callback on the holder's thread) is the starter's choice,
//     made in `ended`; `onAnchor` hands the end to an interface object's thread, and the
//     starters of ui/bridge/MainThread.h take the anchor and do so.
// startJob returns the holder's handle, which cancels the job as the quit would; a job
// refused because the quit began starts nothing and its handle is empty, and the starter
// tells its holder (every starter in ui/bridge/MainThread.h and ui/model/PageModel.h does).
// docs/architecture.md has the table of which kind to use when.

#include "core/util/HandOff.h"
#include "core/runtime/Runtime.h"
#include "core/util/BestEffort.h"
#include "ui/bridge/MainAnchor.h"

#include <QThreadPool>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace didid {

// What a job is, which decides its admission: a read (a refresh, a folder's facts, a scan,
// a lookup) is cancelled by the quit; a write (what the CEO pressed, a discard, a seed) and
// an engine action (a coroutine of the engine the CEO started: a reset, a clean-up) are
// waited for; a quit step (the quit's own work) is uncounted.
enum class JobKind { read, write, engine, quitStep };

// A started job, for its holder: cancel() does what the quit's cancel does to a read (the
// end is dropped; a function not started yet never starts; a coroutine ends at its next
// suspension). Empty when the job was refused. Copies share the job; dropping the handle
// changes nothing.
class JobHandle {
public:
    JobHandle() = default;
    explicit JobHandle(std::function<void()> cancel) : cancel_(std::make_shared<std::function<void()>>(std::move(cancel))) {}
    bool started() const { return cancel_ != nullptr; }
    explicit operator bool() const { return started(); }
    void cancel() const {
        if (cancel_ && *cancel_) (*cancel_)();
    }

private:
    std::shared_ptr<std::function<void()>> cancel_;
};

template <class T> using JobEnd = std::function<void(std::optional<T>, std::exception_ptr)>;
using VoidJobEnd = std::function<void(std::exception_ptr)>;

namespace detail {

// The ticket the kind asks for, or nothing when refused; `cancel` runs when the quit
// cancels a read. Quit steps hold no ticket.
struct Admitted {
    bool admitted = false;
    std::optional<JobGroup::Ticket> ticket;
};
inline Admitted admit(Runtime& runtime, JobKind kind, std::function<void()> cancel) {
    switch (kind) {
    case JobKind::quitStep:
        return {true, std::nullopt};
    case JobKind::write:
    case JobKind::engine: {
        auto ticket = runtime.interfaceJobs().enter();
        return {ticket.has_value(), std::move(ticket)};
    }
    case JobKind::read: {
        auto ticket = runtime.interfaceJobs().enterCancellable(std::move(cancel));
        return {ticket.has_value(), std::move(ticket)};
    }
    }
    return {};
}

// A coroutine job's strand, its cancellation and the flag that drops its end.
struct CoroutineJob {
    Strand strand;
    std::shared_ptr<asio::cancellation_signal> signal = std::make_shared<asio::cancellation_signal>();
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // The signal is emitted on the job's strand, where the coroutine and its state live.
    std::function<void()> cancel() const {
        return [strand = strand, weak = std::weak_ptr<asio::cancellation_signal>(signal), cancelled = cancelled] {
            cancelled->store(true);
            asio::post(strand, [weak] {
                if (auto s = weak.lock()) s->emit(asio::cancellation_type::terminal);
            });
        };
    }
};

// Runs `work`: its result, or what it threw.
template <class T> std::pair<std::optional<T>, std::exception_ptr> attempt(const std::function<T()>& work) {
    try {
        return {std::optional<T>(work()), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

} // namespace detail

// A blocking job on the pool.
template <class T>
[[nodiscard]] JobHandle startJob(Runtime& runtime, JobKind kind, std::function<T()> work, JobEnd<T> ended) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto cancel = [cancelled] { cancelled->store(true); };
    auto in = detail::admit(runtime, kind, cancel);
    if (!in.admitted) return {};
    asio::post(runtime.blockingPool(), [cancelled, ticket = std::move(in.ticket), work = std::move(work),
                                        ended = std::move(ended)]() mutable {
        if (cancelled->load()) return;
        auto [result, failure] = detail::attempt(work);
        if (cancelled->load()) return;
        ended(std::move(result), failure);
    });
    return JobHandle(std::move(cancel));
}

// A coroutine job on a strand of its own.
template <class T>
[[nodiscard]] JobHandle startJob(Runtime& runtime, JobKind kind, asio::awaitable<T> work, JobEnd<T> ended) {
    detail::CoroutineJob job{runtime.makeStrand()};
    auto in = detail::admit(runtime, kind, job.cancel());
    if (!in.admitted) return {};
    auto slot = job.signal->slot();
    asio::co_spawn(job.strand, std::move(work),
                   asio::bind_cancellation_slot(
                       slot, [signal = job.signal, cancelled = job.cancelled, ticket = std::move(in.ticket),
                              ended = std::move(ended)](std::exception_ptr failure, T value) mutable {
                           if (cancelled->load()) return;
                           std::optional<T> result;
                           if (!failure) result.emplace(std::move(value));
                           ended(std::move(result), failure);
                       }));
    return JobHandle(job.cancel());
}

// The same for a coroutine with no result.
[[nodiscard]] inline JobHandle startJob(Runtime& runtime, JobKind kind, asio::awaitable<void> work,
                                        VoidJobEnd ended) {
    detail::CoroutineJob job{runtime.makeStrand()};
    auto in = detail::admit(runtime, kind, job.cancel());
    if (!in.admitted) return {};
    auto slot = job.signal->slot();
    asio::co_spawn(job.strand, std::move(work),
                   asio::bind_cancellation_slot(
                       slot, [signal = job.signal, cancelled = job.cancelled, ticket = std::move(in.ticket),
                              ended = std::move(ended)](std::exception_ptr failure) mutable {
                           if (cancelled->load()) return;
                           ended(failure);
                       }));
    return JobHandle(job.cancel());
}

// A view's own computation, which needs no application (a Markdown document's build, a
// diff's parse, a preview's load or page): on a Qt pool, so that a view shown without an
// office works too; uncounted (the quit neither waits for it nor cancels it: the view's
// anchor drops its end once the view is gone). Its end runs where the work ended, as a
// job's; with no end, a failure is written to standard error under `why`.
template <class T>
void startViewWork(QThreadPool& pool, const char* why, std::function<T()> work, JobEnd<T> ended) {
    auto token = std::make_shared<char>();
    auto run = [why, token, work = std::move(work), ended = std::move(ended)] {
        handoff::acquire(token.get());
        auto [result, failure] = detail::attempt(work);
        if (failure && !ended) bestEffortFailed(why, describeException(failure));
        else if (ended) ended(std::move(result), failure);
    };
    handoff::release(token.get());
    pool.start(std::move(run));
}
inline void startViewWork(QThreadPool& pool, const char* why, std::function<void()> work, VoidJobEnd ended = {}) {
    auto token = std::make_shared<char>();
    auto run = [why, token, work = std::move(work), ended = std::move(ended)] {
        handoff::acquire(token.get());
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !ended) bestEffortFailed(why, describeException(failure));
        else if (ended) ended(failure);
    };
    handoff::release(token.get());
    pool.start(std::move(run));
}

// A job's end handed to the anchor's object's thread, dropped once the object is gone.
template <class T> JobEnd<T> onAnchor(std::shared_ptr<MainAnchor> anchor, JobEnd<T> done) {
    return [anchor = std::move(anchor), done = std::move(done)](std::optional<T> result,
                                                                 std::exception_ptr failure) mutable {
        anchor->post([done = std::move(done), result = std::move(result), failure]() mutable {
            done(std::move(result), failure);
        });
    };
}
inline VoidJobEnd onAnchor(std::shared_ptr<MainAnchor> anchor, VoidJobEnd done) {
    return [anchor = std::move(anchor), done = std::move(done)](std::exception_ptr failure) mutable {
        anchor->post([done = std::move(done), failure] { done(failure); });
    };
}

} // namespace didid
