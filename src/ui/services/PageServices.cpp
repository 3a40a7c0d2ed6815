/*
 * Builds the docs library, the vault centre and the apps centre from the program's services, and
 * passes the pages' requests on to the office engine. The engine is held weakly here and in the
 * callbacks given to the centres: each use locks it first and falls back to an empty result, or an
 * exception for a worktree cleanup, once it is gone. The project file index is made only when
 * first asked for. A change of company reaches the apps centre before the vault centre.
 */
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/VaultCrypto.h"
#include "git/GitHubCLI.h"
#include "ui/model/AppServices.h"
#include "ui/model/OfficeContext.h"
#include "ui/services/AppsCenter.h"
#include "ui/bridge/MainThread.h"
#include "ui/services/ProjectFileIndex.h"
#include "ui/services/DocsLibrary.h"
#include "ui/services/VaultCenter.h"

namespace didid {

namespace {
// The frames hold the engine weakly and never these services: they may outlive them.
asio::awaitable<void> cleanupWith(std::weak_ptr<OfficeEngine> weak, std::string taskId) {
    // Locked when the coroutine runs, not when it is made; the strong reference then stays in the
    // frame and keeps the engine alive until the cleanup ends.
    auto engine = weak.lock();
    if (!engine) throw std::runtime_error("The office isn't running.");
    co_await engine->cleanupWorktree(std::move(taskId));
}

// Taken by value, so the frame owns it while the status call is suspended.
asio::awaitable<bool> signedInWith(GitHubCLI gh) { co_return co_await gh.authStatus(); }
} // namespace

PageServices::PageServices(const AppServices& services, Runtime* runtime, const StartEnvironment& env)
    : runtime_(runtime), engine_(services.engine) {
    docs_ = std::make_unique<DocsLibrary>(runtime, services.timers);
    VaultCenterServices v;
    v.runtime = runtime;
    v.db = services.db;
    v.office = services.office.get();
    // Looked up at each call instead of stored, so the vault centre does not keep the engine alive
    // through it.
    v.crypto = [engine = std::weak_ptr<OfficeEngine>(services.engine)]() -> std::shared_ptr<VaultCrypto> {
        auto e = engine.lock();
        return e ? e->vault() : nullptr;
    };
    v.browser = services.browser;
    v.timers = services.timers;
    v.demo = env.demoVault();
    vault_ = std::make_unique<VaultCenter>(std::move(v));
    AppsCenterServices a;
    a.runtime = runtime;
    a.db = services.db;
    a.office = services.office.get();
    a.timers = services.timers;
    a.screenshotRun = env.screenshotRun();
    // Without an engine the hooks below stay unset, and the apps centre is still built.
    if (auto engine = services.engine) {
        std::weak_ptr<OfficeEngine> weak = engine;
        a.client = [weak]() -> std::shared_ptr<ComposioClient> {
            auto e = weak.lock();
            return e ? e->composio() : nullptr;
        };
        a.install = [weak](std::shared_ptr<ComposioClient> client) {
            if (auto e = weak.lock()) e->setComposio(std::move(client));
        };
        // The endpoints are read anew for each client; default ones are used once the engine is
        // gone.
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
    // Needs a runtime, as the pointer is dereferenced here; later calls return the same index.
    if (!projectFiles_) projectFiles_ = std::make_unique<ProjectFileIndex>(*runtime_);
    return *projectFiles_;
}

std::optional<Git> PageServices::git() const {
    auto engine = engine_.lock();
    if (!engine) return std::nullopt;
    return engine->git();
}

std::optional<ToolPaths> PageServices::toolPaths() const {
    auto engine = engine_.lock();
    return engine ? engine->toolPaths() : std::nullopt;
}

asio::awaitable<void> PageServices::cleanupWorktree(std::string taskId) const {
    // The weak pointer is copied into the coroutine's frame at this call, so the awaitable may
    // still run after these services are destroyed.
    return cleanupWith(engine_, std::move(taskId));
}

void PageServices::askGitHubSignIn(std::shared_ptr<MainAnchor> anchor,
                                   std::function<void(std::optional<bool>)> answer) const {
    auto engine = engine_.lock();
    auto gh = engine ? engine->gh() : std::nullopt;
    // Nothing can be asked without the tool, the engine or a runtime: the callback then runs at
    // once, before this call returns, with no value.
    if (!gh || !runtime_) return answer(std::nullopt);
    startJob<bool>(std::move(anchor), *runtime_, JobKind::read, signedInWith(std::move(*gh)),
                       [answer = std::move(answer)](std::optional<bool> signedIn, std::exception_ptr) {
                           // A job that ends without a value, for instance by an exception, counts
                           // as not signed in; an empty answer is kept for the case above.
                           answer(signedIn.value_or(false));
                       });
}

QObject* PageServices::appsObject() const { return apps_.get(); }

void PageServices::start() { apps_->start(); }

void PageServices::setCompany(const std::optional<std::string>& company) {
    apps_->setCompany(company);
    vault_->setCompany(company);
}

} // namespace didid
