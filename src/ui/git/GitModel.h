#pragma once

// The observable state of one git folder on the git page: the project's own folder (the
// main model) or one agent worktree. It finds out whether the folder is a repository,
// registers the project's repository with the office, keeps the status, working diff,
// history, branches and worktrees current when the page polls it, and runs every
// repository operation with a busy text, an error sentence or a notice.
//
// Git, file stats and diff parsing run on the runtime; what they find is applied here,
// on the main thread, and a field notifies only when its value changed. Results that
// arrive after the model is gone are dropped. Its reads (load, refresh, history, review,
// commits) are cancelled at the quit and their results dropped; its operations are waited
// for. Main thread only.
//
// By what each part owns: GitModel.cpp the fields and lists; GitModelRefresh.cpp the
// load and the refresh; GitModelHistory.cpp the history, the review and opened commits;
// GitModelOperations.cpp commit, push, pull and the other operations; GitModelWorktree.cpp
// the watched task folders and the worktree's removal; GitModelReads.cpp the reads the
// refresh and the history share.

#include "git/DiffParser.h"
#include "git/RepoRecords.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"
#include "ui/shared/SameFolder.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include "agent/services/CommitWriter.h"
#include "git/Git.h"
#endif

#include <asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace didid {

class AppModel;
struct ToolPaths;

// What a git model reaches beyond the office (which it needs only to register the
// project's repository): the runtime, the git wrapper (asked afresh for every
// call), the tool paths, the worktree clean-up and the message writer. The application
// fills them from the engine; tests give their own.
struct GitServices {
    // Where git, file reads and parsing run.
    Runtime* runtime = nullptr;
    std::function<Git()> git;
    std::function<std::optional<ToolPaths>()> toolPaths;
    // Saves uncommitted work as a patch and removes the task's worktree; throws on failure.
    std::function<asio::awaitable<void>(std::string taskId)> cleanupWorktree;
    std::function<asio::awaitable<std::optional<CommitWriter::Draft>>(
        Runtime& runtime, std::string diff, std::vector<std::string> subjects, std::string divozo,
        std::map<std::string, std::string> environment)>
        draft;

    static GitServices forApp(AppModel& app);
};

// One row of the changes list.
struct GitChangeRow {
    StatusEntry entry;
    QString letter;      // "M", "A", "D", "R", "!", "T"
    int additions = 0;
    int deletions = 0;
    bool hasDiff = false;
    bool isBinary = false;
    bool operator==(const GitChangeRow&) const = default;
};

// One row of the history.
struct GitCommitRow {
    CommitInfo commit;
    bool notInBase = false;
    bool operator==(const GitCommitRow&) const = default;
};

// One file of the review (its key is the file's id).
struct GitReviewRow {
    std::string key;
    FileDiff::Change change = FileDiff::Change::modified;
    QString displayPath;
    QString path;
    int additions = 0;
    int deletions = 0;
    bool isBinary = false;
    bool operator==(const GitReviewRow&) const = default;
};

