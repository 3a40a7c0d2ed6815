#include "ui/git/GitModel.h"

#include "agent/office/OfficeService.h"
#include "agent/process/ExecutableLocator.h"
#include "core/db/AppDatabase.h"
#include "core/query/QInterface.h"
#include "core/text/ErrorText.h"
#include "git/GitError.h"
#include "ui/app/AppModel.h"
#include "ui/git/GitRules.h"
#include "ui/model/QtValues.h"
#include "ui/services/PageServices.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace didid {

namespace {

constexpr std::string_view removingText = "Removing\u2026";

QString gitText(const std::string& s) { return qText(s); }
QString gitText(const std::optional<std::string>& s) { return s ? qText(*s) : QString(); }

QString changeLetter(FileDiff::Change change) {
    switch (change) {
    case FileDiff::Change::added: return QStringLiteral("A");
    case FileDiff::Change::deleted: return QStringLiteral("D");
    case FileDiff::Change::renamed: return QStringLiteral("R");
    case FileDiff::Change::modified: return QStringLiteral("M");
    }
    return QStringLiteral("M");
}

QString changeName(FileDiff::Change change) {
    switch (change) {
    case FileDiff::Change::added: return QStringLiteral("added");
    case FileDiff::Change::deleted: return QStringLiteral("deleted");
    case FileDiff::Change::renamed: return QStringLiteral("renamed");
    case FileDiff::Change::modified: return QStringLiteral("modified");
    }
    return QStringLiteral("modified");
}

QString gitFolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? QString() : qText(std::string_view(path).substr(0, slash));
}

QDateTime gitTime(Timestamp t) { return QDateTime::fromMSecsSinceEpoch(toMillis(t)); }

// One page of history, and for a worktree the commits its base lacks.
struct HistoryRead {
    std::vector<CommitInfo> page;
    bool pageRead = false;
    std::optional<std::set<std::string>> notInBase;
};

asio::awaitable<std::string> comparePoint(const Git& git, const std::string& root, const std::string& base) {
    try {
        co_return co_await git.compareBase(root, base);
    } catch (const std::exception&) {
        // A base whose remote branch cannot be looked up is compared as named; a git that cannot run fails the read that follows.
        co_return base;
    }
}

asio::awaitable<HistoryRead> readHistory(Git git, std::string root, int64_t skip, bool isMain,
                                         std::optional<std::string> base) {
    HistoryRead out;
    try {
        out.page = co_await git.commits(root, std::nullopt, GitModel::historyPage, skip);
        out.pageRead = true;
    } catch (const std::exception&) {
        // pageRead stays false: the history shown stays until git reads it again.
        out.page.clear();
    }
    if (!isMain && base) {
        auto point = co_await comparePoint(git, root, *base);
        std::string text;
        try {
            text = co_await git.run(gitArgs("rev-list", "-n", std::to_string(GitModel::notInBaseLimit),
                                            "--end-of-options", point + "..HEAD"),
                                    root, std::nullopt, 3);
        } catch (const std::exception&) {
            // The marks are a hint: without them every commit shows plain.
            text.clear();
        }
        std::set<std::string> hashes;
        for (auto& line : outputLines(text)) hashes.insert(line);
        out.notInBase = std::move(hashes);
    }
    co_return out;
}

asio::awaitable<std::vector<FileDiff>> parseOff(Runtime& rt, std::string text) {
    if (text.empty()) co_return std::vector<FileDiff>{};
    co_return co_await rt.offload([text = std::move(text)] { return DiffParser::parse(text); });
}

// Throws when git cannot read the diff: a failed read is never an empty review.
asio::awaitable<std::vector<FileDiff>> readWorkDiff(Git git, std::string root, std::optional<std::string> worktree,
                                                    std::optional<std::string> branch, std::string base) {
    auto point = co_await comparePoint(git, root, base);
    std::string text;
    std::error_code ec;
    if (worktree && std::filesystem::exists(*worktree, ec)) {
        text = co_await git.diffAgainst(point, *worktree);
    } else if (branch) {
        text = co_await git.run(
            gitArgs("diff", "--no-color", "--no-ext-diff", "-M", "--end-of-options", point + "..." + *branch), root,
            std::nullopt, 0, 60.0);
    }
    co_return co_await parseOff(git.rt(), std::move(text));
}

// The clean-up of a model whose application went: it fails where failures are told.
asio::awaitable<void> cleanupWithoutOffice() {
    throw std::runtime_error("The office isn't running.");
    co_return;
}

} // namespace

// ---- Services

