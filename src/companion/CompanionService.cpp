/*
 * Assembles the companion for the application: an office bridge over the engine and browser hub,
 * and a server that answers phones through it. create() reads the server's options from the
 * environment, adds the engine's live feed and a reader for running turns, and opens no port.
 * Listening begins with startIfEnabled() or setEnabled(true), which go straight to the server.
 */
#include "companion/CompanionService.h"

#include "core/query/QCompanion.h"

namespace didid {

std::shared_ptr<CompanionService> CompanionService::create(Runtime& runtime, std::shared_ptr<OfficeEngine> engine,
                                                           std::shared_ptr<BrowserHub> browsers, Options options) {
    OfficeBridge::Options bridgeOptions;
    bridgeOptions.selectedCompany = options.selectedCompany;
    bridgeOptions.browsers = std::move(browsers);
    bridgeOptions.home = options.home;
    auto bridge = OfficeBridge::create(engine, std::move(bridgeOptions));

    auto serverOptions = CompanionServer::optionsFromEnvironment(engine->paths().appSupport);
    serverOptions.readSwitch = options.readSwitch;
    serverOptions.writeSwitch = options.writeSwitch;
    serverOptions.liveFeed = engine->live();
    // The server keeps this function in its options for life, so it holds the database weakly and
    // does not prolong its lifetime. Once the database is gone the list is empty. Errors from the
    // read are caught in CompanionServer::start().
    std::weak_ptr<AppDatabase> weakDb = engine->db();
    serverOptions.openRuns = [weakDb] {
        std::vector<LiveTracker::OpenRun> out;
        auto db = weakDb.lock();
        if (!db) return out;
        for (const auto& run : db->read([](Connection& c) { return Q::openRuns(c); }))
            out.push_back(LiveTracker::OpenRun{run.sessionId, run.employeeId});
        return out;
    };
    // Runs after everything above is filled in, so it can replace any option, the switches and the
    // live feed included.
    if (options.adjust) options.adjust(serverOptions);
    auto advertiser = options.advertiser ? std::move(options.advertiser) : makeAvahiAdvertiser();
    auto server = CompanionServer::create(runtime, bridge, std::move(advertiser), std::move(serverOptions));
    // The constructor is private, which make_shared cannot reach. The bridge was copied into the
    // server before this move, so both share it.
    return std::shared_ptr<CompanionService>(new CompanionService(std::move(bridge), std::move(server)));
}

CompanionService::CompanionService(std::shared_ptr<OfficeBridge> bridge, std::shared_ptr<CompanionServer> server)
    : bridge_(std::move(bridge)), server_(std::move(server)) {}

CompanionService::~CompanionService() = default;

void CompanionService::setOnPaired(std::function<void(const PairedDevice&)> callback) {
    server_->setOnPaired(std::move(callback));
}

void CompanionService::startIfEnabled() { server_->startIfEnabled(); }
bool CompanionService::isEnabled() const { return server_->isEnabled(); }
void CompanionService::setEnabled(bool on) { server_->setEnabled(on); }
void CompanionService::stop(std::function<void()> done) { server_->stop(std::move(done)); }

} // namespace didid