class GitModel : public PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the git page for each folder")

    // ---- Identity
    Q_PROPERTY(QString folder READ qFolder CONSTANT)
    Q_PROPERTY(bool isMain READ isMain CONSTANT)
    Q_PROPERTY(QString companyId READ qCompany CONSTANT)
    Q_PROPERTY(QString projectId READ qProjectId CONSTANT)

    // ---- Repository
    // load() has decided whether the folder is a repository.
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged)
    // The first refresh has ended: the status, the working diff and the history are known.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // The repository's top folder; empty when the folder is not in a work tree.
    Q_PROPERTY(QString root READ qRoot NOTIFY rootChanged)
    Q_PROPERTY(bool isRepo READ isRepo NOTIFY rootChanged)
    // Why git could not read the folder ("Git could not read this folder: …"); empty when
    // it could. Such a folder is neither a repository nor one to set up.
    Q_PROPERTY(QString readError READ qReadError NOTIFY rootChanged)
    Q_PROPERTY(QString base READ qBase NOTIFY baseChanged)
    Q_PROPERTY(QString defaultBranch READ qDefaultBranch NOTIFY defaultBranchChanged)
    Q_PROPERTY(bool hasRemote READ hasRemote NOTIFY hasRemoteChanged)
    // origin's URL while no remote is registered with the repository (fetch, pull and push
    // reach only a registered one); empty otherwise.
    Q_PROPERTY(QString remoteToConfirm READ qRemoteToConfirm NOTIFY hasRemoteChanged)

    // ---- Status (all notify statusChanged)
    // Empty on a detached HEAD.
    Q_PROPERTY(QString branch READ qBranch NOTIFY statusChanged)
    Q_PROPERTY(bool detached READ detached NOTIFY statusChanged)
    Q_PROPERTY(QString head READ qHead NOTIFY statusChanged)
    Q_PROPERTY(QString upstream READ qUpstream NOTIFY statusChanged)
    Q_PROPERTY(bool hasUpstream READ hasUpstream NOTIFY statusChanged)
    Q_PROPERTY(int ahead READ ahead NOTIFY statusChanged)
    Q_PROPERTY(int behind READ behind NOTIFY statusChanged)
    Q_PROPERTY(bool conflicted READ conflicted NOTIFY statusChanged)
    // The number of status entries (the Changes tab's count).
    Q_PROPERTY(int changeCount READ changeCount NOTIFY statusChanged)
    Q_PROPERTY(QStringList changedPaths READ changedPaths NOTIFY statusChanged)

    // ---- Operations
    // The text of the operation under way ("Committing…"); empty when idle.
    Q_PROPERTY(QString busy READ qBusy NOTIFY busyChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY busyChanged)
    // The last failure as a sentence; the banner and the toolbar write it too.
    Q_PROPERTY(QString error READ qError WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString notice READ qNotice WRITE setNotice NOTIFY noticeChanged)
    // Invalid before the first successful fetch.
    Q_PROPERTY(QDateTime lastFetched READ lastFetched NOTIFY lastFetchedChanged)

    // ---- History and review
    Q_PROPERTY(bool hasMoreCommits READ hasMoreCommits NOTIFY hasMoreCommitsChanged)
    Q_PROPERTY(int notInBaseCount READ notInBaseCount NOTIFY notInBaseChanged)
    // The review has been loaded once (reviewFiles is present).
    Q_PROPERTY(bool reviewLoaded READ reviewLoaded NOTIFY reviewFilesChanged)
    Q_PROPERTY(int reviewAdditions READ reviewAdditions NOTIFY reviewFilesChanged)
    Q_PROPERTY(int reviewDeletions READ reviewDeletions NOTIFY reviewFilesChanged)

    // ---- Lists, keyed and changed row by row
    // {path, origPath, kind, letter, staged, name, directory, additions, deletions, hasDiff, isBinary}, by path.
    Q_PROPERTY(KeyedListBase* changes READ changesModel CONSTANT)
    // {hash, shortHash, author, email, date, subject, parents, isMerge, notInBase}, by hash.
    Q_PROPERTY(KeyedListBase* history READ historyModel CONSTANT)
    // {key, change, letter, displayPath, path, name, directory, additions, deletions, isBinary}, by key.
    Q_PROPERTY(KeyedListBase* review READ reviewModel CONSTANT)
    // {name, isCurrent, upstream, ahead, behind, gone, date, subject}, by name.
    Q_PROPERTY(KeyedListBase* branches READ branchesModel CONSTANT)
    // {path, head, branch, isMain}, by path.
    Q_PROPERTY(KeyedListBase* worktrees READ worktreesModel CONSTANT)

    // ---- Discard confirmation: the entries stay with this model's folder until confirmed.
    Q_PROPERTY(bool discarding READ discarding NOTIFY discardingChanged)
    // "Discard changes to notes.md?" or "Discard changes to 3 files?"; empty when none.
    Q_PROPERTY(QString discardTitle READ discardTitle NOTIFY discardingChanged)

