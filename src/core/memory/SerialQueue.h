#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace didid {

// One worker thread running jobs one at a time, in order of their due time (and of
// submission among equal times).
class SerialQueue {
public:
    using Job = std::function<void()>;

    explicit SerialQueue(std::string label);
    // Runs every job still queued, delayed ones without waiting for their time, then ends
    // the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Same as the destructor, but the queue stays reachable: jobs run meanwhile may still
    // schedule further jobs, which run too. Idempotent.
    void shutdown();

    void async(Job job);
    void after(std::chrono::steady_clock::duration delay, Job job);
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
    // Waits until nothing is queued or running; false on time-out.
    bool waitIdle(std::chrono::steady_clock::duration timeout);
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Job> jobs_;
    bool running_ = false;
    bool closing_ = false;
    std::thread worker_;
};

} // namespace didid
