#pragma once

// The companion as the application runs it: the server for phones with the office
// bridge behind it, built from the runtime, the office engine and the browser hub. No Qt:
// the application adapts it to its own port (callbacks arrive on worker threads).

#include "agent/engine/OfficeEngine.h"
#include "companion/CompanionAdvertiser.h"
#include "companion/CompanionServer.h"
#include "companion/OfficeBridge.h"
#include "core/browser/BrowserHub.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class CompanionService {
public:
    struct Options {
        // The stored switch "companion.enabled": read (none when never set) and written.
        std::function<std::optional<bool>()> readSwitch;
        std::function<void(bool)> writeSwitch;
        // The workspace the desktop has open (the setting "selectedCompany"), if any.
        std::function<std::optional<std::string>()> selectedCompany;
        // Announces the server on the local network; Avahi when absent.
        std::unique_ptr<CompanionAdvertiser> advertiser;
        // Changes to the server's options after they were read from the environment
        // (tests listen on loopback, on any port).
        std::function<void(CompanionServer::Options&)> adjust;
        // The user's home folder for the files a phone may open; the real one when absent.
        std::optional<std::filesystem::path> home;
    };

    // Reads DIDID_COMPANION, DIDID_COMPANION_NAME and DIDID_COMPANION_TEST_CODE; opens
    // companion.json in the engine's application-support folder. Listens on nothing yet.
    static std::shared_ptr<CompanionService> create(Runtime& runtime, std::shared_ptr<OfficeEngine> engine,
                                                    std::shared_ptr<BrowserHub> browsers, Options options);
    ~CompanionService();
    CompanionService(const CompanionService&) = delete;
    CompanionService& operator=(const CompanionService&) = delete;

    // Called after each successful pairing, on a worker thread.
    void setOnPaired(std::function<void(const PairedDevice&)> callback);
    // Listens when the stored switch is on, or, when none is stored, DIDID_COMPANION is "1".
    void startIfEnabled();
    bool isEnabled() const;
    void setEnabled(bool on);
    // Stops listening and ends every phone session; `done` runs (on any thread) once
    // every session has closed. Paired phones and the pairing window stay.
    void stop(std::function<void()> done);

    CompanionServer& server() const { return *server_; }
    OfficeBridge& bridge() const { return *bridge_; }

private:
    CompanionService(std::shared_ptr<OfficeBridge> bridge, std::shared_ptr<CompanionServer> server);

    std::shared_ptr<OfficeBridge> bridge_;
    std::shared_ptr<CompanionServer> server_;
};

} // namespace didid
