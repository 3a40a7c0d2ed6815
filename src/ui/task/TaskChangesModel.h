#pragma once

// The view model of a task's Changes tab: the task's worktree as the snapshot has it, the
// diff against its base (loaded off this thread, again only when its key "<path>#<reload>"
// changes), and the tab's actions: commit everything, create and remove the worktree.
// Every result lands through the model's anchor, so nothing reaches a model that is gone;
// the work itself goes on, and a failure still reaches the CEO as a toast. Main thread.

#include "core/model/Repo.h"
#include "core/model/Task.h"
#include "git/DiffParser.h"
#include "ui/app/AppBound.h"
#include "ui/diff/DiffDocument.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

class TaskChangesModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    // The task as the snapshot has it.
    Q_PROPERTY(bool found READ found NOTIFY taskChanged)
    Q_PROPERTY(bool hasWorktree READ hasWorktree NOTIFY taskChanged)
    Q_PROPERTY(QString worktreePath READ worktreePath NOTIFY taskChanged)
    Q_PROPERTY(QString branch READ branch NOTIFY taskChanged)
    Q_PROPERTY(QString baseBranch READ baseBranch NOTIFY taskChanged)
    Q_PROPERTY(QString emptyNote READ emptyNote NOTIFY taskChanged)
    Q_PROPERTY(QString commitNote READ commitNote NOTIFY taskChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY taskChanged)
    // A web address that may open; empty offers "Open PR…" instead.
    Q_PROPERTY(QString pullRequestLink READ pullRequestLink NOTIFY taskChanged)
    // The GitHub tool was found, so a pull request can be opened.
    Q_PROPERTY(bool canOpenPullRequests READ canOpenPullRequests NOTIFY taskChanged)
    Q_PROPERTY(QString noWorktreeText READ noWorktreeText NOTIFY taskChanged)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY taskChanged)
    Q_PROPERTY(QString startHelp READ startHelp NOTIFY taskChanged)
    // The diff.
    Q_PROPERTY(QString loadKey READ loadKey NOTIFY loadKeyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    Q_PROPERTY(QString error READ error NOTIFY contentChanged)
    // "loading", "failed", "diff" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY filesChanged)
    Q_PROPERTY(QString filesText READ filesText NOTIFY filesChanged)
    Q_PROPERTY(QString additionsText READ additionsText NOTIFY filesChanged)
    Q_PROPERTY(QString deletionsText READ deletionsText NOTIFY filesChanged)
    // The files of the last successful load, for the diff view.
    Q_PROPERTY(DiffDocument* document READ document CONSTANT)
    // Actions.
    Q_PROPERTY(QString commitMessage READ commitMessage WRITE setCommitMessage NOTIFY commitMessageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskChangesModel(QObject* parent = nullptr);
    TaskChangesModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~TaskChangesModel() override;

    QString taskId() const { return QString::fromStdString(taskId_); }
    void setTaskId(const QString& id);

    const std::optional<WorkTask>& task() const { return task_; }
    bool found() const { return task_.has_value(); }
    bool hasWorktree() const { return !path_.empty(); }
    QString worktreePath() const { return QString::fromStdString(path_); }
    QString branch() const;
    QString baseBranch() const;
    QString emptyNote() const;
    QString commitNote() const;
    QString removeTitle() const;
    QString pullRequestLink() const;
    bool canOpenPullRequests() const;
    QString noWorktreeText() const;
    QString startTitle() const;
    QString startHelp() const;

    QString loadKey() const;
    bool loading() const { return loading_; }
    QString error() const { return QString::fromStdString(error_.value_or("")); }
    QString content() const;
    const std::vector<FileDiff>& files() const { return document_->fileDiffs(); }
    DiffDocument* document() const { return document_; }
    bool showsSummary() const { return !files().empty(); }
    QString filesText() const;
    QString additionsText() const;
    QString deletionsText() const;

    QString commitMessage() const { return commitMessage_; }
    void setCommitMessage(const QString& text);
    bool busy() const { return busy_; }

    // Loads the diff again ("Refresh", "Try again").
    Q_INVOKABLE void refresh();
    // "Commit all…": the message field takes "<key>: <title>" afresh.
    Q_INVOKABLE void prepareCommit();
    // Commits everything with the trimmed message; false when nothing started (a blank
    // message, no worktree, or work running). `committed` follows success.
    Q_INVOKABLE bool commit();
    // Moves the task to In Progress (the office then makes its worktree), or, for a task
    // in progress already, makes the worktree now.
    Q_INVOKABLE void startWork();
    // Removes the worktree (the branch stays); `removed` follows success.
    Q_INVOKABLE bool removeWorktree();
    // Opens the pull request in the browser; false when its address may not open.
    Q_INVOKABLE bool openPullRequestLink();

Q_SIGNALS:
    void taskIdChanged();
    void taskChanged();
    void loadKeyChanged();
    void contentChanged();
    void filesChanged();
    void commitMessageChanged();
    void busyChanged();
    void committed();
    void removed();
    // A web address handed to the system (tests read it; nothing opens offscreen).
    void linkOpened(const QString& url);

private:
    // Observes the model's snapshot (when there is one).
    void start() override;
    void taskFromSnapshot();
    void startLoad();
    void cancelLoad();
    void setBusy(bool busy);
    void setLoading(bool loading);

    std::string taskId_;
    std::optional<WorkTask> task_;
    std::vector<Repo> repos_;
    std::string path_;
    int64_t reload_ = 0;
    // Each load's number: a result for an older one is dropped (the key changed).
    uint64_t generation_ = 0;
    bool loading_ = false;
    std::optional<std::string> error_;
    // Holds the files the tab counts and shows.
    DiffDocument* document_;
    QString commitMessage_;
    bool busy_ = false;
};

} // namespace didid
