/*
 * Checks the guard that reports blocking work done on a thread that must stay responsive. Tests
 * arm the checks, swap in a handler that throws, run an operation on a chosen thread and look for
 * the exception. A thread counts as GUI through a probe reading a per-thread flag, or through an
 * explicit role mark. Work posted to the runtime hands its exception back through a future, so the
 * test thread can judge it. The handler, probe and role outlive a single test unless put back, so
 * each test restores what it changed.
 */
#include "core/db/AppDatabase.h"
#include "core/files/DurableSave.h"
#include "core/files/RegularFile.h"
#include "core/paths/Paths.h"
#include "core/process/Process.h"
#include "core/runtime/OffGuiThread.h"
#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "core/vault/Keychain.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

using namespace didid;

namespace {

// A type of its own lets a test tell a refused call from a std::runtime_error thrown by the
// operation itself.
struct BlockedHere : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Armed, and throwing instead of aborting, for the length of one test.
class ThrowingBlockingHandler {
public:
    // The armed state has to be read before it is changed, or the destructor would restore the
    // wrong one.
    ThrowingBlockingHandler() : wasArmed_(threadChecksArmed()) {
        armThreadChecks(true);
        // Throwing from the handler unwinds out of the blocking call before its work is done. The
        // message joins role and operation, for example "GUI: file read".
        previous_ = setBlockingViolationHandler([](ThreadRole role, const char* what) {
            throw BlockedHere(std::string(threadRoleName(role)) + ": " + what);
        });
    }
    // Tests declare this object first, so it is destroyed last and the handler stays in place
    // while the runtime and database shut down.
    ~ThrowingBlockingHandler() {
        setBlockingViolationHandler(previous_);
        setGuiThreadProbe(nullptr);
        armThreadChecks(wasArmed_);
    }

private:
    bool wasArmed_;
    BlockingViolationHandler previous_;
};

// Each thread has its own copy, so setting it on the test thread leaves the runtime's threads at
// false.
thread_local bool blockingTestGuiThread = false;
bool blockingTestGuiProbe() { return blockingTestGuiThread; }

// Gives 1 when the query ran and 0 when it produced no row, so an expected 1 proves the read took
// place.
int readOne(AppDatabase& db) {
    return db.read([](Connection& c) { return c.scalar<int>("SELECT 1").value_or(0); });
}

} // namespace

TEST(BlockingCheck, UnarmedNothingIsChecked) {
    bool wasArmed = threadChecksArmed();
    armThreadChecks(false);
    auto db = AppDatabase::inMemory();
    // The role is put back to other below because later tests may run on this same thread.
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

    // use_future stores an exception thrown on the I/O thread, and get() rethrows it here. Waiting
    // in get() also keeps the captured references valid.
    auto onIo = asio::post(rt.executor(), asio::use_future([&] { return readOne(*db); }));
    try {
        onIo.get();
        ADD_FAILURE() << "a read on an I/O thread went through";
    } catch (const BlockedHere& e) {
        EXPECT_EQ(std::string(e.what()), "runtime I/O: database read");
    }
    // A strand orders handlers but still runs them on the runtime's I/O threads, so the write is
    // refused as well.
    auto writeOnIo = asio::post(rt.makeStrand(), asio::use_future([&] { db->write([](Connection&) {}); }));
    EXPECT_THROW(writeOnIo.get(), BlockedHere);

    // The coroutine starts on an I/O thread, but offload moves the read to the pool, so the same
    // query now passes.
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
    // Cleared before the last read, which shows that the refusal depends on the flag's current
    // value and leaves the database usable.
    blockingTestGuiThread = false;
    EXPECT_EQ(readOne(*db), 1);
}

// The disk, keyring and process entry points refuse the GUI thread before they touch
// anything, and run on any other thread, the runtime's I/O threads included.
TEST(BlockingCheck, DiskKeyringAndProcessEntryPointsRefuseTheGuiThread) {
    ThrowingBlockingHandler handler;
    Runtime rt;
    test::TempDir dir;
    test::writeFile(dir / "present.txt", "kept");
    MemorySecretStore memoryStore;
    // A library that is not there: an allowed look-up fails on opening it, touching no keyring.
    LibsecretStore keyring("com.didid.blocking-test", "libdidid-no-such-library.so.0");
    LaunchSpec exitAtOnce{"/bin/sh", {"-c", "exit 0"}, {}, "/"};
    struct Case {
        const char* what;
        std::function<void()> call;
        // Still true after a refused call: nothing was done.
        std::function<bool()> untouched;
    };
    // Each name must equal the operation text the guard reports, since the loop compares it with
    // the message after "GUI: ". Where nothing can be observed from outside, the untouched check
    // just returns true.
    const Case cases[] = {
        {"file read", [&] { RegularFile::read(dir / "present.txt", 100); }, [] { return true; }},
        {"durable save", [&] { DurableSave::replace(dir / "replaced.txt", "new", 0600); },
         [&] { return !std::filesystem::exists(dir / "replaced.txt"); }},
        {"durable save", [&] { DurableSave::createNew(dir / "created.txt", "new", 0600); },
         [&] { return !std::filesystem::exists(dir / "created.txt"); }},
        {"durable save",
         [&] {
             DurableSave::createNewNamed(dir.path(), "new", 0600,
                                         [](int n) { return "named-" + std::to_string(n); });
         },
         [&] { return !std::filesystem::exists(dir / "named-1"); }},
        {"folder creation", [&] { Paths::ensure(dir / "made" / "deeper"); },
         [&] { return !std::filesystem::exists(dir / "made"); }},
        {"keyring", [&] { memoryStore.write("account", "secret", false); },
         [&] { return memoryStore.writes() == 0; }},
        {"keyring", [&] { memoryStore.lookup("account"); }, [&] { return memoryStore.lookups() == 0; }},
        {"keyring", [&] { memoryStore.remove("account"); }, [&] { return memoryStore.removes() == 0; }},
        {"keyring", [&] { keyring.lookup("account"); }, [] { return true; }},
        {"keyring", [&] { keyring.write("account", "secret", false); }, [] { return true; }},
        {"keyring", [&] { keyring.remove("account"); }, [] { return true; }},
        {"process start", [&] { Process::spawn(rt, exitAtOnce); }, [] { return true; }},
    };
    setGuiThreadProbe(&blockingTestGuiProbe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blockingTestGuiThread = true;
        try {
            c.call();
            ADD_FAILURE() << "went through on the GUI thread";
        } catch (const BlockedHere& e) {
            EXPECT_EQ(std::string(e.what()), std::string("GUI: ") + c.what);
        }
        blockingTestGuiThread = false;
        EXPECT_TRUE(c.untouched());
    }
    // Allowed calls come after all refusals, so the untouched checks see a clean state. Each call
    // runs twice, here and on an I/O thread, so the second createNew meets an existing file and
    // must still not throw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(c.call());
        auto onIo = asio::post(rt.executor(), asio::use_future([&] { c.call(); }));
        EXPECT_NO_THROW(onIo.get());
    }
    EXPECT_EQ(test::readFile(dir / "replaced.txt"), "new");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made" / "deeper"));
    // Two allowed writes, one per thread, and none from the refused call.
    EXPECT_EQ(memoryStore.writes(), 2);
}

TEST(BlockingCheckDeathTest, TheDefaultHandlerStopsTheProgramWithTheReason) {
    // The threadsafe style runs the test again in a fresh process, so the child builds its own
    // database and the arming inside the statement never reaches the parent.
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
