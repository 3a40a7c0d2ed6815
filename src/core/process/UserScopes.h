#pragma once

// A cgroup of its own for each contained child where a systemd user manager answers: the
// launch goes through `systemd-run --user --scope`, which registers a transient scope at a
// low CPU weight and then becomes the command (same process, same group), so the child and
// whatever it starts are weighed together against the window and can be ended as one.
// Without a user manager (no session bus, another init) children start as they are.

#include "core/process/LaunchSpec.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>
#include <asio/execution_context.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class Runtime;

// The CPU weight of an agent's scope (systemd's default is 100) when nothing says how far
// below the application it runs.
inline constexpr int kAgentCpuWeight = 10;
// The weight that gives a scope the share a task at `niceness` gets beside one at 0: the
// kernel weighs each nice step by 1.25 (0 keeps systemd's 100, 10 is 11, 19 is 1).
int cpuWeightForNiceness(std::optional<int> niceness);

// The executable file `name` in the first folder of the search path `path` that has one.
std::optional<std::string> findOnPath(const std::string& name, const std::string& path);

// Asks the user manager named by `systemctl` (with `environment`) to SIGKILL every process
// of `unit`, and waits (bounded) for its answer on a runtime of its own: for the start
// after a crash, which has no runtime of the earlier run. False when it could not be asked
// or said no (a unit that is gone is no fault).
bool killUnitNow(const std::string& systemctl, const std::string& unit, const Environment& environment);

// One runtime's scopes (an Asio service of its I/O context).
class UserScopes : public asio::execution_context::service {
public:
    using key_type = UserScopes;
    static inline asio::execution_context::id id;

    static UserScopes& of(Runtime& runtime);

    explicit UserScopes(asio::execution_context& context);
    ~UserScopes() override;

    // Whether `systemd-run --user --scope --quiet -- true` succeeds with the systemd-run on
    // the PATH of `environment`: asked once per such program in this runtime, the answer
    // kept; callers at the same time share one question. Never throws.
    asio::awaitable<bool> probe(Runtime& runtime, Environment environment) EXCLUDES(mutex_);

    // A launch wrapped in a new scope.
    struct Scoped {
        LaunchSpec spec;
        std::string unit;
        // The systemctl that ends it; empty when the PATH has none.
        std::string systemctl;
    };
    // `spec` in a scope of its own when the probe for its PATH said yes; nothing otherwise
    // (not yet asked included). The unit is remembered until end().
    std::optional<Scoped> wrap(const LaunchSpec& spec, std::optional<int> niceness = std::nullopt) EXCLUDES(mutex_);
    // The launch line of `spec` in the scope `unit`.
    static LaunchSpec wrapped(const LaunchSpec& spec, const std::string& systemdRun, const std::string& unit,
                              int weight = kAgentCpuWeight);

    // Every process left in `unit` gets SIGKILL, through the process runner, waited for by
    // nobody; the unit is forgotten.
    void end(Runtime& runtime, const std::string& unit) EXCLUDES(mutex_);
    // The unit was never made (its launch failed).
    void forget(const std::string& unit) EXCLUDES(mutex_);

private:
    void shutdown() override;

    struct Probe {
        std::optional<bool> answer;
        bool asking = false;
        std::vector<std::function<void(bool)>> waiters;
    };
    struct Unit {
        std::string systemctl;
        Environment environment;
    };

    Mutex mutex_;
    // By the systemd-run's path.
    std::map<std::string, Probe> probes_ GUARDED_BY(mutex_);
    std::map<std::string, Unit> units_ GUARDED_BY(mutex_);
    unsigned long long made_ GUARDED_BY(mutex_) = 0;
    bool stopped_ GUARDED_BY(mutex_) = false;
};

} // namespace didid
