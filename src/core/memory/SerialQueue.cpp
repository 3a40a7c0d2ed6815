/*
 * Keeps jobs in a multimap keyed by due time, so its first element is the next to run. Submitters
 * and the worker share the map and both flags under one mutex, and a single condition variable
 * announces new jobs, finished jobs and shutdown.
 */
#include "core/memory/SerialQueue.h"

#include <pthread.h>

namespace didid {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
    // Thread names are limited to 15 characters.
    pthread_setname_np(worker_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() { shutdown(); }

void SerialQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // A job may call this itself; a thread joining itself would fail, so the worker is then left
    // to end on its own.
    if (worker_.joinable() && !isCurrent()) worker_.join();
}

void SerialQueue::async(Job job) { after(std::chrono::steady_clock::duration::zero(), std::move(job)); }

void SerialQueue::after(std::chrono::steady_clock::duration delay, Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    changed_.notify_all();
}

bool SerialQueue::waitIdle(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    // A running job has already left the map, hence the second test. Called from a job, this can
    // only time out.
    return changed_.wait_for(lock, timeout, [this] { return jobs_.empty() && !running_; });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (jobs_.empty()) {
            if (closing_) return;
            changed_.wait(lock);
            continue;
        }
        auto first = jobs_.begin();
        if (!closing_ && first->first > std::chrono::steady_clock::now()) {
            changed_.wait_until(lock, first->first);
            // Looks at the front again, as a job due sooner may have been added during the wait.
            continue;
        }
        Job job = std::move(first->second);
        jobs_.erase(first);
        running_ = true;
        // Jobs run unlocked so that they can call async() or after(), which take the same mutex.
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job reports its own failures; one that escapes must not end the queue.
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace didid
