#pragma once

// The services the pages share over the open workspace: its logins (the vault), its
// outside apps, the docs library, the index of project files the composers' mentions
// read, and the few tools of the engine a page runs itself (git, the GitHub sign-in
// check). The model owns them through this object and never includes the pages' folders;
// pages reach them here and never the engine. Main thread only.

#include "agent/process/ExecutableLocator.h"
#include "git/Git.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace didid {

class AppsCenter;
struct AppServices;
class DocsLibrary;
class MainAnchor;
class OfficeEngine;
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

    // ---- The engine's tools (none in an office without the engine, a page test's)
    // The git the engine runs (its found executable and environment).
    std::optional<Git> git() const;
    // The tools the engine found.
    std::optional<ToolPaths> toolPaths() const;
    // Saves the task worktree's uncommitted work as a patch and removes the worktree;
    // throws on failure, and without the engine.
    asio::awaitable<void> cleanupWorktree(std::string taskId) const;
    // Whether the GitHub tool is signed in, told to `answer` while `anchor` lives: none
    // (at once) without the engine or the tool, false when the check failed.
    void askGitHubSignIn(std::shared_ptr<MainAnchor> anchor, std::function<void(std::optional<bool>)> answer) const;

    // Start-up: the apps read their key.
    void start();
    // The workspace in view changed (or none is open).
    void setCompany(const std::optional<std::string>& company);

private:
    Runtime* runtime_;
    std::weak_ptr<OfficeEngine> engine_;
    std::unique_ptr<DocsLibrary> docs_;
    std::unique_ptr<VaultCenter> vault_;
    std::unique_ptr<AppsCenter> apps_;
    std::unique_ptr<ProjectFileIndex> projectFiles_;
};

} // namespace didid
