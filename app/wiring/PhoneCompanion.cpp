#include "app/wiring/PhoneCompanion.h"

#include "companion/CompanionService.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/model/AppSettings.h"

namespace didid {

PhoneCompanion::PhoneCompanion(Runtime& runtime, std::shared_ptr<OfficeEngine> engine,
                               std::shared_ptr<BrowserHub> browsers, AppSettings& settings)
    : context_(std::make_unique<QObject>()), anchor_(MainAnchor::make(context_.get())),
      shared_(std::make_shared<Shared>()) {
    {
        MutexLock l(shared_->mutex);
        shared_->selected = settings.string("selectedCompany");
    }
    CompanionService::Options o;
    // The switch is read and written on the main thread (start-up and settings).
    o.readSwitch = [&settings]() -> std::optional<bool> {
        if (!settings.string("companion.enabled")) return std::nullopt;
        return settings.boolean("companion.enabled");
    };
    o.writeSwitch = [&settings](bool on) { settings.set("companion.enabled", on); };
    o.selectedCompany = [shared = shared_]() -> std::optional<std::string> {
        MutexLock l(shared->mutex);
        return shared->selected;
    };
    service_ = CompanionService::create(runtime, std::move(engine), std::move(browsers), std::move(o));
    service_->setOnPaired([shared = shared_, anchor = anchor_](const PairedDevice& device) {
        anchor->post([shared, name = device.name] {
            std::function<void(std::string)> handler;
            {
                MutexLock l(shared->mutex);
                handler = shared->onPaired;
            }
            if (handler) handler(name);
        });
    });
}

PhoneCompanion::~PhoneCompanion() {
    anchor_->clear();
    service_->setOnPaired({});
}

void PhoneCompanion::setOnPaired(std::function<void(std::string)> handler) {
    MutexLock l(shared_->mutex);
    shared_->onPaired = std::move(handler);
}

void PhoneCompanion::startIfEnabled() { service_->startIfEnabled(); }

void PhoneCompanion::stop(std::function<void()> done) { service_->stop(std::move(done)); }

void PhoneCompanion::setSelectedCompany(std::optional<std::string> companyId) {
    MutexLock l(shared_->mutex);
    shared_->selected = std::move(companyId);
}

} // namespace didid
