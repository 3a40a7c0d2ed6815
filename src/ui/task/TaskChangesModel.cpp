/*
 * Shows the diff of one task's worktree and runs the actions on it: commit, start work, remove the
 * worktree, open the pull request link. Data runs from the snapshot through taskFromSnapshot(),
 * which keeps copies of the task and the repos, to startLoad(), which fetches and parses the diff
 * and fills document_. generation_ ties a result to the load that asked for it, and busy_ keeps
 * commit, prepare and remove from overlapping.
 */
#include "ui/task/TaskChangesModel.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"

#include "agent/office/OfficeService.h"
#include "core/text/TextUtil.h"
#include "ui/app/AppModel.h"
#include "ui/task/TaskChangesText.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <asio/co_spawn.hpp>

namespace didid {

namespace {

// The strings are taken by value because a coroutine keeps its own copies across a suspension,
// where a reference could dangle once the caller has returned. office is a bare pointer, used
// again after the first wait, so it must outlive the run.
asio::awaitable<std::vector<FileDiff>> loadChanges(OfficeContext* office, std::string taskId, std::string base) {
    std::string text = co_await office->worktreeDiff(std::move(taskId), std::move(base));
    // A diff can be large: parsed on the pool.
    co_return co_await office->runtime().offload([text = std::move(text)] { return DiffParser::parse(text); });
}

asio::awaitable<void> removeKeepingPatch(OfficeContext* office, std::string taskId) {
    // The patch's path is in the task's history.
    (void)co_await office->cleanupWorktree(std::move(taskId));
}

} // namespace

TaskChangesModel::TaskChangesModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), document_(new DiffDocument(this)) {}

TaskChangesModel::TaskChangesModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), document_(new DiffDocument(this)) {
    start();
}

void TaskChangesModel::start() {
    if (model_) model_->onSnap(snap_part::tasks | snap_part::repos, this, [this] { taskFromSnapshot(); });
}

TaskChangesModel::~TaskChangesModel() = default;

void TaskChangesModel::setTaskId(const QString& id) {
    if (id.toStdString() == taskId_) return;
    taskId_ = id.toStdString();
    // Another task starts from the defaults.
    task_.reset();
    // With an empty path_, taskFromSnapshot() sees the new task's worktree as moved and loads it.
    path_.clear();
    reload_ = 0;
    error_.reset();
    document_->setFiles({}, true);
    setCommitMessage({});
    cancelLoad();
    Q_EMIT taskIdChanged();
    Q_EMIT filesChanged();
    Q_EMIT contentChanged();
    taskFromSnapshot();
}

void TaskChangesModel::taskFromSnapshot() {
    std::optional<WorkTask> next;
    std::vector<Repo> repos;
    if (model_) {
        if (const WorkTask* t = model_->snap().task(taskId_)) next = *t;
        repos = model_->snap().repos;
    }
    // Repos count as well as the task, because the base branch and the texts about a missing
    // worktree are derived from both.
    if (next == task_ && repos == repos_) return;
    task_ = std::move(next);
    repos_ = std::move(repos);
    std::string path = task_ && task_->worktreePath ? *task_->worktreePath : std::string();
    bool moved = path != path_;
    path_ = std::move(path);
    Q_EMIT taskChanged();
    // Only a new worktree path loads again; a refreshed record with the same one does not.
    if (!moved) return;
    Q_EMIT loadKeyChanged();
    if (path_.empty())
        cancelLoad();
    else
        startLoad();
}

// The job itself isn't stopped here; raising generation_ makes its callback return early.
void TaskChangesModel::cancelLoad() {
    ++generation_;
    setLoading(false);
}

void TaskChangesModel::startLoad() {
    ++generation_;
    // The generation is already raised at this point, so even when nothing can be loaded, the
    // result of an earlier load is dropped.
    if (!office() || path_.empty() || !task_) return setLoading(false);
    setLoading(true);
    // The callback keeps this number. If this load is 4 and refresh() starts 5, the result of 4
    // finds generation_ at 5 and is left out.
    const uint64_t load = generation_;
    // A read: the quit cancels it.
    startJob<std::vector<FileDiff>>(
        anchor(), office()->runtime(), JobKind::read,
        loadChanges(office(), task_->id, TaskChangesText::baseBranch(*task_, repos_)),
        [this, load](std::optional<std::vector<FileDiff>> files, std::exception_ptr failure) {
            // A newer load or the worktree's removal cancelled this one: files and error stay.
            if (load != generation_) return;
            if (files) {
                // An equal diff isn't set again, so a refresh that finds no changes leaves the
                // document as it is.
                if (*files != document_->fileDiffs()) {
                    document_->setFiles(std::move(*files));
                    Q_EMIT filesChanged();
                }
                error_.reset();
            } else {
                // The old files stay in the document, but content() reports the error before it
                // looks at them.
                error_ = failureText(failure);
            }
            // Set directly, not through setLoading(), so that one contentChanged covers the files,
            // the error and the end of loading together.
            loading_ = false;
            Q_EMIT contentChanged();
        });
}

void TaskChangesModel::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    Q_EMIT contentChanged();
}

void TaskChangesModel::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void TaskChangesModel::setCommitMessage(const QString& text) {
    if (text == commitMessage_) return;
    commitMessage_ = text;
    Q_EMIT commitMessageChanged();
}

