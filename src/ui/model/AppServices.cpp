/*
 * Collects the start-up environment variables as optional texts and takes the application's
 * services down in a fixed order: the office, server, companion and browser first, then the
 * runtime's shutdown, then the engine, the database and the runtime itself.
 */
#include "ui/model/AppServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/Ports.h"

#include <cstdlib>

namespace didid {

namespace {
std::optional<std::string> envValue(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // A variable set to nothing still gives a value; only an unset one is absent.
    return std::string(v);
}
} // namespace

StartEnvironment StartEnvironment::fromProcess() {
    StartEnvironment env;
    env.dataDir = envValue("DIDID_DATA_DIR");
    env.skipOnboarding = envValue("DIDID_SKIP_ONBOARDING");
    env.seedDemo = envValue("DIDID_SEED_DEMO");
    env.snapshotDir = envValue("DIDID_SNAPSHOT_DIR");
    env.demoSeed = envValue("DIDID_DEMO_SEED");
    env.snapshotTab = envValue("DIDID_SNAPSHOT_TAB");
    env.snapshotMenu = envValue("DIDID_SNAPSHOT_MENU");
    return env;
}

// Defined here because the unique_ptr needs Runtime as a complete type.
AppServices::AppServices() = default;
AppServices::AppServices(AppServices&&) noexcept = default;
AppServices& AppServices::operator=(AppServices&&) noexcept = default;
AppServices::~AppServices() {
    // The engine and the host go before the runtime they run on.
    office.reset();
    server.reset();
    companion.reset();
    browser.reset();
    // Null in a moved-from object.
    if (runtime) runtime->shutdown();
    engine.reset();
    db.reset();
    runtime.reset();
}

} // namespace didid
