#include "ui/git/GitModel.h"
#include "ui/git/GitModelParts.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/QInterface.h"
#include "core/text/ErrorText.h"
#include "ui/git/GitRules.h"

#include <asio/error.hpp>

#include <filesystem>
#include <system_error>

// The git model's reading of its folder: whether it is a repository (and registering the
// project's with the office), then the status and what hangs on it, on every refresh.

namespace didid {

struct GitModel::RefreshPlan {
    Git git;
    std::string root;
    std::string folder;
    bool full = false;
    bool isMain = true;
    std::optional<std::string> base;
    std::string signature;
    std::optional<std::string> headSeen;
    bool review = false;
    std::vector<std::string> watched;
};

struct GitModel::RefreshResult {
    bool statusRead = false;
    RepoStatus status;
    std::optional<std::string> signature;  // present when the working diff was reloaded
    std::string rawDiff;
    std::vector<FileDiff> files;
    std::optional<git_model::HistoryRead> history;
    std::optional<std::vector<BranchInfo>> branches;
    std::optional<std::vector<FileDiff>> review;
    std::optional<std::vector<WorktreeEntry>> worktrees;
    // Which watched folders exist.
    std::optional<std::set<std::string>> present;
    // The resolved forms of the root, the watched folders and the worktrees.
    folders::Resolved resolved;
    // Why the working diff or the review could not be read (what was shown stays).
    std::optional<std::string> diffError;
};

// ---- Load

namespace {

struct LoadRead {
    std::optional<std::string> root;
    std::string defaultBranch = "main";
    // origin's URL as the settings hold it: shown, never stored by a load.
    std::optional<std::string> remote;
    // The repository's record, and the remote registered with it: fetch, pull and push reach it alone.
    std::optional<std::string> repoId;
    std::optional<std::string> registered;
};

// Throws when git cannot read the folder: a broken git or repository is never taken for
// "not a repository", and no branch or remote is guessed, shown or stored.
asio::awaitable<LoadRead> readLoad(Git git, std::string folder, bool isMain, std::string company,
                                   std::string projectId, std::shared_ptr<AppDatabase> db,
                                   std::shared_ptr<OfficeService> service) {
    LoadRead out;
    if (!co_await git.isRepo(folder)) co_return out;
    out.root = co_await git.topLevel(folder);
    const std::string root = *out.root;
    out.defaultBranch = co_await git.defaultBranch(root);
    out.remote = co_await git.remoteURL(root);
    if (!db) co_return out;
    // Registers the repository with the office; a failure is reported and never keeps the
    // page from loading.
    auto& rt = git.rt();
    std::exception_ptr failed;
    try {
        // A task's worktree belongs to the repository of its main checkout.
        std::string mainRoot = root;
        if (!isMain)
            for (const auto& entry : co_await git.worktrees(root))
                if (entry.isMain) mainRoot = entry.path;
        auto record = co_await rt.offload([db, company, mainRoot]() -> std::optional<Repo> {
            auto real = OfficeService::realPath(mainRoot);
            auto repos = db->read([&](Connection& c) { return Q::companyRepos(c, company); });
            for (auto& r : repos)
                if (OfficeService::realPath(r.path) == real) return r;
            return std::nullopt;
        });
        if (isMain && service) {
            // Only a stored branch that no longer exists is corrected.
            std::optional<std::string> fix = out.defaultBranch;
            if (record && co_await git.refExists(root, record->defaultBranch)) fix.reset();
            // Agents set origin (and URL rewrites) as they like: only the CEO's confirmation
            // registers a remote.
            record = co_await rt.offload([service, company, projectId, root, fix] {
                return std::optional<Repo>(service->ensureRepo(company, projectId, root, fix, std::nullopt));
            });
        }
        if (record) {
            out.repoId = record->id;
            out.registered = record->remoteURL;
        }
    } catch (const std::system_error& e) {
        // Cancelled at the quit: nothing failed.
        if (e.code() != asio::error::operation_aborted) failed = std::current_exception();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) rt.report("git.registerRepository", describeException(failed), company);
    co_return out;
}

} // namespace

void GitModel::load(std::function<void()> done) {
    if (!services_.runtime) {
        if (done) done();
        return;
    }
    // A read: the quit cancels it, and a registration it did not reach comes with the next load.
    startJob<LoadRead>(
        anchor(), runtime(), JobKind::read,
        readLoad(git(), folder_, isMain_, company_, projectId_, office() ? office()->database() : nullptr,
                 office() ? office()->service() : nullptr),
        [this, done = std::move(done)](std::optional<LoadRead> read, std::exception_ptr failure) mutable {
            setReadError(failure ? std::optional("Git could not read this folder: " + GitRules::friendly(failure))
                                 : std::nullopt);
            if (!read || !read->root) {
                setRoot(std::nullopt);
                setChecked(true);
                if (done) done();
                return;
            }
            setRoot(read->root);
            setDefaultBranch(read->defaultBranch);
            setHasRemote(read->remote && !read->remote->empty());
            setRemotes(read->repoId, read->registered, read->remote);
            if (!isMain_ && !base_) setBase(defaultBranch_);
            setChecked(true);
            refresh(true, std::move(done));
        });
}

// ---- Refresh

void GitModel::refresh(bool full, std::function<void()> done) {
    if (!root_ || removing_ || !services_.runtime) {
        if (done) done();
        return;
    }
    if (refreshing_) {
        // A poll while one runs is skipped; a full refresh runs after it.
        if (!full) {
            if (done) done();
            return;
        }
        fullPending_ = true;
        if (done) pendingWaiters_.push_back(std::move(done));
        return;
    }
    if (done) refreshWaiters_.push_back(std::move(done));
    startRefresh(full);
}

void GitModel::startRefresh(bool full) {
    refreshing_ = true;
    RefreshPlan plan{git(),     *root_,    folder_, full, isMain_, base_, signature_, headSeen_, reviewFiles_.has_value(),
                     watched_};
    auto work = [](RefreshPlan plan) -> asio::awaitable<RefreshResult> {
        RefreshResult out;
        auto& rt = plan.git.rt();
        try {
            out.status = co_await plan.git.repoStatus(plan.root);
            out.statusRead = true;
        } catch (const std::exception&) {
            // statusRead stays false: the previous state stays, and the next poll asks again.
            co_return out;
        }
        auto signature = co_await rt.offload(
            [status = out.status, root = plan.root] { return GitRules::changeSignature(status, root); });
        bool reviewNow = false;
        if (plan.full || signature != plan.signature) {
            std::exception_ptr failed;
            try {
                out.rawDiff = co_await plan.git.workingDiff(plan.root);
            } catch (const std::exception&) {
                failed = std::current_exception();
            }
            if (failed) {
                // The signature stays old, so the next poll reads the diff again.
                out.diffError = GitRules::friendly(failed);
            } else {
                out.signature = signature;
                out.files = co_await git_model::parseOff(rt, out.rawDiff);
            }
            reviewNow = !plan.isMain && plan.review;
        }
        if (plan.full || out.status.head != plan.headSeen) {
            out.history = co_await git_model::readHistory(plan.git, plan.root, 0, plan.isMain, plan.base);
            reviewNow = reviewNow || (!plan.isMain && plan.base && plan.review);
            try {
                out.branches = co_await plan.git.branches(plan.root);
            } catch (const std::exception&) {
                // The branches shown stay until git reads them again.
                out.branches.reset();
            }
        }
        if (reviewNow && plan.base) {
            std::exception_ptr failed;
            try {
                out.review = co_await git_model::readWorkDiff(plan.git, plan.root, plan.folder, out.status.branch,
                                                             *plan.base);
            } catch (const std::exception&) {
                failed = std::current_exception();
            }
            if (failed) out.diffError = GitRules::friendly(failed);
        }
        try {
            out.worktrees = co_await plan.git.worktrees(plan.root);
        } catch (const std::exception&) {
            // The list shown stays until git reads it again.
            out.worktrees.reset();
        }
        // Stats of folders that may sit on a slow disk: off the interface's thread. The page
        // tells its folders apart by their resolved forms, found here too.
        std::vector<std::string> named{plan.root, plan.folder};
        named.insert(named.end(), plan.watched.begin(), plan.watched.end());
        if (out.worktrees)
            for (const auto& w : *out.worktrees) named.push_back(w.path);
        auto found = co_await rt.offload([watched = plan.watched, named = std::move(named)] {
            std::set<std::string> present;
            for (const auto& path : watched) {
                std::error_code ec;
                if (std::filesystem::exists(path, ec)) present.insert(path);
            }
            folders::Resolved resolved;
            for (const auto& path : named)
                if (!path.empty() && !resolved.contains(path)) resolved[path] = folders::resolved(path);
            return std::make_pair(std::move(present), std::move(resolved));
        });
        if (!plan.watched.empty()) out.present = std::move(found.first);
        out.resolved = std::move(found.second);
        co_return out;
    };
    startJob<RefreshResult>(anchor(), runtime(), JobKind::read, work(std::move(plan)),
                           [this](std::optional<RefreshResult> result, std::exception_ptr) {
                               if (result) applyRefresh(std::move(*result));
                               finishRefresh();
                           });
}

void GitModel::applyRefresh(RefreshResult r) {
    if (!r.statusRead) return;
    auto head = r.status.head;
    setStatus(std::move(r.status));
    if (r.signature) {
        signature_ = *r.signature;
        rawDiff_ = std::move(r.rawDiff);
        setFiles(std::move(r.files));
    }
    if (r.history) {
        headSeen_ = head;
        setCommits(std::move(r.history->page));
        setHasMoreCommits(commits_.size() == static_cast<size_t>(historyPage));
        if (r.history->notInBase) setNotInBase(std::move(*r.history->notInBase));
        if (r.branches) setBranches(std::move(*r.branches));
    }
    if (r.review && reviewFiles_) setReviewFiles(std::move(r.review));
    bool folders = false;
    if (r.present && *r.present != presentFolders_) {
        presentFolders_ = std::move(*r.present);
        folders = true;
    }
    if (!r.resolved.empty() && r.resolved != resolvedFolders_) {
        resolvedFolders_ = std::move(r.resolved);
        folders = true;
    }
    if (folders) Q_EMIT worktreesChanged();
    if (r.worktrees) setWorktrees(std::move(*r.worktrees));
    if (r.diffError) setError(std::move(r.diffError));
}

void GitModel::finishRefresh() {
    refreshing_ = false;
    if (!loaded_) {
        loaded_ = true;
        Q_EMIT loadedChanged();
    }
    auto waiters = std::move(refreshWaiters_);
    refreshWaiters_.clear();
    if (fullPending_ && root_ && !removing_) {
        fullPending_ = false;
        refreshWaiters_ = std::move(pendingWaiters_);
        pendingWaiters_.clear();
        startRefresh(true);
    } else {
        fullPending_ = false;
        for (auto& w : pendingWaiters_) waiters.push_back(std::move(w));
        pendingWaiters_.clear();
    }
    for (auto& w : waiters) w();
}

} // namespace didid
