#pragma once

// An office engine over a database file in a temporary folder, on a runtime whose time
// moves only when the test says so.

#include "support/BesideExecutable.h"
#include "agent/dispatch/FakeSessions.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/engine/OfficeFixture.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "core/vault/Keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace didid::test {

// The scripted stand-in of the GitHub command-line tool: copied into the build's support
// folder, else read from the source tree.
inline std::string scriptedGh() {
    namespace fs = std::filesystem;
    if (const char* d = std::getenv("DIDID_TEST_SUPPORT_DIR"))
        if (fs::exists(fs::path(d) / "gh" / "gh")) return (fs::path(d) / "gh" / "gh").string();
    // The copy the build keeps beside the test programs: a path from __FILE__ is relative to
    // the build folder under ccache's base folder, and gh runs in the task's worktree.
    return besideExecutable("support/gh/gh");
}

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
        if (fake) fake->dropWaiters();
        rt.shutdown();
    }

    // Passed to the engine's options by build() (the engine's default when unset).
    std::optional<bool> loadComposioAtStart;
    std::optional<std::chrono::milliseconds> gitTimeLimit;
    std::optional<int> agentNiceness;

    // With `fakeSessions`, the dispatcher wakes FakeSessions instead of agent processes;
    // with `realToolSearch`, the tools are located through the login shell of $SHELL.
    std::shared_ptr<OfficeEngine> build(bool fakeSessions = true, bool realToolSearch = false) {
        OfficeEngine::Options options;
        options.vault = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
        options.mcpConfigFolder = dir / "mcp";
        if (fakeSessions) {
            if (!fake) fake = std::make_shared<FakeSessions>(rt, db);
            options.sessions = fake;
        }
        if (!realToolSearch)
            options.locate = [](const std::map<std::string, std::string>&) { return ToolPaths("/usr/bin:/bin"); };
        options.secrets = secretStore ? secretStore : secrets;
        options.composioEndpoints = composioEndpoints;
        options.loadComposioAtStart = loadComposioAtStart;
        options.gitTimeLimit = gitTimeLimit;
        options.agentNiceness = agentNiceness;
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
    // The secret store the engine reads the tool-integration key from (never the desktop's).
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Another store in its place, when set.
    std::shared_ptr<SecretStore> secretStore;
    ComposioEndpoints composioEndpoints;
    std::shared_ptr<OfficeEngine> engine;
};

} // namespace didid::test