GitServices GitServices::forApp(AppModel& app) {
    GitServices s;
    QPointer<AppModel> model(&app);
    Runtime* rt = &app.runtime();
    s.runtime = rt;
    s.git = [model, rt] {
        if (auto git = model ? model->pages().git() : std::nullopt) return *git;
        Git git;
        git.runtime = rt;
        return git;
    };
    s.toolPaths = [model]() -> std::optional<ToolPaths> {
        return model ? model->pages().toolPaths() : std::nullopt;
    };
    // Not a coroutine: the model is read here, on the main thread.
    s.cleanupWorktree = [model](std::string taskId) -> asio::awaitable<void> {
        if (!model) return cleanupWithoutOffice();
        return model->pages().cleanupWorktree(std::move(taskId));
    };
    s.draft = [](Runtime& runtime, std::string diff, std::vector<std::string> subjects, std::string divozo,
                 std::map<std::string, std::string> env) {
        return CommitWriter::draft(runtime, std::move(diff), std::move(subjects), std::move(divozo), std::move(env));
    };
    return s;
}

// ---- Construction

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
    std::optional<HistoryRead> history;
    std::optional<std::vector<BranchInfo>> branches;
    std::optional<std::vector<FileDiff>> review;
    std::optional<std::vector<WorktreeEntry>> worktrees;
    // Which watched folders exist.
    std::optional<std::set<std::string>> present;
    // Why the working diff or the review could not be read (what was shown stays).
    std::optional<std::string> diffError;
};

struct GitModel::Operation {
    std::string busy;
    std::function<asio::awaitable<void>(Git, std::string root)> run;
};

GitModel::GitModel(OfficeContext* office, GitServices services, std::string company, std::string projectId,
                   std::string folder, bool isMain, std::optional<std::string> base, QObject* parent)
    : PageModel(office, parent), services_(std::move(services)), company_(std::move(company)),
      projectId_(std::move(projectId)), folder_(std::move(folder)), isMain_(isMain), base_(std::move(base)) {
    using ChangeList = KeyedListModel<GitChangeRow>;
    changes_ = new ChangeList([](const GitChangeRow& r) { return gitText(r.entry.path); },
                              {{"path", [](const GitChangeRow& r) { return QVariant(gitText(r.entry.path)); }},
                               {"origPath", [](const GitChangeRow& r) { return QVariant(gitText(r.entry.origPath)); }},
                               {"kind", [](const GitChangeRow& r) { return QVariant(qText(toString(r.entry.kind))); }},
                               {"letter", [](const GitChangeRow& r) { return QVariant(r.letter); }},
                               {"staged", [](const GitChangeRow& r) { return QVariant(r.entry.staged); }},
                               {"name", [](const GitChangeRow& r) { return QVariant(gitText(GitRules::fileName(r.entry.path))); }},
                               {"directory", [](const GitChangeRow& r) { return QVariant(gitFolderOf(r.entry.path)); }},
                               {"additions", [](const GitChangeRow& r) { return QVariant(r.additions); }},
                               {"deletions", [](const GitChangeRow& r) { return QVariant(r.deletions); }},
                               {"hasDiff", [](const GitChangeRow& r) { return QVariant(r.hasDiff); }},
                               {"isBinary", [](const GitChangeRow& r) { return QVariant(r.isBinary); }}},
                              this);
    changes_->setRolesFollowItems(true);
    using HistoryList = KeyedListModel<GitCommitRow>;
    history_ = new HistoryList([](const GitCommitRow& r) { return gitText(r.commit.hash); },
                               {{"hash", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.hash)); }},
                                {"shortHash", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.shortHash)); }},
                                {"author", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.author)); }},
                                {"email", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.email)); }},
                                {"date", [](const GitCommitRow& r) { return QVariant(gitTime(r.commit.date)); }},
                                {"subject", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.subject)); }},
                                {"parents",
                                 [](const GitCommitRow& r) {
                                     QStringList out;
                                     for (const auto& p : r.commit.parents) out << gitText(p);
                                     return QVariant(out);
                                 }},
                                {"isMerge", [](const GitCommitRow& r) { return QVariant(r.commit.isMerge()); }},
                                {"notInBase", [](const GitCommitRow& r) { return QVariant(r.notInBase); }}},
                               this);
    history_->setRolesFollowItems(true);
    using ReviewList = KeyedListModel<GitReviewRow>;
    review_ = new ReviewList([](const GitReviewRow& r) { return gitText(r.key); },
                             {{"key", [](const GitReviewRow& r) { return QVariant(gitText(r.key)); }},
                              {"change", [](const GitReviewRow& r) { return QVariant(changeName(r.change)); }},
                              {"letter", [](const GitReviewRow& r) { return QVariant(changeLetter(r.change)); }},
                              {"displayPath", [](const GitReviewRow& r) { return QVariant(r.displayPath); }},
                              {"path", [](const GitReviewRow& r) { return QVariant(r.path); }},
                              {"name", [](const GitReviewRow& r) { return QVariant(r.path.section('/', -1)); }},
                              {"directory", [](const GitReviewRow& r) { return QVariant(gitFolderOf(r.key)); }},
                              {"additions", [](const GitReviewRow& r) { return QVariant(r.additions); }},
                              {"deletions", [](const GitReviewRow& r) { return QVariant(r.deletions); }},
                              {"isBinary", [](const GitReviewRow& r) { return QVariant(r.isBinary); }}},
                             this);
    review_->setRolesFollowItems(true);
    using BranchList = KeyedListModel<BranchInfo>;
    branchList_ = new BranchList([](const BranchInfo& b) { return gitText(b.name); },
                                 {{"name", [](const BranchInfo& b) { return QVariant(gitText(b.name)); }},
                                  {"isCurrent", [](const BranchInfo& b) { return QVariant(b.isCurrent); }},
                                  {"upstream", [](const BranchInfo& b) { return QVariant(gitText(b.upstream)); }},
                                  {"ahead", [](const BranchInfo& b) { return QVariant(static_cast<int>(b.ahead)); }},
                                  {"behind", [](const BranchInfo& b) { return QVariant(static_cast<int>(b.behind)); }},
                                  {"gone", [](const BranchInfo& b) { return QVariant(b.gone); }},
                                  {"date", [](const BranchInfo& b) { return QVariant(gitTime(b.date)); }},
                                  {"subject", [](const BranchInfo& b) { return QVariant(gitText(b.subject)); }}},
                                 this);
    branchList_->setRolesFollowItems(true);
    using WorktreeList = KeyedListModel<WorktreeEntry>;
    worktreeRows_ = new WorktreeList([](const WorktreeEntry& w) { return gitText(w.path); },
                                     {{"path", [](const WorktreeEntry& w) { return QVariant(gitText(w.path)); }},
                                      {"head", [](const WorktreeEntry& w) { return QVariant(gitText(w.head)); }},
                                      {"branch", [](const WorktreeEntry& w) { return QVariant(gitText(w.branch)); }},
                                      {"isMain", [](const WorktreeEntry& w) { return QVariant(w.isMain); }}},
                                     this);
    worktreeRows_->setRolesFollowItems(true);
}

