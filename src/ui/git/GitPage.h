#pragma once

// The git page of the project in force: one git model for the project folder and one per
// worktree the CEO opened, the one shown, the poll that keeps them fresh (the shown folder
// every 3 seconds, every worktree's count every 12, one after another), the worktree rows,
// the header's subtitle and tabs, the selection and its default, the ticks, the commit
// message, the toolbar's values and the one-shot requests other parts leave. Everything
// the page decides is here; the QML draws it. Main thread only.
//
// By what each part owns: GitPage.cpp the models, the poll, the switcher and the header;
// GitPageDetail.cpp the selection, the detail and the history's and review's texts;
// GitPageComposer.cpp the ticks and the commit composer; GitPageActions.cpp the toolbar,
// the file rows' menu and the discard confirmation.

#include "ui/app/AppBound.h"
#include "ui/app/PageContext.h"
#include "ui/git/GitPageRules.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace didid {

class AppModel;
class DiffDocument;
class GitModel;
class MainAnchor;
class Runtime;

// What the page asks of the desktop; tests give their own, so that nothing opens.
struct GitPageDesktop {
    std::function<void(const QString& url)> openUrl;
    std::function<void(const QString& path)> reveal;
    std::function<void(const QString& folder)> openTerminal;
    std::function<void(const QString& text)> copy;
    // The desktop's own, looking at the disk on `runtime`'s pool (none: nothing is shown).
    static GitPageDesktop system(std::function<Runtime*()> runtime);
};

class GitPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(GitModel* main READ mainModel NOTIFY modelsChanged)
    Q_PROPERTY(GitModel* active READ active NOTIFY modelsChanged)
    Q_PROPERTY(QString observing READ qObserving NOTIFY modelsChanged)
    // "noFolder", "looking", "notRepo", "unreadable" (git failed; main.readError says how), "repo".
    Q_PROPERTY(QString content READ content NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    // The active model has a root: the toolbar, the tabs and the working area show.
    Q_PROPERTY(bool activeReady READ activeReady NOTIFY stateChanged)
    Q_PROPERTY(QString tab READ qTab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY stateChanged)

    // ---- Worktree switcher
    // {path, title, secondLine, isMain, selected, changes, changesHelp, assigneeId, working}, by path.
    Q_PROPERTY(KeyedListBase* worktrees READ worktrees CONSTANT)
    Q_PROPERTY(int switcherHeight READ switcherHeight NOTIFY worktreesChanged)
    Q_PROPERTY(bool switcherScrolls READ switcherScrolls NOTIFY worktreesChanged)
    Q_PROPERTY(bool showHint READ showHint NOTIFY worktreesChanged)

    // ---- Selection (the effective one: what the CEO clicked, else the tab's first item)
    // "file", "commit", "reviewFile" or "".
    Q_PROPERTY(QString selectionKind READ selectionKind NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionValue READ selectionValue NOTIFY selectionChanged)
    // What the detail shows: "diff", "commit", "placeholder" or "" (an empty area).
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY selectionChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY selectionChanged)
    // The diff the detail shows for a file or review file.
    Q_PROPERTY(DiffDocument* detailDiff READ detailDiff CONSTANT)
    // The selected commit's row ({hash, shortHash, author, subject, date, isMerge}), for the commit detail.
    Q_PROPERTY(QVariantMap detailCommit READ detailCommit NOTIFY selectionChanged)
    // The commit detail's message body (after its subject line), and whether its files are
    // still loading or turned out to be none.
    Q_PROPERTY(QString detailBody READ detailBody NOTIFY detailChanged)
    Q_PROPERTY(bool detailLoading READ detailLoading NOTIFY detailChanged)
    Q_PROPERTY(bool detailNoFiles READ detailNoFiles NOTIFY detailChanged)

    // ---- Changes list and composer
    Q_PROPERTY(QStringList excluded READ excluded NOTIFY ticksChanged)
    // "on", "off", "mixed".
    Q_PROPERTY(QString headerTick READ headerTick NOTIFY ticksChanged)
    Q_PROPERTY(QString changeCountText READ changeCountText NOTIFY ticksChanged)
    Q_PROPERTY(QString nothingToCommit READ nothingToCommit NOTIFY stateChanged)
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY detailsChanged)
    Q_PROPERTY(bool pushAfter READ pushAfter WRITE setPushAfter NOTIFY pushAfterChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY composerChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY composerChanged)
    Q_PROPERTY(bool canDraft READ canDraft NOTIFY composerChanged)

    // ---- History and review
    Q_PROPERTY(int dividerIndex READ dividerIndex NOTIFY historyChanged)
    Q_PROPERTY(QString dividerText READ dividerText NOTIFY historyChanged)
    Q_PROPERTY(QString reviewFilesText READ reviewFilesText NOTIFY reviewChanged)
    Q_PROPERTY(QString reviewSentence READ reviewSentence NOTIFY reviewChanged)

    // ---- Toolbar
    Q_PROPERTY(bool hasTask READ hasTask NOTIFY toolbarChanged)
    Q_PROPERTY(QString taskId READ taskId NOTIFY toolbarChanged)
    // "view", "open" or "".
    Q_PROPERTY(QString prButton READ prButton NOTIFY toolbarChanged)
    // "progress", "publish", "pull", "push", "fetch"; "" without a remote.
    Q_PROPERTY(QString syncKind READ syncKind NOTIFY toolbarChanged)
    Q_PROPERTY(QString syncTitle READ syncTitle NOTIFY toolbarChanged)
    // -1 for none.
    Q_PROPERTY(int syncCount READ syncCount NOTIFY toolbarChanged)
    Q_PROPERTY(QString syncHelp READ syncHelp NOTIFY toolbarChanged)
    Q_PROPERTY(bool toolbarEnabled READ toolbarEnabled NOTIFY toolbarChanged)
    Q_PROPERTY(QString branchLabel READ branchLabel NOTIFY toolbarChanged)

    // ---- Discard confirmation: the model that was asked, kept until the answer.
    Q_PROPERTY(QString discardTitle READ discardTitle NOTIFY discardChanged)

