#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/VaultCrypto.h"
#include "ui/app/AppModel.h"
#include "ui/app/OfficeContext.h"
#include "ui/apps/AppsCenter.h"
#include "ui/composer/ProjectFileIndex.h"
#include "ui/docs/DocsLibrary.h"
#include "ui/vault/VaultCenter.h"

namespace didid {

PageServices::PageServices(const AppServices& services, Runtime* runtime, const StartEnvironment& env)
    : runtime_(runtime) {
    docs_ = std::make_unique<DocsLibrary>(runtime, services.timers);
    VaultCenterServices v;
    v.runtime = runtime;
    v.db = services.db;
    if (services.office) v.service = services.office->service();
    v.crypto = [engine = std::weak_ptr<OfficeEngine>(services.engine)]() -> std::shared_ptr<VaultCrypto> {
        auto e = engine.lock();
        return e ? e->vault() : nullptr;
    };
    v.browser = services.browser;
    v.timers = services.timers;
    v.demo = env.demoVault();
    if (auto* office = services.office.get()) v.report = [office](const std::string& text) { office->report(text); };
    vault_ = std::make_unique<VaultCenter>(std::move(v));
    AppsCenterServices a;
    a.runtime = runtime;
    a.db = services.db;
    if (services.office) a.service = services.office->service();
    a.timers = services.timers;
    if (auto* office = services.office.get()) a.report = [office](const std::string& text) { office->report(text); };
    a.screenshotRun = env.screenshotRun();
    if (auto engine = services.engine) {
        std::weak_ptr<OfficeEngine> weak = engine;
        a.client = [weak]() -> std::shared_ptr<ComposioClient> {
            auto e = weak.lock();
            return e ? e->composio() : nullptr;
        };
        a.install = [weak](std::shared_ptr<ComposioClient> client) {
            if (auto e = weak.lock()) e->setComposio(std::move(client));
        };
        a.makeClient = [weak, rt = &engine->runtime()](const std::string& key) {
            auto e = weak.lock();
            return std::make_shared<ComposioClient>(*rt, key, e ? e->composioEndpoints() : ComposioEndpoints{});
        };
        a.secrets = &engine->secrets();
        a.user = [weak]() -> std::string {
            auto e = weak.lock();
            return e ? e->composioUser() : std::string();
        };
        a.endpoints = engine->composioEndpoints();
    }
    apps_ = std::make_unique<AppsCenter>(std::move(a));
}

PageServices::~PageServices() {
    // The centres go before the library and the index, as the model let them go before.
    vault_.reset();
    apps_.reset();
}

ProjectFileIndex& PageServices::projectFiles() {
    if (!projectFiles_) projectFiles_ = std::make_unique<ProjectFileIndex>(*runtime_);
    return *projectFiles_;
}

QObject* PageServices::appsObject() const { return apps_.get(); }

void PageServices::start() { apps_->start(); }

void PageServices::setCompany(const std::optional<std::string>& company) {
    apps_->setCompany(company);
    vault_->setCompany(company);
}

} // namespace didid
