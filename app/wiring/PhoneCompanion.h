#pragma once

// The companion server as the application runs it: the core's companion service behind
// the model's port. Pairing news arrives on worker threads and is handed to the main
// thread here; the workspace the desktop shows is kept for the phones' bridge, which asks
// for it on its own threads.

#include "ui/model/Ports.h"

#include "core/util/ThreadSafety.h"

#include <memory>

class QObject;
#include <optional>
#include <string>

namespace didid {

class AppSettings;
class BrowserHub;
class CompanionService;
class MainAnchor;
class OfficeEngine;
class Runtime;

class CompanionServer;

// What the Mobile pane shows of a server, its switch given.
CompanionView companionViewOf(const CompanionServer& server, bool enabled);

// The Mobile pane's port over a bare server, always switched on (benchmarks and tests; the
// application's port makes its pane calls through one). Made and used on the main thread.
class CompanionServerPort final : public CompanionPort {
public:
    explicit CompanionServerPort(std::shared_ptr<CompanionServer> server);
    ~CompanionServerPort() override;
    void setOnPaired(std::function<void(std::string)>) override {}
    void startIfEnabled() override {}
    void stop(std::function<void()> done) override;
    std::optional<CompanionView> view() const override { return companionViewOf(*server_, true); }
    // The server's changes (a pairing, a removal saved on the pool), on the main thread.
    void setOnChange(std::function<void()> handler) override;
    void openPairingWindow(bool fresh) override;
    std::optional<std::string> pairingLink() override;
    std::vector<std::string> localAddresses() const override;
    void revoke(const std::string& phoneId) override;

private:
    struct Shared {
        Mutex mutex;
        std::function<void()> onChange GUARDED_BY(mutex);
        // A change already posted to the main thread and not yet delivered.
        bool changePosted GUARDED_BY(mutex) = false;
    };
    std::shared_ptr<CompanionServer> server_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<MainAnchor> anchor_;
    std::shared_ptr<Shared> shared_;
};

class PhoneCompanion final : public CompanionPort {
public:
    // Main thread. The switch "companion.enabled" lives in `settings`.
    PhoneCompanion(Runtime& runtime, std::shared_ptr<OfficeEngine> engine, std::shared_ptr<BrowserHub> browsers,
                   AppSettings& settings);
    ~PhoneCompanion() override;

    void setOnPaired(std::function<void(std::string deviceName)> handler) override;
    void startIfEnabled() override;
    void stop(std::function<void()> done) override;
    void setSelectedCompany(std::optional<std::string> companyId) override;
    std::optional<CompanionView> view() const override;
    void setEnabled(bool on) override;
    void setOnChange(std::function<void()> handler) override;
    void openPairingWindow(bool fresh) override;
    std::optional<std::string> pairingLink() override;
    std::vector<std::string> localAddresses() const override;
    void revoke(const std::string& phoneId) override;

    CompanionService& service() const { return *service_; }

private:
    struct Shared {
        Mutex mutex;
        std::optional<std::string> selected GUARDED_BY(mutex);
        std::function<void(std::string)> onPaired GUARDED_BY(mutex);
    };
    std::unique_ptr<QObject> context_;
    std::shared_ptr<MainAnchor> anchor_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<CompanionService> service_;
    // The Mobile pane's calls, as over a bare server.
    std::unique_ptr<CompanionServerPort> pane_;
};

} // namespace didid
