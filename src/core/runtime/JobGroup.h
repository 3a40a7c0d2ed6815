#pragma once

// Work counted while it runs, so that its owner can close the group and learn when what
// it had let in has ended. A job is let in with enter(): the ticket it gets (and its
// copies) count it until the last copy goes, also when the job is dropped unstarted with
// the queue it waited in. A read may be let in as cancellable: closing the group cancels
// it (it ends early and drops what it found) and still waits for its ticket. Any thread.

#include "core/util/ThreadSafety.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace didid {

class JobGroup {
    struct State;

public:
    class Ticket {
    public:
        Ticket(std::shared_ptr<State> state, std::optional<uint64_t> cancellable);

    private:
        struct Held;
        std::shared_ptr<Held> held_;
    };

    JobGroup();

    // A ticket for a new job; nothing once the group is closed.
    std::optional<Ticket> enter();
    // The same for a read: `cancel` runs once if the group closes while the ticket is out,
    // on the closing thread, outside the group's lock (so it may come just as the read
    // ends). It must return at once: it only asks the read to end.
    std::optional<Ticket> enterCancellable(std::function<void()> cancel);
    // What a job that came too late fails with: words the CEO can read.
    static std::exception_ptr refusal();
    // Refuses new jobs from now on and cancels the cancellable ones out; `drained` runs once
    // every ticket let in went: here and at once when none is out, else on the thread that
    // lets the last one go.
    void close(std::function<void()> drained = {});
    bool closed() const;
    size_t running() const;

private:
    struct State {
        mutable Mutex mutex;
        size_t running GUARDED_BY(mutex) = 0;
        bool closed GUARDED_BY(mutex) = false;
        std::vector<std::function<void()>> drained GUARDED_BY(mutex);
        // The cancellable tickets out, by number.
        std::map<uint64_t, std::function<void()>> cancels GUARDED_BY(mutex);
        uint64_t nextCancel GUARDED_BY(mutex) = 0;
        void finished(std::optional<uint64_t> cancellable);
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace didid
