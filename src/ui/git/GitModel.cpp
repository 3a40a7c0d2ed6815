/*
 * Holds what the page knows of one git folder and publishes it to QML as properties and keyed row
 * lists. Results enter through the setters, which return early when nothing changed, store the
 * value, refresh the rows built from it and only then emit the signal, so a listener finds both in
 * step. Change rows join the status with the diffs, and history rows join the commits with the
 * hashes missing from the base, so either setter of a pair rebuilds the shared list.
 * GitServices::forApp supplies the outside operations as functions that tolerate the application
 * model being gone.
 */
#include "ui/git/GitModel.h"
#include "ui/git/GitModelParts.h"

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

QString changeLetter(FileDiff::Change change) {
    switch (change) {
    case FileDiff::Change::added: return QStringLiteral("A");
    case FileDiff::Change::deleted: return QStringLiteral("D");
    case FileDiff::Change::renamed: return QStringLiteral("R");
    case FileDiff::Change::modified: return QStringLiteral("M");
    }
    // A value outside the enumerators counts as modified, here and in changeName.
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

// "src/ui/a.cpp" gives "src/ui"; a file at the top of the repository has no slash and gives an
// empty text.
QString gitFolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? QString() : qText(std::string_view(path).substr(0, slash));
}

// The resulting QDateTime is in local time, Qt's default for this conversion.
QDateTime gitTime(Timestamp t) { return QDateTime::fromMSecsSinceEpoch(toMillis(t)); }

// The clean-up of a model whose application went: it fails where failures are told.
asio::awaitable<void> cleanupWithoutOffice() {
    throw std::runtime_error("The office isn't running.");
    // Never reached, but it makes the function a coroutine: the exception is then thrown when the
    // result is awaited, not at the call that creates it.
    co_return;
}

} // namespace

// ---- Services

GitServices GitServices::forApp(AppModel& app) {
    GitServices s;
    // The functions below capture this guarded pointer by value. It turns null when the
    // application model is destroyed, so each of them tests it before use. The runtime is held as
    // a plain pointer and must outlive the services.
    QPointer<AppModel> model(&app);
    Runtime* rt = &app.runtime();
    s.runtime = rt;
    s.git = [model, rt] {
        // Without an application model, or when its pages offer no git, a default Git on the same
        // runtime takes its place, so callers get a usable value either way.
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
    // Needs nothing from the application model, so it captures nothing and works even after the
    // model is gone.
    s.draft = [](Runtime& runtime, std::string diff, std::vector<std::string> subjects, std::string divozo,
                 std::map<std::string, std::string> env) {
        return CommitWriter::draft(runtime, std::move(diff), std::move(subjects), std::move(divozo), std::move(env));
    };
    return s;
}

// ---- Construction

GitModel::GitModel(OfficeContext* office, GitServices services, std::string company, std::string projectId,
                   std::string folder, bool isMain, std::optional<std::string> base, QObject* parent)
    : PageModel(office, parent), services_(std::move(services)), company_(std::move(company)),
      projectId_(std::move(projectId)), folder_(std::move(folder)), isMain_(isMain), base_(std::move(base)) {
    using ChangeList = KeyedListModel<GitChangeRow>;
    // Each list takes first the function giving a row's key, then its roles by name. QML reads the
    // roles by these names, so renaming one here means changing the delegates as well. The lists
    // are children of this model, which frees them with itself.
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
    // Keyed by the full hash rather than the short one, which is only for display.
    history_ = new HistoryList([](const GitCommitRow& r) { return gitText(r.commit.hash); },
                               {{"hash", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.hash)); }},
                                {"shortHash", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.shortHash)); }},
                                {"author", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.author)); }},
                                {"email", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.email)); }},
                                {"date", [](const GitCommitRow& r) { return QVariant(gitTime(r.commit.date)); }},
                                {"subject", [](const GitCommitRow& r) { return QVariant(gitText(r.commit.subject)); }},
                                {"parents",
                                 [](const GitCommitRow& r) {
                                     // QML gets the parents as a plain list of strings, in the
                                     // commit's own order.
                                     QStringList out;
                                     for (const auto& p : r.commit.parents) out << gitText(p);
                                     return QVariant(out);
                                 }},
                                {"isMerge", [](const GitCommitRow& r) { return QVariant(r.commit.isMerge()); }},
                                {"notInBase", [](const GitCommitRow& r) { return QVariant(r.notInBase); }}},
                               this);
    history_->setRolesFollowItems(true);
    using ReviewList = KeyedListModel<GitReviewRow>;
    // The key is the file's id() as set in setReviewFiles, and reviewFile() looks a file up by
    // that same id.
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
    // A branch is known by its name, so a renamed branch appears as a new row rather than a
    // changed one.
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

// The new model belongs to `parent`; with a null parent the caller has to delete it.
GitModel* GitModel::create(AppModel& app, std::string company, std::string projectId, std::string folder, bool isMain,
                           std::optional<std::string> base, QObject* parent) {
    return new GitModel(app.office(), GitServices::forApp(app), std::move(company), std::move(projectId),
                        std::move(folder), isMain, std::move(base), parent);
}

GitModel::~GitModel() = default;

// Asked of the service on each call instead of being stored, so a different answer later takes
// effect with the next operation.
Git GitModel::git() const { return services_.git(); }

// The pointer is not tested: services put together by hand must set it, as forApp does.
Runtime& GitModel::runtime() const { return *services_.runtime; }

