#pragma once

// The task page's frame: the task as the snapshot has it now (none: the not-found state),
// the tab, the back label and action, the more menu and its delete, the file drop, and the
// task's activity rows, oldest first, from an observation of its own. A page is made per
// task id; its state starts afresh each time. Main thread.

#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

// One row of the timeline as drawn.
struct TaskActivityLine {
    QString id;
    QString actorKind; // "human", "employee", "system"
    QString actorId;
    QString name;
    // The name escaped for the sentence's rich text.
    QString nameHtml;
    // The verb phrase as rich text made from its inline Markdown (escaped, safe links only).
    QString whatHtml;
    bool showsBody = false;
    QString body;
    QDateTime ts;
    bool operator==(const TaskActivityLine&) const = default;
};

class TaskPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY taskChanged)
    Q_PROPERTY(QString key READ key NOTIFY taskChanged)
    Q_PROPERTY(QString title READ title NOTIFY taskChanged)
    Q_PROPERTY(bool hasRepo READ hasRepo NOTIFY taskChanged)
    // "overview" or "changes".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // The Changes content shows: a repository and that tab.
    Q_PROPERTY(bool showsChanges READ showsChanges NOTIFY tabChanged)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY taskChanged)
    // The more menu's entries {id, text, destructive, divider}, top to bottom.
    Q_PROPERTY(QVariantList menu READ menu NOTIFY taskChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY taskChanged)
    // The delete is being stored: the page goes back once it is.
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString dropLabel READ dropLabel NOTIFY taskChanged)
    Q_PROPERTY(QObject* activity READ activity CONSTANT)
    Q_PROPERTY(int activityCount READ activityCount NOTIFY activityCountChanged)
    // The theme the rich texts are written for.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskPageModel(QObject* parent = nullptr);
    TaskPageModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    // The first tab by the environment's DIDID_SNAPSHOT_TASK_TAB: "changes" exactly, else
    // the overview.
    static QString initialTab(const std::optional<std::string>& variable);

    QString taskId() const { return QString::fromStdString(taskId_); }
    void setTaskId(const QString& id);
    const WorkTask* task() const;
    bool found() const { return task() != nullptr; }
    QString key() const;
    QString title() const;
    bool hasRepo() const;
    QString tab() const { return tab_; }
    void setTab(const QString& tab);
    bool showsChanges() const { return hasRepo() && tab_ == QLatin1String("changes"); }
    QString backTitle() const;
    QVariantList menu() const;
    QString deleteTitle() const;
    bool deleting() const { return deleting_; }
    QString dropLabel() const;
    QObject* activity() const { return activity_; }
    const std::vector<TaskActivityLine>& activityLines() const { return activity_->items(); }
    int activityCount() const { return activity_->count(); }
    bool dark() const { return dark_; }
    void setDark(bool dark);

    // The back button: the previous route, or the board with no history.
    Q_INVOKABLE void back();
    // A more-menu entry by id; false when the entry is not offered now.
    Q_INVOKABLE bool pick(const QString& entryId);
    // Deletes the task, then leaves the page if it still shows it; a refused delete is told
    // and the page stays. A second press while one runs does nothing.
    Q_INVOKABLE void deleteTask();
    // Dropped items: the file ones are handed on to be attached; false when none is a file.
    Q_INVOKABLE bool dropUrls(const QList<QUrl>& urls);
    // A row's time in full, for its tooltip: the locale's short date and time.
    Q_INVOKABLE QString absoluteTime(const QDateTime& at) const;
    // A link clicked in agent text: only web addresses open.
    Q_INVOKABLE bool openLink(const QString& link);

Q_SIGNALS:
    void taskIdChanged();
    void taskChanged();
    void tabChanged();
    void darkChanged();
    void activityCountChanged();
    void deletingChanged();
    // Files to attach to the task (dropped on the page).
    void attachRequested(const QList<QUrl>& urls, const QString& taskId);
    // "Attach files…": a chooser is to ask for files to attach.
    void chooseFilesRequested(const QString& message, const QString& taskId);
    // The delete confirmation is to show.
    void confirmDeleteRequested();

private:
    // Observes the model's snapshot and directory (when there is one).
    void start() override;
    void watch();
    void delivered(std::vector<TaskActivity> rows);
    void rebuildLines();
    void setDeleting(bool on);
    QString nameOf(const TaskActivity& row);

    std::string taskId_;
    QString tab_;
    bool dark_ = false;
    bool deleting_ = false;
    std::vector<TaskActivity> rows_;
    // The verb phrase's rich text by row id and phrase, so a delivery parses only new rows.
    std::map<QString, std::pair<QString, QString>> whatCache_;
    KeyedListModel<TaskActivityLine>* activity_;
};

} // namespace didid
