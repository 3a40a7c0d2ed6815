#pragma once

// Change observation by table: after a write commits, each subscriber learns which
// tables it changed. Independent of any interface toolkit.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace didid {

using TableSet = std::set<std::string>;
using TableObserver = std::function<void(const TableSet& changedTables)>;

namespace detail {
struct ObserverEntry {
    std::recursive_mutex callMutex;
    bool active = true;
    TableObserver callback;
};
} // namespace detail

class ObserverRegistry;

// Keeps a subscription alive; cancelling it (or destroying it) stops delivery. Once
// cancel() returns no further call is made, except that a callback may cancel itself
// while it runs. It may outlive the database.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<ObserverRegistry> registry, std::shared_ptr<detail::ObserverEntry> entry)
        : registry_(std::move(registry)), entry_(std::move(entry)) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            registry_ = std::move(other.registry_);
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel();
    bool active() const { return entry_ != nullptr; }

private:
    std::weak_ptr<ObserverRegistry> registry_;
    std::shared_ptr<detail::ObserverEntry> entry_;
};

class ObserverRegistry : public std::enable_shared_from_this<ObserverRegistry> {
public:
    Subscription subscribe(TableObserver callback);
    void remove(const std::shared_ptr<detail::ObserverEntry>& entry);
    // Calls every active subscriber with the set, in subscription order. A subscriber
    // that throws is reported on standard error; the others still hear of the change.
    void notify(const TableSet& tables);
    size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<detail::ObserverEntry>> entries_;
};

} // namespace didid