// ---- Published fields

QStringList GitModel::changedPaths() const {
    QStringList out;
    for (const auto& e : status_.entries) out << gitText(e.path);
    return out;
}

// An empty text clears the error, so QML needs no separate way to say "none". The same holds for
// setNotice.
void GitModel::setError(const QString& text) {
    setError(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
}

// The early return is the pattern of the setters here: a repeated reading that brings the same
// value causes no signal and no needless work in the bindings.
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
    if (removing_ && text != std::optional<std::string>(git_model::removingText)) return;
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

// Announced through rootChanged, so whatever shows the read error has to follow that signal.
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

void GitModel::setRemotes(std::optional<std::string> repoId, std::optional<std::string> registered,
                          std::optional<std::string> origin) {
    // Must come before the comparison, so that an empty origin and an absent one count as the same
    // and cause no signal.
    if (origin && origin->empty()) origin.reset();
    if (repoId_ == repoId && registered_ == registered && origin_ == origin) return;
    repoId_ = std::move(repoId);
    registered_ = std::move(registered);
    origin_ = std::move(origin);
    // Shares its signal with setHasRemote, so a listener cannot tell from it which of the two
    // changed.
    Q_EMIT hasRemoteChanged();
}

// Gives the folder's origin only when the repository is known by id and has no remote registered,
// where an empty registered text counts as none. With an id, nothing registered and no origin, the
// answer is still nullopt.
std::optional<std::string> GitModel::remoteToConfirm() const {
    if (!repoId_ || (registered_ && !registered_->empty())) return std::nullopt;
    return origin_;
}

// The rows are rebuilt with the diffs held at this moment; setFiles rebuilds them again when newer
// diffs arrive. The two may be called in either order.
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

// Only the flags of the history rows depend on these hashes, yet the whole list is handed over
// again; rows keep their identity through the commit hash.
void GitModel::setNotInBase(std::set<std::string> hashes) {
    if (notInBase_ == hashes) return;
    notInBase_ = std::move(hashes);
    updateHistoryRows();
    Q_EMIT notInBaseChanged();
}

// nullopt and an empty vector both leave the list without rows but are different states, so moving
// from one to the other still emits the signal.
void GitModel::setReviewFiles(std::optional<std::vector<FileDiff>> files) {
    if (reviewFiles_ == files) return;
    reviewFiles_ = std::move(files);
    std::vector<GitReviewRow> rows;
    if (reviewFiles_) {
        for (const auto& f : *reviewFiles_) {
            GitReviewRow row;
            row.key = f.id();
            // The rows copy what they show, so they hold no pointers into reviewFiles_.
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
    // Copied before the parameter is moved into the list; the other way round the member would be
    // left with a moved-from vector. setWorktrees keeps the same order.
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
        // A rename from "a" to "b" is found for the entry "b" by its new path. A deleted file
        // whose diff has no new path is found by its old one.
        if (auto it = byNew.find(e.path); it != byNew.end()) d = it->second;
        else if (auto old = byOld.find(e.path); old != byOld.end()) d = old->second;
        // An entry without a diff keeps the row's default values and is still listed.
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
    // The flag is looked up by full hash, so the set must hold full hashes too.
    for (const auto& c : commits_) rows.push_back({c, notInBase_.contains(c.hash)});
    history_->setItems(std::move(rows));
}

int GitModel::reviewAdditions() const {
    // Summed in 64 bits and narrowed once at the end. Without review files the sum is 0, the same
    // as for an empty review; reviewDeletions works alike.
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

// Empty while no discard is pending.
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

// Returns a copy of at most one file, so the caller may keep it across later readings; an unknown
// path gives an empty vector.
std::vector<FileDiff> GitModel::diffFiles(const QString& path) const {
    const auto* f = diffFor(path.toStdString());
    return f ? std::vector<FileDiff>{*f} : std::vector<FileDiff>{};
}

// Null both when no review is loaded and when the key is unknown. The pointer is good only until
// setReviewFiles stores another set.
const FileDiff* GitModel::reviewFile(const std::string& key) const {
    if (!reviewFiles_) return nullptr;
    for (const auto& f : *reviewFiles_)
        if (f.id() == key) return &f;
    return nullptr;
}

// A hit does not move the entry to the front, so entries leave in the order they were stored, not
// by last use. Use the pointer before the next storeCommitDiff, which may remove its entry.
const std::vector<FileDiff>* GitModel::cachedCommitDiff(const std::string& hash) const {
    for (const auto& [h, files] : commitDiffs_)
        if (h == hash) return &files;
    return nullptr;
}

// Newest first: an older entry of the same hash is removed, the new one goes to the front, and the
// oldest are dropped from the back until the cache fits its size again. Storing a hash again
// therefore also renews its place.
void GitModel::storeCommitDiff(const std::string& hash, std::vector<FileDiff> files) {
    for (auto it = commitDiffs_.begin(); it != commitDiffs_.end(); ++it)
        if (it->first == hash) {
            commitDiffs_.erase(it);
            // Erasing invalidates the iterator, so the loop has to stop here. One removal is
            // enough, since each store leaves at most one entry per hash.
            break;
        }
    commitDiffs_.emplace_front(hash, std::move(files));
    while (commitDiffs_.size() > commitDiffCacheSize) commitDiffs_.pop_back();
}

} // namespace didid
