#pragma once

// The services the pages share over the open workspace: its logins (the vault), its
// outside apps, the docs library and the index of project files the composers' mentions
// read. The model owns them through this object and never includes the pages' folders;
// pages reach them here. Main thread only.

#include <memory>
#include <optional>
#include <string>

class QObject;

namespace didid {

class AppsCenter;
struct AppServices;
class DocsLibrary;
class ProjectFileIndex;
class Runtime;
struct StartEnvironment;
class VaultCenter;

class PageServices {
public:
    // Built over the model's services; `runtime` is the one the model runs on.
    PageServices(const AppServices& services, Runtime* runtime, const StartEnvironment& env);
    ~PageServices();
    PageServices(const PageServices&) = delete;
    PageServices& operator=(const PageServices&) = delete;

    // The open workspace's logins.
    VaultCenter& vault() const { return *vault_; }
    // The open workspace's outside apps and the tool-integration key.
    AppsCenter& apps() const { return *apps_; }
    // The same as QML reads it, for those that do not include the apps' folder.
    QObject* appsObject() const;
    // The docs library the pages point at the model's docs folder; made empty.
    DocsLibrary& docs() const { return *docs_; }
    // The one index of project files every composer's mentions share (made on first use).
    ProjectFileIndex& projectFiles();

    // Start-up: the apps read their key.
    void start();
    // The workspace in view changed (or none is open).
    void setCompany(const std::optional<std::string>& company);

private:
    Runtime* runtime_;
    std::unique_ptr<DocsLibrary> docs_;
    std::unique_ptr<VaultCenter> vault_;
    std::unique_ptr<AppsCenter> apps_;
    std::unique_ptr<ProjectFileIndex> projectFiles_;
};

} // namespace didid
