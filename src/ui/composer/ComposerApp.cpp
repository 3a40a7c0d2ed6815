/*
 * Builds a ComposerModel joined to the application: the ports are closures over the application
 * model and the file index, so the composer itself needs to know neither. The closures hold
 * guarded pointers and give false, nothing or an empty list, or just return, once their target is
 * gone. The caller's extend runs after the standard ports are filled and before the model takes
 * them, so it can add ports or replace them.
 */
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/model/AppSettings.h"
#include "ui/services/PageServices.h"
#include "ui/services/DocsLibrary.h"
#include "ui/composer/ComposerModel.h"
#include "ui/services/ProjectFileIndex.h"

#include <QPointer>

namespace didid {

ComposerModel* ComposerModel::forApp(AppModel& model, ProjectFileIndex& index, Employee employee,
                                     std::optional<std::string> session, QObject* parent,
                                     const std::function<void(ComposerPorts&)>& extend) {
    QPointer<AppModel> app(&model);
    QPointer<ProjectFileIndex> files(&index);
    ComposerPorts ports;
    ports.send = [app, id = employee.id, session](std::string text, bool interrupt, std::function<void(bool)> sent) {
        if (!app) return sent(false);
        app->conversations().sendChat(id, text, session, interrupt, std::move(sent));
    };
    ports.importAttachments = [app, employee](std::vector<std::filesystem::path> tray,
                                              std::function<void(ComposerPorts::Stored)> done) {
        if (!app) return done(std::nullopt);
        app->conversations().importChatAttachments(std::move(tray), employee, std::move(done));
    };
    ports.people = [app] { return app ? app->snap().employees : std::vector<Employee>{}; };
    ports.projectFolder = [app]() -> std::optional<std::string> {
        const Project* project = app ? app->currentProject() : nullptr;
        if (!project || !project->path || project->path->empty()) return std::nullopt;
        return project->path;
    };
    ports.listProjectFiles = [app, files](const std::string& folder, std::function<void(ComposerPorts::Listing)> done) {
        if (!app || !files) return;
        files->files(folder, app->pages().git().value_or(Git{}), std::move(done));
    };
    // The docs library the docs page follows: its files may be mentioned.
    ports.docsRoot = [app]() -> std::optional<std::string> {
        if (!app || !app->pages().docs().root()) return std::nullopt;
        return app->pages().docs().root()->string();
    };
    ports.docs = [app] {
        std::vector<std::string> names;
        if (!app) return names;
        for (const auto& item : app->pages().docs().items())
            if (!item.isFolder) names.push_back(item.relativePath);
        return names;
    };
    ports.takePrefill = [app]() -> std::optional<std::string> {
        // The text is copied out before the application's own copy is cleared, so one composer
        // gets it. If clearing signals a change, the repeated call finds nothing and ends there.
        if (!app) return std::nullopt;
        auto text = app->composerPrefill();
        if (text) app->setComposerPrefill(std::nullopt);
        return text;
    };
    // The draft stays with its chat until it is sent or cleared, across pages and restarts.
    const std::string draftKey = "chatDraft." + employee.id + "." + session.value_or("office");
    // For employee "e1" the office chat's key is "chatDraft.e1.office", and side chat "s7" has
    // "chatDraft.e1.s7".
    ports.keptDraft = [app, draftKey] { return app ? app->settings().string(draftKey).value_or("") : std::string(); };
    ports.keepDraft = [app, draftKey](const std::string& draft) {
        if (!app) return;
        // A missing key reads back as an empty draft, so removing it loses nothing and leaves no
        // empty entries in the settings.
        if (draft.empty())
            app->settings().remove(draftKey);
        else
            app->settings().setString(draftKey, draft);
    };
    if (extend) extend(ports);
    // employee and session are moved away here; the ports and draftKey above had to take their
    // copies first.
    auto* composer = new ComposerModel(std::move(employee), std::move(session), std::move(ports), model.runtime(), parent);
    QObject::connect(&model, &AppModel::composerPrefillChanged, composer, &ComposerModel::takePrefill);
    // Whenever the project in view changes, its files are asked for again.
    QObject::connect(&model, &AppModel::selectedProjectIdChanged, composer, [composer] {
        // With no mention open there is nothing to refresh: opening one loads the files anyway.
        if (composer->mentionOpen()) composer->loadProjectFiles();
    });
    // The connection reports later changes only, so a prefill already waiting is fetched by hand.
    // It replaces the kept draft that the constructor loaded.
    composer->takePrefill();
    return composer;
}

} // namespace didid