GitModel* GitModel::create(AppModel& app, std::string company, std::string projectId, std::string folder, bool isMain,
                           std::optional<std::string> base, QObject* parent) {
    return new GitModel(app.office(), GitServices::forApp(app), std::move(company), std::move(projectId),
                        std::move(folder), isMain, std::move(base), parent);
}

GitModel::~GitModel() = default;

Git GitModel::git() const { return services_.git(); }

Runtime& GitModel::runtime() const { return *services_.runtime; }

// ---- Published fields

QStringList GitModel::changedPaths() const {
    QStringList out;
    for (const auto& e : status_.entries) out << gitText(e.path);
    return out;
}

void GitModel::setError(const QString& text) {
    setError(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
}

void GitModel::setError(std::optional<std::string> text) {
    if (error_ == text) return;
    error_ = std::move(text);
    Q_EMIT errorChanged();
}

void GitModel::setNotice(const QString& text) {
    setNotice(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
}

void GitModel::setNotice(std::optional<std::string> text) {
    if (notice_ == text) return;
    notice_ = std::move(text);
    Q_EMIT noticeChanged();
}

void GitModel::setBusy(std::optional<std::string> text) {
    // While the worktree is being removed the folder stays marked, even when something
    // started before ends meanwhile.
    if (removing_ && text != std::optional<std::string>(removingText)) return;
    if (busy_ == text) return;
    busy_ = std::move(text);
    Q_EMIT busyChanged();
}

void GitModel::setRoot(std::optional<std::string> root) {
    if (root_ == root) return;
    root_ = std::move(root);
    Q_EMIT rootChanged();
}

void GitModel::setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    Q_EMIT checkedChanged();
}

void GitModel::setBase(std::optional<std::string> base) {
    if (base_ == base) return;
    base_ = std::move(base);
    Q_EMIT baseChanged();
}

void GitModel::watchFolders(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths == watched_) return;
    watched_ = std::move(paths);
    // Folders no longer watched are not told as present.
    std::set<std::string> kept;
    for (const auto& p : presentFolders_)
        if (std::binary_search(watched_.begin(), watched_.end(), p)) kept.insert(p);
    if (kept != presentFolders_) {
        presentFolders_ = std::move(kept);
        Q_EMIT worktreesChanged();
    }
    refresh(false);
}

