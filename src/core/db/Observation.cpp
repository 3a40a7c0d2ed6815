/*
 * Passes each set of changed tables to the registered callbacks, on the thread that calls
 * notify(). The registry mutex guards only the list; an entry's own callMutex guards its active
 * flag and is held through its call. Cancelling unlists the entry and then clears the flag, so a
 * notify() working from an older copy of the list skips it too.
 */
#include "core/db/Observation.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace didid {

void Subscription::cancel() {
    if (!entry_) return;
    if (auto registry = registry_.lock()) registry->remove(entry_);
    {
        // Waits for a call in progress on another thread.
        std::lock_guard lock(entry_->callMutex);
        entry_->active = false;
    }
    entry_.reset();
    registry_.reset();
}

Subscription ObserverRegistry::subscribe(TableObserver callback) {
    auto entry = std::make_shared<detail::ObserverEntry>();
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    return Subscription(weak_from_this(), entry);
}

void ObserverRegistry::remove(const std::shared_ptr<detail::ObserverEntry>& entry) {
    std::lock_guard lock(mutex_);
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
}

void ObserverRegistry::notify(const TableSet& tables) {
    std::vector<std::shared_ptr<detail::ObserverEntry>> entries;
    {
        std::lock_guard lock(mutex_);
        // Calls go through a copy, so a callback may subscribe or cancel without deadlocking on
        // mutex_.
        entries = entries_;
    }
    for (auto& entry : entries) {
        // Recursive, so a callback that cancels its own subscription can lock it again.
        std::lock_guard lock(entry->callMutex);
        if (!entry->active) continue;
        try {
            entry->callback(tables);
        } catch (const std::exception& e) {
            std::cerr << "didid: a database observer failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "didid: a database observer failed\n";
        }
    }
}

size_t ObserverRegistry::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace didid
