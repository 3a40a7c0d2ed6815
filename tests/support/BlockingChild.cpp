/*
 * Gives synchronous callers a blocking view of a coroutine-driven child process: reads, waits and
 * termination run on runtime_ while the calling thread is held. Exit statuses come back as encoded
 * ints, nullopt meaning no status yet. Stdout calls share pendingOut_, which carries a read that
 * outlived its timeout to the next call.
 */
#include "support/BlockingChild.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace didid::test {

std::shared_ptr<BlockingChild> BlockingChild::spawn(const LaunchSpec& spec, Runtime& runtime) {
    return std::shared_ptr<BlockingChild>(new BlockingChild(runtime, Process::spawn(runtime, spec)));
}

std::optional<int> BlockingChild::exitCode() const {
    auto s = process_->exitStatus();
    if (!s) return std::nullopt;
    return s->encoded();
}

void BlockingChild::terminate(std::chrono::milliseconds grace) {
    if (!isRunning()) return;
    await(runtime_, process_->terminate(interruptFirst(grace)));
}

int BlockingChild::waitForExit() { return await(runtime_, process_->wait()).encoded(); }

std::optional<int> BlockingChild::waitForExit(std::chrono::milliseconds timeout) {
    auto s = await(runtime_, process_->wait(timeout));
    if (!s) return std::nullopt;
    return s->encoded();
}

std::optional<std::string> BlockingChild::nextStdout() {
    if (!pendingOut_) return await(runtime_, process_->readStdout());
    auto chunk = pendingOut_->get();
    pendingOut_.reset();
    return chunk;
}

// On nullopt, timedOut tells a read still in flight (true) from one that finished without a chunk
// (false).
std::optional<std::string> BlockingChild::nextStdout(std::chrono::milliseconds timeout, bool& timedOut) {
    // Reuses the read an earlier timeout left running; starting another would compete with it for
    // output.
    if (!pendingOut_) pendingOut_ = asio::co_spawn(runtime_.makeStrand(), process_->readStdout(), asio::use_future);
    timedOut = pendingOut_->wait_for(timeout) != std::future_status::ready;
    if (timedOut) return std::nullopt;
    auto chunk = pendingOut_->get();
    // get() leaves the future invalid, so the slot must be emptied before the next call.
    pendingOut_.reset();
    return chunk;
}

std::optional<std::string> BlockingChild::nextStderr() { return await(runtime_, process_->readStderr()); }

std::string BlockingChild::drainStdout() {
    std::string all;
    while (auto c = nextStdout()) all += *c;
    return all;
}

std::string BlockingChild::drainStderr() {
    std::string all;
    while (auto c = nextStderr()) all += *c;
    return all;
}

} // namespace didid::test