public:
    explicit GitPageModel(QObject* parent = nullptr);
    GitPageModel(AppModel* app, GitPageDesktop desktop, QObject* parent = nullptr);
    ~GitPageModel() override;

    static constexpr std::chrono::seconds kPoll{3};
    // Counts of every worktree on every fourth cycle.
    static constexpr int kCountEvery = 4;

    GitModel* mainModel() const { return main_; }
    GitModel* active() const;
    const std::optional<std::string>& observing() const { return observing_; }
    QString qObserving() const { return QString::fromStdString(observing_.value_or("")); }
    QString content() const;
    QString subtitle() const;
    bool activeReady() const;
    GitPageRules::Tab tabValue() const { return tab_; }
    QString qTab() const { return GitPageRules::tabName(tab_); }
    void setTab(const QString& tab);
    QStringList tabs() const;

    KeyedListBase* worktrees() const { return worktreeRows_; }
    const std::vector<GitPageRules::WorktreeItem>& worktreeItems() const { return items_; }
    const std::map<std::string, int>& counts() const { return counts_; }
    int switcherHeight() const { return GitPageRules::switcherHeight(items_.size()); }
    bool switcherScrolls() const { return GitPageRules::switcherScrolls(items_.size()); }
    bool showHint() const { return items_.size() == 1; }
    // Shows a folder: none (or the project folder) for the project folder.
    void observe(std::optional<std::string> path, std::optional<WorkTask> task);
    Q_INVOKABLE void pick(const QString& path);

    QString selectionKind() const;
    QString selectionValue() const;
    Q_INVOKABLE void select(const QString& kind, const QString& value);
    QString detailKind() const;
    QString detailText() const;
    DiffDocument* detailDiff() const { return detailDiff_; }
    QVariantMap detailCommit() const;
    QString detailBody() const { return detailBody_; }
    bool detailLoading() const { return detailLoading_; }
    bool detailNoFiles() const { return detailNoFiles_; }

    QStringList excluded() const;
    QString headerTick() const;
    QString changeCountText() const;
    QString nothingToCommit() const;
    Q_INVOKABLE void toggle(const QString& path);
    // The help text of a change row's letter, by the entry's kind ("untracked" reads "New").
    Q_INVOKABLE QString letterHelp(const QString& kind) const;
    Q_INVOKABLE void toggleAll();
    std::vector<std::string> tickedPaths() const;

    QString summary() const { return summary_; }
    void setSummary(const QString& v);
    QString details() const { return details_; }
    void setDetails(const QString& v);
    bool pushAfter() const;
    void setPushAfter(bool v);
    QString caption() const;
    bool ready() const;
    bool canDraft() const;
    // Commits the ticked files with the message; the fields empty on success unless the
    // CEO typed something new meanwhile.
    Q_INVOKABLE void commit();
    Q_INVOKABLE void draft();

    int dividerIndex() const;
    QString dividerText() const;
    QString reviewFilesText() const;
    QString reviewSentence() const;
    Q_INVOKABLE QString commitMark(int index) const;
    Q_INVOKABLE void showMore();

    bool hasTask() const { return observedTask().has_value(); }
    QString taskId() const {
        auto task = observedTask();
        return task ? QString::fromStdString(task->id) : QString();
    }
    std::optional<WorkTask> observedTask() const;
    QString prButton() const;
    GitPageRules::SyncSlot sync() const;
    QString syncKind() const;
    QString syncTitle() const { return sync().title; }
    int syncCount() const;
    QString syncHelp() const { return sync().help; }
    bool toolbarEnabled() const;
    QString branchLabel() const;
    Q_INVOKABLE void openTask();
    Q_INVOKABLE void viewPullRequest();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void openInTerminal();
    Q_INVOKABLE void removeWorktree();

    // File rows' menu.
    Q_INVOKABLE void openFile(const QString& path);
    Q_INVOKABLE void revealFile(const QString& path);
    Q_INVOKABLE void copy(const QString& text);
    Q_INVOKABLE void askDiscard(const QStringList& paths);
    Q_INVOKABLE void askDiscardAll();
    Q_INVOKABLE void confirmDiscard();
    Q_INVOKABLE void cancelDiscard();
    QString discardTitle() const;

    // One poll cycle now (tests drive the poll this way; the timer calls it too).
    void pollOnce(std::function<void()> done = {});
    // Counts every listed worktree's changed files, one after another.
    void refreshCounts(std::function<void()> done = {});
    // Reads and clears the navigation's git request and carries it out.
    void takeRequest();