void GitModel::setReadError(std::optional<std::string> text) {
    if (readError_ == text) return;
    readError_ = std::move(text);
    Q_EMIT rootChanged();
}

void GitModel::setDefaultBranch(std::string branch) {
    if (defaultBranch_ == branch) return;
    defaultBranch_ = std::move(branch);
    Q_EMIT defaultBranchChanged();
}

void GitModel::setHasRemote(bool has) {
    if (hasRemote_ == has) return;
    hasRemote_ = has;
    Q_EMIT hasRemoteChanged();
}

void GitModel::setStatus(RepoStatus status) {
    if (status_ == status) return;
    status_ = std::move(status);
    updateChangeRows();
    Q_EMIT statusChanged();
}

void GitModel::setFiles(std::vector<FileDiff> files) {
    if (files_ == files) return;
    files_ = std::move(files);
    updateChangeRows();
    Q_EMIT filesChanged();
}

void GitModel::setCommits(std::vector<CommitInfo> commits) {
    if (commits_ == commits) return;
    commits_ = std::move(commits);
    updateHistoryRows();
    Q_EMIT commitsChanged();
}

void GitModel::setHasMoreCommits(bool more) {
    if (hasMoreCommits_ == more) return;
    hasMoreCommits_ = more;
    Q_EMIT hasMoreCommitsChanged();
}

void GitModel::setNotInBase(std::set<std::string> hashes) {
    if (notInBase_ == hashes) return;
    notInBase_ = std::move(hashes);
    updateHistoryRows();
    Q_EMIT notInBaseChanged();
}

void GitModel::setReviewFiles(std::optional<std::vector<FileDiff>> files) {
    if (reviewFiles_ == files) return;
    reviewFiles_ = std::move(files);
    std::vector<GitReviewRow> rows;
    if (reviewFiles_) {
        for (const auto& f : *reviewFiles_) {
            GitReviewRow row;
            row.key = f.id();
            row.change = f.change;
            row.displayPath = gitText(f.displayPath());
            row.path = gitText(f.id());
            row.additions = static_cast<int>(f.additions());
            row.deletions = static_cast<int>(f.deletions());
            row.isBinary = f.isBinary;
            rows.push_back(std::move(row));
        }
    }
    review_->setItems(std::move(rows));
    Q_EMIT reviewFilesChanged();
}

void GitModel::setBranches(std::vector<BranchInfo> branches) {
    if (branches_ == branches) return;
    branches_ = branches;
    branchList_->setItems(std::move(branches));
    Q_EMIT branchesChanged();
}

void GitModel::setWorktrees(std::vector<WorktreeEntry> worktrees) {
    if (worktrees_ == worktrees) return;
    worktrees_ = worktrees;
    worktreeRows_->setItems(std::move(worktrees));
    Q_EMIT worktreesChanged();
}

void GitModel::updateChangeRows() {
    // Files by new and by old path, so a long list costs one pass (diffFor's rule: the new
    // path first, the first file of a path wins).
    std::unordered_map<std::string_view, const FileDiff*> byNew, byOld;
    for (const auto& f : files_) {
        if (f.newPath) byNew.emplace(*f.newPath, &f);
        if (f.oldPath) byOld.emplace(*f.oldPath, &f);
    }
    std::vector<GitChangeRow> rows;
    rows.reserve(status_.entries.size());
    for (const auto& e : status_.entries) {
        GitChangeRow row;
        row.entry = e;
        row.letter = qText(letter(e.kind));
        const FileDiff* d = nullptr;
        if (auto it = byNew.find(e.path); it != byNew.end()) d = it->second;
        else if (auto old = byOld.find(e.path); old != byOld.end()) d = old->second;
        if (d) {
            row.hasDiff = true;
            row.isBinary = d->isBinary;
            row.additions = static_cast<int>(d->additions());
            row.deletions = static_cast<int>(d->deletions());
        }
        rows.push_back(std::move(row));
    }
    changes_->setItems(std::move(rows));
}

void GitModel::updateHistoryRows() {
    std::vector<GitCommitRow> rows;
    rows.reserve(commits_.size());
    for (const auto& c : commits_) rows.push_back({c, notInBase_.contains(c.hash)});
    history_->setItems(std::move(rows));
}

