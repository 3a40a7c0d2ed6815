#pragma once

// The task page's Details section for one task: the labels field (saved on Return or when
// it loses the focus, never over the CEO's typing), the dependencies from an observation
// of their own with the tasks one may be added on, the parent, the repository choice,
// the branch, the pull request, who created and who delegated the task. Every change goes
// through the office as the CEO; what shows comes back from the snapshot or the
// observation. A failed save keeps the typed labels. Main thread only.

#include "core/db/ValueObservation.h"
#include "core/model/Task.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"
#include "ui/task/TaskLinks.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
class OfficeService;

class TaskDetailsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY shownChanged)
    // ---- Labels
    Q_PROPERTY(QString labelsDraft READ labelsDraft WRITE setLabelsDraft NOTIFY labelsDraftChanged)
    // While true a stored change leaves the draft alone; turning false saves it.
    Q_PROPERTY(bool labelsFocused READ labelsFocused WRITE setLabelsFocused NOTIFY labelsFocusedChanged)
    // ---- Dependencies: link rows, and {id, text} of the tasks one may be added on.
    Q_PROPERTY(KeyedListBase* dependencies READ dependencies CONSTANT)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY shownChanged)
    // ---- Parent: a link row's fields, empty when the snapshot has no parent.
    Q_PROPERTY(QVariantMap parentTask READ parentTask NOTIFY shownChanged)
    // ---- Repository
    Q_PROPERTY(QString repoId READ repoId NOTIFY shownChanged)
    // The repository's name while the snapshot has it, else "" (the label reads "None").
    Q_PROPERTY(QString repoName READ repoName NOTIFY shownChanged)
    // {id, name} by name.
    Q_PROPERTY(QVariantList repos READ repos NOTIFY shownChanged)
    Q_PROPERTY(bool hasWorktree READ hasWorktree NOTIFY shownChanged)
    Q_PROPERTY(QString repoHelp READ repoHelp NOTIFY shownChanged)
    // ---- Branch
    Q_PROPERTY(QString branchText READ branchText NOTIFY shownChanged)
    Q_PROPERTY(QString branchHelp READ branchHelp NOTIFY shownChanged)
    // ---- Pull request ("" when the row is hidden)
    Q_PROPERTY(QString prText READ prText NOTIFY shownChanged)
    Q_PROPERTY(QString prAddress READ prAddress NOTIFY shownChanged)
    // ---- Created and delegated
    Q_PROPERTY(QString createdText READ createdText NOTIFY shownChanged)
    // "" when nobody delegated the task.
    Q_PROPERTY(QString delegatedText READ delegatedText NOTIFY shownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit TaskDetailsModel(QObject* parent = nullptr);
    TaskDetailsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~TaskDetailsModel() override;

    QString taskId() const { return taskId_; }
    void setTaskId(const QString& id);
    bool found() const { return shown_.found; }

    QString labelsDraft() const { return labelsDraft_; }
    void setLabelsDraft(const QString& text);
    bool labelsFocused() const { return labelsFocused_; }
    void setLabelsFocused(bool on);

    KeyedListBase* dependencies() const { return dependencies_; }
    const std::vector<WorkTask>& dependencyTasks() const { return dependencyTasks_; }
    QVariantList candidates() const { return shown_.candidates; }
    QVariantMap parentTask() const { return shown_.parent; }
    QString repoId() const { return shown_.repoId; }
    QString repoName() const { return shown_.repoName; }
    QVariantList repos() const { return shown_.repos; }
    bool hasWorktree() const { return shown_.hasWorktree; }
    QString repoHelp() const;
    QString branchText() const { return shown_.branchText; }
    QString branchHelp() const { return shown_.branchHelp; }
    QString prText() const { return shown_.prText; }
    QString prAddress() const { return shown_.prAddress; }
    QString createdText() const { return shown_.createdText; }
    QString delegatedText() const { return shown_.delegatedText; }
    bool busy() const { return busy_; }

    // ---- Actions
    // Parses the draft and stores the labels when they differ from the stored ones.
    Q_INVOKABLE void saveLabels();
    Q_INVOKABLE void addDependency(const QString& dependsOn);
    Q_INVOKABLE void removeDependency(const QString& dependsOn);
    // "" for none.
    Q_INVOKABLE void setRepo(const QString& repoId);
    Q_INVOKABLE void openWorktree();
    // Opens only web addresses.
    Q_INVOKABLE void openPullRequest();
    Q_INVOKABLE void openTask(const QString& taskId);

Q_SIGNALS:
    void taskIdChanged();
    void shownChanged();
    void labelsDraftChanged();
    void labelsFocusedChanged();
    void busyChanged();
    // A write ended either way; menus take the stored value again.
    void settled();

private:
    // Observes the model's snapshot and project (when there is one).
    void start() override;

    struct Shown {
        bool found = false;
        std::vector<std::string> labels;
        QVariantList candidates;
        QVariantMap parent;
        QString repoId, repoName;
        QVariantList repos;
        bool hasWorktree = false;
        QString branchText, branchHelp, prText, prAddress, createdText, delegatedText;
        bool operator==(const Shown&) const = default;
    };
    const WorkTask* task() const;
    void takeTask();
    void rebuild();
    void run(std::function<void(OfficeService&, const WorkTask&)> op);
    void setBusy(bool on);
    // A name as the directory gives it ("" until a record read answers). Each id the
    // directory does not know is asked once; its answer ("Former employee" for no record)
    // is kept.
    QString personName(const std::optional<std::string>& id);

    QString taskId_;
    Shown shown_;
    QString labelsDraft_;
    bool labelsFocused_ = false;
    bool busy_ = false;
    // The labels a save is storing now: the same ones are not sent twice.
    std::optional<std::vector<std::string>> labelsInFlight_;
    // Names the directory read for people it does not show, by id; an id asked and not
    // answered yet maps to nothing.
    std::map<std::string, std::optional<QString>> readNames_;
    std::vector<WorkTask> dependencyTasks_;
    KeyedListModel<TaskLink>* dependencies_;
    ValueObservationHandle dependencyObs_;
};

} // namespace didid