Q_SIGNALS:
    void modelsChanged();
    void stateChanged();
    void tabChanged();
    void worktreesChanged();
    void selectionChanged();
    void ticksChanged();
    void summaryChanged();
    void detailsChanged();
    void pushAfterChanged();
    void composerChanged();
    void historyChanged();
    void reviewChanged();
    void toolbarChanged();
    void discardChanged();
    void detailChanged();

private:
    // Follows the application's project and requests, when there is one, and starts.
    void start() override;
    // Starts over on the project in force: its own git model, nothing shown or selected.
    void restart();
    void wire(GitModel* model);
    void schedulePoll(uint64_t run);
    void rebuildItems();
    void setObserving(std::optional<std::string> path);
    void clearSelection();
    void pruneTicks();
    void updateDetail();
    void everythingChanged();
    std::optional<std::pair<GitPageRules::Tab, std::string>> defaultSelection() const;
    std::optional<std::pair<std::string, std::string>> effective() const;
    // The shown folder is a repository whose first read has not ended: nothing it lacks
    // may be told as "none" yet.
    bool reading() const;
    GitModel* makeModel(const std::string& folder, bool isMain, std::optional<std::string> base);
    std::vector<WorkTask> agentTasks() const;
    QString fullPath(const QString& path) const;
    // What the project's git model last found of its folders' resolved forms.
    const folders::Resolved& resolvedFolders() const;

    GitPageDesktop desktop_;
    std::string key_;
    uint64_t run_ = 0;
    int cycle_ = 0;
    GitModel* main_ = nullptr;
    std::map<std::string, GitModel*> worktreeModels_;
    std::optional<std::string> observing_;
    std::map<std::string, int> counts_;
    GitPageRules::Tab tab_ = GitPageRules::Tab::changes;
    // (kind, value) the CEO clicked.
    std::optional<std::pair<std::string, std::string>> selection_;
    std::unordered_set<std::string> excluded_;
    std::vector<std::string> listedPaths_;
    QString summary_;
    QString details_;
    QPointer<GitModel> discardModel_;
    std::vector<GitPageRules::WorktreeItem> items_;
    KeyedListModel<QVariantMap>* worktreeRows_;
    DiffDocument* detailDiff_;
    std::string detailKey_;
    QString detailBody_;
    bool detailLoading_ = false;
    bool detailNoFiles_ = false;
};

} // namespace didid