int GitModel::reviewAdditions() const {
    int64_t n = 0;
    if (reviewFiles_)
        for (const auto& f : *reviewFiles_) n += f.additions();
    return static_cast<int>(n);
}

int GitModel::reviewDeletions() const {
    int64_t n = 0;
    if (reviewFiles_)
        for (const auto& f : *reviewFiles_) n += f.deletions();
    return static_cast<int>(n);
}

QString GitModel::discardTitle() const {
    return discarding_ ? gitText(GitRules::discardTitle(*discarding_)) : QString();
}

// ---- Reading

const FileDiff* GitModel::diffFor(const std::string& path) const {
    for (const auto& f : files_)
        if (f.newPath == path) return &f;
    for (const auto& f : files_)
        if (f.oldPath == path) return &f;
    return nullptr;
}

std::vector<FileDiff> GitModel::diffFiles(const QString& path) const {
    const auto* f = diffFor(path.toStdString());
    return f ? std::vector<FileDiff>{*f} : std::vector<FileDiff>{};
}

const FileDiff* GitModel::reviewFile(const std::string& key) const {
    if (!reviewFiles_) return nullptr;
    for (const auto& f : *reviewFiles_)
        if (f.id() == key) return &f;
    return nullptr;
}

const std::vector<FileDiff>* GitModel::cachedCommitDiff(const std::string& hash) const {
    for (const auto& [h, files] : commitDiffs_)
        if (h == hash) return &files;
    return nullptr;
}

void GitModel::storeCommitDiff(const std::string& hash, std::vector<FileDiff> files) {
    for (auto it = commitDiffs_.begin(); it != commitDiffs_.end(); ++it)
        if (it->first == hash) {
            commitDiffs_.erase(it);
            break;
        }
    commitDiffs_.emplace_front(hash, std::move(files));
    while (commitDiffs_.size() > commitDiffCacheSize) commitDiffs_.pop_back();
}

// ---- Load

