/*
 * Puts the companion service and its server behind the port that the Mobile pane's model talks to.
 * Calls from the pane go down on the main thread, through the service for the switch, start and
 * stop, and through the inner port for pairing, addresses and removals. News comes back the other
 * way: a callback on the service or server posts through a main-thread anchor, and the posted step
 * looks up the current handler and runs it. State needed on both sides sits in a mutex-guarded
 * block held by shared pointer, so callbacks capture that block and never the port itself.
 */
#include "app/wiring/PhoneCompanion.h"

#include "app/wiring/StartWait.h"
#include "companion/CompanionService.h"
#include "core/runtime/Runtime.h"
#include "core/text/ErrorText.h"
#include "link/LinkPairing.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/model/AppSettings.h"

#include <asio/post.hpp>

#include <cstdio>
#include <future>

namespace didid {

PhoneCompanion::PhoneCompanion(Runtime& runtime, std::shared_ptr<OfficeEngine> engine,
                               std::shared_ptr<BrowserHub> browsers, AppSettings& settings)
    : context_(std::make_unique<QObject>()), anchor_(MainAnchor::make(context_.get())),
      shared_(std::make_shared<Shared>()) {
    {
        MutexLock l(shared_->mutex);
        shared_->selected = settings.string("selectedCompany");
    }
    // The switch callbacks hold `settings` by reference, so it must outlive the service.
    CompanionService::Options o;
    // The switch is read and written on the main thread (start-up and settings).
    o.readSwitch = [&settings]() -> std::optional<bool> {
        // An absent key gives nullopt, which keeps "never chosen" apart from a stored false.
        if (!settings.string("companion.enabled")) return std::nullopt;
        return settings.boolean("companion.enabled");
    };
    o.writeSwitch = [&settings](bool on) { settings.set("companion.enabled", on); };
    o.selectedCompany = [shared = shared_]() -> std::optional<std::string> {
        MutexLock l(shared->mutex);
        return shared->selected;
    };
    // The companion's store reads its file and may save it at once: made off this (the GUI)
    // thread while it waits, as the engine is.
    service_ = onStartThread(
        [&] { return CompanionService::create(runtime, std::move(engine), std::move(browsers), std::move(o)); });
    // Made after the service because it wraps that service's server, sharing ownership of it.
    pane_ = std::make_unique<CompanionServerPort>(service_->server().shared_from_this());
    service_->setOnPaired([shared = shared_, anchor = anchor_](const PairedDevice& device) {
        anchor->post([shared, name = device.name] {
            std::function<void(std::string)> handler;
            {
                // The handler is copied under the lock and called after it is released, so a
                // handler that calls setOnPaired does not deadlock on the same mutex.
                MutexLock l(shared->mutex);
                handler = shared->onPaired;
            }
            if (handler) handler(name);
        });
    });
}

// Members go in reverse order of declaration, so after this body `pane_` is destroyed first and
// unhooks its change callback while `service_` is still held.
PhoneCompanion::~PhoneCompanion() {
    anchor_->clear();
    service_->setOnPaired({});
}

void PhoneCompanion::setOnPaired(std::function<void(std::string)> handler) {
    MutexLock l(shared_->mutex);
    // The handler is looked up at delivery, so a pairing already posted but not yet delivered goes
    // to the new one.
    shared_->onPaired = std::move(handler);
}

void PhoneCompanion::startIfEnabled() { service_->startIfEnabled(); }

void PhoneCompanion::stop(std::function<void()> done) { service_->stop(std::move(done)); }

void PhoneCompanion::setSelectedCompany(std::optional<std::string> companyId) {
    MutexLock l(shared_->mutex);
    shared_->selected = std::move(companyId);
}

// The port, pairing code and expiry keep their defaults when the server has none, so a view
// without a code means that no pairing was in the state read here.
CompanionView companionViewOf(const CompanionServer& server, bool enabled) {
    auto state = server.state();
    CompanionView v;
    v.enabled = enabled;
    v.running = state.running;
    if (state.port) v.port = *state.port;
    v.advertisedName = state.advertisedName;
    v.lastError = state.lastError;
    v.connected = state.connected;
    for (const auto& d : state.devices)
        v.phones.push_back({d.id, d.name, d.fingerprint(), d.pairedAt, d.lastSeenAt});
    if (state.pairing) {
        v.code = state.pairing->code;
        v.expiresAt = state.pairing->expiresAt;
    }
    v.serverName = server.serverName();
    v.fingerprint = server.fingerprint();
    return v;
}

std::optional<CompanionView> PhoneCompanion::view() const {
    return companionViewOf(service_->server(), service_->isEnabled());
}

void PhoneCompanion::setEnabled(bool on) { service_->setEnabled(on); }

void PhoneCompanion::setOnChange(std::function<void()> handler) { pane_->setOnChange(std::move(handler)); }

void PhoneCompanion::openPairingWindow(bool fresh) { pane_->openPairingWindow(fresh); }

std::optional<std::string> PhoneCompanion::pairingLink() { return pane_->pairingLink(); }

std::vector<std::string> PhoneCompanion::localAddresses() const { return pane_->localAddresses(); }

void PhoneCompanion::revoke(const std::string& phoneId) { pane_->revoke(phoneId); }

CompanionServerPort::CompanionServerPort(std::shared_ptr<CompanionServer> server)
    : server_(std::move(server)), context_(std::make_unique<QObject>()), anchor_(MainAnchor::make(context_.get())),
      shared_(std::make_shared<Shared>()) {
    // Bursts of changes (a phone connecting touches several things) reach the pane once.
    server_->setOnChange([shared = shared_, anchor = anchor_] {
        {
            MutexLock l(shared->mutex);
            // With three changes before the main thread gets to run, the first sets the flag and
            // posts, the other two return here, and the handler runs once.
            if (shared->changePosted) return;
            shared->changePosted = true;
        }
        anchor->post([shared] {
            std::function<void()> handler;
            {
                MutexLock l(shared->mutex);
                // Cleared before the handler runs: a change arriving while the handler reads the
                // server then posts again instead of being lost.
                shared->changePosted = false;
                handler = shared->onChange;
            }
            if (handler) handler();
        });
    });
}

CompanionServerPort::~CompanionServerPort() {
    anchor_->clear();
    server_->setOnChange({});
}

void CompanionServerPort::setOnChange(std::function<void()> handler) {
    MutexLock l(shared_->mutex);
    shared_->onChange = std::move(handler);
}

void CompanionServerPort::stop(std::function<void()> done) { server_->stop(std::move(done)); }

void CompanionServerPort::openPairingWindow(bool fresh) {
    if (fresh) server_->newPairingWindow();
    else server_->currentPairingWindow();
}

std::optional<std::string> CompanionServerPort::pairingLink() {
    auto payload = server_->pairingPayload();
    // Without a payload there is no link to show, and the caller gets nullopt.
    if (!payload) return std::nullopt;
    return payload->url();
}

std::vector<std::string> CompanionServerPort::localAddresses() const { return CompanionServer::localAddresses(); }

// The store saves its file: on the pool, never on the pane's (GUI) thread; the pane hears of
// the removal through the server's change.
void CompanionServerPort::revoke(const std::string& phoneId) {
    // Among the interface's jobs, so a quit waits for the save.
    const JobHandle started = startJob<std::monostate>(
        server_->runtime(), JobKind::write,
        [server = server_, phoneId] {
            // The job holds its own reference to the server, so the removal can finish after this
            // port is gone.
            server->revoke(phoneId, true);
            return std::monostate{};
        },
        [where = std::string("companion.revoke"), &runtime = server_->runtime()](std::optional<std::monostate>,
                                                                                 std::exception_ptr failure) {
            if (failure) runtime.report(where, describeException(failure, "Unknown error"));
        });
    // An empty handle means the job was not accepted, so neither callback will report anything and
    // the message is printed here.
    if (!started) std::fprintf(stderr, "didid: a phone's removal asked for after the quit began was not done\n");
}

} // namespace didid