public:
    struct RefreshPlan;
    struct RefreshResult;

    static constexpr int historyPage = 60;
    static constexpr int notInBaseLimit = 500;
    static constexpr size_t signatureEntries = 300;
    static constexpr size_t commitDiffCacheSize = 50;

    GitModel(OfficeContext* office, GitServices services, std::string company, std::string projectId,
             std::string folder, bool isMain, std::optional<std::string> base = std::nullopt,
             QObject* parent = nullptr);
    // A model over the application's engine and office.
    static GitModel* create(AppModel& app, std::string company, std::string projectId, std::string folder,
                            bool isMain, std::optional<std::string> base = std::nullopt, QObject* parent = nullptr);
    ~GitModel() override;

    // ---- Fields
    const std::string& folder() const { return folder_; }
    QString qFolder() const { return QString::fromStdString(folder_); }
    bool isMain() const { return isMain_; }
    const std::string& company() const { return company_; }
    QString qCompany() const { return QString::fromStdString(company_); }
    QString qProjectId() const { return QString::fromStdString(projectId_); }
    bool checked() const { return checked_; }
    bool loaded() const { return loaded_; }
    const std::optional<std::string>& root() const { return root_; }
    QString qRoot() const { return QString::fromStdString(root_.value_or("")); }
    bool isRepo() const { return root_.has_value(); }
    const std::optional<std::string>& readError() const { return readError_; }
    QString qReadError() const { return QString::fromStdString(readError_.value_or("")); }
    const std::optional<std::string>& base() const { return base_; }
    QString qBase() const { return QString::fromStdString(base_.value_or("")); }
    const std::string& defaultBranch() const { return defaultBranch_; }
    QString qDefaultBranch() const { return QString::fromStdString(defaultBranch_); }
    bool hasRemote() const { return hasRemote_; }
    const std::optional<std::string>& registeredRemote() const { return registered_; }
    std::optional<std::string> remoteToConfirm() const;
    QString qRemoteToConfirm() const { return QString::fromStdString(remoteToConfirm().value_or("")); }

    const RepoStatus& status() const { return status_; }
    QString qBranch() const { return QString::fromStdString(status_.branch.value_or("")); }
    bool detached() const { return !status_.branch.has_value(); }
    QString qHead() const { return QString::fromStdString(status_.head.value_or("")); }
    QString qUpstream() const { return QString::fromStdString(status_.upstream.value_or("")); }
    bool hasUpstream() const { return status_.upstream.has_value(); }
    int ahead() const { return static_cast<int>(status_.ahead); }
    int behind() const { return static_cast<int>(status_.behind); }
    bool conflicted() const { return status_.conflicted(); }
    int changeCount() const { return static_cast<int>(status_.entries.size()); }
    QStringList changedPaths() const;

    const std::optional<std::string>& busy() const { return busy_; }
    QString qBusy() const { return QString::fromStdString(busy_.value_or("")); }
    bool isBusy() const { return busy_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }
    QString qError() const { return QString::fromStdString(error_.value_or("")); }
    // An empty text clears it.
    void setError(const QString& text);
    void setError(std::optional<std::string> text);
    const std::optional<std::string>& notice() const { return notice_; }
    QString qNotice() const { return QString::fromStdString(notice_.value_or("")); }
    void setNotice(const QString& text);
    void setNotice(std::optional<std::string> text);
    QDateTime lastFetched() const { return lastFetched_; }

    // The parsed working diff (uncommitted changes against HEAD, untracked files included).
    const std::vector<FileDiff>& files() const { return files_; }
    // The working diff's text as git printed it ("" before the first load or when git failed).
    const std::string& rawDiff() const { return rawDiff_; }
    const std::vector<CommitInfo>& commits() const { return commits_; }
    bool hasMoreCommits() const { return hasMoreCommits_; }
    const std::set<std::string>& notInBase() const { return notInBase_; }
    int notInBaseCount() const { return static_cast<int>(notInBase_.size()); }
    const std::optional<std::vector<FileDiff>>& reviewFiles() const { return reviewFiles_; }
    bool reviewLoaded() const { return reviewFiles_.has_value(); }
    int reviewAdditions() const;
    int reviewDeletions() const;
    const std::vector<BranchInfo>& branchList() const { return branches_; }
    const std::vector<WorktreeEntry>& worktreeList() const { return worktrees_; }
    // Folders whose existence each refresh checks on the runtime (the page's task
    // worktrees), and those found at the last one; worktreesChanged() tells a change.
    void watchFolders(std::vector<std::string> paths);
    const std::set<std::string>& presentFolders() const { return presentFolders_; }
    // The resolved forms of the root, the project's folder, the watched folders and the
    // worktrees git lists, as the last refresh found them (worktreesChanged() tells a change).
    const folders::Resolved& resolvedFolders() const { return resolvedFolders_; }

    KeyedListBase* changesModel() const { return changes_; }
    KeyedListBase* historyModel() const { return history_; }
    KeyedListBase* reviewModel() const { return review_; }
    KeyedListBase* branchesModel() const { return branchList_; }
    KeyedListBase* worktreesModel() const { return worktreeRows_; }

    // ---- Reading
    // The working diff's file for a changed path: by new path, else by old path.
    const FileDiff* diffFor(const std::string& path) const;
    // The same for the renderer: one file (empty when there is none).
    std::vector<FileDiff> diffFiles(const QString& path) const;
    // A review file by its key, or null.
    const FileDiff* reviewFile(const std::string& key) const;
    // A commit's files when they are loaded (commitDiff() loads them), or null.
    const std::vector<FileDiff>* cachedCommitDiff(const std::string& hash) const;

    // ---- Loading (each `done` runs here afterwards, while the model lives)
    Q_INVOKABLE void load() { load({}); }
    void load(std::function<void()> done);
    // Re-reads the status and reloads what changed; `full` reloads everything. A light
    // refresh while another refresh runs, or while the worktree is being removed, is
    // skipped; a full one runs after it.
    Q_INVOKABLE void refresh(bool full) { refresh(full, {}); }
    void refresh(bool full, std::function<void()> done);
    Q_INVOKABLE void loadCommits(bool more) { loadCommits(more, {}); }
    void loadCommits(bool more, std::function<void()> done);
    Q_INVOKABLE void loadReview() { loadReview({}); }
    void loadReview(std::function<void()> done);
    // The review diff of a worktree folder (when it exists) or a branch against a base;
    // nothing when git could not read it (the error says why).
    void workDiff(std::optional<std::string> worktree, std::optional<std::string> branch, std::string base,
                  std::function<void(std::optional<std::vector<FileDiff>>)> done);
    // Loads one commit's files (cached); commitDiffLoaded(hash) follows.
    Q_INVOKABLE void commitDiff(const QString& hash);
    void commitDiff(const std::string& hash, std::function<void(const std::vector<FileDiff>&)> done);
    // Reads one commit's whole message; commitMessageLoaded(hash, text) follows ("" on failure).
    Q_INVOKABLE void commitMessage(const QString& hash);
    void commitMessage(const std::string& hash, std::function<void(std::string)> done);

    // ---- Operations (each sets busy, then error or notice)
    // Commits the given paths (all of them when they are every changed path); committed(ok)
    // follows.
    Q_INVOKABLE void commit(const QString& summary, const QString& description, const QStringList& paths, bool push);
    void commit(std::string summary, std::string description, std::vector<std::string> paths, bool push,
                std::function<void(bool)> done);
    Q_INVOKABLE void push() { push({}); }
    void push(std::function<void()> done);
    Q_INVOKABLE void pull() { pull({}); }
    void pull(std::function<void()> done);
    Q_INVOKABLE void fetch() { fetch({}); }
    // Registers the URL remoteToConfirm shows, as it shows it, with the repository.
    Q_INVOKABLE void confirmRemote() { confirmRemote({}); }
    void confirmRemote(std::function<void()> done);
    void fetch(std::function<void()> done);
    Q_INVOKABLE void switchTo(const QString& branch) { switchTo(branch.toStdString(), {}); }
    void switchTo(std::string branch, std::function<void()> done);
    Q_INVOKABLE void createBranch(const QString& name) { createBranch(name.toStdString(), {}); }
    void createBranch(std::string name, std::function<void()> done);
    Q_INVOKABLE void initialize() { initialize({}); }
    void initialize(std::function<void()> done);

    // Discarding is asked first and confirmed after: the entries of the given paths (as the
    // status lists them now) are kept with this model, and only this model's folder is
    // touched when the CEO confirms, whatever the page shows by then.
    Q_INVOKABLE void askDiscard(const QStringList& paths);
    void askDiscard(const std::vector<std::string>& paths);
    Q_INVOKABLE void cancelDiscard();
    Q_INVOKABLE void confirmDiscard() { confirmDiscard({}); }
    void confirmDiscard(std::function<void()> done);
    const std::optional<std::vector<StatusEntry>>& pendingDiscard() const { return discarding_; }
    bool discarding() const { return discarding_.has_value(); }
    QString discardTitle() const;

    // Removes the task's worktree (this folder) through the engine, once a refresh still
    // running has landed; from the call on the model is busy ("Removing…"), so no
    // operation or poll touches the folder. worktreeRemoved(ok) follows.
    Q_INVOKABLE void removeWorktree(const QString& taskId);
    void removeWorktree(std::string taskId, std::function<void(bool)> done);

    // Has the agent tool write a message for the ticked paths' changes only; drafted(summary,
    // description) follows when it wrote one, draftFailed() otherwise.
    Q_INVOKABLE void draftMessage(const QStringList& paths);
    void draftMessage(std::vector<std::string> paths, std::function<void(std::optional<CommitWriter::Draft>)> done);

    // A failed command as one sentence for the CEO.
    static std::string friendly(std::exception_ptr failure);