namespace {

struct LoadRead {
    std::optional<std::string> root;
    std::string defaultBranch = "main";
    std::optional<std::string> remote;
    // The remote registered with the repository: fetch, pull and push reach it alone.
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
            record = co_await rt.offload([service, company, projectId, root, fix, remote = out.remote] {
                return std::optional<Repo>(service->ensureRepo(company, projectId, root, fix, remote));
            });
        }
        if (record) out.registered = record->remoteURL;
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
    runAwaitable<LoadRead>(
        anchor(), runtime(),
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
            registered_ = read->registered;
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
                out.files = co_await parseOff(rt, out.rawDiff);
            }
            reviewNow = !plan.isMain && plan.review;
        }
        if (plan.full || out.status.head != plan.headSeen) {
            out.history = co_await readHistory(plan.git, plan.root, 0, plan.isMain, plan.base);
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
                out.review = co_await readWorkDiff(plan.git, plan.root, plan.folder, out.status.branch, *plan.base);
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
        // Stats of folders that may sit on a slow disk: off the interface's thread.
        if (!plan.watched.empty())
            out.present = co_await rt.offload([watched = std::move(plan.watched)] {
                std::set<std::string> present;
                for (const auto& path : watched) {
                    std::error_code ec;
                    if (std::filesystem::exists(path, ec)) present.insert(path);
                }
                return present;
            });
        co_return out;
    };
    runAwaitable<RefreshResult>(anchor(), runtime(), work(std::move(plan)),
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
    if (r.present && *r.present != presentFolders_) {
        presentFolders_ = std::move(*r.present);
        Q_EMIT worktreesChanged();
    }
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

// ---- History and review

void GitModel::loadCommits(bool more, std::function<void()> done) {
    if (!root_ || !services_.runtime) {
        if (done) done();
        return;
    }
    int64_t skip = more ? static_cast<int64_t>(commits_.size()) : 0;
    runAwaitable<HistoryRead>(anchor(), runtime(), readHistory(git(), *root_, skip, isMain_, base_),
                              [this, more, done = std::move(done)](std::optional<HistoryRead> read,
                                                                   std::exception_ptr) mutable {
                                  if (!read) read.emplace();
                                  auto pageSize = read->page.size();
                                  if (more) {
                                      auto next = commits_;
                                      next.insert(next.end(), read->page.begin(), read->page.end());
                                      setCommits(std::move(next));
                                  } else {
                                      setCommits(std::move(read->page));
                                  }
                                  setHasMoreCommits(pageSize == static_cast<size_t>(historyPage));
                                  if (read->notInBase) setNotInBase(std::move(*read->notInBase));
                                  if (!isMain_ && base_ && reviewFiles_) return loadReview(std::move(done));
                                  if (done) done();
                              });
}

void GitModel::loadReview(std::function<void()> done) {
    if (!base_) {
        if (done) done();
        return;
    }
    workDiff(folder_, status_.branch, *base_,
             [this, done = std::move(done)](std::optional<std::vector<FileDiff>> files) {
                 if (files) setReviewFiles(std::move(files));
                 if (done) done();
             });
}

void GitModel::workDiff(std::optional<std::string> worktree, std::optional<std::string> branch, std::string base,
                        std::function<void(std::optional<std::vector<FileDiff>>)> done) {
    if (!root_ || !services_.runtime) {
        if (done) done(std::nullopt);
        return;
    }
    runAwaitable<std::vector<FileDiff>>(
        anchor(), runtime(), readWorkDiff(git(), *root_, std::move(worktree), std::move(branch), std::move(base)),
        [this, done = std::move(done)](std::optional<std::vector<FileDiff>> files, std::exception_ptr failure) {
            if (!files) setError(friendly(failure));
            if (done) done(std::move(files));
        });
}

void GitModel::commitDiff(const QString& hash) {
    commitDiff(hash.toStdString(), [this, hash](const std::vector<FileDiff>&) { Q_EMIT commitDiffLoaded(hash); });
}

void GitModel::commitDiff(const std::string& hash, std::function<void(const std::vector<FileDiff>&)> done) {
    for (auto it = commitDiffs_.begin(); it != commitDiffs_.end(); ++it) {
        if (it->first != hash) continue;
        // The most recently opened commit is the last to leave the cache.
        commitDiffs_.splice(commitDiffs_.begin(), commitDiffs_, it);
        if (done) done(commitDiffs_.front().second);
        return;
    }
    if (!root_ || !services_.runtime) {
        if (done) done({});
        return;
    }
    auto work = [](Git git, std::string root, std::string hash) -> asio::awaitable<std::vector<FileDiff>> {
        co_return co_await parseOff(git.rt(), co_await git.commitDiff(root, hash));
    };
    runAwaitable<std::vector<FileDiff>>(anchor(), runtime(), work(git(), *root_, hash),
                                        [this, hash, done = std::move(done)](std::optional<std::vector<FileDiff>> files,
                                                                             std::exception_ptr failure) {
                                            if (!files) {
                                                // Told, and not kept: the next opening asks git again.
                                                setError(GitRules::friendly(failure));
                                                if (done) done({});
                                                return;
                                            }
                                            storeCommitDiff(hash, std::move(*files));
                                            if (done) done(*cachedCommitDiff(hash));
                                        });
}

void GitModel::commitMessage(const QString& hash) {
    commitMessage(hash.toStdString(), [this, hash](std::string text) { Q_EMIT commitMessageLoaded(hash, gitText(text)); });
}

void GitModel::commitMessage(const std::string& hash, std::function<void(std::string)> done) {
    if (!root_ || !services_.runtime) {
        if (done) done("");
        return;
    }
    auto work = [](Git git, std::string root, std::string hash) -> asio::awaitable<std::string> {
        try {
            co_return co_await git.commitMessage(root, hash);
        } catch (const std::exception&) {
            // The detail shows the subject alone.
            co_return std::string();
        }
    };
    runAwaitable<std::string>(anchor(), runtime(), work(git(), *root_, hash),
                              [done = std::move(done)](std::optional<std::string> text, std::exception_ptr) {
                                  if (done) done(text.value_or(""));
                              });
}

// ---- Operations

std::string GitModel::friendly(std::exception_ptr failure) { return GitRules::friendly(failure); }

void GitModel::runOperation(Operation op, std::function<void(bool)> done) {
    setBusy(op.busy);
    setError(std::nullopt);
    setNotice(std::nullopt);
    auto work = [](Operation op, Git git, std::string root) -> asio::awaitable<std::optional<std::string>> {
        try {
            co_await op.run(std::move(git), std::move(root));
        } catch (...) {
            co_return GitRules::friendly(std::current_exception());
        }
        co_return std::nullopt;
    };
    auto root = *root_;
    runAwaitable<std::optional<std::string>>(
        anchor(), runtime(), work(std::move(op), git(), std::move(root)),
        [this, done = std::move(done)](std::optional<std::optional<std::string>> failure, std::exception_ptr crash) {
            std::optional<std::string> sentence;
            if (crash) sentence = GitRules::friendly(crash);
            else if (failure && *failure) sentence = **failure;
            if (sentence) setError(sentence);
            refresh(true, [this, ok = !sentence, done] {
                setBusy(std::nullopt);
                if (done) done(ok);
            });
        });
}

void GitModel::commit(const QString& summary, const QString& description, const QStringList& paths, bool push) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    commit(summary.toStdString(), description.toStdString(), std::move(list), push,
           [this](bool ok) { Q_EMIT committed(ok); });
}