QString TaskChangesModel::branch() const { return task_ ? qText(TaskChangesText::branch(*task_)) : QString(); }

QString TaskChangesModel::baseBranch() const {
    return task_ ? qText(TaskChangesText::baseBranch(*task_, repos_)) : QString();
}

QString TaskChangesModel::emptyNote() const {
    return task_ ? qText(TaskChangesText::emptyNote(TaskChangesText::baseBranch(*task_, repos_))) : QString();
}

QString TaskChangesModel::commitNote() const { return task_ ? qText(TaskChangesText::commitNote(*task_)) : QString(); }

QString TaskChangesModel::removeTitle() const { return task_ ? qText(TaskChangesText::removeTitle(*task_)) : QString(); }

QString TaskChangesModel::pullRequestLink() const {
    if (!task_) return {};
    // No link becomes an empty string, which openPullRequestLink() takes as nothing to open.
    return qText(TaskChangesText::pullRequestLink(*task_).value_or(""));
}

bool TaskChangesModel::canOpenPullRequests() const { return office() && office()->canOpenPullRequests(); }

QString TaskChangesModel::noWorktreeText() const {
    return task_ ? qText(TaskChangesText::noWorktree(*task_, repos_).explanation) : QString();
}

QString TaskChangesModel::startTitle() const {
    return task_ ? qText(TaskChangesText::noWorktree(*task_, repos_).button) : QString();
}

QString TaskChangesModel::startHelp() const {
    return task_ ? qText(TaskChangesText::noWorktree(*task_, repos_).help) : QString();
}

// The counter gives a refresh of the same path a new key: "/w/a#0" becomes "/w/a#1".
QString TaskChangesModel::loadKey() const {
    if (path_.empty()) return {};
    return qText(path_) + QLatin1Char('#') + QString::number(reload_);
}

// The order of the tests decides. "loading" needs an empty list, so a refresh keeps the diff on
// screen while it runs, and an error outranks files from an earlier load.
QString TaskChangesModel::content() const {
    if (loading_ && files().empty()) return QStringLiteral("loading");
    if (error_) return QStringLiteral("failed");
    if (!files().empty()) return QStringLiteral("diff");
    return QStringLiteral("empty");
}

QString TaskChangesModel::filesText() const {
    auto s = TaskChangesText::summary(files());
    return s ? qText(s->files) : QString();
}

QString TaskChangesModel::additionsText() const {
    auto s = TaskChangesText::summary(files());
    return s ? qText(s->additions) : QString();
}

QString TaskChangesModel::deletionsText() const {
    auto s = TaskChangesText::summary(files());
    return s ? qText(s->deletions) : QString();
}

void TaskChangesModel::refresh() {
    if (path_.empty()) return;
    ++reload_;
    Q_EMIT loadKeyChanged();
    startLoad();
}

void TaskChangesModel::prepareCommit() {
    if (task_) setCommitMessage(qText(TaskChangesText::proposal(*task_)));
}

bool TaskChangesModel::commit() {
    // The trimmed text is both what gets committed and what the callback compares, so spaces alone
    // count neither as a message nor as later typing.
    const std::string message = trimmed(commitMessage_.toStdString());
    if (message.empty() || busy_ || !task_ || path_.empty() || !office()) return false;
    setBusy(true);
    act(office()->commitWorktree(task_->id, message), {}, [this, message](bool ok) {
        setBusy(false);
        if (!ok) return;
        // What was typed while the commit ran stays; the committed text goes.
        if (trimmed(commitMessage_.toStdString()) == message) setCommitMessage({});
        // The snapshot starts a load only for a new path, and a commit keeps the path, so the diff
        // is asked for again here.
        refresh();
        Q_EMIT committed();
    });
    return true;
}

void TaskChangesModel::startWork() {
    if (!task_ || busy_ || !office()) return;
    if (task_->status != TaskStatus::inProgress) {
        // The office's task-started hook makes the worktree; the snapshot brings its path.
        TaskUpdate update;
        update.status = TaskStatus::inProgress;
        update.company = task_->companyId;
        actOnService(
            [id = task_->id, update](OfficeService& s) { s.updateTask(Caller::human(), id, update); });
        return;
    }
    // A task already in progress has no status change left to make, so its worktree is asked for
    // directly. busy_ is cleared whether or not that succeeds.
    setBusy(true);
    act(office()->prepareWorktree(task_->id), {}, [this](bool) { setBusy(false); });
}

bool TaskChangesModel::removeWorktree() {
    if (!task_ || busy_ || path_.empty() || !office()) return false;
    setBusy(true);
    // path_ isn't cleared here: it empties when the snapshot brings the task without a worktree,
    // and that also cancels a running load.
    act(removeKeepingPatch(office(), task_->id), {}, [this](bool ok) {
        setBusy(false);
        if (ok) Q_EMIT removed();
    });
    return true;
}

bool TaskChangesModel::openPullRequestLink() {
    // Decided again at the click: the record may have changed since it was drawn.
    QString link = pullRequestLink();
    if (link.isEmpty()) return false;
    Q_EMIT linkOpened(link);
    DesktopActions::shared().openWeb(QUrl(link));
    return true;
}

} // namespace didid
