/*
 * Keeps a company's projects and repositories as database rows and links the two. Repositories are
 * matched by resolved path, so one folder reached by two spellings isn't added twice through
 * ensureRepo or addRepo; the rows themselves keep the path as it was passed in. Creating a project
 * and changing one publish a memory change for the company once the write is done, while the
 * repository functions only touch rows.
 */
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/model/Audit.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "git/Git.h"

#include <filesystem>

namespace didid {

namespace fs = std::filesystem;

namespace {

// The folder's own name, also for a path written with a trailing "/".
std::string lastComponent(const std::string& path) {
    fs::path p(path);
    // For "/work/app/" the filename is empty, so the parent "/work/app" is used and the result is
    // "app".
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

} // namespace

// Follows links and removes ".." so that two paths to one folder compare equal. Parts that don't
// exist are kept as written, and when resolving fails the path is only tidied as text, so this
// doesn't throw for a missing folder.
std::string OfficeService::realPath(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) resolved = fs::path(path);
    return resolved.lexically_normal().string();
}

// Runs inside the caller's write, so the slug search, a new repository row and the project row
// succeed or fail together.
Project OfficeService::writeProject(Connection& db, const std::string& company, const std::string& name,
                                    const std::optional<std::string>& path, const std::optional<SpaceTheme>& theme,
                                    const std::string& notes) const {
    this->company(db, company);
    Project project = Project::make(newId(), company, officetext::name(name, "project name"), path, theme, notes,
                                    Q::projectCount(db, company), clock_);
    const std::string base = project.slug;
    // The number is added to the base, not to the last try: if "site" and "site-2" are taken, the
    // next slug is "site-3" and not "site-2-3".
    for (int n = 2; Q::projectSlugTaken(db, company, project.slug); ++n) project.slug = base + "-" + std::to_string(n);

    // With an error code, a path that can't be looked at counts as having no repository instead of
    // throwing. A .git that is a file, as in a linked worktree, passes the test too.
    std::error_code ec;
    if (path && fs::exists(fs::path(*path) / ".git", ec)) {
        // An existing row is reused, so several projects can share one repository. A new row gets
        // "main" and no remote; neither is read from the folder.
        auto repo = Q::repoAtPath(db, company, *path);
        if (!repo) {
            repo = Repo::make(newId(), company, lastComponent(*path), *path, "main", std::nullopt, clock_);
            db.insert(*repo);
        }
        project.repoId = repo->id;
    }
    db.insert(project);
    db.insert(AuditLog::make(company, "ceo", "create_project", name, clock_));
    return project;
}

Project OfficeService::createProject(const std::string& company, const std::string& name,
                                     const std::optional<std::string>& path, const std::optional<SpaceTheme>& theme,
                                     const std::string& notes) {
    Project project = db_->write([&](Connection& db) { return writeProject(db, company, name, path, theme, notes); });
    // The docs folder lies under both slugs, and the project's is final only after the write, so
    // the folder is made here.
    auto row = db_->read([&](Connection& db) { return Q::byId<Company>(db, company); });
    if (row) {
        try {
            Paths::ensure(paths_.projectDocsDir(row->slug, project.slug));
        } catch (...) {
            // The project works without its docs folder.
        }
    }
    OfficeEffects fx;
    fx.memoryChanged.push_back(company);
    publish(fx);
    return project;
}

// Publishes only when a field really changed; the write returns nothing for an equal row. Renaming
// leaves the slug alone, so the docs folder is still found.
void OfficeService::updateProject(const std::string& id, const ProjectChange& change) {
    std::optional<std::string> changedIn = db_->write([&](Connection& db) -> std::optional<std::string> {
        auto stored = Q::byId<Project>(db, id);
        if (!stored) throw DatabaseError(0, "No project row " + id + " to update.");
        Project project = *stored;
        applyChange(project.name, officetext::name(change.name, "project name"));
        applyChange(project.path, change.path);
        applyChange(project.theme, change.theme);
        applyChange(project.notes, change.notes);
        applyChange(project.sort, change.sort);
        if (project == *stored) return std::nullopt;
        db.update(project);
        return project.companyId;
    });
    if (!changedIn) return;
    OfficeEffects fx;
    fx.memoryChanged.push_back(*changedIn);
    publish(fx);
}

void OfficeService::archiveProject(const std::string& id) {
    db_->write([&](Connection& db) {
        auto project = Q::byId<Project>(db, id);
        if (!project) return;
        // The count still includes this project when it is active, so the last one gives 1 and is
        // refused.
        if (Q::unarchivedProjectCount(db, project->companyId) < 2)
            throw OfficeError::invalid("A workspace needs at least one project.");
        project->archivedAt = now();
        db.update(*project);
    });
}

// Finds the repository of a folder or adds it, then links the project if one is given. Calling it
// again for the same folder returns the existing row, where addRepo would throw.
Repo OfficeService::ensureRepo(const std::string& company, const std::optional<std::string>& project,
                               const std::string& top, const std::optional<std::string>& fixBranch,
                               const std::optional<std::string>& remote) {
    if (!top.starts_with("/")) throw OfficeError::invalid("Not a repository folder: " + top);
    const std::string real = realPath(top);
    return db_->write([&](Connection& db) {
        this->company(db, company);
        std::optional<Repo> repo;
        for (auto& r : Q::repos(db, company))
            if (realPath(r.path) == real) {
                repo = std::move(r);
                break;
            }
        if (!repo) repo = Repo::make(newId(), company, lastComponent(top), top, fixBranch.value_or("main"), remote, clock_);
        // Also replaces the branch of a row found above; without fixBranch that row keeps its own.
        if (fixBranch) repo->defaultBranch = *fixBranch;
        // Filled in later only with a network URL: a folder here that origin names now may be
        // one an agent set, and a local transport runs that folder's own settings and hooks.
        if (!repo->remoteURL && remote && !remote->empty() && !Git::isLocalRemote(*remote)) repo->remoteURL = remote;
        db.upsert(*repo);
        // A project of another workspace is treated like one that does not exist.
        if (project)
            if (auto p = Q::projectIn(db, *project, company); p && p->repoId != repo->id) {
                p->repoId = repo->id;
                db.update(*p);
            }
        return *repo;
    });
}

Repo OfficeService::addRepo(const std::string& company, const std::string& root, const std::string& defaultBranch,
                            const std::optional<std::string>& remote) {
    if (!root.starts_with("/")) throw OfficeError::invalid("Not a repository folder: " + root);
    const std::string real = realPath(root);
    return db_->write([&](Connection& db) {
        this->company(db, company);
        // Both spellings are resolved, so a link to a folder that is already listed is refused as
        // well.
        for (const auto& r : Q::repos(db, company))
            if (r.path == root || realPath(r.path) == real)
                throw OfficeError::invalid(lastComponent(root) + " is already added.");
        std::optional<std::string> origin = remote;
        // An empty remote is stored as none, because registerRemote takes any stored value as an
        // existing remote and refuses to set one.
        if (origin && origin->empty()) origin.reset();
        Repo repo = Repo::make(newId(), company, lastComponent(root), root, defaultBranch, origin, clock_);
        db.insert(repo);
        return repo;
    });
}

// Changes just these three settings; path, default branch and remote can't be edited through here.
void OfficeService::updateRepo(const std::string& id, const RepoChange& change) {
    db_->write([&](Connection& db) {
        auto stored = Q::byId<Repo>(db, id);
        if (!stored) throw DatabaseError(0, "No repository row " + id + " to update.");
        Repo repo = *stored;
        applyChange(repo.preservePatterns, change.preservePatterns);
        applyChange(repo.setupScript, change.setupScript);
        applyChange(repo.prRequiresApproval, change.prRequiresApproval);
        if (!(repo == *stored)) db.update(repo);
    });
}

// Sets a remote once and never replaces one. A missing repository and one of another company give
// the same error, so the caller can't tell them apart.
Repo OfficeService::registerRemote(const std::string& company, const std::string& id, const std::string& url) {
    if (url.empty()) throw OfficeError::invalid("A remote needs a URL.");
    return db_->write([&](Connection& db) {
        auto repo = Q::byId<Repo>(db, id);
        if (!repo || repo->companyId != company) throw OfficeError::invalid("That repository isn't in this workspace.");
        if (repo->remoteURL) throw OfficeError::invalid(repo->name + " has a remote already: " + *repo->remoteURL);
        repo->remoteURL = url;
        db.update(*repo);
        return *repo;
    });
}

void OfficeService::removeRepo(const std::string& id) {
    db_->write([&](Connection& db) {
        // Cleared before the delete, so no default is left naming a row that is gone.
        Q::clearDefaultRepo(db, id);
        Q::deleteById<Repo>(db, id);
    });
}

} // namespace didid