void GitModel::commit(std::string summary, std::string description, std::vector<std::string> paths, bool push,
                      std::function<void(bool)> done) {
    if (!root_ || removing_) {
        if (done) done(false);
        return;
    }
    auto message = GitRules::commitMessage(summary, description);
    auto named = GitRules::commitPaths(paths, status_);
    size_t count = paths.size();
    Operation op{"Committing\u2026", [message, named](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.commit(root, message, named);
                 }};
    runOperation(std::move(op), [this, count, push, done = std::move(done)](bool ok) {
        if (!ok) {
            if (done) done(false);
            return;
        }
        setNotice(GitRules::commitNotice(count, status_.branch));
        if (!push) {
            if (done) done(true);
            return;
        }
        this->push([done] {
            if (done) done(true);
        });
    });
}

void GitModel::push(std::function<void()> done) {
    if (!root_ || removing_ || !status_.branch) {
        if (done) done();
        return;
    }
    auto branch = *status_.branch;
    bool upstream = status_.upstream.has_value();
    auto ahead = status_.ahead;
    Operation op{upstream ? "Pushing\u2026" : "Publishing\u2026",
                 [branch, upstream, remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.pushCurrent(root, branch, upstream, remote);
                 }};
    runOperation(std::move(op), [this, branch, upstream, ahead, done = std::move(done)](bool ok) {
        if (ok) setNotice(upstream ? GitRules::pushNotice(ahead) : GitRules::publishNotice(branch));
        if (done) done();
    });
}

void GitModel::pull(std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    auto behind = status_.behind;
    Operation op{"Pulling\u2026", [remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.pull(root, remote);
                 }};
    runOperation(std::move(op), [this, behind, done = std::move(done)](bool ok) {
        if (ok) setNotice(GitRules::pullNotice(behind));
        if (done) done();
    });
}

void GitModel::fetch(std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    Operation op{"Fetching\u2026", [remote = registered_](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.fetch(root, remote);
                 }};
    runOperation(std::move(op), [this, done = std::move(done)](bool ok) {
        if (ok) {
            lastFetched_ = QDateTime::currentDateTime();
            Q_EMIT lastFetchedChanged();
        }
        if (done) done();
    });
}

void GitModel::switchTo(std::string branch, std::function<void()> done) {
    if (!root_ || removing_) {
        if (done) done();
        return;
    }
    Operation op{"Switching\u2026", [branch](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.switchBranch(root, branch);
                 }};
    runOperation(std::move(op), [this, branch, done = std::move(done)](bool ok) {
        if (ok) setNotice("On " + branch);
        if (done) done();
    });
}

void GitModel::createBranch(std::string typed, std::function<void()> done) {
    auto name = GitRules::cleanBranchName(typed);
    if (!root_ || removing_ || name.empty()) {
        if (done) done();
        return;
    }
    // "-c" takes the next word as its value, so a name can never be read as an option.
    Operation op{"Creating branch\u2026", [name](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.run(gitArgs("switch", "-c", name), root, std::nullopt, 3);
                 }};
    runOperation(std::move(op), [this, name, done = std::move(done)](bool ok) {
        if (ok) setNotice("On new branch " + name);
        if (done) done();
    });
}

void GitModel::initialize(std::function<void()> done) {
    if (removing_ || !services_.runtime) {
        if (done) done();
        return;
    }
    setBusy("Setting up\u2026");
    auto work = [](Git git, std::string folder) -> asio::awaitable<std::optional<std::string>> {
        try {
            co_await git.initialize(folder);
        } catch (...) {
            co_return GitRules::friendly(std::current_exception());
        }
        co_return std::nullopt;
    };
    runAwaitable<std::optional<std::string>>(
        anchor(), runtime(), work(git(), folder_),
        [this, done = std::move(done)](std::optional<std::optional<std::string>> failure, std::exception_ptr crash) {
            std::optional<std::string> sentence;
            if (crash) sentence = GitRules::friendly(crash);
            else if (failure && *failure) sentence = **failure;
            if (sentence) {
                setError(sentence);
                setBusy(std::nullopt);
                if (done) done();
                return;
            }
            load([this, done] {
                setBusy(std::nullopt);
                if (done) done();
            });
        });
}

void GitModel::askDiscard(const QStringList& paths) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    askDiscard(list);
}

