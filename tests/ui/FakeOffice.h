#pragma once

// The office for page tests: a runtime with few threads, a database file in a temporary
// folder, the office service over it, and engine actions that are only written down (or
// fail when told). No engine, no server.

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "ui/model/OfficeContext.h"
#include "core/paths/Paths.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace didid {
class LiveFeed;
}

namespace didid::test {

class FakeOffice final : public OfficeContext {
public:
    FakeOffice();
    ~FakeOffice() override;

    Runtime& runtime() override { return *runtime_; }
    std::shared_ptr<AppDatabase> database() override { return db_; }
    std::shared_ptr<OfficeService> service() override { return service_; }
    const Paths& paths() override { return paths_; }
    asio::awaitable<void> pause(std::string employeeId) override;
    asio::awaitable<void> resume(std::string employeeId) override;
    asio::awaitable<void> kick() override;
    asio::awaitable<void> interrupt(std::string employeeId, std::optional<std::string> sessionId) override;
    asio::awaitable<void> setPlanMode(std::string employeeId, std::string sessionId, bool on) override;
    asio::awaitable<void> resetConversation(std::string employeeId) override;
    asio::awaitable<void> runRoutineNow(std::string routineId) override;
    std::shared_ptr<MainAnchor> anchor() override { return anchor_; }
    void report(const std::string& message) override { reports.push_back(message); }

    // A call of the office service, run on the pool while the test waits (see onPool).
    template <class F> auto call(F work) {
        return onPool(*runtime_, [service = service_, work = std::move(work)]() mutable { return work(*service); });
    }
    // A read of the database, the same way.
    template <class F> auto read(F work) {
        return onPool(*runtime_, [db = db_, work = std::move(work)]() mutable { return db->read(work); });
    }

    template <class F> auto write(F work) {
        return onPool(*runtime_, [db = db_, work = std::move(work)]() mutable { return db->write(work); });
    }

    // See test::drain.
    bool drain() { return test::drain(*runtime_, kBlockingThreads, kIoThreads); }
    static constexpr int kIoThreads = 1;
    static constexpr int kBlockingThreads = 2;

    // The engine actions asked for ("pause e1", "resume e1", "kick", "interrupt e1 s1",
    // "interrupt e1", "plan e1 s1 on", "reset e1", "run r1"); any thread.
    std::vector<std::string> actions() const;
    // When set, an engine action whose text it returns true for throws OfficeError.
    void failActions(std::function<bool(const std::string&)> fails);

    // What report() was told (main thread).
    std::vector<std::string> reports;

private:
    asio::awaitable<void> record(std::string action);

    TempDir dir_;
    Paths paths_;
    std::unique_ptr<Runtime> runtime_;
    std::shared_ptr<AppDatabase> db_;
    std::shared_ptr<LiveFeed> live_;
    std::shared_ptr<OfficeService> service_;
    QObject host_;
    std::shared_ptr<MainAnchor> anchor_;
    mutable std::mutex mutex_;
    std::vector<std::string> actions_;
    std::function<bool(const std::string&)> fails_;
};

} // namespace didid::test
