/*
 * Puts child launches into transient systemd scopes, so that a child and what it starts can be
 * weighed and killed as one unit. A probe() must have ended with yes for a systemd-run path before
 * wrap() gives a scope for that path; wrap() records the unit, and end() or forget() takes the
 * record out again. The maps, the counter and the stop flag share one mutex, which is let go
 * before a process is run or a waiter is resumed. After shutdown(), probe() and wrap() answer no
 * and end() does nothing. killUnitNow() uses none of this state and brings its own runtime.
 */
#include "core/process/UserScopes.h"

#include "core/process/Process.h"
#include "core/runtime/Runtime.h"
#include "core/util/Base64.h"
#include "core/util/Random.h"

#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace didid {

using namespace std::chrono_literals;

namespace {

// A user manager that does not answer must not hold a start, nor the quit.
constexpr std::chrono::seconds kAskLimit{10};

// The limits for each systemd command run from here, so that a hanging one is ended after
// kAskLimit instead of holding its caller.
Process::Options bounded() {
    Process::Options options;
    options.timeLimit = kAskLimit;
    options.limitSequence = terminateThenKill(1s);
    options.drainGrace = 1s;
    return options;
}

// The "--" keeps a unit name that starts with a dash from being read as an option, and "/" makes
// the call independent of the child's working folder.
LaunchSpec killLine(const std::string& systemctl, const std::string& unit, const Environment& environment) {
    return LaunchSpec{systemctl, {"--user", "kill", "--signal=SIGKILL", "--", unit}, environment, "/"};
}

std::optional<std::string> searchPathOf(const Environment& environment) {
    auto it = environment.find("PATH");
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

} // namespace

std::optional<std::string> findOnPath(const std::string& name, const std::string& path) {
    size_t from = 0;
    // The bound is inclusive so that the last folder, which has no colon after it, follows the
    // same path. For "/bin:/usr/bin" (13 characters) the passes start at 0 and 5, then from
    // becomes 14 and the loop ends.
    while (from <= path.size()) {
        size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string folder = path.substr(from, to - from);
        from = to + 1;
        // Only absolute folders: a relative one would depend on where the child starts.
        if (folder.empty() || folder[0] != '/') continue;
        std::string candidate = folder + "/" + name;
        struct stat st {};
        // A folder can pass the X_OK test too, hence the check for a regular file. stat follows
        // symbolic links, so a link to a program counts.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool killUnitNow(const std::string& systemctl, const std::string& unit, const Environment& environment) {
    Runtime runtime(Runtime::Options{.ioThreads = 1, .blockingThreads = 1});
    bool ok = false;
    try {
        // get() blocks the calling thread and rethrows what the coroutine threw, so a failed start
        // lands in the catch below with ok still false.
        auto result = asio::co_spawn(runtime.makeStrand(),
                                     runProcess(runtime, killLine(systemctl, unit, environment), std::nullopt, bounded()),
                                     asio::use_future)
                          .get();
        ok = !result.timedOut && result.exit == ExitStatus{0, false};
    } catch (...) {
        // Not startable: nothing asked.
    }
    runtime.shutdown();
    return ok;
}

UserScopes& UserScopes::of(Runtime& runtime) { return asio::use_service<UserScopes>(runtime.io()); }

UserScopes::UserScopes(asio::execution_context& context) : service(context) {}

UserScopes::~UserScopes() = default;

// The flag is set under the same lock that takes the probes away, so a caller that arrives later
// sees it and does not queue. The handlers are destroyed after the lock is released, because
// destroying one can run foreign destructors.
void UserScopes::shutdown() {
    std::map<std::string, Probe> probes;
    {
        MutexLock lock(mutex_);
        stopped_ = true;
        probes.swap(probes_);
        units_.clear();
    }
    // Whoever still waits for an answer holds what it needs through its handler: let go.
    for (auto& [path, probe] : probes) probe.waiters.clear();
}

// One look under the lock sorts callers three ways: the answer is known, someone is asking, or
// this caller becomes the asker. The environment is taken by value because it must outlive the
// suspensions.
asio::awaitable<bool> UserScopes::probe(Runtime& runtime, Environment environment) {
    auto path = searchPathOf(environment);
    auto systemdRun = path ? findOnPath("systemd-run", *path) : std::nullopt;
    if (!systemdRun) co_return false;
    std::optional<bool> known;
    bool ask = false;
    {
        MutexLock lock(mutex_);
        if (stopped_) co_return false;
        Probe& probe = probes_[*systemdRun];
        known = probe.answer;
        if (!known && !probe.asking) probe.asking = ask = true;
    }
    if (known) co_return *known;
    if (!ask) {
        // Another caller is asking: its answer is ours.
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
            [this, run = *systemdRun](auto handler) {
                auto ex = asio::get_associated_executor(handler);
                // std::function needs a copyable target and the handler may be move-only, so it is
                // shared.
                auto h = std::make_shared<decltype(handler)>(std::move(handler));
                // Posting resumes each waiter on its own executor rather than inside the asker's
                // loop or this initiation.
                auto resume = [h, ex](bool answer) {
                    asio::post(ex, [h, answer]() mutable { std::move(*h)(answer); });
                };
                // The answer may have come between the first lock and this one, when the asker has
                // already emptied the list, so it is looked up again before queuing.
                std::optional<bool> now;
                {
                    MutexLock lock(mutex_);
                    auto it = probes_.find(run);
                    if (it == probes_.end() || stopped_)
                        now = false;
                    else if (it->second.answer)
                        now = *it->second.answer;
                    else
                        it->second.waiters.push_back(resume);
                }
                if (now) resume(*now);
            },
            asio::use_awaitable);
    }
    std::optional<bool> answer;
    std::exception_ptr aborted;
    try {
        auto result = co_await runProcess(runtime, LaunchSpec{*systemdRun, {"--user", "--scope", "--quiet", "--", "true"},
                                                              environment, "/"},
                                          std::nullopt, bounded());
        // A timeout or another exit status is kept as a no, and is not asked again in this
        // runtime.
        answer = !result.timedOut && result.exit == ExitStatus{0, false};
    } catch (const std::system_error& e) {
        // A cancelled question has no answer: the next caller asks again.
        if (e.code() == asio::error::operation_aborted) aborted = std::current_exception();
        else answer = false;
    } catch (...) {
        // systemd-run would not start: no scopes from it.
        answer = false;
    }
    // After a cancellation the stored answer stays empty, while those already waiting are told
    // false.
    std::vector<std::function<void(bool)>> waiters;
    {
        MutexLock lock(mutex_);
        Probe& probe = probes_[*systemdRun];
        probe.asking = false;
        probe.answer = answer;
        waiters.swap(probe.waiters);
    }
    for (auto& w : waiters) w(answer.value_or(false));
    if (aborted) std::rethrow_exception(aborted);
    // The answer is empty only when the question was cancelled, and that case has just been
    // rethrown.
    co_return *answer;
}

// Values outside 0 to 19 are clamped, so a negative niceness gives 100. For 5 it is 100 / 1.25^5 =
// 32.8, rounded to 33.
int cpuWeightForNiceness(std::optional<int> niceness) {
    if (!niceness) return kAgentCpuWeight;
    int nice = std::clamp(*niceness, 0, 19);
    return std::max(1, int(std::lround(100.0 / std::pow(1.25, nice))));
}

LaunchSpec UserScopes::wrapped(const LaunchSpec& spec, const std::string& systemdRun, const std::string& unit,
                               int weight) {
    LaunchSpec out{systemdRun,
                   {"--user", "--scope", "--quiet", "--collect", "--unit=" + unit,
                    "-p", "CPUWeight=" + std::to_string(weight), "--", spec.executable},
                   spec.environment,
                   spec.cwd};
    // The command's own arguments follow its executable after the "--", so systemd-run passes them
    // on instead of reading them as its options.
    out.arguments.insert(out.arguments.end(), spec.arguments.begin(), spec.arguments.end());
    return out;
}

// Never asks the manager itself: it only reads an answer that probe() has stored.
std::optional<UserScopes::Scoped> UserScopes::wrap(const LaunchSpec& spec, std::optional<int> niceness) {
    auto path = searchPathOf(spec.environment);
    auto systemdRun = path ? findOnPath("systemd-run", *path) : std::nullopt;
    if (!systemdRun) return std::nullopt;
    std::array<uint8_t, 6> salt{};
    secureRandom().fill(salt);
    MutexLock lock(mutex_);
    auto it = probes_.find(*systemdRun);
    if (stopped_ || it == probes_.end() || !it->second.answer.value_or(false)) return std::nullopt;
    // A unit an earlier run left (after a crash) may still hold its name: never reuse one.
    std::string unit = "didid-agent-" + std::to_string(::getpid()) + "-" + std::to_string(++made_) + "-" +
                       hexEncode(salt) + ".scope";
    Scoped scoped{wrapped(spec, *systemdRun, unit, cpuWeightForNiceness(niceness)), unit, findOnPath("systemctl", *path).value_or("")};
    // Without a systemctl there is nothing to end the scope with, so the unit is not recorded and
    // end() will ignore it.
    if (!scoped.systemctl.empty()) units_[unit] = Unit{scoped.systemctl, spec.environment};
    return scoped;
}

// The record is erased before the kill is started, so a second call for the same unit does
// nothing.
void UserScopes::end(Runtime& runtime, const std::string& unit) {
    Unit u;
    {
        MutexLock lock(mutex_);
        auto it = units_.find(unit);
        if (it == units_.end() || stopped_) return;
        u = std::move(it->second);
        units_.erase(it);
    }
    // The lambda captures nothing and takes its data as parameters: those are kept in the
    // coroutine's frame, while captures would die with the temporary lambda.
    runtime.spawn(
        runtime.makeStrand(),
        [](Runtime& rt, LaunchSpec spec) -> asio::awaitable<void> {
            try {
                co_await runProcess(rt, std::move(spec), std::nullopt, bounded());
            } catch (...) {
                // Its processes were ended by the subtree's sweep already; the scope goes
                // once it is empty.
            }
        }(runtime, killLine(u.systemctl, unit, u.environment)),
        "process.scope");
}

void UserScopes::forget(const std::string& unit) {
    MutexLock lock(mutex_);
    units_.erase(unit);
}

} // namespace didid