void GitModel::askDiscard(const std::vector<std::string>& paths) {
    auto entries = GitRules::entriesFor(status_, paths);
    if (entries.empty() || !root_) return cancelDiscard();
    discarding_ = std::move(entries);
    discardRoot_ = *root_;
    Q_EMIT discardingChanged();
}

void GitModel::cancelDiscard() {
    if (!discarding_) return;
    discarding_.reset();
    discardRoot_.clear();
    Q_EMIT discardingChanged();
}

void GitModel::confirmDiscard(std::function<void()> done) {
    if (!discarding_ || !root_ || removing_ || discardRoot_ != *root_) {
        cancelDiscard();
        if (done) done();
        return;
    }
    auto entries = std::move(*discarding_);
    cancelDiscard();
    Operation op{"Discarding\u2026", [entries](Git git, std::string root) -> asio::awaitable<void> {
                     co_await git.discard(root, entries);
                 }};
    runOperation(std::move(op), [this, entries, done = std::move(done)](bool ok) {
        if (ok) setNotice(GitRules::discardNotice(entries));
        if (done) done();
    });
}

void GitModel::removeWorktree(const QString& taskId) {
    removeWorktree(taskId.toStdString(), [this](bool ok) { Q_EMIT worktreeRemoved(ok); });
}

void GitModel::removeWorktree(std::string taskId, std::function<void(bool)> done) {
    if (removing_ || !services_.runtime || !services_.cleanupWorktree) {
        if (done) done(false);
        return;
    }
    removing_ = true;
    cancelDiscard();
    setBusy(std::string(removingText));
    auto remove = [this, taskId = std::move(taskId), done = std::move(done)]() mutable {
        runEngine(anchor(), runtime(), services_.cleanupWorktree(std::move(taskId)),
                  [this, done = std::move(done)](std::exception_ptr failure) {
                      removing_ = false;
                      if (failure) setError(GitRules::friendly(failure));
                      setBusy(std::nullopt);
                      if (done) done(!failure);
                  });
    };
    // A refresh under way still runs git in the folder: deleted under it, git's failure
    // would land as the page's error. The removal begins once that refresh has landed
    // (removing_ keeps any other from starting).
    if (refreshing_) refreshWaiters_.push_back(std::move(remove));
    else remove();
}

void GitModel::draftMessage(const QStringList& paths) {
    std::vector<std::string> list;
    for (const auto& p : paths) list.push_back(p.toStdString());
    draftMessage(std::move(list), [this](std::optional<CommitWriter::Draft> draft) {
        if (draft) Q_EMIT drafted(gitText(draft->summary), gitText(draft->description));
        else Q_EMIT draftFailed();
    });
}

void GitModel::draftMessage(std::vector<std::string> paths,
                            std::function<void(std::optional<CommitWriter::Draft>)> done) {
    auto tools = services_.toolPaths ? services_.toolPaths() : std::nullopt;
    if (!tools || !tools->divozo || removing_ || !services_.runtime || !services_.draft) {
        if (!removing_) setError(std::string("Divozo Code isn't installed, so Didid can't write the message."));
        if (done) done(std::nullopt);
        return;
    }
    std::vector<StatusEntry> ticked;
    for (const auto& p : paths) {
        auto known = GitRules::entriesFor(status_, {p});
        if (known.empty()) ticked.push_back(StatusEntry{p, std::nullopt, StatusEntry::Kind::modified, false});
        else ticked.push_back(known.front());
    }
    // Only the ticked files' changes go to the agent tool, never the rest of the folder's.
    auto diff = GitRules::draftDiff(rawDiff_, ticked);
    if (diff.empty()) {
        setError(std::string("The ticked files have no changes to describe. Tick a changed file, or write the message yourself."));
        if (done) done(std::nullopt);
        return;
    }
    setBusy("Writing the message\u2026");
    std::vector<std::string> subjects;
    for (const auto& c : commits_) subjects.push_back(c.subject);
    runAwaitable<std::optional<CommitWriter::Draft>>(
        anchor(), runtime(),
        services_.draft(runtime(), std::move(diff), std::move(subjects), *tools->divozo, tools->environment()),
        [this, done = std::move(done)](std::optional<std::optional<CommitWriter::Draft>> result, std::exception_ptr) {
            std::optional<CommitWriter::Draft> draft = result ? *result : std::nullopt;
            if (!draft) setError(std::string("Divozo couldn't write a message just now. Try again, or write it yourself."));
            setBusy(std::nullopt);
            if (done) done(draft);
        });
}

} // namespace didid
