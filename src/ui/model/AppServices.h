#pragma once

// What the application's wiring builds below the interface and hands to the model, and the
// environment start-up reads.

#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppDatabase;
class BrowserPort;
class CompanionPort;
class OfficeContext;
class OfficeEngine;
class OfficeServerPort;
class Runtime;
class SystemNotifier;
class UiTimers;

// The environment variables start-up reads, read once.
struct StartEnvironment {
    std::optional<std::string> dataDir;       // DIDID_DATA_DIR
    std::optional<std::string> skipOnboarding; // DIDID_SKIP_ONBOARDING
    std::optional<std::string> seedDemo;       // DIDID_SEED_DEMO
    std::optional<std::string> snapshotDir;    // DIDID_SNAPSHOT_DIR
    std::optional<std::string> demoSeed;       // DIDID_DEMO_SEED (a number: a reproducible demo)
    std::optional<std::string> snapshotTab;    // DIDID_SNAPSHOT_TAB (an employee page's first tab)
    std::optional<std::string> snapshotMenu;   // DIDID_SNAPSHOT_MENU (present: its actions menu opens)

    static StartEnvironment fromProcess();
    bool skipsOnboarding() const { return skipOnboarding && *skipOnboarding == "1"; }
    bool screenshotRun() const { return snapshotDir.has_value(); }
    // The screenshot run on a freshly seeded demo folder of its own: only then does the
    // vault take a throw-away key and open secrets without asking.
    bool demoVault() const { return screenshotRun() && seedDemo && *seedDemo == "1" && dataDir.has_value(); }
};

// Everything below the interface, built by the application's wiring and owned by the model.
struct AppServices {
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<OfficeEngine> engine;
    // The office as pages reach it.
    std::shared_ptr<OfficeContext> office;
    std::shared_ptr<OfficeServerPort> server;
    std::shared_ptr<CompanionPort> companion;
    std::shared_ptr<BrowserPort> browser;
    std::shared_ptr<SystemNotifier> notifier;
    std::shared_ptr<UiTimers> timers;
    // Why the database file could not be used (the model runs on a memory database then).
    std::optional<std::string> databaseError;

    AppServices();
    AppServices(AppServices&&) noexcept;
    AppServices& operator=(AppServices&&) noexcept;
    ~AppServices();
};

} // namespace didid
