#pragma once

// An office engine over a database file in a temporary folder, on a runtime whose time
// moves only when the test says so.

#include "agent/dispatch/FakeSessions.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/engine/OfficeFixture.h"
#include "agent/provider/DivozoCodeProvider.h"

#include <gtest/gtest.h>

namespace didid::test {

class EngineFixture : public ::testing::Test, public OfficeRows {
protected:
    ~EngineFixture() override {
        if (engine) {
            try {
                await(engine->shutdown());
            } catch (...) {
            }
        }
        engine.reset();
        rt.shutdown();
    }

    // With `fakeSessions`, the dispatcher wakes FakeSessions instead of agent processes.
    std::shared_ptr<OfficeEngine> build(bool fakeSessions = true) {
        OfficeEngine::Options options;
        options.vault = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
        options.mcpConfigFolder = dir / "mcp";
        if (fakeSessions) {
            if (!fake) fake = std::make_shared<FakeSessions>(rt, db);
            options.sessions = fake;
        }
        options.locate = [](const std::map<std::string, std::string>&) { return ToolPaths("/usr/bin:/bin"); };
        return OfficeEngine::make(rt, db, paths, std::make_shared<DivozoCodeProvider>(), options);
    }

    template <class T> T await(asio::awaitable<T> work) { return sync(rt.executor(), std::move(work)); }
    void settle() { await(engine->dispatcher()->settle()); }
    void advance(std::chrono::milliseconds by) {
        settle();
        sched->advance(by);
    }
    Dispatcher::Stats stats() { return await(engine->dispatcher()->stats()); }

    std::shared_ptr<ManualScheduler> sched = std::make_shared<ManualScheduler>(systemClock().now());
    Runtime rt{{.ioThreads = 4, .blockingThreads = 4, .scheduler = sched}};
    Paths paths{dir.path() / "support", dir.path() / "Didid"};
    std::shared_ptr<FakeSessions> fake;
    std::shared_ptr<OfficeEngine> engine;
};

} // namespace didid::test