Q_SIGNALS:
    void checkedChanged();
    void loadedChanged();
    void rootChanged();
    void baseChanged();
    void defaultBranchChanged();
    void hasRemoteChanged();
    void statusChanged();
    void busyChanged();
    void errorChanged();
    void noticeChanged();
    void lastFetchedChanged();
    // The parsed working diff changed (files()).
    void filesChanged();
    void commitsChanged();
    void hasMoreCommitsChanged();
    void notInBaseChanged();
    void reviewFilesChanged();
    void branchesChanged();
    void worktreesChanged();
    void discardingChanged();
    void committed(bool ok);
    void drafted(const QString& summary, const QString& description);
    void draftFailed();
    void commitDiffLoaded(const QString& hash);
    void commitMessageLoaded(const QString& hash, const QString& message);
    void worktreeRemoved(bool ok);

private:
    struct Operation;

    Git git() const;
    Runtime& runtime() const;
    void startRefresh(bool full);
    void applyRefresh(RefreshResult result);
    void finishRefresh();
    void runOperation(Operation op, std::function<void(bool)> done);
    void setBusy(std::optional<std::string> text);
    void setStatus(RepoStatus status);
    void setFiles(std::vector<FileDiff> files);
    void setCommits(std::vector<CommitInfo> commits);
    void setHasMoreCommits(bool more);
    void setNotInBase(std::set<std::string> hashes);
    void setReviewFiles(std::optional<std::vector<FileDiff>> files);
    void setBranches(std::vector<BranchInfo> branches);
    void setWorktrees(std::vector<WorktreeEntry> worktrees);
    void setRoot(std::optional<std::string> root);
    void setReadError(std::optional<std::string> text);
    void setChecked(bool checked);
    void setBase(std::optional<std::string> base);
    void setDefaultBranch(std::string branch);
    void setHasRemote(bool has);
    void setRemotes(std::optional<std::string> repoId, std::optional<std::string> registered,
                    std::optional<std::string> origin);
    void updateChangeRows();
    void updateHistoryRows();
    void storeCommitDiff(const std::string& hash, std::vector<FileDiff> files);

    GitServices services_;
    const std::string company_;
    const std::string projectId_;
    const std::string folder_;
    const bool isMain_;

    std::optional<std::string> base_;
    std::set<std::string> notInBase_;
    std::optional<std::vector<FileDiff>> reviewFiles_;
    std::optional<std::string> root_;
    std::optional<std::string> readError_;
    bool checked_ = false;
    bool loaded_ = false;
    RepoStatus status_;
    std::vector<FileDiff> files_;
    std::vector<CommitInfo> commits_;
    bool hasMoreCommits_ = false;
    std::vector<BranchInfo> branches_;
    std::vector<WorktreeEntry> worktrees_;
    std::vector<std::string> watched_;
    std::set<std::string> presentFolders_;
    folders::Resolved resolvedFolders_;
    std::string defaultBranch_ = "main";
    bool hasRemote_ = false;
    // The repository's record, the URL registered with it (see Git::remoteFor) and
    // origin's as the last load read it.
    std::optional<std::string> repoId_;
    std::optional<std::string> registered_;
    std::optional<std::string> origin_;
    std::optional<std::string> busy_;
    QDateTime lastFetched_;
    std::optional<std::string> error_;
    std::optional<std::string> notice_;

    std::string rawDiff_;
    std::string signature_;
    std::optional<std::string> headSeen_;
    // Recently opened commits' files, most recent first, at most commitDiffCacheSize.
    std::list<std::pair<std::string, std::vector<FileDiff>>> commitDiffs_;
    std::optional<std::vector<StatusEntry>> discarding_;
    std::string discardRoot_;
    bool removing_ = false;

    // A refresh is on its way; a full one is wanted after it, and who waits for that.
    bool refreshing_ = false;
    bool fullPending_ = false;
    std::vector<std::function<void()>> refreshWaiters_;
    std::vector<std::function<void()>> pendingWaiters_;

    KeyedListModel<GitChangeRow>* changes_;
    KeyedListModel<GitCommitRow>* history_;
    KeyedListModel<GitReviewRow>* review_;
    KeyedListModel<BranchInfo>* branchList_;
    KeyedListModel<WorktreeEntry>* worktreeRows_;
};

} // namespace didid
