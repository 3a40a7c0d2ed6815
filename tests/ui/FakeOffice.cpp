/*
 * Sets up a working office over a temporary folder and turns each engine action into a line of
 * text. The action methods all go through record, which stores the text and then throws if the
 * test's predicate picks it. One mutex guards both the stored actions and the predicate, so tests
 * may read or set them while pool threads run.
 */
#include "FakeOffice.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "ui/UiTestSupport.h"
#include "ui/bridge/MainAnchor.h"

namespace didid::test {

namespace {
Runtime::Options fakeOfficeThreads() {
    Runtime::Options o;
    o.ioThreads = FakeOffice::kIoThreads;
    o.blockingThreads = FakeOffice::kBlockingThreads;
    return o;
}
} // namespace

// Members are built in the header's order: dir_ comes before the paths and database inside it, and
// host_ before the anchor made from it.
FakeOffice::FakeOffice()
    : paths_(dir_ / "support", dir_ / "Didid"), runtime_(std::make_unique<Runtime>(fakeOfficeThreads())),
      db_(AppDatabase::onDisk(dir_ / "didid.sqlite")), live_(std::make_shared<LiveFeed>()),
      service_(std::make_shared<OfficeService>(db_, paths_, live_)), anchor_(MainAnchor::make(&host_)) {
    qtApp();
}

FakeOffice::~FakeOffice() {
    anchor_->clear();
    // Shut down explicitly because runtime_ is declared before db_ and service_, and would
    // otherwise outlive them.
    runtime_->shutdown();
}

asio::awaitable<void> FakeOffice::pause(std::string employeeId) { return record("pause " + employeeId); }
asio::awaitable<void> FakeOffice::resume(std::string employeeId) { return record("resume " + employeeId); }
asio::awaitable<void> FakeOffice::kick() { return record("kick"); }
asio::awaitable<void> FakeOffice::interrupt(std::string employeeId, std::optional<std::string> sessionId) {
    return record("interrupt " + employeeId + (sessionId ? " " + *sessionId : ""));
}
asio::awaitable<void> FakeOffice::setPlanMode(std::string employeeId, std::string sessionId, bool on) {
    return record("plan " + employeeId + " " + sessionId + (on ? " on" : " off"));
}

asio::awaitable<void> FakeOffice::resetConversation(std::string employeeId) { return record("reset " + employeeId); }
asio::awaitable<void> FakeOffice::runRoutineNow(std::string routineId) { return record("run " + routineId); }

// Takes the string by value so that it lives in the coroutine's frame; nothing is recorded until
// the result is awaited.
asio::awaitable<void> FakeOffice::record(std::string action) {
    bool fail = false;
    {
        std::lock_guard lock(mutex_);
        actions_.push_back(action);
        // Called with the mutex held, so the predicate must not call actions() or failActions(),
        // which would deadlock.
        fail = fails_ && fails_(action);
    }
    if (fail) throw OfficeError::invalid("Could not " + action + ".");
    co_return;
}

std::vector<std::string> FakeOffice::actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

void FakeOffice::failActions(std::function<bool(const std::string&)> fails) {
    std::lock_guard lock(mutex_);
    fails_ = std::move(fails);
}

} // namespace didid::test
