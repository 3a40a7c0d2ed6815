#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <stdexcept>
#include <string>

using namespace didid;

namespace {

struct BlockedHere : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Armed, and throwing instead of aborting, for the length of one test.
class ThrowingBlockingHandler {
public:
    ThrowingBlockingHandler() : wasArmed_(threadChecksArmed()) {
        armThreadChecks(true);
        previous_ = setBlockingViolationHandler([](ThreadRole role, const char* what) {
            throw BlockedHere(std::string(threadRoleName(role)) + ": " + what);
        });
    }
    ~ThrowingBlockingHandler() {
        setBlockingViolationHandler(previous_);
        setGuiThreadProbe(nullptr);
        armThreadChecks(wasArmed_);
    }

private:
    bool wasArmed_;
    BlockingViolationHandler previous_;
};

thread_local bool blockingTestGuiThread = false;
bool blockingTestGuiProbe() { return blockingTestGuiThread; }

int readOne(AppDatabase& db) {
    return db.read([](Connection& c) { return c.scalar<int>("SELECT 1").value_or(0); });
}

} // namespace

TEST(BlockingCheck, UnarmedNothingIsChecked) {
    bool wasArmed = threadChecksArmed();
    armThreadChecks(false);
    auto db = AppDatabase::inMemory();
    markThreadRole(ThreadRole::gui);
    EXPECT_EQ(readOne(*db), 1);
    markThreadRole(ThreadRole::other);
    armThreadChecks(wasArmed);
}

// Where a database access may run: on the pool and on a plain thread, never on an I/O thread.
TEST(BlockingCheck, DatabaseAccessOnAnIoThreadIsCaughtAndOnThePoolIsNot) {
    ThrowingBlockingHandler handler;
    Runtime rt;
    auto db = AppDatabase::inMemory();

    EXPECT_EQ(readOne(*db), 1);

    auto onIo = asio::post(rt.executor(), asio::use_future([&] { return readOne(*db); }));
    try {
        onIo.get();
        ADD_FAILURE() << "a read on an I/O thread went through";
    } catch (const BlockedHere& e) {
        EXPECT_EQ(std::string(e.what()), "runtime I/O: database read");
    }
    auto writeOnIo = asio::post(rt.makeStrand(), asio::use_future([&] { db->write([](Connection&) {}); }));
    EXPECT_THROW(writeOnIo.get(), BlockedHere);

    auto onPool = asio::co_spawn(
        rt.makeStrand(), [&]() -> asio::awaitable<int> { co_return co_await rt.offload([&] { return readOne(*db); }); },
        asio::use_future);
    EXPECT_EQ(onPool.get(), 1);
}

TEST(BlockingCheck, DatabaseAccessOnTheGuiThreadIsCaught) {
    ThrowingBlockingHandler handler;
    auto db = AppDatabase::inMemory();
    setGuiThreadProbe(&blockingTestGuiProbe);
    EXPECT_EQ(readOne(*db), 1);
    blockingTestGuiThread = true;
    EXPECT_THROW(readOne(*db), BlockedHere);
    EXPECT_THROW(db->write([](Connection&) {}), BlockedHere);
    blockingTestGuiThread = false;
    EXPECT_EQ(readOne(*db), 1);
}

TEST(BlockingCheckDeathTest, TheDefaultHandlerStopsTheProgramWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto db = AppDatabase::inMemory();
    EXPECT_DEATH(
        {
            armThreadChecks(true);
            markThreadRole(ThreadRole::gui);
            readOne(*db);
        },
        "blocking work \\(database read\\) on the GUI thread");
}
